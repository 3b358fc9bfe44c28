// The pages' apMac checks and the shared texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/zux.h"
#include "monitor/monitorPages.h"
#include "monitor/swMonitoringClientList.h"
#include "platform/swSys.h"

namespace {

TEST(MonPages, ApMacChecksOfTheWebAndTheController) {
    const uint8_t mac[6] = {0x00, 0x0a, 0xeb, 0x13, 0x7b, 0x00};
    swSys_test::setDefaultMac(mac);
    char text[18];
    ASSERT_EQ(swMonitoringGetMacStr(text), 0);
    EXPECT_STREQ(text, "00-0a-eb-13-7b-00");
    struct Case {
        const char *value;  // null: absent
        bool web, controller;
    } cases[] = {
        {"00-0a-eb-13-7b-00", true, true},
        {"00-0A-EB-13-7B-00", false, false},  // case-sensitive
        {"00:0a:eb:13:7b:00", false, false},
        {"00-0a-eb-13-7b-00xyz", true, false},  // the web looks at 17 characters; the controller wants 18 bytes
        {"00-0a-eb-13-7b-0", false, false},
        {nullptr, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        ZuxParamsHolder p;
        if (c.value) zux_param_set_mem(p, "apMac", c.value, std::strlen(c.value) + 1);
        EXPECT_EQ(monitorCheckApMac(p, false), c.web);
        EXPECT_EQ(monitorCheckApMac(p, true), c.controller);
    }
}

TEST(MonPages, DurationTexts) {
    char out[20];
    struct Case {
        uint32_t s;
        const char *want;
    } cases[] = {{0, "0 days 00:00:00"}, {90061, "1 days 01:01:01"}, {0xFFFFFFFFu, "49710 days 06:28:15"}};
    for (const Case &c : cases) {
        swMonitoringDurationText(c.s, out);
        EXPECT_STREQ(out, c.want);
    }
}

}  // namespace

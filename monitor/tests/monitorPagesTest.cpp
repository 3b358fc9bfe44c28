// The pages' apMac checks and the shared texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>

#include "engine/engine_host.h"
#include "engine/zux.h"
#include "monitor/monitorPages.h"
#include "pal/product.h"
#include "pal/tests/product_fixture.h"
#include "monitor/swMonitoringClientList.h"
#include "platform/swSys.h"
#include "platform/tests/flashImageFixture.h"

namespace {

// The same parameter goes through both checks, selected by the second argument, to pin down where
// they differ: the web accepts trailing characters, the controller does not.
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
        // The length includes the terminator, so a plain MAC text is 17 + 1 = 18 bytes and the one
        // ending in xyz is 21. A null value sets no parameter at all.
        if (c.value) zux_param_set_mem(p, "apMac", c.value, std::strlen(c.value) + 1);
        EXPECT_EQ(monitorCheckApMac(p, false), c.web);
        EXPECT_EQ(monitorCheckApMac(p, true), c.controller);
    }
}

// The controller's device facts name the flash's region, or the product
// information's when the flash holds none, or no region at all.
TEST(MonPages, DeviceFactsRegionFallsBackToTheProductInformation) {
    const uint8_t mac[6] = {0x00, 0x0a, 0xeb, 0x13, 0x7b, 0x00};
    swSys_test::setDefaultMac(mac);
    const std::string product = writeProductFile({});
    ASSERT_EQ(product::load(product), "");
    // The file can go at once, as the rest of the test works from what load has read.
    unlink(product.c_str());
    zux_test_reset();
    ASSERT_EQ(zuxVelacsMonitorRegister(), 0);
    // Erased flash reads as 0xFF bytes, which stands for a flash holding no region.
    const char *erased = "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF";
    struct Case {
        const char *info, *flash;
        int region;  // 0: no "customizeRegion"
    } cases[] = {
        {"name=A B\nregion=DE276\n", "CN1560\0\0", 1560},
        {"name=A B\nregion=DE276\n", erased, 276},
        {"name=A B\nregion=US840\n", "DE\0\0\0\0\0\0", 840},  // a record too short to name one
        {"name=A B\n", erased, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.info);
        flashtest::ProductImage img(c.info, c.flash);
        ZuxParamsHolder p;
        // The 18 bytes include the terminator; the controller's check refuses the request without
        // it.
        zux_param_set_mem(p, "apMac", "00-0a-eb-13-7b-00", 18);
        const ZuxCallResult r = zux_test_call(2, "zux_velacs_monitorApDevmiscVskHtmRead", p);
        ASSERT_EQ(r.rc, 0) << r.output;
        const size_t at = r.output.find("\"customizeRegion\":\t");
        if (c.region == 0) {
            EXPECT_EQ(at, std::string::npos) << r.output;
        } else {
            ASSERT_NE(at, std::string::npos) << r.output;
            // 19 is the length of the searched key with its quotes, colon and tab, so atoi starts
            // at the number.
            EXPECT_EQ(std::atoi(r.output.c_str() + at + 19), c.region) << r.output;
        }
    }
}

TEST(MonPages, DurationTexts) {
    char out[20];
    struct Case {
        uint32_t s;
        // 90061 is 86400 + 3600 + 60 + 1. The largest input gives 19 characters, which with the
        // terminator exactly fill the 20-byte buffer.
        const char *want;
    } cases[] = {{0, "0 days 00:00:00"}, {90061, "1 days 01:01:01"}, {0xFFFFFFFFu, "49710 days 06:28:15"}};
    for (const Case &c : cases) {
        swMonitoringDurationText(c.s, out);
        EXPECT_STREQ(out, c.want);
    }
}

}  // namespace

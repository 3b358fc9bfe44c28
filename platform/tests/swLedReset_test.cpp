// LED requests and their front ends, the reboot and GPIO requests, and the
// management address of the web reset reply.
#include <gtest/gtest.h>

#include <cstring>

#include "core/cli_core.h"
#include "core/events.h"
#include "engine/engine_host.h"
#include "pal/notify.h"
#include "pal/qnmsg.h"
#include "platform/swLed.h"
#include "platform/swSysReset.h"

namespace {

struct Sent {
    uint32_t w[6];
};
std::vector<Sent> sent() {
    std::vector<Sent> out;
    for (auto &m : qnmsg_test::sent()) {
        Sent s{};
        std::memcpy(s.w, m.payload.data(), sizeof s.w);
        out.push_back(s);
    }
    return out;
}

class LedReset : public ::testing::Test {
protected:
    void SetUp() override {
        zux_test_reset();
        notify_test::reset();
        qnmsg_test::onReboot([] {});
        qnmsg_test::clear();
        swLed_test::reset();
        swLedInit();
        swSysResetInit();
    }
    void TearDown() override { qnmsg_test::onReboot(nullptr); }
    ZuxCallResult call(const char *name, std::initializer_list<std::pair<const char *, int>> ints = {}) {
        ZuxParamsHolder p;
        for (auto &[k, v] : ints) zux_param_set_int(p, k, v);
        return zux_test_call(2, name, p);
    }
};

TEST_F(LedReset, GreenSettingFromEachFrontEndAndItsLine) {
    ZuxCallResult r = call("zux_HttpLedGreenSet", {{"enable", 2}});
    EXPECT_EQ(r.rc, ZUX_HTTP_REPLY_DONE);
    EXPECT_NE(r.output.find("\"enable\":\t\"error\""), std::string::npos) << r.output;
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].w[1], 1u) << "any non-zero value lights the LED";
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&sent()[0].w[2])), "gre");
    EXPECT_EQ(sent()[0].w[3], 2u);
    EXPECT_EQ(call("zux_CliLedConfig_set", {{"config_type", 1}}).output, "") << "not 0: no line";

    EXPECT_EQ(call("zux_CliLedGreenSet", {{"enable", 0}}).rc, 0);
    EXPECT_EQ(sent().back().w[1], 0u);
    r = call("zux_CliLedConfig_set", {{"config_type", 1}});
    EXPECT_EQ(r.rc, 0);
    EXPECT_NE(r.output.find("no led-on"), std::string::npos);
    EXPECT_EQ(call("zux_CliLedConfig_set", {{"config_type", 2}}).rc, -1);
    EXPECT_NE(call("zux_HttpLedGreenGet").output.find("\"enable\":\t\"off\""), std::string::npos);

    const size_t before = sent().size();
    EXPECT_EQ(call("zux_velacsLedGreenSet").rc, 0);
    EXPECT_EQ(sent().size(), before) << "no \"enable\": nothing sent";
    EXPECT_EQ(call("zux_velacsLedGreenSet", {{"enable", 1}}).rc, 0);
    EXPECT_NE(call("zux_HttpLedGreenGet").output.find("\"enable\":\t\"on\""), std::string::npos);
}

TEST_F(LedReset, RebootAndGpioRequests) {
    call("zux_cli_gpioConfig", {{"led_green_pin", 12}});
    ASSERT_EQ(sent().size(), 1u);
    const Sent g = sent()[0];
    EXPECT_EQ(g.w[0], 2u);
    EXPECT_EQ(static_cast<int32_t>(g.w[1]), -1);
    EXPECT_EQ(static_cast<int32_t>(g.w[2]), 12);
    EXPECT_EQ(static_cast<int32_t>(g.w[3]), -1);
    EXPECT_EQ(static_cast<int32_t>(g.w[4]), -1);
    EXPECT_EQ(static_cast<int32_t>(g.w[5]), -1);

    ZuxCallResult r = call("zux_http_rebootSys");
    EXPECT_EQ(r.rc, 0);
    EXPECT_NE(r.output.find("\"process\":\t\"reboot\""), std::string::npos) << r.output;
    EXPECT_EQ(sent().back().w[0], 1u);
    EXPECT_EQ(qnmsg_test::sent().back().header[1], 9);
    EXPECT_EQ(qnmsg_test::sent().back().header[4], 1);
}

TEST_F(LedReset, ManagementAddressFollowsEvent46) {
    EXPECT_STREQ(swSysGetDefaultIp(), "192.168.0.254");
    uint32_t a = 192u << 24 | 168u << 16 | 0u << 8 | 1u;
    notify_call(NOTIFY_MGMT_IP_CHANGE, &a, sizeof a);
    EXPECT_STREQ(swSysGetDefaultIp(), "192.168.0.1");
    a = 10u << 24 | 1;
    notify_call(NOTIFY_MGMT_IP_CHANGE, &a, sizeof a);
    EXPECT_STREQ(swSysGetDefaultIp(), "10.0.0.1");
    a = 192u << 24 | 168u << 16 | 254;
    notify_call(NOTIFY_MGMT_IP_CHANGE, &a, sizeof a);
}

}  // namespace

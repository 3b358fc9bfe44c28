/*
 * Checks two pure decisions of the LAN settings, with no interface or namespace involved: when a
 * link change calls for a restart, and whether an address configuration is acceptable. The link
 * cases feed one watch object a sequence of states, so their order matters; the configuration
 * cases change one struct step by step, and fields set earlier still hold later.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/wait.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "device/journal.h"
#include "device/runner.h"
#include "engine/cli_server.h"
#include "engine/engine_host.h"
#include "net/netif.h"
#include "net/swDhcpc.h"
#include "net/swLan.h"
#include "net/swNetif.h"
#include "net/swSwitch.h"
#include "net/sysNetif.h"
#include "netns.h"
#include "pal/clock.h"
#include "pal/notify.h"
#include "pal/syslog.h"

namespace {

uint32_t ip(const char *s) { return ntohl(inet_addr(s)); }

// Each step compares the given link states with those the watch kept from the step before. True
// needs a link up now and none up then, so a second port joining gives false. The last argument is
// the port count.
TEST(LanLinkWatch, RestartOnlyWhenALinkComesUpWhileBothWereDown) {
    LanLinkWatch w;
    EXPECT_FALSE(lan_link_step(w, false, false, 2));
    EXPECT_TRUE(lan_link_step(w, true, false, 2)) << "first link up";
    EXPECT_FALSE(lan_link_step(w, true, true, 2)) << "port 1 up while port 0 is up";
    EXPECT_FALSE(lan_link_step(w, false, true, 2));
    EXPECT_FALSE(lan_link_step(w, false, false, 2));
    EXPECT_TRUE(lan_link_step(w, true, true, 2)) << "both down before: one restart for both";
    EXPECT_FALSE(lan_link_step(w, true, true, 2));

    LanLinkWatch one;
    EXPECT_TRUE(lan_link_step(one, true, false, 1));
    EXPECT_FALSE(lan_link_step(one, true, false, 1));
    EXPECT_FALSE(lan_link_step(one, false, false, 1));
    EXPECT_TRUE(lan_link_step(one, true, false, 1)) << "every up edge on one-port products";
}

TEST(LanMask, LengthAndCheck) {
    EXPECT_EQ(lan_mask_len(0xFFFFFF00), 24u);
    EXPECT_EQ(lan_mask_len(0xFFFFFFFF), 32u);
    EXPECT_EQ(lan_mask_len(0), 0u) << "a zero mask has length 0";
    LanCfg c{};
    c.connType = 0;
    c.ipAddress = ip("192.0.2.5");
    c.netMask = ip("255.255.255.0");
    c.gateWay = ip("198.51.100.1");
    testing::internal::CaptureStdout();
    EXPECT_EQ(swChkLanCfg(&c), -1) << "gateway outside the subnet";
    EXPECT_NE(testing::internal::GetCapturedStdout().find("swChkLanCfg:The IP chk fail"), std::string::npos);
    c.gateWay = ip("192.0.2.1");
    EXPECT_EQ(swChkLanCfg(&c), 0);
    c.connType = 1;
    c.isUseFallback = 1;
    c.fallbackIp = ip("192.0.2.0");
    c.fallbackMask = ip("255.255.255.0");
    testing::internal::CaptureStdout();
    EXPECT_EQ(swChkLanCfg(&c), -1) << "the network address is no host";
    testing::internal::GetCapturedStdout();
    // The bad fallback address is still set: it counts only while the fallback is in use.
    c.isUseFallback = 0;
    EXPECT_EQ(swChkLanCfg(&c), 0);
}

}  // namespace

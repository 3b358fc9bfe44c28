/*
 * Checks the table of network interface records against real kernel interfaces in a namespace. The
 * fixture creates eth0, ppp0 and br1 and calls sys_init, which must come before netif_start_init
 * fills the table. The tests then look records up by interface name and by alias, and follow what
 * duplicates and removals do to those lookups.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/netif.h"
#include "net/sysNetif.h"
#include "netns.h"
#include "pal/syslog.h"

namespace {

class SystemNetif : public testing::Test {
protected:
    void SetUp() override {
        NETNS_OR_SKIP();
        netns::clean();
        ASSERT_EQ(netns::sh("ip link add eth0 type veth peer name ppp0 && ip link add br1 type bridge"), 0);
        ASSERT_EQ(sys_init(), 0);
    }
    void TearDown() override {
        netif_test::reset();
        sys_test::reset();
    }
};

TEST_F(SystemNetif, StartUpRecordsAndRaisesEveryInterface) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(netif_start_init(), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Get l_ifname_hash = "), std::string::npos);
    EXPECT_NE(out.find("ifname: ppp0\r\n!!!Convert ifname to alias failed, copy ifname!!!\ralias: ppp0\r\n"), std::string::npos);
    // The first three names convert to an alias; ppp0 has no conversion, so its own name serves as
    // the alias.
    struct {
        const char *ifname, *alias;
    } cases[] = {{"eth0", "gigabitEthernet 1/0/1"}, {"br1", "Vlan-interface1"}, {"lo", "Loopback0"}, {"ppp0", "ppp0"}};
    for (auto &c : cases) {
        netif *n = netif_get_by_ifname(c.ifname);
        ASSERT_NE(n, nullptr) << c.ifname;
        EXPECT_STREQ(n->alias, c.alias);
        EXPECT_EQ(netif_get_by_alias(c.alias), n);
        // The record says 1500 for lo too, although Linux gives the loopback device 65536 by
        // default.
        EXPECT_EQ(n->mtu, 1500u);
        EXPECT_EQ(sys_if_is_up(c.ifname), 1) << c.ifname;
    }
    // The two veth ends, the bridge and lo make four.
    EXPECT_EQ(netif_count(), 4u);
}

TEST_F(SystemNetif, DuplicatesNewestWinsAndRemove) {
    ASSERT_EQ(netif_start_init(), 0);
    netif *first = netif_get_by_ifname("eth0");
    // Creating a name that is already recorded adds a second record, so the count goes from 4 to 5
    // and the lookup returns the new one.
    ASSERT_EQ(netif_create("eth0"), 0);
    netif *second = netif_get_by_ifname("eth0");
    EXPECT_NE(first, second);
    EXPECT_EQ(netif_count(), 5u);
    EXPECT_EQ(netif_create("nosuch0"), 0);
    EXPECT_EQ(netif_get_by_ifname("nosuch0"), nullptr) << "not in /proc/net/dev: nothing added";

    ASSERT_EQ(netif_remove("gigabitEthernet 1/0/1"), 0);
    // Removal by alias took the newest record, which makes the older one visible again.
    EXPECT_EQ(netif_get_by_ifname("eth0"), first);
    EXPECT_EQ(netif_remove("no such alias"), 0);

    std::string order;
    netif_foreach(
        [](netif *n, void *arg) {
            *static_cast<std::string *>(arg) += std::string(n->ifname) + ",";
            return 0;
        },
        &order);
    EXPECT_NE(order.find("eth0,"), std::string::npos);
    // The search resumes one character past the first match, so npos means eth0 is listed once.
    EXPECT_EQ(order.find("eth0,", order.find("eth0,") + 1), std::string::npos);
}

}  // namespace

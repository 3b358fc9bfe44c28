/*
 * Checks the naming of interfaces, the life of VLAN objects and the linked list that ties ports to
 * them. The alias tests only convert strings. The VLAN tests share global state, so their fixture
 * clears the log records before each test and resets the interface layer after it. The list test
 * shows the owner rule that the membership list follows.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/netif.h"
#include "net/sysNetif.h"
#include "netns.h"
#include "pal/syslog.h"

namespace {

// Ethernet ports count from 1 in the alias, so eth0 ends in 1/0/1, while bridge and wireless
// numbers stay as they are. A part after the dot follows a hyphen: eth0.5 ends in 1/0/1-5.
TEST(NetifAlias, ConversionTable) {
    struct {
        const char *ifname, *alias;
    } cases[] = {
        {"eth0", "gigabitEthernet 1/0/1"}, {"eth0.5", "gigabitEthernet 1/0/1-5"}, {"eth1", "gigabitEthernet 1/0/2"},
        {"br1", "Vlan-interface1"},        {"bridge3", "Vlan-interface3"},        {"wl0.2", "WLAN-BSS0-2"},
        {"vlan5.2", "Ethernet5-2"},        {"wlan0", "WLAN-CLIENT0"},             {"wl1", "WLAN-BSS1"},
        {"ath2", "WLAN-BSS2"},             {"wifi0", "WLAN-Radio0"},              {"lo", "Loopback0"},
    };
    for (auto &c : cases) {
        char alias[32] = {};
        ASSERT_EQ(netif_ifname_to_alias(c.ifname, alias, nullptr), 0) << c.ifname;
        EXPECT_STREQ(alias, c.alias) << c.ifname;
    }
    char alias[32];
    EXPECT_EQ(netif_ifname_to_alias("ppp0", alias, nullptr), -1);
}

// A bare vlan5 needs a parent, which can be neither a VLAN itself (eth0.1) nor of an unknown kind
// (ppp0). Each of the three refusals prints its own reason.
TEST(NetifAlias, VlanNamesNeedAParent) {
    char alias[32];
    testing::internal::CaptureStdout();
    EXPECT_EQ(netif_ifname_to_alias("vlan5", alias, nullptr), -1);
    EXPECT_EQ(netif_ifname_to_alias("vlan5", alias, "eth0.1"), -1);
    EXPECT_EQ(netif_ifname_to_alias("vlan5", alias, "ppp0"), -1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("!!!Need parent interface ifname!!!\r"), std::string::npos);
    EXPECT_NE(out.find("!!!Not support nest vlan!!!\r"), std::string::npos);
    EXPECT_NE(out.find("!!!Invalid parent interface!!!\r"), std::string::npos);
    ASSERT_EQ(netif_ifname_to_alias("vlan5", alias, "eth0"), 0);
    EXPECT_STREQ(alias, "gigabitEthernet 1/0/0-5") << "no + 1 for a parent";
    EXPECT_EQ(netif_get_alias_by_ifname("vlan5.2", alias), -1);
}

class VlanObjects : public testing::Test {
protected:
    void SetUp() override { syslog_test::clear(); }
    void TearDown() override { netif_test::reset(); }
};

// IDs run from 0 to 4094. Creating an existing VLAN and deleting an absent one both succeed, but
// an ID out of range gives -1.
TEST_F(VlanObjects, CreateDeleteAndBounds) {
    ASSERT_EQ(vlan_create(5), 0);
    Vlan *v = vlan_get(5);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->name, "VLAN0005");
    ASSERT_EQ(vlan_create(5), 0);
    EXPECT_EQ(vlan_get(5), v) << "an existing VLAN stays as it was";
    ASSERT_EQ(vlan_create(0), 0);
    EXPECT_STREQ(vlan_get(0)->name, "VLAN0000");
    EXPECT_EQ(vlan_create(4095), -1);
    ASSERT_EQ(vlan_create(4094), 0);

    auto recs = syslog_test::records();
    // The records are those of VLANs 5, 0 and 4094; the refused 4095 adds none either.
    ASSERT_EQ(recs.size(), 3u) << "a second create of VLAN 5 logs nothing";
    EXPECT_EQ(recs[0].code, 0x60400003u);
    EXPECT_EQ(recs[0].words[0], 5);

    std::string order;
    vlan_foreach(
        [](Vlan *vl, void *arg) {
            *static_cast<std::string *>(arg) += std::string(vl->name) + ",";
            return 0;
        },
        &order);
    // The walk follows creation order, not numeric order.
    EXPECT_EQ(order, "VLAN0005,VLAN0000,VLAN4094,");

    ASSERT_EQ(vlan_delete(5), 0);
    EXPECT_EQ(vlan_get(5), nullptr);
    EXPECT_EQ(vlan_delete(5), 0);
    EXPECT_EQ(vlan_delete(4095), -1);
    EXPECT_EQ(syslog_test::records().back().code, 0x60400004u);
}

// A VLAN with a port attached is not deleted, and -2 tells this apart from the -1 for a bad ID.
TEST_F(VlanObjects, ReferencedVlanStays) {
    ASSERT_EQ(vlan_create(7), 0);
    Vlan *v = vlan_get(7);
    netif fake{};
    netif_list_init(&fake.memberNode);
    netif_list_add_tail(&fake.memberNode, &v->ports);
    v->portCount = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(vlan_delete(7), -2);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("vlan assert failed: !!!VLAN0007 is being referenced!!!"),
              std::string::npos);
    EXPECT_EQ(vlan_get(7), v);
    // Undone by hand because the VLAN's list points at fake, which is gone by the time TearDown
    // runs.
    netif_list_del_init(&fake.memberNode);
    v->portCount = 0;
}

// A node outside any list is its own owner; adding it sets the owner to the list head, and removal
// sets it back. Membership can thus be read from the node alone.
TEST(NetifList, OwnerTracksMembership) {
    netif_list head, a, b;
    netif_list_init(&head);
    netif_list_init(&a);
    netif_list_init(&b);
    EXPECT_TRUE(netif_list_empty(&head));
    netif_list_add_tail(&a, &head);
    netif_list_add_tail(&b, &head);
    EXPECT_EQ(a.owner, &head);
    EXPECT_EQ(head.next, &a);
    EXPECT_EQ(head.prev, &b);
    netif_list_del_init(&a);
    EXPECT_EQ(a.owner, &a);
    EXPECT_EQ(head.next, &b);
}

}  // namespace

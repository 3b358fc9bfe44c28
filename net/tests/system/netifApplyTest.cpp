/*
 * Checks that the swNetif operations on VLANs, ports, links, addresses and MTU keep their own
 * records and the kernel in step. A test makes a call, then looks at the vlan and netif records,
 * at the devices through ip and /sys, and often at the syslog records or the event 46 values.
 * SetUp runs swNetifInit over a veth pair, so VLAN 1 with br1 and eth0.1 exists before a test body
 * starts; other VLANs are made by the tests.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "engine/engine_host.h"
#include "net/netif.h"
#include "net/swNetif.h"
#include "net/sysNetif.h"
#include "netns.h"
#include "pal/clock.h"
#include "pal/notify.h"
#include "pal/syslog.h"

namespace {

// Host byte order, which is also the form in which event 46 delivers an address.
uint32_t ip(const char *s) { return ntohl(inet_addr(s)); }

// Guards g_ev46: on46 appends to it while an event is delivered, and events() hands out a copy, so
// a test compares a fixed snapshot.
std::mutex g_evLock;
std::vector<uint32_t> g_ev46;
void on46(void *p) {
    std::lock_guard<std::mutex> g(g_evLock);
    g_ev46.push_back(*static_cast<uint32_t *>(p));
}
std::vector<uint32_t> events() {
    std::lock_guard<std::mutex> g(g_evLock);
    return g_ev46;
}

// An empty text accepts any record with the code; otherwise the whole text must be equal, not just
// contained.
bool hasLog(uint32_t code, const std::string &text = "") {
    for (auto &r : syslog_test::records())
        if (r.code == code && (text.empty() || r.text == text)) return true;
    return false;
}

class SystemNetifApply : public testing::Test {
protected:
    void SetUp() override {
        NETNS_OR_SKIP();
        netns::clean();
        ASSERT_EQ(netns::sh("ip link add eth0 type veth peer name lan0 && ip link set lan0 up"), 0);
        ASSERT_EQ(netns::product("port_number=1\nmac=02:00:5e:10:20:30"), "");
        setenv("ET_STATE", "/tmp/et_state", 1);
        setenv("ET_LOG", "/tmp/et_log", 1);
        clock_test::setSleepScale(0);
        netif_test::reset();
        zux_test_reset();
        notify_test::reset();
        // Must follow notify_test::reset and come before swNetifInit, so that the subscription is
        // in place from the start.
        notify_reg(NOTIFY_MGMT_IP_CHANGE, on46, 0);
        {
            std::lock_guard<std::mutex> g(g_evLock);
            g_ev46.clear();
        }
        // Cleared before initialisation, not after it, because the first test looks for the
        // records that swNetifInit writes.
        syslog_test::clear();
        testing::internal::CaptureStdout();
        int rc = swNetifInit();
        // The capture ends before the result is asserted, so a failure does not leave it open, and
        // the text is kept for the start-up test.
        startOut = testing::internal::GetCapturedStdout();
        ASSERT_EQ(rc, 0);
    }
    void TearDown() override {
        netif_test::reset();
        sys_test::reset();
    }
    // Error output is dropped, so a device that does not exist yields an empty string, which the
    // tests use as proof of removal.
    std::string link(const char *dev) { return netns::out(std::string("ip -o link show ") + dev + " 2>/dev/null"); }
    std::string startOut;
};

TEST_F(SystemNetifApply, StartUpBuildsVlan1WithDeviceMac) {
    EXPECT_NE(startOut.find("[netif]ucNetif start init ok ..."), std::string::npos);
    EXPECT_TRUE(hasLog(0x70400001)) << "NetIf initialization OK";
    // A name under brif shows that the kernel itself counts the port as a member of the bridge.
    EXPECT_EQ(netns::sh("test -e /sys/class/net/br1/brif/eth0.1"), 0);
    EXPECT_NE(link("br1").find("02:00:5e:10:20:30"), std::string::npos);
    EXPECT_NE(link("eth0.1").find("02:00:5e:10:20:30"), std::string::npos);
    EXPECT_NE(link("br1").find(",UP"), std::string::npos);
    // The alias is the port name followed by the VLAN id: 1/0/1 in VLAN 1 ends in -1 and maps to
    // eth0.1, and in VLAN 5 it ends in -5 and maps to eth0.5.
    netif *port = netif_get_by_alias("gigabitEthernet 1/0/1-1");
    ASSERT_NE(port, nullptr);
    EXPECT_STREQ(port->ifname, "eth0.1");
    Vlan *v = vlan_get(1);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->vlanif, nullptr);
    EXPECT_STREQ(v->vlanif->alias, "Vlan-interface1");
    EXPECT_EQ(v->portCount, 1u);
    std::ifstream et("/tmp/et_log");
    EXPECT_FALSE(et.good()) << "VLAN 1 has no switch entry of its own";
}

TEST_F(SystemNetifApply, PortsAndVlanInterfaces) {
    ASSERT_EQ(swNetif_vlan_create(5), 0);
    EXPECT_NE(netns::out("cat /tmp/et_log").find("et robowr 5 131 33 4"), std::string::npos) << "one-port member map";
    // Start-up and the VLAN creation may have logged already; the check for a missing record below
    // needs an empty list.
    syslog_test::clear();
    ASSERT_EQ(swNetif_vlan_port(5, "gigabitEthernet 1/0/1"), 0);
    netif *r = netif_get_by_alias("gigabitEthernet 1/0/1-5");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->ifname, "eth0.5");
    EXPECT_NE(link("eth0.5").find(",UP"), std::string::npos);
    EXPECT_FALSE(hasLog(0x60400005)) << "no VLAN interface yet: not bridged, no log";
    uint32_t records = netif_count();
    ASSERT_EQ(swNetif_vlan_port(5, "gigabitEthernet 1/0/1"), 0);
    EXPECT_EQ(netif_count(), records) << "a second identical call changes nothing";

    // The port was added before the interface existed, so creating br5 has to pick up eth0.5 as a
    // member by itself.
    ASSERT_EQ(swNetif_vlanif_create(5), 0);
    EXPECT_EQ(netns::sh("test -e /sys/class/net/br5/brif/eth0.5"), 0);
    EXPECT_TRUE(hasLog(0x60400009, "Create vlan interface br5 successfully."));

    testing::internal::CaptureStdout();
    // Refused with -2 while VLAN 5 still has its port and its interface. Below, both are removed
    // first and the same call returns 0.
    EXPECT_EQ(swNetif_vlan_delete(5), -2);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(vlan_get(5), nullptr);
    EXPECT_NE(netns::out("cat /tmp/et_log").find("et robowr 5 131 0 4"), std::string::npos)
        << "the switch VLAN goes even though the record stays";

    // Removal takes the alias with the VLAN suffix, whereas adding took the bare port name.
    ASSERT_EQ(swNetif_vlan_noport(5, "gigabitEthernet 1/0/1-5"), 0);
    EXPECT_EQ(link("eth0.5"), "");
    EXPECT_TRUE(hasLog(0x60400006, "Removed port eth0.5 form Vlan 5."));
    ASSERT_EQ(swNetif_vlanif_remove(5), 0);
    EXPECT_EQ(link("br5"), "");
    ASSERT_EQ(swNetif_vlan_delete(5), 0);
    EXPECT_EQ(vlan_get(5), nullptr);
}

TEST_F(SystemNetifApply, LinksAndSsidBridging) {
    // veth ends carry the wireless names; the bridge needs only real devices called wl0.1 and
    // wl0.2.
    ASSERT_EQ(netns::sh("ip link add wl0.1 type veth peer name x1 && ip link add wl0.2 type veth peer name x2"), 0);
    // VLAN 5 does not exist yet: this one call brings up the VLAN, br5 and eth0.5 along with the
    // link, and the second call joins what is there.
    ASSERT_EQ(swNetif_vlan_vlan_add(5, "wl0.1"), 0);
    ASSERT_EQ(swNetif_vlan_vlan_add(5, "wl0.2"), 0);
    EXPECT_EQ(netns::sh("test -e /sys/class/net/br5/brif/wl0.1 && test -e /sys/class/net/br5/brif/eth0.5"), 0);
    char alias[32];
    // swNetif_vlan_link is given an alias, not a device name. The refusal applies even though the
    // VLAN asked for is the one already linked.
    netif_ifname_to_alias("wl0.1", alias, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(swNetif_vlan_link(5, alias), -1) << "already linked";
    EXPECT_NE(testing::internal::GetCapturedStdout().find("interface has link to other vlan"), std::string::npos);

    swNetif_vlan_vlan_del(5, "wl0.1");
    EXPECT_NE(vlan_get(5), nullptr) << "wl0.2 still linked";
    EXPECT_NE(netns::sh("test -e /sys/class/net/br5/brif/wl0.1"), 0);
    swNetif_vlan_vlan_del(5, "wl0.2");
    EXPECT_EQ(vlan_get(5), nullptr) << "the last link gone: eth0.5, br5 and VLAN 5 go";
    EXPECT_EQ(link("br5"), "");
    EXPECT_EQ(link("eth0.5"), "");

    // Moving a BSS back and forth does not pile up records.
    swNetif_vlan_vlan_add(7, "wl0.1");
    // Counted after the first add, so the baseline already holds the records of VLAN 7.
    uint32_t records = netif_count();
    for (int i = 0; i < 5; i++) {
        // The new VLAN comes first and the old one second: this moves wl0.1 from 7 to 8, and the
        // next call moves it back, so each round ends where it began.
        swNetif_vlan_vlan_change(8, 7, "wl0.1");
        swNetif_vlan_vlan_change(7, 8, "wl0.1");
    }
    EXPECT_EQ(netif_count(), records);
    EXPECT_EQ(netns::sh("test -e /sys/class/net/br7/brif/wl0.1"), 0);

    testing::internal::CaptureStdout();
    swNetif_vlan_vlan_change(9, 42, "wl0.2");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("swNetif_vlan_vlan_change:get the pvlan ==NULL,vlanid_old=42!!!"),
              std::string::npos);
    EXPECT_EQ(vlan_get(9), nullptr) << "the new VLAN is not touched";
}

TEST_F(SystemNetifApply, AddressesWithPrimaryRuleAndEvent46) {
    ASSERT_EQ(swNetif_vlanif_add_addrv4(1, ip("192.0.2.10"), 24), 0);
    // The first address becomes the primary, so exactly one event carries it.
    EXPECT_EQ(events(), std::vector<uint32_t>{ip("192.0.2.10")});
    EXPECT_NE(netns::out("ip -o -4 addr show br1").find("192.0.2.10/24"), std::string::npos);
    EXPECT_TRUE(hasLog(0x4040000B, "Set vlan interface br1,ip 192.0.2.10 successfully."));
    ASSERT_EQ(swNetif_vlanif_add_addrv4(1, ip("198.51.100.5"), 24), 0);
    EXPECT_EQ(events().size(), 1u) << "the primary address stays";
    // -1 means that address and prefix are both present already; with prefix 25 instead of 24 the
    // same address passes with 0.
    EXPECT_EQ(swNetif_netif_IP_check("br1", ip("198.51.100.5"), 24), -1);
    EXPECT_EQ(swNetif_netif_IP_check("br1", ip("198.51.100.5"), 25), 0);
    EXPECT_EQ(swNetif_netif_IP_check("eth0", ip("198.51.100.5"), 24), -1);

    // The kernel replaces an address it has; the record keeps one entry.
    ASSERT_EQ(swNetif_vlanif_add_addrv4(1, ip("198.51.100.5"), 24), 0);
    // One delete undoes both adds; a duplicate entry in the record would make the check below
    // return -1.
    ASSERT_EQ(swNetif_vlanif_del_addrv4(1, ip("198.51.100.5"), 24), 0);
    EXPECT_EQ(swNetif_netif_IP_check("br1", ip("198.51.100.5"), 24), 0);
    EXPECT_EQ(events().size(), 1u);

    ASSERT_EQ(swNetif_vlanif_del_addrv4(1, ip("192.0.2.10"), 24), 0);
    EXPECT_EQ(events().size(), 1u) << "nothing left to read: no event";
    testing::internal::CaptureStdout();
    // The address is already gone, so a repeated delete fails, unlike a repeated add.
    EXPECT_EQ(swNetif_vlanif_del_addrv4(1, ip("192.0.2.10"), 24), -1);
    testing::internal::GetCapturedStdout();

    // Events held back while a caller holds its own lock come out, in order, at the end.
    {
        EventDefer defer;
        swNetif_vlanif_add_addrv4(1, ip("192.0.2.20"), 24);
        EXPECT_EQ(events().size(), 1u);
    }
    EXPECT_EQ(events().back(), ip("192.0.2.20"));

    ASSERT_EQ(swNetif_vlan_create(6), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(swNetif_vlanif_add_addrv4(6, ip("192.0.2.30"), 24), -1) << "no VLAN interface";
    EXPECT_NE(testing::internal::GetCapturedStdout().find("no vlan-interface6"), std::string::npos);
}

TEST_F(SystemNetifApply, StateAndMtu) {
    ASSERT_EQ(swNetif_vlanif_shutdown(1), 0);
    EXPECT_EQ(link("br1").find(",UP"), std::string::npos);
    EXPECT_TRUE(hasLog(0x50400010, "Change vlan interface br1 state to down."));
    // The state is kept in the record as well as in the kernel, and both are checked.
    EXPECT_EQ(vlan_get(1)->vlanif->shutdown, 1);
    ASSERT_EQ(swNetif_vlanif_noshutdown(1), 0);
    EXPECT_NE(link("br1").find(",UP"), std::string::npos);

    ASSERT_EQ(swNetif_vlanif_mtu(1, 1400), 0);
    EXPECT_NE(link("br1").find("mtu 1400"), std::string::npos);
    EXPECT_NE(swNetif_vlanif_mtu(1, 50), 0) << "the kernel's bridge floor is 68";
    // The kernel has to accept the value before it is recorded: 50 is refused, so 1400 stays.
    EXPECT_EQ(vlan_get(1)->vlanif->mtu, 1400u) << "a refused MTU is not recorded";

    ASSERT_EQ(swNetif_vlan_create(6), 0);
    // A VLAN without an interface counts as success here, while adding an address to one fails
    // with -1.
    EXPECT_EQ(swNetif_vlanif_mtu(6, 1400), 0) << "no VLAN interface: nothing to do";
    testing::internal::CaptureStdout();
    // VLAN 99 has no record at all, which is an error, unlike a VLAN that merely lacks an
    // interface.
    EXPECT_EQ(swNetif_vlanif_shutdown(99), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("no vlan99"), std::string::npos);
}

}  // namespace

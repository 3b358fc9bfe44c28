// The SSID module's bridge steps as the kernel layer journals them: the SSID
// module over the real interface layer, in a network namespace of the test's
// own with stand-in links for the Ethernet port and every virtual AP.
#include "mssidTestUtil.h"
#include "net/netif.h"
#include "net/swNetif.h"
#include "net/sysNetif.h"
#include "net/tests/netns.h"

namespace mssidtest {
namespace {

constexpr uint8_t k2g = 0x20;

class MssidBridgeTest : public MssidTest {
protected:
    // The links must exist before the modules start, since swNetifInit and the SSID module work on
    // them. The records are cleared last, so the tests see none of the start-up steps.
    void SetUp() override {
        NETNS_OR_SKIP();
        netns::clean();
        // veth pairs: this kernel may have no dummy links.
        std::string links = "ip link add eth0 type veth peer name lan0";
        // A veth link needs a peer with a name of its own: eth1 gets p0, eth2 p1, wl0.1 p2, and so
        // on to p15.
        int peer = 0;
        // The commands are joined by &&, so one link that fails makes the whole line fail at the
        // assertion.
        auto link = [&](const std::string &name) {
            links += " && ip link add " + name + " type veth peer name p" + std::to_string(peer++);
        };
        link("eth1"), link("eth2");
        for (int r = 0; r < 2; ++r)
            for (int i = 1; i < 8; ++i) link("wl" + std::to_string(r) + "." + std::to_string(i));
        ASSERT_EQ(netns::sh(links), 0);
        MssidTest::SetUp();
        // A fatal failure in the base SetUp just returns from it; without this check the set-up
        // would go on.
        if (HasFatalFailure()) return;
        netif_test::reset();
        testing::internal::CaptureStdout();
        int rc = swNetifInit();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(rc, 0);
        // sh gives the exit status, so non-zero means that br1 is absent even after swNetifInit.
        if (netns::sh("test -e /sys/class/net/br1")) GTEST_SKIP() << "no bridges here (emulator?)";
        clearRecords();
    }
    void TearDown() override {
        netif_test::reset();
        sys_test::reset();
        MssidTest::TearDown();
    }
    // Asks the kernel itself, so a journaled step that had no effect is noticed.
    static bool member(const char *br, const char *ifname) {
        return netns::sh(std::string("test -e /sys/class/net/") + br + "/brif/" + ifname) == 0;
    }
};

TEST_F(MssidBridgeTest, AddBridgesTheRadioBetweenItsLinkAndItsLanParameters) {
    add(k2g, "alpha");
    EXPECT_EQ(only(steps(), {"ifconfig eth1", "br_", "lan1_ifname=", "sleep"}),
              (Steps{"ifconfig eth1 up", "br_addif br1 eth1", "lan1_ifname=br1", "sleep"}));
    EXPECT_TRUE(member("br1", "eth1"));
}

TEST_F(MssidBridgeTest, FailedAddLeavesTheRadioInNoBridge) {
    // With wl0_ssid refused, the add fails after the radio went down. The radio is still brought
    // up and started again, and no br_ step appears.
    nvram_test::setFailingKey("wl0_ssid");
    MssidConfig c = fresh(k2g, "alpha");
    EXPECT_EQ(swMssidAddConfig(&c), -1);
    nvram_test::setFailingKey("");
    EXPECT_EQ(only(steps(), {"wlconf", "br_", "sleep"}),
              (Steps{"wlconf eth1 down", "wlconf eth1 up 2>/dev/null", "sleep", "wlconf eth1 start"}));
    EXPECT_FALSE(member("br1", "eth1"));
}

TEST_F(MssidBridgeTest, VlanMoveLeavesTheOldBridgeForTheNewOnceBackOnTheAir) {
    add(k2g, "alpha");
    add(k2g, "beta");
    EXPECT_TRUE(member("br1", "wl0.1"));
    clearRecords();
    ASSERT_EQ(set(k2g, "beta", [](MssidConfig &c) { c.vlan = 5; }), 0);
    // The old bridge keeps wl0.1 until the interface is up again. In br5 the VLAN's link eth0.5
    // comes first and the SSID second.
    EXPECT_EQ(only(steps(), {"wl -i wl0.1 bss", "ifconfig wl0.1", "br_", "sleep"}),
              (Steps{"wl -i wl0.1 bss down", "ifconfig wl0.1 down", "wl -i wl0.1 bss up", "ifconfig wl0.1 up",
                     "br_delif br1 wl0.1", "br_addif br5 eth0.5", "br_addif br5 wl0.1", "sleep"}));
    EXPECT_FALSE(member("br1", "wl0.1"));
    EXPECT_TRUE(member("br5", "wl0.1"));

    clearRecords();
    nvram_test::setFailingKey("wl0.1_ssid");
    // Name and VLAN change together, so the failing write of wl0.1_ssid meets a pending move to
    // VLAN 7.
    EXPECT_EQ(set(k2g, "beta", [](MssidConfig &c) { std::strcpy(c.essid, "gamma"), c.vlan = 7; }), -1);
    nvram_test::setFailingKey("");
    EXPECT_EQ(only(steps(), {"br_"}), Steps{}) << "a failed set moves no bridge";
    EXPECT_TRUE(member("br5", "wl0.1"));
}

// Disable takes the SSID out of its bridge and the VLAN's bridge down with
// it when nothing else is linked; an enabling set bridges it anew.
TEST_F(MssidBridgeTest, DisableEnableAndDelete) {
    add(k2g, "alpha");
    add(k2g, "beta", [](MssidConfig &c) { c.vlan = 5; });
    // Taken before the SSID is disabled; its key still finds the SSID for the delete, after status
    // and VLAN have changed.
    MssidConfig b = stored(k2g, "beta");
    clearRecords();
    ASSERT_EQ(swMssidDisable(&b), 0);
    EXPECT_EQ(only(steps(), {"wl -i wl0.1 bss", "br_", "sleep"}),
              (Steps{"wl -i wl0.1 bss down", "br_delif br5 wl0.1", "br_delif br5 eth0.5", "sleep"}));
    EXPECT_NE(netns::sh("test -e /sys/class/net/br5"), 0) << "VLAN 5 served only this SSID";

    clearRecords();
    // The VLAN changes along with the status, so the SSID comes back in br6, not in the br5 it
    // left.
    ASSERT_EQ(set(k2g, "beta", [](MssidConfig &c) { c.status = 1, c.vlan = 6; }), 0);
    EXPECT_EQ(only(steps(), {"wl0.1_bss_enabled", "br_addif"}),
              (Steps{"wl0.1_bss_enabled=1", "br_addif br6 eth0.6", "br_addif br6 wl0.1"}));
    EXPECT_TRUE(member("br6", "wl0.1"));

    clearRecords();
    ASSERT_EQ(swMssidDelConfigByKey(b.key), 0);
    EXPECT_EQ(only(steps(), {"wl -i wl0.1 bss", "br_", "wl0.1_bss_enabled"}),
              (Steps{"wl -i wl0.1 bss down", "br_delif br6 wl0.1", "br_delif br6 eth0.6", "wl0.1_bss_enabled=0"}));
    EXPECT_FALSE(member("br1", "wl0.1"));
}

}  // namespace
}  // namespace mssidtest

// Access control on the virtual access point: an entry made and bound to a
// default SSID from the CLI reaches the stand-in kernel module, keeps its
// binding when the controller renames the SSID, and comes back the same
// after a save and a restart; a station of a bound SSID reaches only what
// the entry lets through. Needs root or user namespaces.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "device/tests/system/daemonFixture.h"
#include "device/tests/system/lanPeers.h"

namespace {

namespace fs = std::filesystem;

class AccessCtrlDaemon : public sandbox_test::DaemonTest {
protected:
    std::string kmod() { return inside("portalkmod show | grep access"); }
};

TEST_F(AccessCtrlDaemon, BindingReachesTheModuleSurvivesARenameAndARestart) {
    start("Create ssid QUOLNET_5G_000200 successfully.");
    std::string out = cli("-c \"configure terminal\" -c \"access-ctrl staff\" -c \"access-ctrl staff mode allow\" "
                          "-c \"access-ctrl staff subnet 10.0.0.0 25\" -c \"access-ctrl staff subnet 10.0.0.128 25\" "
                          "-c \"access-ctrl staff except-subnet 10.0.0.7 32\" "
                          "-c \"ssid QUOLNET_2.4G_000100 dot11radio 1/0/1\" -c \"status disable\" -c \"access-ctrl staff\" "
                          "-c \"status enable\" -c end");
    const std::string want = "access-entry \"staff\" mode allow subnets 10.0.0.0/255.255.255.0 except 10.0.0.7/255.255.255.255\n"
                             "access-binding ssid \"QUOLNET_2.4G_000100\" if eth1 entry \"staff\"\n";
    EXPECT_EQ(kmod(), want) << out << inside("portalkmod show");

    const std::string reply =
        controller(R"({"func":"zux_xcs_mssid_set_config","params":{"radioID":32,"oldEssid":"QUOLNET_2.4G_000100",)"
                   R"("essid":"Lobby","vlan":1,"broadcast":1,"isolation":0,"portal":0,"accCtrlName":"staff","authType":0}})");
    const std::string renamed = "access-entry \"staff\" mode allow subnets 10.0.0.0/255.255.255.0 except 10.0.0.7/255.255.255.255\n"
                                "access-binding ssid \"Lobby\" if eth1 entry \"staff\"\n";
    EXPECT_EQ(kmod(), renamed) << reply;

    const std::string running = cli("-c \"show running-config\" -c \"write memory\"");
    EXPECT_NE(running.find("access-ctrl staff\r\naccess-ctrl staff mode allow\r\naccess-ctrl staff subnet 10.0.0.0 25\r\n"),
              std::string::npos)
        << running;
    EXPECT_LT(running.find("access-ctrl staff\r\n"), running.find("ssid Lobby")) << "entries come before the SSIDs";
    sandbox_test::runOutput(sandbox_ + " --stop");
    start("Enabled ssid Lobby.");
    EXPECT_EQ(kmod(), renamed) << inside("portalkmod show");
    EXPECT_NE(cli("-c \"show access-ctrl ssid\"").find("SSID:\tLobby\tAccess Ctrl:\tstaff\r\n"), std::string::npos);
}

// Stations of an SSID bound to an entry, with curl against servers of the
// LAN: an allow list with an exception, then a block list.
TEST_F(AccessCtrlDaemon, AStationReachesOnlyWhatItsSsidsEntryAllows) {
    start();
    sandbox_test::LanWebServers lan(sandbox_, dir_);
    for (const char *a : {"192.168.0.10", "192.168.0.11", "192.168.0.12"}) ASSERT_TRUE(lan.add(a, a));
    // Bound while the SSID is off, as the SSID module asks.
    cli("-c \"configure terminal\" -c \"access-ctrl staff\" -c \"access-ctrl staff mode allow\" "
        "-c \"access-ctrl staff subnet 192.168.0.8 30\" -c \"access-ctrl staff except-subnet 192.168.0.11 32\" "
        "-c \"ssid QUOLNET_2.4G_000100 dot11radio 1/0/1\" -c \"status disable\" -c \"access-ctrl staff\" "
        "-c \"status enable\" -c \"end\"");
    const std::string rules = "-A PORTALKMOD_ACL0 -d 192.168.0.8/30 -j RETURN";
    ASSERT_TRUE(waitFor([&] { return inside("portalkmod show").find(rules) != std::string::npos; }, 10))
        << inside("portalkmod show");
    const std::string mac = "02:00:00:00:00:d1";
    const sandbox_test::Result joined = sta("join " + mac + " QUOLNET_2.4G_000100");
    ASSERT_EQ(joined.status, 0) << joined.out;
    ASSERT_EQ(sta("exec " + mac + " -- ip addr add 192.168.0.71/24 dev wlan0").status, 0);
    auto reached = [&](const char *addr) {
        return sta("exec " + mac + " -- curl -s -m 2 http://" + addr + "/").out == std::string(addr) + "\n";
    };
    struct Case {
        const char *mode, *addr;
        bool reached;
    } cases[] = {
        {"allow", "192.168.0.10", true}, {"allow", "192.168.0.11", false}, {"allow", "192.168.0.12", false},
        {"block", "192.168.0.10", false}, {"block", "192.168.0.11", true}, {"block", "192.168.0.12", true},
    };
    for (const Case &c : cases) {
        if (std::string(c.mode) == "block" && std::string(c.addr) == "192.168.0.10") {
            cli("-c \"configure terminal\" -c \"access-ctrl staff mode block\" -c \"end\"");
            ASSERT_TRUE(waitFor([&] { return inside("portalkmod show").find("-A PORTALKMOD_ACL0 -d 192.168.0.8/30 -j DROP") !=
                                             std::string::npos; },
                                10));
        }
        EXPECT_EQ(reached(c.addr), c.reached) << c.mode << " " << c.addr;
    }
    // DHCP still passes a block on every address.
    EXPECT_NE(inside("portalkmod show").find("-A PORTALKMOD_ACL0 -p udp --dport 67:68 -j RETURN"), std::string::npos);
}

}  // namespace

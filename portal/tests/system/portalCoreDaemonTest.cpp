// The portal core in the virtual access point: the SSID module's portal
// setting (event 42) and the LAN address (event 46) reach the portal and the
// kernel module stand-in. Needs root or user namespaces.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "portalDaemonFixture.h"

namespace {

using PortalCoreDaemon = PortalDaemonTest;

TEST_F(PortalCoreDaemon, PortalSsidAndLanAddressReachTheModule) {
    start("", "AP_CLI_PORT=2326");

    // Event 46: the portal's device address is VLAN 1's.
    std::smatch m;
    std::string addr;
    for (int i = 0; i < 100 && addr.empty(); ++i) {
        const std::string ip = inside("ip -4 -o addr show dev br1");
        if (std::regex_search(ip, m, std::regex("inet ([0-9.]+)/"))) addr = m[1];
        else std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(addr.empty()) << "VLAN 1 has no address";
    std::string show = moduleShowing("device-ip " + addr + "\n");
    EXPECT_NE(show.find("device-ip " + addr + "\n"), std::string::npos) << show;
    EXPECT_NE(show.find("portal-device-ip " + addr + "\n"), std::string::npos) << show;
    EXPECT_NE(sandbox_test::readFile(dev("syslog.log")).find("Set portal device ip to " + addr + "."), std::string::npos);

    // Event 42: an SSID with the portal on becomes a rule, and off again.
    const std::string r = cli("-c \"configure terminal\" -c \"ssid Guest dot11radio 1/0/1\" -c \"portal enable\" "
                              "-c \"status enable\" -c \"end\"");
    show = moduleShowing("portal-rule ssid \"Guest\"");
    EXPECT_TRUE(std::regex_search(show, std::regex("portal-rule ssid \"Guest\" if wl0\\.[0-9]+ band 0\n"))) << show << r;
    EXPECT_NE(sandbox_test::readFile(dev("syslog.log")).find("Enabled ssid Guest portal."), std::string::npos);
    const std::string r2 = cli("-c \"configure terminal\" -c \"ssid Guest dot11radio 1/0/1\" -c \"status disable\" -c \"portal disable\" -c \"end\"");
    show = moduleShowing("portal-rule ssid \"Guest\"", false);
    EXPECT_EQ(show.find("portal-rule"), std::string::npos) << show << r2;
    EXPECT_NE(sandbox_test::readFile(dev("syslog.log")).find("Disabled ssid Guest portal."), std::string::npos);
}

}  // namespace

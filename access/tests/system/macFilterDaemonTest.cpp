// The MAC filter on the virtual access point, with stations associated to a
// default SSID: a list bound with "allow" and the filter switched on cuts
// off the station the list leaves out and keeps the listed one; the lines
// and the driver's state come back after a save and a restart. A list bound
// with "deny" cuts off the station it names and keeps the other. Needs root
// or user namespaces.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "device/tests/system/daemonFixture.h"

namespace {

namespace fs = std::filesystem;

using MacFilterDaemon = sandbox_test::DaemonTest;

TEST_F(MacFilterDaemon, AnAllowListCutsOffTheOthersAndReplays) {
    start("RssiFilter initialization OK.");
    ASSERT_EQ(sta("join 02:00:00:00:00:a1 QUOLNET_2.4G_000100 rssi -45").status, 0);
    ASSERT_EQ(sta("join 02:00:00:00:00:b2 QUOLNET_2.4G_000100 rssi -50").status, 0);
    ASSERT_NE(stations().find("02:00:00:00:00:b2"), std::string::npos) << stations();

    cli("-c \"configure terminal\" -c \"mac-filter mac-list staff\" "
        "-c \"mac-filter mac-list staff mac-rules 02:00:00:00:00:a1\" "
        "-c \"mac-filter mac-list staff association 2.4GHz QUOLNET_2.4G_000100 allow\" -c end");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_NE(stations().find("02:00:00:00:00:b2"), std::string::npos) << "the switch is still off";
    EXPECT_EQ(inside("wl -i eth1 mac"), "mac 02:00:00:00:00:A1\n");
    cli("-c \"configure terminal\" -c \"mac-filter enable\" -c end");
    EXPECT_TRUE(stationGone("02:00:00:00:00:b2", 10)) << stations();
    EXPECT_NE(stations().find("02:00:00:00:00:a1"), std::string::npos) << "the listed station stays";
    EXPECT_EQ(inside("wl -i eth1 macmode"), "2\n");

    const std::string lines = "mac-filter enable\r\nmac-filter mac-list \"staff\"\r\n"
                              "mac-filter mac-list \"staff\" mac-rules 02:00:00:00:00:a1\r\n";
    const std::string bind = "mac-filter mac-list \"staff\" association 2.4GHz QUOLNET_2.4G_000100 allow\r\n";
    std::string running = cli("-c \"show running-config\" -c \"write memory\"");
    EXPECT_NE(running.find(lines), std::string::npos) << running;
    EXPECT_NE(running.find(bind), std::string::npos) << running;
    sandbox_test::runOutput(sandbox_ + " --stop");
    start("RssiFilter initialization OK.");
    running = cli("-c \"show running-config\"");
    EXPECT_NE(running.find(lines), std::string::npos) << running;
    EXPECT_NE(running.find(bind), std::string::npos) << running;
    EXPECT_EQ(inside("wl -i eth1 macmode"), "2\n");
    EXPECT_EQ(inside("wl -i eth1 mac"), "mac 02:00:00:00:00:A1\n");
}

TEST_F(MacFilterDaemon, ADenyListCutsOffTheStationItNames) {
    start("RssiFilter initialization OK.");
    ASSERT_EQ(sta("join 02:00:00:00:00:a1 QUOLNET_5G_000200 rssi -45").status, 0);
    ASSERT_EQ(sta("join 02:00:00:00:00:b2 QUOLNET_5G_000200 rssi -50").status, 0);
    ASSERT_NE(stations().find("02:00:00:00:00:b2"), std::string::npos) << stations();

    cli("-c \"configure terminal\" -c \"mac-filter enable\" -c \"mac-filter mac-list banned\" "
        "-c \"mac-filter mac-list banned mac-rules 02:00:00:00:00:b2\" "
        "-c \"mac-filter mac-list banned association 5GHz QUOLNET_5G_000200 deny\" -c end");
    EXPECT_TRUE(stationGone("02:00:00:00:00:b2", 10)) << stations();
    EXPECT_NE(stations().find("02:00:00:00:00:a1"), std::string::npos) << "the station the list leaves out stays";
    EXPECT_EQ(inside("wl -i eth2 macmode"), "1\n");
    EXPECT_EQ(inside("wl -i eth2 mac"), "mac 02:00:00:00:00:B2\n");
    EXPECT_EQ(inside("wl -i eth1 macmode"), "0\n") << "the other radio's SSID is not bound";
}

}  // namespace

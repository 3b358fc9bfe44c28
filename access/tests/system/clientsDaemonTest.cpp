// The MAC block list and the RSSI filter on the virtual access point, with
// stations associated to a default SSID: a blocked station is cut off and
// the other stays; a station whose signal the test lowers below the filter's
// threshold is cut off after its five low readings; the lines come back
// after a save and a restart. Needs root or user namespaces.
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

using ClientsDaemon = sandbox_test::DaemonTest;

TEST_F(ClientsDaemon, BlockedAndWeakStationsAreCutOff) {
    start("RssiFilter initialization OK.");
    ASSERT_EQ(sta("join 02:00:00:00:00:a1 QUOLNET_2.4G_000100 rssi -45").status, 0);
    ASSERT_EQ(sta("join 02:00:00:00:00:b2 QUOLNET_2.4G_000100 rssi -50").status, 0);
    ASSERT_NE(stations().find("02:00:00:00:00:b2"), std::string::npos) << stations();

    cli("-c \"configure terminal\" -c \"mac-block mac 02:00:00:00:00:a1\" -c end");
    EXPECT_TRUE(stationGone("02:00:00:00:00:a1", 10)) << stations();
    EXPECT_NE(stations().find("02:00:00:00:00:b2"), std::string::npos) << "the other station stays";
    EXPECT_EQ(inside("wl macblocklist"), "02:00:00:00:00:A1\n");

    cli("-c \"configure terminal\" -c \"interface dot11radio 1/0/1\" -c \"rssi-filter enable\" "
        "-c \"rssi-filter threshold -70\" -c end");
    EXPECT_EQ(inside("wl -i eth1 filt_rx_mgmt_rssi"), "1\n");
    std::this_thread::sleep_for(std::chrono::seconds(7));
    EXPECT_NE(stations().find("02:00:00:00:00:b2"), std::string::npos) << "above the threshold: kept";
    ASSERT_EQ(sta("set 02:00:00:00:00:b2 rssi -85").status, 0);
    EXPECT_TRUE(stationGone("02:00:00:00:00:b2", 40)) << stations();

    const std::string lines = "mac-block mac 02:00:00:00:00:a1\r\n";
    const std::string rssi = "interface dot11radio 1/0/1\r\nrssi-filter enable\r\nrssi-filter threshold -70\r\n#\r\n";
    std::string running = cli("-c \"show running-config\" -c \"write memory\"");
    EXPECT_NE(running.find(lines), std::string::npos) << running;
    EXPECT_NE(running.find(rssi), std::string::npos) << running;
    sandbox_test::runOutput(sandbox_ + " --stop");
    start("RssiFilter initialization OK.");
    running = cli("-c \"show running-config\"");
    EXPECT_NE(running.find(lines), std::string::npos) << running;
    EXPECT_NE(running.find(rssi), std::string::npos) << running;
    EXPECT_EQ(inside("wl macblocklist"), "02:00:00:00:00:A1\n");
}

}  // namespace

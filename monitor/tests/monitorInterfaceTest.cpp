// Interface counters over fixture /proc/net/dev files: wraps, re-created
// interfaces, an interface missing from one read, the display names.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/events.h"
#include "monitor/swMonitoring.h"
#include "monitor/swMonitoringInterface.h"
#include "pal/product.h"
#include "pal/tests/product_fixture.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a temporary directory as its proc root and forgets earlier samples, since a
// counter's value depends on the sample before it.
class MonInterface : public ::testing::Test {
protected:
    void SetUp() override {
        // Eight SSIDs per radio make wl0.7 the last sub-interface that belongs to the first radio,
        // which DisplayNames relies on.
        ASSERT_EQ(product::load(writeProductFile({{"mssid_per_radio", "8"}})), "");
        char tmpl[] = "/tmp/monifXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ / "net");
        swMonitoring_test::setProcRoot(dir_.string());
        swMonitoringInterface_test::reset();
    }
    void TearDown() override {
        swMonitoring_test::setProcRoot("");
        swMonitoringInterface_test::reset();
        fs::remove_all(dir_);
    }
    // Interface -> rx bytes and tx bytes (packets one hundredth of them).
    void netdev(const std::map<std::string, std::pair<uint64_t, uint64_t>> &ifs) {
        // Opening truncates the file, so an interface left out of the map is gone from the next
        // read.
        std::ofstream f(dir_ / "net/dev");
        f << "Inter-|   Receive                                                |  Transmit\n"
             " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n";
        // Errors and drops are fixed and differ by direction, 1 and 2 received, 3 and 4 sent, so a
        // mixed-up column shows in the checks.
        for (const auto &[name, v] : ifs)
            f << std::string(6 - std::min<size_t>(6, name.size()), ' ') << name << ": " << v.first << " " << v.first / 100
              << " 1 2 0 0 0 0 " << v.second << " " << v.second / 100 << " 3 4 0 0 0 0\n";
    }
    // With ssid set this reads the counters that restart when an SSID is re-created; otherwise it
    // reads the running totals.
    static uint64_t rx(const char *ifName, bool ssid = false) {
        MonIfCounters k{};
        EXPECT_EQ(ssid ? _getDevStaticSSID(ifName, &k) : _getDevStaticRespone(ifName, &k), 0) << ifName;
        return k.c[MON_RX_BYTES];
    }
    // Calls the listener directly, so these tests need no registration with the notifier.
    static void event(uint32_t op, const char *ifName) {
        WlanSsidNotifyMsg m{};
        m.op = op;
        std::strcpy(m.ifname, ifName);
        l_swMssidChange(&m);
    }
    fs::path dir_;
};

TEST_F(MonInterface, WrapsAndExactNames) {
    // "air-eth1" and "eth0.1" come first and must not be taken for eth1 and eth0.
    netdev({{"air-eth1", {999, 999}}, {"eth0.1", {888, 888}}, {"eth0", {4294967000u, 10}}, {"eth1", {50, 60}}});
    swMonitoringInterfaceSample();
    EXPECT_EQ(rx("eth0"), 4294967000u);
    EXPECT_EQ(rx("eth1"), 50u);
    netdev({{"eth0", {200, 20}}, {"eth1", {70, 80}}});
    swMonitoringInterfaceSample();
    // The value fell from 4294967000 to 200, which is taken as a 32-bit wrap: 200 + 4294967296 =
    // 4294967496.
    EXPECT_EQ(rx("eth0"), 4294967496u) << "one wrap";
    MonIfCounters k{};
    ASSERT_EQ(_getDevStaticRespone("eth0", &k), 0);
    // Each counter is extended on its own. Packets fell from 42949670 to 2, so they gain their own
    // 2^32.
    EXPECT_EQ(k.c[MON_RX_PACKETS], 2u + (uint64_t(1) << 32)) << "packets went down too";
    EXPECT_EQ(k.c[MON_RX_ERRORS], 1u);
    EXPECT_EQ(k.c[MON_RX_DROPPED], 2u);
    EXPECT_EQ(k.c[MON_TX_ERRORS], 3u);
    EXPECT_EQ(k.c[MON_TX_DROPPED], 4u);
    EXPECT_EQ(_getDevStaticRespone("wl9.9", &k), -1);
    EXPECT_EQ(_getDevStaticRespone(nullptr, &k), -1);

    // An interface missing from one read keeps its values; the others move on.
    netdev({{"eth1", {90, 100}}});
    swMonitoringInterfaceSample();
    EXPECT_EQ(rx("eth0"), 4294967496u);
    EXPECT_EQ(rx("eth1"), 90u);
    // No file at all: nothing changes.
    fs::remove(dir_ / "net/dev");
    swMonitoringInterfaceSample();
    EXPECT_EQ(rx("eth1"), 90u);
    // A direct read reports the missing file, while the sampled values above survive it.
    EXPECT_EQ(swMonitoringReadNetDev("eth1", &k), -1);
}

TEST_F(MonInterface, ARecreatedSsidInterfaceCountsFromItsReturn) {
    netdev({{"wl0.1", {5000, 7000}}});
    swMonitoringInterfaceSample();
    EXPECT_EQ(rx("wl0.1", true), 5000u);
    // Deleted: the SSID counters read 0 while it is gone.
    event(NOTIFY_WLAN_SSID_DELETE, "wl0.1");
    swMonitoringInterfaceSample();
    // The file still lists wl0.1 with 5000 bytes, so it is the delete event, not the interface's
    // absence, that brings the 0.
    EXPECT_EQ(rx("wl0.1", true), 0u);
    netdev({});
    swMonitoringInterfaceSample();
    // Back, re-created: its kernel counters start again at 0.
    event(NOTIFY_WLAN_SSID_ADD, "wl0.1");
    netdev({{"wl0.1", {300, 400}}});
    swMonitoringInterfaceSample();
    EXPECT_EQ(rx("wl0.1", true), 300u) << "not 2^32 on top";
    // The totals can't tell a re-creation from a wrap: the fall from 5000 to 300 adds 2^32 here,
    // while the SSID view starts over at 300.
    EXPECT_EQ(rx("wl0.1"), (uint64_t(1) << 32) + 300u) << "the totals keep the wrap";
    netdev({{"wl0.1", {1300, 400}}});
    swMonitoringInterfaceSample();
    // Growth after the return counts normally: 300 + 1000.
    EXPECT_EQ(rx("wl0.1", true), 1300u);

    // Deleted before any sample saw it removed: the same on its return.
    event(NOTIFY_WLAN_SSID_DELETE, "wl0.2");
    event(NOTIFY_WLAN_SSID_ADD, "wl0.2");
    netdev({{"wl0.1", {1300, 400}}, {"wl0.2", {10, 10}}});
    swMonitoringInterfaceSample();
    EXPECT_EQ(rx("wl0.2", true), 10u);
}

TEST_F(MonInterface, DisplayNames) {
    netdev({{"eth0", {1000, 1}}, {"eth1", {100, 1}}, {"wl0.1", {10, 1}}, {"wl0.7", {1, 1}}, {"eth2", {7, 1}}, {"wl1.1", {3, 1}}});
    swMonitoringInterfaceSample();
    MonIfCounters k{};
    ASSERT_EQ(swMonitoringGetIfStatis("WIFI0", &k), 0);
    // 100 + 10 + 1: the main interface plus its sub-interfaces, up to the last one the product
    // allows. A sum that stopped early would miss the final 1.
    EXPECT_EQ(k.c[MON_RX_BYTES], 111u) << "eth1 and wl0.1 to wl0.7";
    ASSERT_EQ(swMonitoringGetIfStatis("WIFI1", &k), 0);
    // 7 from eth2 and 3 from wl1.1; nothing of the first radio leaks in.
    EXPECT_EQ(k.c[MON_RX_BYTES], 10u);
    ASSERT_EQ(swMonitoringGetIfStatis("LAN", &k), 0);
    EXPECT_EQ(k.c[MON_RX_BYTES], 1000u);
    EXPECT_EQ(swMonitoringGetIfStatis("WIFI2", &k), -1);
    EXPECT_EQ(swMonitoringGetIfStatis(nullptr, &k), -1);
    char ifName[16];
    // The name resolves to the radio's main interface alone, although the statistics under the
    // same name also include wl1.1.
    ASSERT_EQ(swMonitoringDisplayNameToIf("WIFI1", ifName), 0);
    EXPECT_STREQ(ifName, "eth2");
}

}  // namespace

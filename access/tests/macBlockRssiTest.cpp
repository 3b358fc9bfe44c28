// MAC block list and RSSI filter against the simulated driver: the exact
// driver commands in journal order, the stations they disconnect, the lines
// of the running configuration and their replay, and the filter's cycles.
#include <thread>

#include "access/swMacBlock.h"
#include "access/swRssiFilter.h"
#include "access/tests/accessTestUtil.h"
#include "core/bootReplay.h"
#include "pal/tests/threadGate.h"

namespace {

using accesstest::associated;
using mssidtest::Steps;

wlsim::Station sta(uint8_t last, int8_t rssi) { return accesstest::station(last, rssi); }

// The filter's thread is started once per process and rests at its sleep
// from its first cycle on; the tests let it run its cycles.
ThreadGate &rssiGate() {
    static ThreadGate *gate = new ThreadGate("rssiFilterTask");
    return *gate;
}

class Clients : public accesstest::SsidCliTest {
protected:
    void SetUp() override {
        SsidCliTest::SetUp();
        if (HasFatalFailure()) return;
        rssiGate().install();
        ASSERT_EQ(swMacBlockInit(), 0);
        ASSERT_EQ(swRssiFilterInit(), 0);
        ASSERT_TRUE(rssiGate().waitRests(1)) << "the filter's thread at its sleep";
        swRssiFilter_test::resetCounts();
        swMacBlockClear();
        add(0x20, "Office");
        add(0x20, "Guest");
        add(0x50, "Office");
        // What the driver's start-up names in the device's parameters.
        const std::pair<const char *, const char *> names[] = {
            {"wl0_ifname", "eth1"}, {"wl1_ifname", "eth2"}, {"wl0.1_ifname", "wl0.1"}};
        for (const auto &kv : names) nvram_set(kv.first, kv.second);
        clearRecords();
    }
    // Driver commands, each once (the simulated tool journals it again).
    static Steps driver() {
        Steps out;
        for (const auto &x : mssidtest::only(mssidtest::steps(), {"wl "}))
            if (out.empty() || out.back() != x) out.push_back(x);
        return out;
    }
    static std::vector<std::string> lines(const char *prefix) { return accesstest::configLines(prefix); }
    void TearDown() override {
        clock_test::setSleepHook(nullptr);
        SsidCliTest::TearDown();
    }
    // One cycle of the filter's thread, back at its three-second sleep.
    static void cycle() {
        ASSERT_TRUE(rssiGate().round()) << "the filter's thread ran no cycle";
        std::lock_guard<std::mutex> lk(rssiGate().m);
        EXPECT_EQ(rssiGate().lastSleep, 3u);
    }
};

TEST_F(Clients, BlockListCommandsStationsAndLines) {
    wlsim_test::addStation("eth1", sta(1, -50));
    wlsim_test::addStation("wl0.1", sta(1, -50));
    wlsim_test::addStation("eth2", sta(2, -50));
    CliTestRun r = cli({"mac-block mac 02:00:00:00:00:01"});
    ASSERT_EQ(r.failures, 0) << r.output;
    EXPECT_EQ(driver(), (Steps{"wl macblocklist add 02:00:00:00:00:01", "wl -i eth1 deauthenticate 02:00:00:00:00:01",
                               "wl -i wl0.1 deauthenticate 02:00:00:00:00:01",
                               "wl -i eth2 deauthenticate 02:00:00:00:00:01"}));
    EXPECT_FALSE(associated("eth1", 1));
    EXPECT_FALSE(associated("wl0.1", 1));
    EXPECT_TRUE(associated("eth2", 2)) << "another client stays";

    // Listed again: nothing reaches the driver. Not listed: the delete still goes out.
    clearRecords();
    r = cli({"mac-block mac 02-00-00-00-00-01", "no mac-block mac 02:00:00:00:00:09", "mac-block mac 02:00:00:00:00:03",
             "mac-block mac 02:00:00:00:00:04", "no mac-block mac 02:00:00:00:00:03"});
    EXPECT_EQ(r.failures, 0) << r.output;
    EXPECT_EQ(driver().front(), "wl macblocklist del 02:00:00:00:00:09");
    EXPECT_EQ(lines("mac-block"), (std::vector<std::string>{"mac-block mac 02:00:00:00:00:01", "mac-block mac 02:00:00:00:00:04"}));
    const CliTestRun show = cli_test_run({"show mac-block"});
    EXPECT_NE(show.output.find("Total macblock list:\n02-00-00-00-00-01\n02-00-00-00-00-04\n"), std::string::npos)
        << show.output;
    ZuxParamsHolder bad;
    zux_param_set_str(bad, "mac", "02:00:00:00:00");
    const ZuxCallResult b = zux_test_call(2, "zux_cli_macblock_set", bad);
    EXPECT_EQ(b.rc, -1);
    EXPECT_EQ(b.output, "Invalid mac format\n");
    EXPECT_EQ(zux_test_call(2, "zux_velacs_macblock_get").output, "") << "the controller gets no list";

    // The lines replay to the same list and driver list.
    const std::vector<std::string> saved = lines("mac-block");
    ASSERT_EQ(swMacBlockClear(), 0);
    clearRecords();
    r = cli(saved);
    EXPECT_EQ(r.failures, 0);
    EXPECT_EQ(lines("mac-block"), saved);
    std::string out;
    wlsim::wlTool({"macblocklist"}, out);
    EXPECT_EQ(out, "02:00:00:00:00:01\n02:00:00:00:00:04\n");
}

// The replayed addresses reach the driver in one load once the list's lines
// are in; a delete among them goes out at once.
TEST_F(Clients, TheBootReplayLoadsTheBlockListOnce) {
    bootReplayBegin();
    const CliTestRun r = cli({"mac-block mac 02:00:00:00:00:01", "mac-block mac 02:00:00:00:00:02",
                              "mac-block mac 02:00:00:00:00:03", "no mac-block mac 02:00:00:00:00:02"});
    EXPECT_EQ(r.failures, 0) << r.output;
    EXPECT_EQ(driver(), (Steps{"wl macblocklist del 02:00:00:00:00:02"}));
    bootReplayDone();
    EXPECT_EQ(driver(), (Steps{"wl macblocklist del 02:00:00:00:00:02",
                               "wl macblocklist add 02:00:00:00:00:01 02:00:00:00:00:03", "wl -i eth1 deauthenticate 02:00:00:00:00:01",
                               "wl -i wl0.1 deauthenticate 02:00:00:00:00:01", "wl -i eth2 deauthenticate 02:00:00:00:00:01",
                               "wl -i eth1 deauthenticate 02:00:00:00:00:03", "wl -i wl0.1 deauthenticate 02:00:00:00:00:03",
                               "wl -i eth2 deauthenticate 02:00:00:00:00:03"}));
    std::string out;
    wlsim::wlTool({"macblocklist"}, out);
    EXPECT_EQ(out, "02:00:00:00:00:01\n02:00:00:00:00:03\n");
    clearRecords();
    ASSERT_EQ(cli({"mac-block mac 02:00:00:00:00:04"}).failures, 0);
    EXPECT_EQ(driver().front(), "wl macblocklist add 02:00:00:00:00:04") << "after the replay one at a time";
}

// The controller's set: 0 adds (and cuts the client off), 1 deletes; a
// malformed address or another operation is refused with nothing stored,
// sent to the driver or cut off.
TEST_F(Clients, ControllerSetAddsDeletesAndRefuses) {
    wlsim_test::addStation("eth1", sta(1, -50));
    wlsim_test::addStation("eth2", sta(2, -50));
    struct Case {
        const char *mac;
        int operation;  // -1: not given
        int rc;
        Steps driver;
        std::vector<std::string> lines;
    } cases[] = {
        {"02:00:00:00:00:02", 2, -1, {}, {}},
        {"02:00:00:00:00", 0, -1, {}, {}},
        {"02-00-00-00-00-01", 0, 0,
         {"wl macblocklist add 02:00:00:00:00:01", "wl -i eth1 deauthenticate 02:00:00:00:00:01",
          "wl -i wl0.1 deauthenticate 02:00:00:00:00:01", "wl -i eth2 deauthenticate 02:00:00:00:00:01"},
         {"mac-block mac 02:00:00:00:00:01"}},
        {"02:00:00:00:00:01", 0, 0, {}, {"mac-block mac 02:00:00:00:00:01"}},  // listed already
        {"02:00:00:00:00:03", -1, 0,
         {"wl macblocklist add 02:00:00:00:00:03", "wl -i eth1 deauthenticate 02:00:00:00:00:03",
          "wl -i wl0.1 deauthenticate 02:00:00:00:00:03", "wl -i eth2 deauthenticate 02:00:00:00:00:03"},
         {"mac-block mac 02:00:00:00:00:01", "mac-block mac 02:00:00:00:00:03"}},
        {"02:00:00:00:00:01", 1, 0, {"wl macblocklist del 02:00:00:00:00:01"}, {"mac-block mac 02:00:00:00:00:03"}},
        {"", 1, -1, {}, {"mac-block mac 02:00:00:00:00:03"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mac) + " operation " + std::to_string(c.operation));
        clearRecords();
        ZuxParamsHolder p;
        if (*c.mac) zux_param_set_str(p, "mac", c.mac);
        if (c.operation >= 0) zux_param_set_int(p, "operation", c.operation);
        EXPECT_EQ(zux_test_call(2, "zux_velacs_macblock_set", p).rc, c.rc);
        EXPECT_EQ(driver(), c.driver);
        EXPECT_EQ(lines("mac-block"), c.lines);
    }
    EXPECT_TRUE(associated("eth2", 2)) << "operation 2 cut no one off";
    EXPECT_FALSE(associated("eth1", 1));
}

TEST_F(Clients, BlockListHoldsFiveHundredAndConcurrentAddsKeepOne) {
    for (int i = 0; i < 500; ++i) {
        MacBlockEntry e{};
        e.mac[4] = uint8_t(i >> 8);
        e.mac[5] = uint8_t(i);
        ASSERT_EQ(ucMacBlockSet(&e), 0) << i;
    }
    clearRecords();
    MacBlockEntry e{0, {9, 9, 9, 9, 9, 9}};
    EXPECT_EQ(swMacBlockSet(&e), -1) << "the 501st";
    EXPECT_TRUE(driver().empty());
    ASSERT_EQ(ucMacBlock_setFactory(), 0);
    // Two adds of one address at once: listed once.
    std::vector<std::thread> th;
    for (int k = 0; k < 8; ++k) th.emplace_back([&] { ucMacBlockSet(&e); });
    for (auto &t : th) t.join();
    std::unique_ptr<MacBlockList> l(new MacBlockList{});
    ASSERT_EQ(swMacBlockGet(l.get()), 0);
    EXPECT_EQ(l->count, 1u);
}

TEST_F(Clients, RssiFilterCommandsCyclesAndLines) {
    CliTestRun r = cli({"interface dot11radio 1/0/1", "rssi-filter enable"});
    ASSERT_EQ(r.failures, 0) << r.output;
    Steps want = {"wl -i eth1 filt_rx_mgmt_rssi 1"};
    for (int i = 0; i < 15; ++i) {
        char t[64];
        std::snprintf(t, sizeof t, "wl -i eth1 filt_rx_mgmt_rssi_thresh 0x%x", (i << 16) | 0xffa1);
        want.push_back(t);
    }
    EXPECT_EQ(driver(), want);
    EXPECT_EQ(driver().back(), "wl -i eth1 filt_rx_mgmt_rssi_thresh 0xeffa1");
    clearRecords();
    r = cli({"interface dot11radio 1/0/1", "rssi-filter enable", "rssi-filter threshold -96", "rssi-filter threshold -70"});
    EXPECT_EQ(r.results, (std::vector<int>{0, 0, -1, 0}));
    EXPECT_NE(r.output.find(" Invalid threshold.\r\n"), std::string::npos);
    EXPECT_EQ(driver().size(), 16u) << "the same enable again runs nothing";

    // A client below -70 is disconnected at its fifth low reading; one reading at
    // the threshold starts its count again.
    wlsim_test::addStation("eth1", sta(1, -80));
    wlsim_test::addStation("wl0.1", sta(2, -70));
    wlsim_test::addStation("eth2", sta(3, -90));  // the 5 GHz radio has no filter
    for (int c = 0; c < 4; ++c) cycle();
    EXPECT_TRUE(associated("eth1", 1));
    clearRecords();
    cycle();
    EXPECT_EQ(driver(), (Steps{"wl -i eth1 deauthenticate 02:00:00:00:00:01"}));
    EXPECT_FALSE(associated("eth1", 1));
    EXPECT_TRUE(associated("wl0.1", 2)) << "at the threshold: never counted";
    EXPECT_TRUE(associated("eth2", 3));

    // Lines: only the enabled radio, as its block.
    const std::string all = accesstest::runningConfig();
    EXPECT_NE(all.find("interface dot11radio 1/0/1\r\nrssi-filter enable\r\nrssi-filter threshold -70\r\n#\r\n"),
              std::string::npos)
        << all;
    EXPECT_EQ(all.find("interface dot11radio 1/1/1\r\nrssi-filter"), std::string::npos);

    // The controller takes what the command line takes.
    ZuxParamsHolder p;
    zux_param_set_uint(p, "radioId", 1);
    zux_param_set_uint(p, "enable", 1);
    zux_param_set_int(p, "threshold", -150);
    EXPECT_EQ(zux_test_call(2, "zux_velacs_rssiFilterSet", p).rc, -1);
    zux_param_set_int(p, "threshold", -60);
    EXPECT_EQ(zux_test_call(2, "zux_velacs_rssiFilterSet", p).rc, 0);
    const CliTestRun show = cli_test_run({"show rssi-filter"});
    EXPECT_NE(show.output.find(" interface:          1/1/1\r\n RSSI Filter:        Enabled\r\n threshold:          -60\r\n"),
              std::string::npos)
        << show.output;
}

}  // namespace

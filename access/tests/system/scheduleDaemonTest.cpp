// Schedules on the virtual access point: a schedule made through the web
// takes a default SSID off the air in the simulated driver, with its station
// dropped, and brings it back when its window ends (the device's clock set
// through the time commands) with the station joined again; its lines come
// back after a save and a restart. Needs root or user namespaces.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "device/tests/system/daemonFixture.h"

namespace {

namespace fs = std::filesystem;

class ScheduleDaemon : public sandbox_test::DaemonTest {
protected:
};

TEST_F(ScheduleDaemon, AWebScheduleTakesAnSsidOffAndBackAndItsLinesReplay) {
    start("Create ssid QUOLNET_5G_000200 successfully.");
    ASSERT_TRUE(bssBecomes("eth1", "up", 10));
    // Monday 10:00 local time: inside a window 10:00-10:05.
    std::string out = cli("-c \"configure terminal\" -c \"system-time manual 12/14/2026-10:00:00\" -c end");
    std::string r = web("zux_http_scheduleAddProfile", "profile={\"profileName\":\"lunch break\"}");
    EXPECT_NE(r.find("\"success\":\ttrue"), std::string::npos) << r;
    r = web("zux_http_scheduleAddRule",
            "rule={\"proName\":\"lunch break\",\"weekDay\":\"2\",\"dayTime\":\"0\",\"start_hour\":\"10\","
            "\"start_min\":\"0\",\"end_hour\":\"10\",\"end_min\":\"5\"}");
    EXPECT_NE(r.find("\"tStart\":\t\"10:00\""), std::string::npos) << r;
    web("zux_http_scheduleSetAssoSsid", "ssid=QUOLNET_2.4G_000100&radio=0&profileName=lunch%20break&action=0");
    r = web("zux_http_scheduleSetBasic", "schedule-status=1&schedule-type=0");
    EXPECT_NE(r.find("\"status\":\t\"on\""), std::string::npos) << r;

    // A station on the SSID the schedule takes off, as the driver, the client
    // list, the SSID's count and the station's own link see it.
    const std::string mac = "02:00:00:00:00:5a";
    ASSERT_EQ(sta("join " + mac + " QUOLNET_2.4G_000100").status, 0);
    auto listed = [&] { return get("zux_http_monitorClientClientVskHtmLoad").find("02-00-00-00-00-5a") != std::string::npos; };
    auto counted = [&] { return get("zux_http_monitorSsidVskHtmLoad").find("\"clientNum\":\t1") != std::string::npos; };
    auto carrier = [&] { return sta("exec " + mac + " -- ip link show wlan0").out.find("NO-CARRIER") == std::string::npos; };
    EXPECT_TRUE(waitFor([&] { return listed() && counted(); }, 10));
    EXPECT_TRUE(carrier());

    // The schedule thread notices within its minute's wait; the 5 GHz SSID stays on.
    EXPECT_TRUE(bssBecomes("eth1", "down", 75));
    EXPECT_EQ(inside("wl -i eth2 bss"), "up\n");
    EXPECT_TRUE(stationGone(mac, 5)) << "the driver ended the association";
    EXPECT_EQ(inside("wlsta dropped"), "eth1 " + mac + "\n");
    EXPECT_TRUE(waitFor([&] { return !listed() && !counted(); }, 10)) << "client list and count follow the driver";
    EXPECT_FALSE(carrier()) << "the station's link is down";
    EXPECT_NE(sta("list").out.find(mac + " eth1 off the air"), std::string::npos);
    // The window ends: the SSID comes back within a cycle and the station joins again.
    out = cli("-c \"configure terminal\" -c \"system-time manual 12/14/2026-10:05:05\" -c end");
    EXPECT_TRUE(bssBecomes("eth1", "up", 40)) << out;
    EXPECT_TRUE(waitFor([&] { return stations().find(mac) != std::string::npos; }, 5)) << stations();
    EXPECT_TRUE(carrier());
    EXPECT_TRUE(waitFor([&] { return listed() && counted(); }, 10));
    EXPECT_EQ(sta("list").out, mac + " eth1\n");

    const std::string running = cli("-c \"show running-config\" -c \"write memory\"");
    EXPECT_NE(running.find("scheduler enable\r\n"), std::string::npos) << running;
    EXPECT_NE(running.find("scheduler profile add name \"lunch break\"\r\n"), std::string::npos) << running;
    EXPECT_NE(running.find("scheduler profile rule add profile-name \"lunch break\" day Monday 1 Tuesday 1 Wednesday 1 "
                           "Thursday 1 Friday 1 Saturday 1 Sunday 1 start-time 10:00 end-time 10:05\r\n"),
              std::string::npos)
        << running;
    EXPECT_NE(running.find("scheduler association-ssid ssid-name QUOLNET_2.4G_000100 band 2GHz profile-name "
                           "\"lunch break\" action radio-off\r\n"),
              std::string::npos)
        << running;

    // After a restart the same lines come back from the saved file.
    sandbox_test::runOutput(sandbox_ + " --stop");
    start("Schedule initialization OK.");
    const std::string again = cli("-c \"show running-config\"");
    for (const char *line : {"scheduler enable\r\n", "scheduler profile add name \"lunch break\"\r\n",
                             "start-time 10:00 end-time 10:05\r\n", "profile-name \"lunch break\" action radio-off\r\n"})
        EXPECT_NE(again.find(line), std::string::npos) << line << "\n" << again;
    const std::string shown = cli("-c \"show scheduler association-ssid\"");
    EXPECT_NE(shown.find("QUOLNET_2.4G_000100 \t2.4GHz\tlunch break         \tRadio Off "), std::string::npos) << shown;
}

}  // namespace

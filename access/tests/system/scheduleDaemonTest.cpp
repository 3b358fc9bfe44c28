// Schedules on the virtual access point: a schedule made through the web
// takes a default SSID off the air in the simulated driver and brings it
// back when its window ends (the device's clock set through the time
// commands), and its lines come back after a save and a restart. Needs root
// or user namespaces.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "device/tests/system/sandboxRun.h"

namespace {

namespace fs = std::filesystem;

class ScheduleDaemon : public ::testing::Test {
protected:
    void SetUp() override {
        const char *src = std::getenv("AP_SOURCE_DIR");
        const char *bin = std::getenv("AP_BINARY_DIR");
        src_ = src ? src : ".";
        bin_ = bin ? bin : ".";
        int status = 0;
        const std::string check = sandbox_test::runOutput(src_ + "/scripts/sandbox --check", &status);
        if (status != 0) GTEST_SKIP() << "no device sandbox here: " << check;
        char tmpl[] = "/tmp/scheddevXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        sandbox_ = src_ + "/scripts/sandbox --build " + bin_ + " --device " + (dir_ / "dev").string();
    }
    void TearDown() override {
        if (dir_.empty()) return;
        sandbox_test::runOutput(sandbox_ + " --stop");
        fs::remove_all(dir_);
    }
    fs::path dev(const std::string &rel) const { return dir_ / "dev" / rel; }
    void start(const std::string &until) {
        const size_t seen = sandbox_test::readFile(dev("syslog.log")).size();
        int status = -1;
        const std::string out = sandbox_test::runOutput(
            sandbox_ + " --background " + (dir_ / "pid").string() + " -- env AP_CLI_PORT=2325 " + bin_ + "/apd", &status);
        ASSERT_EQ(status, 0) << out;
        ASSERT_TRUE(sandbox_test::waitServing(dir_ / "dev", 120)) << sandbox_test::readFile(dev("console.log"));
        // A loaded machine can take long to start the device.
        for (int i = 0; i < 1200; ++i) {
            if (sandbox_test::readFile(dev("syslog.log")).find(until, seen) != std::string::npos) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FAIL() << "start-up did not log \"" << until << "\"";
    }
    std::string inside(const std::string &cmd) {
        return sandbox_test::runOutput(sandbox_ + " --exec -- sh -c '" + cmd + "'");
    }
    // As the administrator's browser: logged in (the factory account's digest), then the call.
    std::string web(const std::string &name, const std::string &form) {
        sandbox_test::runOutput(sandbox_ + " --exec -- curl -s -c /tmp/admin.jar -o /dev/null "
                                           "\"http://127.0.0.1:80/zux/zux_http_LoginCheck?name=admin&password="
                                           "21232F297A57A5A743894A0E4A801FC3\"");
        return sandbox_test::runOutput(sandbox_ + " --exec -- curl -s -b /tmp/admin.jar http://127.0.0.1:80/zux/" + name +
                                       " --data-binary @- <<'EOF'\n" + form + "\nEOF");
    }
    std::string cli(const std::string &lines) {
        std::string out;
        // Status 2: the device is still starting (slow on a loaded machine).
        for (int i = 0; i < 450; ++i) {
            int status = 0;
            out = sandbox_test::runOutput(sandbox_ + " --exec -- " + bin_ + "/tools/apcli --console " + (dir_ / "dev" / "run" / "console.sock").string() + " " + lines, &status);
            if (status != 2) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return out;
    }
    // Waits until the simulated driver reports the BSS in that state.
    bool bssBecomes(const std::string &ifname, const std::string &state, int seconds) {
        for (int i = 0; i < seconds * 4; ++i) {
            if (inside("wl -i " + ifname + " bss") == state + "\n") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }
    std::string src_, bin_, sandbox_;
    fs::path dir_;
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

    // The schedule thread notices within its minute's wait; the 5 GHz SSID stays on.
    EXPECT_TRUE(bssBecomes("eth1", "down", 75));
    EXPECT_EQ(inside("wl -i eth2 bss"), "up\n");
    // The window ends: the SSID comes back within a cycle.
    out = cli("-c \"configure terminal\" -c \"system-time manual 12/14/2026-10:05:05\" -c end");
    EXPECT_TRUE(bssBecomes("eth1", "up", 40)) << out;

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

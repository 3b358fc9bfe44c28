// The MAC filter on the virtual access point, with stations associated to a
// default SSID: a list bound with "allow" and the filter switched on cuts
// off the station the list leaves out and keeps the listed one; the lines
// and the driver's state come back after a save and a restart. Needs root
// or user namespaces.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "device/tests/system/sandboxRun.h"

namespace {

namespace fs = std::filesystem;

class MacFilterDaemon : public ::testing::Test {
protected:
    void SetUp() override {
        const char *src = std::getenv("AP_SOURCE_DIR");
        const char *bin = std::getenv("AP_BINARY_DIR");
        src_ = src ? src : ".";
        bin_ = bin ? bin : ".";
        int status = 0;
        const std::string check = sandbox_test::runOutput(src_ + "/scripts/sandbox --check", &status);
        if (status != 0) GTEST_SKIP() << "no device sandbox here: " << check;
        char tmpl[] = "/tmp/macfdevXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        sandbox_ = src_ + "/scripts/sandbox --build " + bin_ + " --device " + (dir_ / "dev").string();
        sta_ = src_ + "/scripts/sta --device " + (dir_ / "dev").string();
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
            sandbox_ + " --background " + (dir_ / "pid").string() + " -- env AP_CLI_PORT=2326 " + bin_ + "/apd", &status);
        ASSERT_EQ(status, 0) << out;
        ASSERT_TRUE(sandbox_test::waitServing(dir_ / "dev", 120)) << sandbox_test::readFile(dev("console.log"));
        for (int i = 0; i < 1200; ++i) {
            if (sandbox_test::readFile(dev("syslog.log")).find(until, seen) != std::string::npos) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FAIL() << "start-up did not log \"" << until << "\"";
    }
    std::string inside(const std::string &cmd) {
        return sandbox_test::runOutput(sandbox_ + " --exec -- sh -c '" + cmd + "'");
    }
    std::string cli(const std::string &lines) {
        std::string out;
        // Status 2: the device is still starting (slow on a loaded machine).
        for (int i = 0; i < 450; ++i) {
            int status = 0;
            out = sandbox_test::runOutput(sandbox_ + " --exec -- " + bin_ + "/tools/apcli --console " +
                                              (dir_ / "dev" / "run" / "console.sock").string() + " " + lines,
                                          &status);
            if (status != 2) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return out;
    }
    std::string stations() {
        std::string t = inside("wlsta list");
        for (auto &c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
        return t;
    }
    bool gone(const std::string &mac, int seconds) {
        for (int i = 0; i < seconds * 4; ++i) {
            if (stations().find(mac) == std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }
    std::string src_, bin_, sandbox_, sta_;
    fs::path dir_;
};

TEST_F(MacFilterDaemon, AnAllowListCutsOffTheOthersAndReplays) {
    start("RssiFilter initialization OK.");
    ASSERT_EQ(sandbox_test::run(sta_ + " join 02:00:00:00:00:a1 QUOLNET_2.4G_000100 rssi -45").status, 0);
    ASSERT_EQ(sandbox_test::run(sta_ + " join 02:00:00:00:00:b2 QUOLNET_2.4G_000100 rssi -50").status, 0);
    ASSERT_NE(stations().find("02:00:00:00:00:b2"), std::string::npos) << stations();

    cli("-c \"configure terminal\" -c \"mac-filter mac-list staff\" "
        "-c \"mac-filter mac-list staff mac-rules 02:00:00:00:00:a1\" "
        "-c \"mac-filter mac-list staff association 2.4GHz QUOLNET_2.4G_000100 allow\" -c end");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_NE(stations().find("02:00:00:00:00:b2"), std::string::npos) << "the switch is still off";
    EXPECT_EQ(inside("wl -i eth1 mac"), "mac 02:00:00:00:00:A1\n");
    cli("-c \"configure terminal\" -c \"mac-filter enable\" -c end");
    EXPECT_TRUE(gone("02:00:00:00:00:b2", 10)) << stations();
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

}  // namespace

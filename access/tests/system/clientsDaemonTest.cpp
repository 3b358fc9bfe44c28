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

#include "device/tests/system/sandboxRun.h"

namespace {

namespace fs = std::filesystem;

class ClientsDaemon : public ::testing::Test {
protected:
    void SetUp() override {
        const char *src = std::getenv("AP_SOURCE_DIR");
        const char *bin = std::getenv("AP_BINARY_DIR");
        src_ = src ? src : ".";
        bin_ = bin ? bin : ".";
        int status = 0;
        const std::string check = sandbox_test::runOutput(src_ + "/scripts/sandbox --check", &status);
        if (status != 0) GTEST_SKIP() << "no device sandbox here: " << check;
        char tmpl[] = "/tmp/clidevXXXXXX";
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
    // The administrator's browser logs in (the factory account's digest) before each call.
    void login() {
        sandbox_test::runOutput(sandbox_ + " --exec -- curl -s -c /tmp/admin.jar -o /dev/null "
                                           "\"http://127.0.0.1:80/zux/zux_http_LoginCheck?name=admin&password="
                                           "21232F297A57A5A743894A0E4A801FC3\"");
    }
    std::string web(const std::string &name, const std::string &form) {
        login();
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
    std::string get(const std::string &name) {
        login();
        return sandbox_test::runOutput(sandbox_ + " --exec -- curl -s -b /tmp/admin.jar http://127.0.0.1:80/zux/" + name);
    }
    // An upload of a file made inside the device.
    std::string upload(const std::string &name, const std::string &content) {
        inside("printf \"%s\" \"" + content + "\" > /tmp/upload.txt");
        login();
        return sandbox_test::runOutput(sandbox_ + " --exec -- curl -s -b /tmp/admin.jar -F file=@/tmp/upload.txt http://127.0.0.1:80/zux/" + name);
    }
    // The stations the driver lists as associated.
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

TEST_F(ClientsDaemon, BlockedAndWeakStationsAreCutOff) {
    start("RssiFilter initialization OK.");
    ASSERT_EQ(sandbox_test::run(sta_ + " join 02:00:00:00:00:a1 QUOLNET_2.4G_000100 rssi -45").status, 0);
    ASSERT_EQ(sandbox_test::run(sta_ + " join 02:00:00:00:00:b2 QUOLNET_2.4G_000100 rssi -50").status, 0);
    ASSERT_NE(stations().find("02:00:00:00:00:b2"), std::string::npos) << stations();

    cli("-c \"configure terminal\" -c \"mac-block mac 02:00:00:00:00:a1\" -c end");
    EXPECT_TRUE(gone("02:00:00:00:00:a1", 10)) << stations();
    EXPECT_NE(stations().find("02:00:00:00:00:b2"), std::string::npos) << "the other station stays";
    EXPECT_EQ(inside("wl macblocklist"), "02:00:00:00:00:A1\n");

    cli("-c \"configure terminal\" -c \"interface dot11radio 1/0/1\" -c \"rssi-filter enable\" "
        "-c \"rssi-filter threshold -70\" -c end");
    EXPECT_EQ(inside("wl -i eth1 filt_rx_mgmt_rssi"), "1\n");
    std::this_thread::sleep_for(std::chrono::seconds(7));
    EXPECT_NE(stations().find("02:00:00:00:00:b2"), std::string::npos) << "above the threshold: kept";
    ASSERT_EQ(sandbox_test::run(sta_ + " set 02:00:00:00:00:b2 rssi -85").status, 0);
    EXPECT_TRUE(gone("02:00:00:00:00:b2", 40)) << stations();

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

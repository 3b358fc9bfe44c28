// The portal core in the virtual access point: the SSID module's portal
// setting (event 42) and the LAN address (event 46) reach the portal and the
// kernel module stand-in. Needs root or user namespaces.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "device/tests/system/sandboxRun.h"

namespace {

namespace fs = std::filesystem;

class PortalCoreDaemon : public ::testing::Test {
protected:
    void SetUp() override {
        const char *src = std::getenv("AP_SOURCE_DIR");
        const char *bin = std::getenv("AP_BINARY_DIR");
        src_ = src ? src : ".";
        bin_ = bin ? bin : ".";
        int status = 0;
        const std::string check = sandbox_test::runOutput(src_ + "/scripts/sandbox --check", &status);
        if (status != 0) GTEST_SKIP() << "no device sandbox here: " << check;
        char tmpl[] = "/tmp/portalcoreXXXXXX";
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
    std::string inside(const std::string &cmd) { return sandbox_test::runOutput(sandbox_ + " --exec -- sh -c '" + cmd + "'"); }
    std::string cli(const std::string &lines) {
        std::string out;
        for (int i = 0; i < 600; ++i) {
            int status = 0;
            out = sandbox_test::runOutput(sandbox_ + " --exec -- " + bin_ + "/tools/apcli --console " + (dir_ / "dev" / "run" / "console.sock").string() + " " + lines, &status);
            if (status != 2) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return out;
    }
    // The stand-in's state once it holds the text (or after the wait).
    std::string moduleShowing(const std::string &text, bool present = true) {
        std::string show;
        for (int i = 0; i < 100; ++i) {
            show = inside("portalkmod show");
            if ((show.find(text) != std::string::npos) == present) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return show;
    }
    std::string src_, bin_, sandbox_;
    fs::path dir_;
};

TEST_F(PortalCoreDaemon, PortalSsidAndLanAddressReachTheModule) {
    int status = -1;
    const std::string out = sandbox_test::runOutput(
        sandbox_ + " --background " + (dir_ / "pid").string() + " -- env AP_CLI_PORT=2326 " + bin_ + "/apd", &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_TRUE(sandbox_test::waitServing(dev(""))) << sandbox_test::readFile(dev("console.log"));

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

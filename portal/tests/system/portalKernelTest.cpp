// The virtual access point and the stand-in of its portal and access kernel
// module: the start-up messages reach it in order; with no module the
// daemon says so for every message and keeps serving. Needs root or user
// namespaces.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "device/tests/system/sandboxRun.h"

namespace {

namespace fs = std::filesystem;
using sandbox_test::Result;

class PortalKernel : public ::testing::Test {
protected:
    void SetUp() override {
        const char *src = std::getenv("AP_SOURCE_DIR");
        const char *bin = std::getenv("AP_BINARY_DIR");
        src_ = src ? src : ".";
        bin_ = bin ? bin : ".";
        const Result check = sandbox_test::run(src_ + "/scripts/sandbox --check");
        if (check.status != 0) GTEST_SKIP() << "no device sandbox here: " << check.out;
        char tmpl[] = "/tmp/portalkmodXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        sandbox_ = src_ + "/scripts/sandbox --build " + bin_ + " --device " + (dir_ / "dev").string();
        ASSERT_EQ(sandbox_test::run(sandbox_ + " -- true").status, 0);
    }
    void TearDown() override {
        if (dir_.empty()) return;
        sandbox_test::run(sandbox_ + " --stop");
        fs::remove_all(dir_);
    }
    void setProduct(const std::string &key, const std::string &value) {
        std::istringstream in(sandbox_test::readFile(dev("product.conf")));
        std::string out, line;
        while (std::getline(in, line)) out += (line.rfind(key + "=", 0) == 0 ? key + "=" + value : line) + "\n";
        std::ofstream(dev("product.conf"), std::ios::binary) << out;
    }
    void start() {
        const Result r = sandbox_test::run(sandbox_ + " --background " + (dir_ / "pid").string() +
                                           " -- env AP_CLI_PORT=2323 " + bin_ + "/apd");
        ASSERT_EQ(r.status, 0) << r.out;
    }
    // Waits until the file holds the text.
    bool waitFor(const std::string &file, const std::string &text) {
        for (int i = 0; i < 300; ++i) {
            if (sandbox_test::readFile(dev(file)).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    Result cli(const std::string &lines) {
        Result r;
        // Status 2 while the device is still starting: the default SSIDs alone
        // take several seconds, more on a loaded machine.
        for (int i = 0; i < 600; ++i) {
            r = sandbox_test::run(sandbox_ + " --exec -- " + bin_ + "/tools/apcli --console " + (dir_ / "dev" / "run" / "console.sock").string() + " " + lines);
            if (r.status != 2) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return r;
    }
    fs::path dev(const std::string &rel) const { return dir_ / "dev" / rel; }

    std::string src_, bin_, sandbox_;
    fs::path dir_;
};

TEST_F(PortalKernel, StartUpMessagesReachTheModuleInOrder) {
    start();
    // The portal's start-up messages, then the LAN address (event 46).
    ASSERT_TRUE(waitFor("journal.log", "portalkmod type 1 ")) << sandbox_test::readFile(dev("journal.log"));
    const std::string journal = sandbox_test::readFile(dev("journal.log"));
    std::regex netlink("^[0-9]+ Netlink portalkmod (.*)$", std::regex::multiline);
    std::string seen;
    for (auto it = std::sregex_iterator(journal.begin(), journal.end(), netlink); it != std::sregex_iterator(); ++it)
        seen += (*it)[1].str() + "\n";
    EXPECT_EQ(seen, "type 2 len 18: http port 80\ntype 15 len 22: device mac 00:0a:eb:13:7b:00\n"
                    "type 3 len 20: portal device ip 192.168.0.254\ntype 1 len 20: device ip 192.168.0.254\n");

    const Result show = sandbox_test::run(sandbox_ + " --exec -- portalkmod show");
    EXPECT_EQ(show.status, 0);
    EXPECT_EQ(show.out,
              "device-ip 192.168.0.254\nhttp-port 80\nportal-device-ip 192.168.0.254\ndevice-mac 00:0a:eb:13:7b:00\n"
              "controller-pid 0\ncontroller-manage-mode 0\ncontroller-ip 0.0.0.0\ncontroller-http-port 0\n"
              "messages 4 refused 0\n");
    EXPECT_EQ(sandbox_test::readFile(dev("console.log")).find("send data to portal kernel"), std::string::npos);
}

// The device's own protocol number: this kernel has no such module, the
// stand-in cannot take its place, and every send fails.
TEST_F(PortalKernel, WithoutTheModuleSendsFailAndTheDaemonServes) {
    setProduct("portal_nl_protocol", "30");
    start();
    ASSERT_TRUE(waitFor("console.log", "fail: type(15)")) << sandbox_test::readFile(dev("console.log"));
    const std::string console = sandbox_test::readFile(dev("console.log"));
    EXPECT_NE(console.find("<portal>[error]portal_notifyToKernel(): "), std::string::npos);
    EXPECT_NE(console.find("  -> send data to portal kernel from user space fail: type(2)\r\n"), std::string::npos);
    EXPECT_NE(console.find("sandbox: no portalkmod stand-in"), std::string::npos) << console;
    const Result r = cli("-c \"show running-config\"");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("!AP-2000"), std::string::npos) << r.out;
    EXPECT_EQ(sandbox_test::readFile(dev("journal.log")).find("Netlink portalkmod"), std::string::npos);
}

}  // namespace

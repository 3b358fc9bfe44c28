// The virtual access point and the stand-in of its portal and access kernel
// module: the start-up messages reach it in order; with no module the
// daemon says so for every message and keeps serving. Needs root or user
// namespaces.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "device/tests/system/daemonFixture.h"

namespace {

using sandbox_test::Result;

class PortalKernel : public sandbox_test::DaemonTest {
protected:
    void SetUp() override {
        DaemonTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(sandbox_test::run(sandbox_ + " -- true").status, 0);  // the device folder, for its product file
    }
    void setProduct(const std::string &key, const std::string &value) {
        std::istringstream in(sandbox_test::readFile(dev("product.conf")));
        std::string out, line;
        while (std::getline(in, line)) out += (line.rfind(key + "=", 0) == 0 ? key + "=" + value : line) + "\n";
        std::ofstream(dev("product.conf"), std::ios::binary) << out;
    }
    void start() { DaemonTest::start("", "AP_CLI_PORT=2323"); }
    // Waits until the file holds the text.
    bool fileHas(const std::string &file, const std::string &text) {
        return waitFor([&] { return sandbox_test::readFile(dev(file)).find(text) != std::string::npos; }, 30);
    }
};

TEST_F(PortalKernel, StartUpMessagesReachTheModuleInOrder) {
    start();
    // The portal's start-up messages, then the LAN address (event 46).
    ASSERT_TRUE(fileHas("journal.log", "portalkmod type 1 ")) << sandbox_test::readFile(dev("journal.log"));
    const std::string journal = sandbox_test::readFile(dev("journal.log"));
    std::regex netlink("^[0-9]+ \\S+ Netlink portalkmod (.*)$", std::regex::multiline);
    std::string seen;
    for (auto it = std::sregex_iterator(journal.begin(), journal.end(), netlink); it != std::sregex_iterator(); ++it)
        seen += (*it)[1].str() + "\n";
    EXPECT_EQ(seen, "type 2 len 18: http port 80\ntype 15 len 22: device mac 00:0a:eb:13:7b:00\n"
                    "type 3 len 20: portal device ip 192.168.0.254\ntype 1 len 20: device ip 192.168.0.254\n");

    const Result show = sandbox_test::run(sandbox_ + " --exec -- portalkmod show");
    EXPECT_EQ(show.status, 0);
    // The state, then the rules in force (no portal SSID: nothing held).
    EXPECT_EQ(show.out.substr(0, show.out.find("rules\n")),
              "device-ip 192.168.0.254\nhttp-port 80\nportal-device-ip 192.168.0.254\ndevice-mac 00:0a:eb:13:7b:00\n"
              "controller-pid 0\ncontroller-manage-mode 0\ncontroller-ip 0.0.0.0\ncontroller-http-port 0\n"
              "messages 4 refused 0\n");
    EXPECT_NE(show.out.find("rules\n*raw\n"), std::string::npos) << show.out;
    EXPECT_EQ(show.out.find("-j DROP"), std::string::npos) << show.out;
    EXPECT_EQ(sandbox_test::readFile(dev("console.log")).find("send data to portal kernel"), std::string::npos);
}

// The device's own protocol number: this kernel has no such module, the
// stand-in cannot take its place, and every send fails.
TEST_F(PortalKernel, WithoutTheModuleSendsFailAndTheDaemonServes) {
    setProduct("portal_nl_protocol", "30");
    start();
    ASSERT_TRUE(fileHas("console.log", "fail: type(15)")) << sandbox_test::readFile(dev("console.log"));
    const std::string console = sandbox_test::readFile(dev("console.log"));
    EXPECT_NE(console.find("<portal>[error]portal_notifyToKernel(): "), std::string::npos);
    EXPECT_NE(console.find("  -> send data to portal kernel from user space fail: type(2)\r\n"), std::string::npos);
    EXPECT_NE(sandbox_test::readFile(dev("sandbox.log")).find("sandbox: no portalkmod stand-in"), std::string::npos);
    const Result r = cliRun("-c \"show running-config\"");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("!AP-2000"), std::string::npos) << r.out;
    EXPECT_EQ(sandbox_test::readFile(dev("journal.log")).find("Netlink portalkmod"), std::string::npos);
}

}  // namespace

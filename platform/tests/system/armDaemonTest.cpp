// The device's 32-bit ARM daemon under qemu-arm in the device sandbox, with
// the host build's tools: it boots from a file the host build saved, shows
// the same configuration, takes the controller's SSID change, saves, and a
// restart of either build comes back the same. scripts/test --arm runs it
// (AP_ARM_BUILD names the armhf build); needs root or user namespaces.
#include <gtest/gtest.h>

#include "device/tests/system/sandboxRun.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

class ArmDaemon : public ::testing::Test {
protected:
    void SetUp() override {
        const char *src = std::getenv("AP_SOURCE_DIR");
        const char *bin = std::getenv("AP_BINARY_DIR");
        const char *arm = std::getenv("AP_ARM_BUILD");
        src_ = src ? src : ".";
        bin_ = bin ? bin : ".";
        if (!arm || !fs::exists(fs::path(arm) / "apd")) GTEST_SKIP() << "no armhf daemon (scripts/test --arm builds it and runs this)";
        arm_ = fs::absolute(arm).string();
        int status = 0;
        const std::string check = sandbox_test::runOutput(src_ + "/scripts/sandbox --check", &status);
        if (status != 0) GTEST_SKIP() << "no device sandbox here: " << check;
        char tmpl[] = "/tmp/armdevXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        sandbox_ = src_ + "/scripts/sandbox --build " + bin_ + " --device " + (dir_ / "dev").string();
    }
    void TearDown() override {
        if (dir_.empty()) return;
        stop();
        fs::remove_all(dir_);
    }
    fs::path dev(const std::string &rel) const { return dir_ / "dev" / rel; }
    // Starts a daemon and waits until the journal holds the text, written by
    // the last start-up step that reaches the device.
    void start(const std::string &daemon, const std::string &until) {
        const size_t seen = sandbox_test::readFile(dev("journal.log")).size();
        int status = -1;
        const std::string out = sandbox_test::runOutput(
            sandbox_ + " --background " + (dir_ / "pid").string() + " -- env AP_CLI_PORT=2327 " + daemon, &status);
        ASSERT_EQ(status, 0) << out;
        for (int i = 0; i < 600; ++i) {
            if (sandbox_test::readFile(dev("journal.log")).find(until, seen) != std::string::npos &&
                sandbox_test::waitServing(dev(""), 30))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FAIL() << daemon << ": start-up did not reach \"" << until << "\":\n" << sandbox_test::readFile(dev("console.log"));
    }
    void startHost() { start(bin_ + "/apd", "et robowr 16 0 "); }
    // The guest loader and C library are the armhf packages' own (-L /); the
    // cross toolchain's loader is another glibc build.
    void startArm() { start("qemu-arm -L / " + arm_ + "/apd", "et robowr 16 0 "); }
    void stop() { sandbox_test::runOutput(sandbox_ + " --stop"); }
    std::string cli(const std::string &lines, int *status = nullptr) {
        std::string out;
        int st = 2;
        for (int i = 0; i < 100 && st == 2; ++i) {
            out = sandbox_test::runOutput(sandbox_ + " --exec -- " + bin_ + "/tools/apcli --console " + (dir_ / "dev" / "run" / "console.sock").string() + " " + lines, &st);
            if (st == 2) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (status) *status = st;
        return out;
    }
    std::string controller(const std::string &json) {
        // The request in a file of the device folder: exactly these bytes are sent.
        std::ofstream(dev("request.json"), std::ios::binary | std::ios::trunc) << json;
        return sandbox_test::runOutput(sandbox_ + " --exec -- curl -s -u admin:21232F297A57A5A743894A0E4A801FC3 -X POST --data-binary @" + dev("request.json").string() +
                                       " http://127.0.0.1:80/controller");
    }
    std::string running() { return cli("-c \"show running-config\""); }
    std::string saved() { return sandbox_test::readFile(dev("rwfs/data/conf/config.qn")); }

    std::string src_, bin_, arm_, sandbox_;
    fs::path dir_;
};

TEST_F(ArmDaemon, BootsFromTheHostsSavedFileTakesAnSsidChangeAndRestartsTheSame) {
    // The host build makes and saves the configuration the device boots from.
    startHost();
    controller(R"({"func":"zux_xcs_mssid_set_config","params":{"radioID":32,"oldEssid":"QUOLNET_2.4G_000100",)"
               R"("essid":"Lobby","vlan":5,"broadcast":1,"isolation":0,"portal":0,"accCtrlName":"","authType":3,)"
               R"("wpaVersion":2,"cipherSuit":3,"pskKey":"pass phrase \"1\"","gtkReky":0}})");
    int status = -1;
    cli("-c \"write memory\"", &status);
    ASSERT_EQ(status, 0);
    const std::string hostShow = running();
    ASSERT_NE(hostShow.find("ssid Lobby dot11radio 1/0/1"), std::string::npos) << hostShow;
    const std::string hostFile = saved();
    stop();

    startArm();
    EXPECT_NE(sandbox_test::readFile(dev("console.log")).find("[core] Enter normal mode!"), std::string::npos);
    EXPECT_EQ(running(), hostShow) << "the replay of the saved file";
    EXPECT_EQ(sandbox_test::readFile(dev("console.log")).find("Invalid input"), std::string::npos) << "every saved line replays";

    // The controller's road on the device build: rename, VLAN, save.
    const size_t seen = sandbox_test::readFile(dev("journal.log")).size();
    controller(R"({"func":"zux_xcs_mssid_set_config","params":{"radioID":32,"oldEssid":"Lobby",)"
               R"("essid":"Hall","vlan":7,"broadcast":1,"isolation":0,"portal":0,"accCtrlName":"","authType":3,)"
               R"("wpaVersion":2,"cipherSuit":3,"pskKey":"pass phrase \"1\"","gtkReky":0}})");
    const std::string journal = sandbox_test::readFile(dev("journal.log"));
    EXPECT_NE(journal.find("NvramSet wl0_ssid=Hall", seen), std::string::npos) << journal.substr(seen);
    EXPECT_NE(journal.find("NvramSet lan7_ifnames= eth1", seen), std::string::npos) << journal.substr(seen);
    // qemu-user passes no bridge ioctl (SIOCBRADDBR) to the kernel, so the
    // VLAN's bridge br7 is not made here and its membership is not checked;
    // the host's SSID test checks it.
    cli("-c \"write memory\"", &status);
    EXPECT_EQ(status, 0);
    const std::string armShow = running();
    EXPECT_NE(armShow.find("ssid Hall dot11radio 1/0/1\r\nvlan 7\r\n"), std::string::npos) << armShow;
    const std::string armFile = saved();
    EXPECT_NE(armFile, hostFile);
    stop();

    // Both builds come back from the device's file the same.
    startArm();
    EXPECT_EQ(running(), armShow);
    const std::string reply = controller(R"({"func":"zux_xcs_mssid_get_config","params":{"radioID":32}})");
    EXPECT_NE(reply.find("\"ssidName\":\t\"Hall\""), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"vlanId\":\t7"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"pskKey\":\t\"pass phrase \\\"1\\\"\""), std::string::npos) << reply;
    cli("-c \"write memory\"", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(saved(), armFile) << "an unchanged configuration saves the same bytes";
    stop();

    startHost();
    EXPECT_EQ(running(), armShow);
}

}  // namespace

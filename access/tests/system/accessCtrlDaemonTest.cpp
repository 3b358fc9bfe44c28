// Access control on the virtual access point: an entry made and bound to a
// default SSID from the CLI reaches the stand-in kernel module, keeps its
// binding when the controller renames the SSID, and comes back the same
// after a save and a restart. Needs root or user namespaces.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "device/tests/system/sandboxRun.h"

namespace {

namespace fs = std::filesystem;

class AccessCtrlDaemon : public ::testing::Test {
protected:
    void SetUp() override {
        const char *src = std::getenv("AP_SOURCE_DIR");
        const char *bin = std::getenv("AP_BINARY_DIR");
        src_ = src ? src : ".";
        bin_ = bin ? bin : ".";
        int status = 0;
        const std::string check = sandbox_test::runOutput(src_ + "/scripts/sandbox --check", &status);
        if (status != 0) GTEST_SKIP() << "no device sandbox here: " << check;
        char tmpl[] = "/tmp/acldevXXXXXX";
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
    std::string controller(const std::string &json) {
        // The request in a file of the device folder: exactly these bytes are sent.
        std::ofstream(dev("request.json"), std::ios::binary | std::ios::trunc) << json;
        return sandbox_test::runOutput(sandbox_ + " --exec -- curl -s -u admin:21232F297A57A5A743894A0E4A801FC3 -X POST --data-binary @" + dev("request.json").string() +
                                       " http://127.0.0.1:80/controller");
    }
    std::string kmod() { return inside("portalkmod show | grep access"); }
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
    std::string src_, bin_, sandbox_;
    fs::path dir_;
};

TEST_F(AccessCtrlDaemon, BindingReachesTheModuleSurvivesARenameAndARestart) {
    start("Create ssid QUOLNET_5G_000200 successfully.");
    std::string out = cli("-c \"configure terminal\" -c \"access-ctrl staff\" -c \"access-ctrl staff mode allow\" "
                          "-c \"access-ctrl staff subnet 10.0.0.0 25\" -c \"access-ctrl staff subnet 10.0.0.128 25\" "
                          "-c \"access-ctrl staff except-subnet 10.0.0.7 32\" "
                          "-c \"ssid QUOLNET_2.4G_000100 dot11radio 1/0/1\" -c \"status disable\" -c \"access-ctrl staff\" "
                          "-c \"status enable\" -c end");
    const std::string want = "access-entry \"staff\" mode allow subnets 10.0.0.0/255.255.255.0 except 10.0.0.7/255.255.255.255\n"
                             "access-binding ssid \"QUOLNET_2.4G_000100\" if eth1 entry \"staff\"\n";
    EXPECT_EQ(kmod(), want) << out << inside("portalkmod show");

    const std::string reply =
        controller(R"({"func":"zux_xcs_mssid_set_config","params":{"radioID":32,"oldEssid":"QUOLNET_2.4G_000100",)"
                   R"("essid":"Lobby","vlan":1,"broadcast":1,"isolation":0,"portal":0,"accCtrlName":"staff","authType":0}})");
    const std::string renamed = "access-entry \"staff\" mode allow subnets 10.0.0.0/255.255.255.0 except 10.0.0.7/255.255.255.255\n"
                                "access-binding ssid \"Lobby\" if eth1 entry \"staff\"\n";
    EXPECT_EQ(kmod(), renamed) << reply;

    const std::string running = cli("-c \"show running-config\" -c \"write memory\"");
    EXPECT_NE(running.find("access-ctrl staff\r\naccess-ctrl staff mode allow\r\naccess-ctrl staff subnet 10.0.0.0 25\r\n"),
              std::string::npos)
        << running;
    EXPECT_LT(running.find("access-ctrl staff\r\n"), running.find("ssid Lobby")) << "entries come before the SSIDs";
    sandbox_test::runOutput(sandbox_ + " --stop");
    start("Enabled ssid Lobby.");
    EXPECT_EQ(kmod(), renamed) << inside("portalkmod show");
    EXPECT_NE(cli("-c \"show access-ctrl ssid\"").find("SSID:\tLobby\tAccess Ctrl:\tstaff\r\n"), std::string::npos);
}

}  // namespace

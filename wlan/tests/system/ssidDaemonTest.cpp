// SSIDs of the virtual access point, in the device sandbox: the default SSIDs
// of a first start, and a controller's change of an SSID through the driver,
// the kernel bridges, a save and a restart. Needs root or user namespaces.
#include <gtest/gtest.h>

#include "device/tests/system/sandboxRun.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class SsidDaemon : public ::testing::Test {
protected:
    void SetUp() override {
        const char *src = std::getenv("AP_SOURCE_DIR");
        const char *bin = std::getenv("AP_BINARY_DIR");
        src_ = src ? src : ".";
        bin_ = bin ? bin : ".";
        int status = 0;
        const std::string check = sandbox_test::runOutput(src_ + "/scripts/sandbox --check", &status);
        if (status != 0) GTEST_SKIP() << "no device sandbox here: " << check;
        char tmpl[] = "/tmp/ssiddevXXXXXX";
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
    // Starts the daemon and waits until the syslog holds the text.
    void start(const std::string &until) {
        const size_t seen = sandbox_test::readFile(dev("syslog.log")).size();
        int status = -1;
        const std::string out = sandbox_test::runOutput(sandbox_ + " --background " + (dir_ / "pid").string() +
                                      " -- env AP_CLI_PORT=2325 " + bin_ + "/apd", &status);
        ASSERT_EQ(status, 0) << out;
        ASSERT_TRUE(sandbox_test::waitServing(dev(""))) << sandbox_test::readFile(dev("console.log"));
        for (int i = 0; i < 300; ++i) {
            if (sandbox_test::readFile(dev("syslog.log")).find(until, seen) != std::string::npos) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FAIL() << "start-up did not log \"" << until << "\":\n" << sandbox_test::readFile(dev("syslog.log"));
    }
    std::string inside(const std::string &cmd) { return sandbox_test::runOutput(sandbox_ + " --exec -- sh -c '" + cmd + "'"); }
    // As the controller logs in: the factory account, its password's digest.
    std::string controller(const std::string &json) {
        // The request in a file of the device folder: exactly these bytes are sent.
        std::ofstream(dev("request.json"), std::ios::binary | std::ios::trunc) << json;
        return sandbox_test::runOutput(sandbox_ + " --exec -- curl -s -u admin:21232F297A57A5A743894A0E4A801FC3 -X POST --data-binary @" + dev("request.json").string() +
                                       " http://127.0.0.1:80/controller");
    }
    std::string cli(const std::string &lines) {
        std::string out;
        for (int i = 0; i < 100; ++i) {
            int status = 0;
            out = sandbox_test::runOutput(sandbox_ + " --exec -- " + bin_ + "/tools/apcli --console " + (dir_ / "dev" / "run" / "console.sock").string() + " " + lines, &status);
            if (status != 2) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return out;
    }
    bool bridged(const std::string &bridge, const std::string &ifname) {
        return inside("test -e /sys/class/net/" + bridge + "/brif/" + ifname + " && echo yes") == "yes\n";
    }
    std::string src_, bin_, sandbox_;
    fs::path dir_;
};

// Positions of the texts in the journal from `from` on, in the order asked;
// npos where one is missing or out of order.
std::vector<size_t> inOrder(const std::string &journal, size_t from, const std::vector<std::string> &texts) {
    std::vector<size_t> out;
    size_t pos = from;
    for (const auto &t : texts) {
        pos = pos == std::string::npos ? pos : journal.find(t, pos);
        out.push_back(pos);
    }
    return out;
}

TEST_F(SsidDaemon, ControllerChangeReachesDriverBridgeAndSurvivesARestart) {
    start("Create ssid QUOLNET_5G_000200 successfully.");
    // A first start: one SSID per radio, on the air in VLAN 1.
    EXPECT_NE(sandbox_test::readFile(dev("syslog.log")).find("Create ssid QUOLNET_2.4G_000100 successfully."), std::string::npos);
    EXPECT_TRUE(bridged("br1", "eth1"));
    EXPECT_TRUE(bridged("br1", "eth2"));

    const size_t seen = sandbox_test::readFile(dev("journal.log")).size();
    controller(R"({"func":"zux_xcs_mssid_set_config","params":{"radioID":32,"oldEssid":"QUOLNET_2.4G_000100",)"
               R"("essid":"Lobby","vlan":5,"broadcast":1,"isolation":0,"portal":0,"accCtrlName":"","authType":3,)"
               R"("wpaVersion":2,"cipherSuit":3,"pskKey":"pass phrase \"1\"","gtkReky":0}})");
    const std::string journal = sandbox_test::readFile(dev("journal.log"));
    const std::vector<std::string> order = {
        "Command wlconf eth1 down", "Command wl -i eth1 bss down", "NvramSet wl0_ssid=Lobby", "Event notify 41 len 120",
        "Log log 0x60D20013", "NvramSet wl0_akm=psk2", "Log log 0x60D40024", "Log log 0x60D20018",
        "Command wlconf eth1 up", "Command wl -i eth1 bss up", "NvramSet lan5_ifnames= eth1", "Sleep sleep 1",
        "Command eapd", "Command wlconf eth1 start", "Command wl -i eth1 probsup 0"};
    const std::vector<size_t> at = inOrder(journal, seen, order);
    for (size_t i = 0; i < order.size(); ++i) EXPECT_NE(at[i], std::string::npos) << order[i] << "\n" << journal.substr(seen);
    EXPECT_TRUE(bridged("br5", "eth1")) << inside("ls /sys/class/net");
    EXPECT_FALSE(bridged("br1", "eth1"));

    const std::string running = cli("-c \"show running-config\" -c \"write memory\"");
    EXPECT_NE(running.find("ssid Lobby dot11radio 1/0/1"), std::string::npos) << running;
    EXPECT_NE(running.find("security wpa-psk version wpa2 encryption aes \"pass phrase \\\"1\\\"\" gtk-rekey 0"),
              std::string::npos)
        << running;

    // The restart replays the saved SSID: same name, VLAN and key, in br5.
    sandbox_test::runOutput(sandbox_ + " --stop");
    start("Enabled ssid Lobby.");
    // The factory account comes back once the replay is done.
    std::string reply;
    for (int i = 0; i < 50; ++i) {
        reply = controller(R"({"func":"zux_xcs_mssid_get_config","params":{"radioID":32}})");
        if (reply.find("login required") == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(reply.find("\"ssidName\":\t\"Lobby\""), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"vlanId\":\t5"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"pskKey\":\t\"pass phrase \\\"1\\\"\""), std::string::npos) << reply;
    EXPECT_EQ(sandbox_test::readFile(dev("syslog.log")).find("QUOLNET_2.4G", sandbox_test::readFile(dev("syslog.log")).find("Enabled ssid Lobby.")),
              std::string::npos)
        << "no default SSID once a file of this model is saved";
    EXPECT_TRUE(bridged("br5", "eth1")) << inside("ls /sys/class/net");
    EXPECT_EQ(inside("nvram get wl0_wpa_psk"), "pass phrase \"1\"\n");
}

}  // namespace

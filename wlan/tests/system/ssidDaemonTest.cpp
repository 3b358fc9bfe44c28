// SSIDs of the virtual access point, in the device sandbox: the default SSIDs
// of a first start, and a controller's change of an SSID through the driver,
// the kernel bridges, a save and a restart. Needs root or user namespaces.
#include <gtest/gtest.h>

#include "device/tests/system/daemonFixture.h"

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

class SsidDaemon : public sandbox_test::DaemonTest {
protected:
    bool bridged(const std::string &bridge, const std::string &ifname) {
        return inside("test -e /sys/class/net/" + bridge + "/brif/" + ifname + " && echo yes") == "yes\n";
    }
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

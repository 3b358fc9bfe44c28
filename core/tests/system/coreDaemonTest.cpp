// The daemon in the device sandbox: start-up in either mode, the CLI's show
// and save, and the CPU placement. Needs root or user namespaces.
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

namespace {

namespace fs = std::filesystem;
using sandbox_test::Result;

void l_setKey(const fs::path &file, const std::string &key, const std::string &value) {
    std::istringstream in(sandbox_test::readFile(file));
    std::string out, line;
    bool found = false;
    while (std::getline(in, line)) {
        if (line.rfind(key + "=", 0) == 0) {
            line = key + "=" + value;
            found = true;
        }
        out += line + "\n";
    }
    if (!found) out += key + "=" + value + "\n";
    std::ofstream(file, std::ios::binary) << out;
}

// The start here does not wait until the daemon serves: some tests look at
// it while it starts.
class Daemon : public sandbox_test::DaemonTest {
protected:
    void SetUp() override {
        DaemonTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(sandbox_test::run(sandbox_ + " -- true").status, 0);  // the device folder from the default image
    }
    void start(bool normalMode = true) {
        const Result r = sandbox_test::run(sandbox_ + " --background " + (dir_ / "pid").string() + " -- env AP_CLI_PORT=2323 " +
                               bin_ + "/apd");
        ASSERT_EQ(r.status, 0) << r.out;
        // The CLI answers early; the modules' producers register later. Start-up
        // has run its course once the Ethernet ports are powered up (its last
        // step that reaches the device).
        const size_t seen = sandbox_test::readFile(dev("journal.log")).size();
        for (int i = 0; normalMode && i < 300; ++i) {
            if (sandbox_test::readFile(dev("journal.log")).find("et robowr 16 0 ", seen) != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    Result cli(const std::string &lines) { return cliRun(lines); }
};

TEST_F(Daemon, NormalModeShowsSavesAndReplaysTheConfiguration) {
    l_setKey(dev("product.conf"), "cpu_count", "2");
    fs::create_directories(dev("rwfs"));
    std::ofstream(dev("rwfs/cs_cfg_version")) << "3\n";
    start();
    // The LAN settings', the time settings', band steering's, the portal's,
    // the system description's and the accounts' producers are each followed
    // by a "#" even when they print nothing; WMM prints a block
    // per radio of its own; rogue AP detection always prints its switch, and
    // access control (first) and the MAC block list are followed by a "#"
    // with no entry. A first
    // start without a saved file of this model gets one SSID per radio.
    const std::string text =
        "!AP-2000\r\n#\r\n#\r\n#\r\n#\r\n#\r\nssid QUOLNET_2.4G_000100 dot11radio 1/0/1\r\nstatus enable\r\n#\r\n"
        "ssid QUOLNET_5G_000200 dot11radio 1/1/1\r\nstatus enable\r\n#\r\n#\r\n#\r\ninterface dot11radio 1/0/1\r\n#\r\n"
        "interface dot11radio 1/1/1\r\n#\r\n#\r\nrogue-ap-detect enable 0\r\n#\r\n#\r\n"
        "mac-filter mac-list \"++++\" association 2.4GHz QUOLNET_2.4G_000100 deny\r\n"
        "mac-filter mac-list \"++++\" association 5GHz QUOLNET_5G_000200 deny\r\n#\r\n#\r\ninterface dot11radio 1/0/1\r\n#\r\n"
        "interface dot11radio 1/1/1\r\n#\r\nend\r\n";
    Result r = cli("-c \"show running-config\" -c \"write memory\" -c \"copy running-config startup-config\"");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("!AP-2000"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" Start to save user config......\r\n Saving user config OK!\r\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(sandbox_test::readFile(dev("rwfs/data/conf/config.qn")), text + std::string(1, '\0'));
    EXPECT_TRUE(fs::exists(dev("rwfs/cs_cfg_version"))) << "neither the first save nor an unchanged one removes it";
    EXPECT_EQ(inside("cat /proc/irq/163/smp_affinity /proc/irq/169/smp_affinity; ls /tmp/conf"), "2\n2\n")
        << "the show's copy is gone";
    EXPECT_NE(sandbox_test::readFile(dev("console.log")).find("[core] Enter normal mode!"), std::string::npos);

    // A restart replays the saved file through the CLI server.
    stop();
    start();
    r = cli("-c \"show running-config\"");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(sandbox_test::readFile(dev("rwfs/data/conf/config.qn")), text + std::string(1, '\0'));
    EXPECT_EQ(sandbox_test::readFile(dev("console.log")).find("Invalid input"), std::string::npos) << "every saved line replays";
}

TEST_F(Daemon, CommandsRunOnlyOnceStartUpAndReplayAreDone) {
    start();
    ASSERT_EQ(cli("-c \"write memory\"").status, 0);
    const std::string saved = sandbox_test::readFile(dev("rwfs/data/conf/config.qn"));
    ASSERT_NE(saved.find("ssid QUOLNET_2.4G_000100"), std::string::npos) << saved;
    stop();

    const Result r = sandbox_test::run(sandbox_ + " --background " + (dir_ / "pid").string() +
                                       " --no-wait -- env AP_CLI_PORT=2323 " + bin_ + "/apd");
    ASSERT_EQ(r.status, 0) << r.out;
    // A save tried from the first moment the CLI answers: refused until the
    // device serves, the saved file untouched throughout.
    bool refused = false;
    for (int i = 0; i < 600 && !fs::exists(dev("run/serving")); ++i) {
        const Result w = sandbox_test::run(sandbox_ + " --exec -- " + bin_ + "/tools/apcli --wait 0 --console " + (dir_ / "dev" / "run" / "console.sock").string() + " -c \"write memory\"");
        if (fs::exists(dev("run/serving"))) break;
        EXPECT_NE(w.status, 0) << w.out;
        EXPECT_EQ(w.out.find("Saving user config"), std::string::npos) << w.out;
        if (w.out.find("% The system is starting; try again in a moment.") != std::string::npos) refused = true;
        EXPECT_EQ(sandbox_test::readFile(dev("rwfs/data/conf/config.qn")), saved);
    }
    EXPECT_TRUE(refused) << "the CLI answered while starting";
    ASSERT_TRUE(sandbox_test::waitServing(dev("")));
    EXPECT_EQ(cli("-c \"write memory\"").status, 0);
    EXPECT_EQ(sandbox_test::readFile(dev("rwfs/data/conf/config.qn")), saved);
}

TEST_F(Daemon, RefusalsSayWhyInTheSessionAndAFailedLineKeepsTheMode) {
    start();
    const struct {
        const char *line;
        const char *message;
    } refused[] = {
        {"port 9 speed 100", "% No such port: 9 (the ports are 1-"},
        {"vlan 4095", "% Invalid VLAN list \"4095\": VLAN IDs 0-4094"},
        {"vlan 1-20", "% Invalid VLAN list \"1-20\": at most 16 VLANs in one line."},
        {"vlan abc", "% Invalid VLAN list \"abc\""},
        {"lan-cfg-set ip 192.168.0.300", "% Invalid address \"192.168.0.300\""},
        {"lan-cfg-set lantype dhcp", "% Invalid LAN type \"dhcp\": 0 (static address) or 1 (DHCP)."},
        {"lan-cfg-set mask 255.0.255.0", "% Invalid mask \"255.0.255.0\": its ones must be contiguous"},
    };
    for (const auto &c : refused) {
        const Result r = cli(std::string("-c \"configure terminal\" -c \"") + c.line + "\"");
        EXPECT_EQ(r.status, 1) << c.line << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.line << "\n" << r.out;
    }
    // VLAN 0 passes, as the other VLAN commands let it.
    EXPECT_EQ(cli("-c \"configure terminal\" -c \"vlan 0\" -c \"no vlan 0\"").status, 0);
    // The radio already has its two SSIDs: the reason comes with the Part's text.
    Result r = cli("-c \"configure terminal\" -c \"ssid Second dot11radio 1/0/1\" -c \"end\" -c \"configure terminal\" "
                   "-c \"ssid Third dot11radio 1/0/1\"");
    EXPECT_NE(r.out.find("fail to create new ssid\n% The radio has its maximum of 2 SSIDs."), std::string::npos) << r.out;

    // In the SSID's mode a failed line leaves the session there: the next
    // line is the SSID's, and its description comes back from the saved file.
    r = cli("-c \"configure terminal\" -c \"ssid QUOLNET_2.4G_000100 dot11radio 1/0/1\" -c \"vlan abc\" "
            "-c \"description " + std::string(40, 'x') + "\" -c \"description Front desk\" -c \"end\" "
            "-c \"write memory\"");
    EXPECT_NE(r.out.find("Invalid vlan range(0-4096)"), std::string::npos) << "the SSID's own refusal\n" << r.out;
    EXPECT_EQ(r.out.find("Invalid VLAN list"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("% The description is too long (40 characters): at most 32."), std::string::npos) << r.out;
    stop();
    start();
    r = cli("-c \"show running-config\" -c \"show ssid\"");
    EXPECT_NE(r.out.find("ssid QUOLNET_2.4G_000100 dot11radio 1/0/1\r\ndescription Front desk\r\n"), std::string::npos)
        << "the SSID's description, set after the failed line\n" << r.out;
    for (const char *ssid : {"ssid: QUOLNET_2.4G_000100", "ssid: QUOLNET_5G_000200", "ssid: Second"})
        EXPECT_NE(r.out.find(ssid), std::string::npos) << "show ssid lists every SSID\n" << r.out;
}

TEST_F(Daemon, CalibrationModeRefusesToSave) {
    l_setKey(dev("quolnet/nvram.committed"), "rftestflag", "0");
    start(false);
    const Result r = cli("-c \"write memory\"");
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_FALSE(fs::exists(dev("rwfs/data/conf/config.qn")));
    EXPECT_EQ(inside("cat /proc/irq/163/smp_affinity 2>/dev/null"), "") << "one CPU: nothing written";
    EXPECT_NE(sandbox_test::readFile(dev("console.log")).find("[core] Enter calibration mode!"), std::string::npos);
}

}  // namespace

// The time module in the sandboxed daemon: NTP servers set through the CLI,
// chronyd answering from the LAN namespace.
#include <gtest/gtest.h>

#include "device/tests/system/daemonFixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <signal.h>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using sandbox_test::Result;

// Runs the daemon in the sandbox against a chronyd started in the LAN namespace, then checks the
// result from three sides: the CLI's output, the device journal and the syslog. The daemon has to
// finish starting before the server and the CLI commands come in, because the journal then holds
// the start-up clock setting ahead of the synchronised one.
class SysTimeDaemon : public sandbox_test::DaemonTest {
protected:
    void SetUp() override {
        DaemonTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked again here.
        if (IsSkipped() || HasFatalFailure()) return;
        if (sandbox_test::run("command -v chronyd").status != 0) GTEST_SKIP() << "chronyd is not installed (scripts/setup)";
        ASSERT_EQ(sandbox_test::run(sandbox_ + " -- true").status, 0);
    }
    void TearDown() override {
        if (!dir_.empty()) {
            // chronyd detaches from the shell that started it, so its pid file is the way to reach
            // it. The file is absent or empty when the test ended before chronyd ran.
            const std::string pid = sandbox_test::readFile(dir_ / "chronyd.pid");
            if (!pid.empty()) kill(std::stoi(pid), SIGTERM);
        }
        DaemonTest::TearDown();
    }
    Result cli(const std::string &lines) { return cliRun(lines); }
};

TEST_F(SysTimeDaemon, NtpServerSetThroughTheCli) {
    Result r = sandbox_test::run(sandbox_ + " --background " + (dir_ / "pid").string() + " -- env AP_CLI_PORT=2323 " + bin_ + "/apd");
    ASSERT_EQ(r.status, 0) << r.out;
    // Wait for the end of start-up (the Ethernet ports powered up).
    for (int i = 0; i < 300; ++i) {
        if (sandbox_test::readFile(dev("journal.log")).find("et robowr 16 0 ") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(sandbox_test::readFile(dev("journal.log")).find("clock set 1388534400"), std::string::npos) << "2014-01-01 at start-up";

    // chronyd in the LAN serves its own clock and never sets one.
    std::ofstream(dir_ / "chrony.conf") << "bindaddress 192.168.0.1\nport 123\nlocal stratum 8\nallow\ncmdport 0\n"
                                        << "pidfile " << (dir_ / "chronyd.pid").string() << "\n";
    r = sandbox_test::run(sandbox_ + " --lan -- sh -c 'ip addr add 192.168.0.1/24 dev lan0 && chronyd -x -u root -f " +
                     (dir_ / "chrony.conf").string() + "'");
    ASSERT_EQ(r.status, 0) << r.out;

    const time_t before = time(nullptr);
    r = cli("-c \"configure terminal\" -c \"system-time ntp UTC+08:00 192.168.0.1 0.0.0.0 12\" -c \"end\" "
            "-c \"show system-time ntp\" -c \"show system-time\"");
    const time_t host = time(nullptr);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("    Prefered NTP server: 192.168.0.1\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;

    // The clock set by the synchronisation, within two seconds of the server's time.
    std::string journal;
    // Waits up to 5 s for the refresh timer: the update rate of 12 hours gives 12 * 3600 = 43200
    // s. Running out of time fails only at the expectations below.
    for (int i = 0; i < 50; ++i) {
        journal = sandbox_test::readFile(dev("journal.log"));
        if (std::regex_search(journal, std::regex("timer \\d+: every 43200 s"))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    long long set = 0;
    const std::regex clockSet("clock set (\\d+)");
    // The last match wins, since the journal also holds the start-up setting, 1388534400.
    for (auto it = std::sregex_iterator(journal.begin(), journal.end(), clockSet);
         it != std::sregex_iterator(); ++it)
        set = std::stoll((*it)[1]);
    EXPECT_LE(std::llabs(set - static_cast<long long>(before)), 2) << journal.substr(journal.size() > 2000 ? journal.size() - 2000 : 0);
    EXPECT_TRUE(std::regex_search(journal, std::regex("timer \\d+: every 43200 s")))
        << "the refresh timer of the update rate";

    // The show prints the local time of the zone.
    auto shown = [&](time_t t) {
        char want[64];
        // Shifting by eight hours and formatting as UTC gives UTC+08:00 whatever the host's zone:
        // 20:30 UTC becomes 04:30 on the next day.
        const time_t local = t + 8 * 3600;
        struct tm tm {};
        gmtime_r(&local, &tm);
        strftime(want, sizeof want, "%b %e %H:%M", &tm);
        return r.out.find(want) != std::string::npos;
    };
    // The host time is read after the show, so the minute may have turned in between: shown at
    // 10:59:59 and read at 11:00:01, only host - 2 matches.
    EXPECT_TRUE(shown(host) || shown(host - 2)) << r.out;
    EXPECT_NE(sandbox_test::readFile(dev("syslog.log")).find("Get time from NTP server OK."), std::string::npos);
}

}  // namespace

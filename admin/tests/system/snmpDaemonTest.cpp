// The SNMP agent of the virtual access point: the real snmpd inside the
// device answers an SNMP manager in the LAN with the texts set through the
// CLI, only from allowed sources, takes a set with the write community, goes
// away with its rule when turned off, refuses a text that would add a
// directive to its file, and its lines come back after a save and a restart.
// Needs root or user namespaces.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "device/tests/system/daemonFixture.h"

namespace {

namespace fs = std::filesystem;

class SnmpDaemon : public sandbox_test::DaemonTest {
protected:
    void SetUp() override {
        DaemonTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!fs::exists("/usr/sbin/snmpd") || sandbox_test::run("command -v snmpget").status != 0)
            GTEST_SKIP() << "snmpd or snmpget missing (scripts/setup installs them)";
    }
    void start() {
        DaemonTest::start();
        // The manager's address in the LAN.
        lan("ip addr add 192.168.0.10/24 dev lan0 2>/dev/null; ip link set lan0 up");
    }
    void restart() {
        stop();
        start();
    }
    // The manager keeps its files in the test's folder, not the host's.
    std::string lan(const std::string &cmd) {
        return sandbox_test::runOutput(sandbox_ + " --lan -- env SNMP_PERSISTENT_DIR=" + (dir_ / "manager").string() +
                                       " MIBS= sh -c '" + cmd + "'");
    }
    std::string get(const std::string &community) {
        return lan("snmpget -On -Oqv -v2c -c " + community +
                   " -t 1 -r 0 192.168.0.254 .1.3.6.1.2.1.1.5.0 .1.3.6.1.2.1.1.4.0 .1.3.6.1.2.1.1.6.0 2>&1 | grep -v \"^Created\"");
    }
    sandbox_test::Result cli(const std::string &lines) { return cliRun(lines); }
};

TEST_F(SnmpDaemon, AManagerInTheLanReadsAndSetsOnlyFromAllowedSources) {
    start();
    // The factory sources serve nobody remote.
    sandbox_test::Result r = cli("-c \"configure terminal\" -c \"snmp sys-name ap-lab\" -c \"snmp sys-contact \\\"ops desk\\\"\" "
                                 "-c \"snmp sys-location \\\"floor 2\\\"\" -c \"snmp enable\" -c end");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(inside("iptables -S INPUT_SNMP"), "-N INPUT_SNMP\n-A INPUT_SNMP -p udp -m udp --dport 161 -j ACCEPT\n");
    EXPECT_NE(get("public").find("Timeout"), std::string::npos);

    r = cli("-c \"configure terminal\" -c \"snmp get-source 192.168.0.0/24\" -c \"snmp set-source 192.168.0.10\" -c end");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(get("public"), "\"ap-lab\"\n\"ops desk\"\n\"floor 2\"\n");
    EXPECT_NE(lan("snmpset -On -v2c -c private -t 1 -r 0 192.168.0.254 .1.3.6.1.4.1.2021.100.11.0 i 1 2>&1")
                  .find("INTEGER: 1"),
              std::string::npos);
    EXPECT_NE(lan("snmpset -On -v2c -c public -t 1 -r 0 192.168.0.254 .1.3.6.1.4.1.2021.100.11.0 i 1 2>&1")
                  .find("noAccess"),
              std::string::npos);

    // A source that is not allowed gets no answer.
    r = cli("-c \"configure terminal\" -c \"snmp get-source 10.9.0.0/16\" -c end");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(get("public").find("Timeout"), std::string::npos);

    // A line break in a web text would add a directive: refused, no extra line.
    const std::string before = inside("cat /tmp/snmp/snmpd.conf");
    const std::string reply = web("zux_http_snmpSet",
                                  "snmpEnable=1&sysContact=x%0Aextend%20rd7%20/bin/echo%20INJECTED&sysName=ap-lab"
                                  "&getCommunity=********&getSource=10.9.0.0/16&setCommunity=********&setSource=192.168.0.10");
    EXPECT_NE(reply.find("\"success\":\tfalse"), std::string::npos) << reply;
    EXPECT_EQ(inside("cat /tmp/snmp/snmpd.conf"), before);
    EXPECT_EQ(before.find("extend"), std::string::npos);

    // Saved, restarted: the same lines, the agent started by the replay.
    ASSERT_EQ(cli("-c \"write memory\"").status, 0);
    const std::string lines = cli("-c \"show running-config\"").out;
    EXPECT_NE(lines.find("snmp sys-contact \"ops desk\""), std::string::npos) << lines;
    restart();
    EXPECT_EQ(cli("-c \"show running-config\"").out, lines);
    r = cli("-c \"configure terminal\" -c \"snmp get-source any\" -c end");
    EXPECT_EQ(get("public"), "\"ap-lab\"\n\"ops desk\"\n\"floor 2\"\n");

    // Off: no agent, the bare chain.
    ASSERT_EQ(cli("-c \"configure terminal\" -c \"no snmp enable\" -c end").status, 0);
    EXPECT_EQ(inside("iptables -S INPUT_SNMP"), "-N INPUT_SNMP\n");
    EXPECT_EQ(inside("pidof snmpd || echo none"), "none\n");
}

}  // namespace

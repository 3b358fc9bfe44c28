// The boot replay of a saved file on the virtual access point: a module
// whose lines each change one setting reaches the device once, after its
// last line and before the next module's lines, with all of them: the SNMP
// agent starts once and answers with every replayed text, the MAC block
// list is loaded in one run of the driver tool, the SSIDs of a radio take it
// down and up once and end as line by line. Needs root or user namespaces.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "device/tests/system/daemonFixture.h"

namespace {

namespace fs = std::filesystem;
using sandbox_test::readFile;

size_t l_count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

using BootReplayDaemon = sandbox_test::DaemonTest;

TEST_F(BootReplayDaemon, EachModuleReachesTheDeviceOnceInTheFilesOrder) {
    if (!fs::exists("/usr/sbin/snmpd") || sandbox_test::run("command -v snmpget").status != 0)
        GTEST_SKIP() << "snmpd or snmpget missing (scripts/setup installs them)";
    ASSERT_EQ(sandbox_test::run(sandbox_ + " -- true").status, 0);  // the device folder from the default image
    fs::create_directories(dev("rwfs/data/conf"));
    std::ofstream(dev("rwfs/data/conf/config.qn"))
        << "!AP-2000\n#\nsnmp enable\nsnmp sys-contact \"ops desk\"\nsnmp sys-name ap-lab\nsnmp sys-location lab\n"
           "snmp get-source any\n#\n"
           "mac-block mac 02:00:00:00:00:a1\nmac-block mac 02:00:00:00:00:b2\nmac-block mac 02:00:00:00:00:c3\n#\n"
           "ssid QUOLNET_2.4G_000100 dot11radio 1/0/1\nstatus enable\n#\nend\n";
    start();
    const std::string journal = readFile(dev("journal.log"));
    EXPECT_EQ(l_count(journal, "Command /usr/sbin/snmpd "), 1u) << journal;
    EXPECT_EQ(l_count(journal, "Command wl macblocklist add"), 1u) << journal;
    const size_t agent = journal.find("Command /usr/sbin/snmpd ");
    const size_t list = journal.find("Command wl macblocklist add 02:00:00:00:00:a1 02:00:00:00:00:b2 02:00:00:00:00:c3\n");
    const size_t ssid = journal.find("Create ssid QUOLNET_2.4G_000100 successfully.");
    ASSERT_NE(list, std::string::npos) << journal;
    ASSERT_NE(ssid, std::string::npos);
    EXPECT_LT(agent, list) << "in the order of the file";
    EXPECT_LT(list, ssid);
    EXPECT_EQ(inside("wl macblocklist"), "02:00:00:00:00:A1\n02:00:00:00:00:B2\n02:00:00:00:00:C3\n");
    EXPECT_EQ(inside("iptables -S INPUT_SNMP"), "-N INPUT_SNMP\n-A INPUT_SNMP -p udp -m udp --dport 161 -j ACCEPT\n");
    // A manager in the LAN (its files in the test's folder) reads every replayed text.
    const std::string got = sandbox_test::runOutput(
        sandbox_ + " --lan -- env SNMP_PERSISTENT_DIR=" + (dir_ / "manager").string() +
        " MIBS= sh -c 'ip addr add 192.168.0.10/24 dev lan0; snmpget -On -Oqv -v2c -c public -t 1 -r 2 192.168.0.254 "
        ".1.3.6.1.2.1.1.5.0 .1.3.6.1.2.1.1.4.0 .1.3.6.1.2.1.1.6.0 2>&1 | grep -v ^Created'");
    EXPECT_EQ(got, "\"ap-lab\"\n\"ops desk\"\n\"lab\"\n");
}

// Two SSIDs per radio typed line by line, then replayed from the saved file:
// each radio goes down once in the replay, and the air ends the same, every
// BSS up in the LAN bridge with its address, and stations join both new SSIDs.
TEST_F(BootReplayDaemon, TwoSsidsPerRadioTakeEachRadioDownOnceAndEndAsLineByLine) {
    // The addresses the factory gives the radios' second BSSes.
    ASSERT_EQ(sandbox_test::run(sandbox_ + " -- sh -c 'nvram set wl0.1_hwaddr=06:00:00:00:01:01; "
                                           "nvram set wl1.1_hwaddr=06:00:00:00:02:01; nvram commit'")
                  .status,
              0);
    start("Create ssid QUOLNET_5G_000200 successfully.");
    const char *bsses[] = {"eth1", "wl0.1", "eth2", "wl1.1"};
    auto air = [&] {
        std::string s;
        for (const char *b : bsses) {
            EXPECT_TRUE(bssBecomes(b, "up", 10)) << b;
            const std::string n = std::string("/sys/class/net/") + b;
            s += inside(std::string("echo ") + b + " $(wl -i " + b + " bss) $(cat " + n + "/flags " + n +
                        "/address) $(basename $(readlink " + n + "/master))");
        }
        return s + inside("nvram get lan1_ifnames; nvram get wl0_vifs; nvram get wl1_vifs");
    };
    auto joins = [&] {
        const std::string guest = "02:00:00:00:00:61", staff = "02:00:00:00:00:62";
        EXPECT_EQ(sta("join " + guest + " Guest").status, 0);
        EXPECT_EQ(sta("join " + staff + " Staff-5G").status, 0);
        const std::string list = sta("list").out;
        EXPECT_NE(list.find(guest + " wl0.1\n"), std::string::npos) << list;
        EXPECT_NE(list.find(staff + " wl1.1\n"), std::string::npos) << list;
        EXPECT_TRUE(waitFor([&] { return stations().find(guest) != std::string::npos; }, 5)) << stations();
        EXPECT_TRUE(waitFor([&] { return stations().find(staff) != std::string::npos; }, 5)) << stations();
        sta("leave " + guest);
        sta("leave " + staff);
    };
    cli("-c \"configure terminal\" -c \"ssid Guest dot11radio 1/0/1\" -c \"status enable\" -c exit "
        "-c \"ssid Staff-5G dot11radio 1/1/1\" -c \"status enable\" -c end -c \"write memory\"");
    const std::string typed = air();
    EXPECT_EQ(typed,
              "eth1 up 0x1303 02:00:00:00:01:00 br1\nwl0.1 up 0x1303 06:00:00:00:01:01 br1\n"
              "eth2 up 0x1303 02:00:00:00:02:00 br1\nwl1.1 up 0x1303 06:00:00:00:02:01 br1\n"
              "wl0.1 wl0.2 wl0.3 wl1.1 wl1.2 wl1.3 eth1 eth2\n wl0.1\n wl1.1\n");
    joins();

    stop();
    const size_t from = readFile(dev("journal.log")).size();
    start("Enabled ssid Staff-5G.");
    EXPECT_EQ(air(), typed);
    const std::string journal = readFile(dev("journal.log"));
    const size_t ssids = journal.find("Allocated ssid", from);
    ASSERT_NE(ssids, std::string::npos);
    const std::string replayed = journal.substr(ssids);
    EXPECT_EQ(l_count(replayed, "Command wlconf eth1 down\n"), 1u) << replayed;
    EXPECT_EQ(l_count(replayed, "Command wlconf eth2 down\n"), 1u) << replayed;
    EXPECT_LT(replayed.find("Enabled ssid Staff-5G."), replayed.find("Command wlconf eth1 down\n"))
        << "after the last SSID block";
    joins();
}

}  // namespace

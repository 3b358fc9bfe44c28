/*
 * Checks the switch layer from the command, HTTP and velacs handlers down to the register writes
 * they cause. The et tool's register values are kept in /tmp/et_state and its calls are logged in
 * /tmp/et_log, so a test can plant chip state in the first and read the resulting commands from
 * the second. Handlers are called directly through call(), or by command line through
 * cli_test_run. The log grows during a test, so a check for silence needs clearLog() first.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/cli_server.h"
#include "engine/engine_host.h"
#include "engine/zux.h"
#include "net/swSwitch.h"
#include "netns.h"
#include "pal/syslog.h"

namespace {

class SystemSwitch : public testing::Test {
protected:
    void SetUp() override {
        NETNS_OR_SKIP();
        setenv("ET_STATE", "/tmp/et_state", 1);
        setenv("ET_LOG", "/tmp/et_log", 1);
        // Without the old files, registers start from their defaults and the log holds this test's
        // calls only.
        unlink("/tmp/et_state");
        unlink("/tmp/et_log");
        // The product has to be loaded before swSwitchInit, because the port store is sized from
        // its port count.
        ports(2);
        zux_test_reset();
        ASSERT_EQ(swSwitchInit(), 0);
        // Drops what start-up logged, so the records a test reads are its own.
        syslog_test::clear();
    }
    void ports(int n) { ASSERT_EQ(netns::product("port_number=" + std::to_string(n)), ""); }
    // Returns the register writes in call order and skips other logged commands such as reads. A
    // log file that does not exist gives an empty list.
    std::vector<std::string> writes() {
        std::vector<std::string> w;
        std::ifstream in("/tmp/et_log");
        for (std::string l; std::getline(in, l);)
            if (l.rfind("et robowr", 0) == 0) w.push_back(l);
        return w;
    }
    void clearLog() { unlink("/tmp/et_log"); }
    ZuxCallResult call(const char *name, std::vector<std::pair<const char *, uint32_t>> params = {}) {
        ZuxParamsHolder p;
        for (auto &[k, v] : params) zux_param_set_uint(p, k, v);
        return zux_test_call(ZUX_PROCESS_DAEMON, name, p);
    }
    // Takes the user's port number, which starts at 1, and reads the stored ngMode of switch port
    // user - 1.
    uint32_t mode(int user) {
        SwitchPortCfg c{};
        c.portId = uint8_t(user - 1);
        swSwitchGetPortConfig(&c);
        return c.ngMode;
    }
};

TEST_F(SystemSwitch, FactoryStoreAndBounds) {
    for (uint8_t p = 0; p < 2; p++) {
        SwitchPortCfg c{};
        c.portId = p;
        ASSERT_EQ(swSwitchGetPortConfig(&c), 0);
        EXPECT_EQ(c.enable, 1u);
        EXPECT_EQ(c.flowCtrl, 1u);
        EXPECT_EQ(c.ngMode, 0u);
    }
    SwitchPortCfg bad{};
    // With two ports the valid ids are 0 and 1, so 2 is the first one out of range.
    bad.portId = 2;
    testing::internal::CaptureStdout();
    EXPECT_EQ(swSwitchGetPortConfig(&bad), -1);
    EXPECT_EQ(swSwitchSetPortConfig(&bad), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("portId is error."), std::string::npos);
    // Starts at a value no conversion here gives, so the final check shows that the valid call
    // wrote it: user port 2 becomes switch port 1.
    uint8_t sw = 9;
    EXPECT_EQ(cliPort2swPort(3, &sw), -1);
    EXPECT_EQ(cliPort2swPort(2, &sw), 0);
    EXPECT_EQ(sw, 1);
}

TEST_F(SystemSwitch, SpeedDuplexCommandsDriveThePhy) {
    // From auto, speed 2 (100 Mbit/s) selects full duplex, mode 4. The value written is 0x2000 +
    // 0x0100 = 8448, and page 16 is 0x10 + switch port 0.
    EXPECT_EQ(call("zux_cli_speed", {{"userPort", 1}, {"speed", 2}}).rc, 0);
    EXPECT_EQ(mode(1), 4u);
    EXPECT_EQ(writes().back(), "et robowr 16 0 8448 2");  // 100 full on 0x1140
    // Changing one setting keeps the other: 100 full becomes 100 half (3), and the speed change
    // after it gives 10 half (1).
    EXPECT_EQ(call("zux_cli_duplex", {{"userPort", 1}, {"duplex", 1}}).rc, 0);
    EXPECT_EQ(mode(1), 3u);
    EXPECT_EQ(call("zux_cli_speed", {{"userPort", 1}, {"speed", 1}}).rc, 0);
    EXPECT_EQ(mode(1), 1u);
    // 10 half has none of the speed, duplex or auto-negotiation bits set, so the register value is
    // 0.
    EXPECT_EQ(writes().back(), "et robowr 16 0 0 2");

    clearLog();
    EXPECT_EQ(call("zux_cli_noSpeed", {{"userPort", 2}}).rc, 0);
    EXPECT_TRUE(writes().empty()) << "mode 0 already: nothing applied";
    EXPECT_EQ(call("zux_cli_duplex", {{"userPort", 2}, {"duplex", 1}}).rc, 0);
    EXPECT_TRUE(writes().empty()) << "half duplex leaves auto-negotiation as it is";
    testing::internal::CaptureStdout();
    EXPECT_EQ(call("zux_cli_duplex", {{"userPort", 2}, {"duplex", 2}}).rc, -1);
    EXPECT_EQ(call("zux_cli_speed", {{"userPort", 3}, {"speed", 1}}).rc, -1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error duplex: 2"), std::string::npos);
    EXPECT_NE(out.find("cliUserPort is error: 3."), std::string::npos);
}

TEST_F(SystemSwitch, ShutdownOnlyWhenChangedAndStatusUsesReversedPorts) {
    EXPECT_EQ(call("zux_cli_shutdown", {{"userPort", 1}}).rc, 0);
    // 6464 is the default 0x1140 with the power-down bit 0x0800 added.
    EXPECT_EQ(writes(), std::vector<std::string>{"et robowr 16 0 6464 2"}) << "user port 1 is switch port 0";
    clearLog();
    EXPECT_EQ(call("zux_cli_shutdown", {{"userPort", 1}}).rc, 0);
    // A log that does not exist rules out register reads too, which writes() would not show.
    std::ifstream none("/tmp/et_log");
    EXPECT_FALSE(none.good()) << "already shut down: the chip is not touched";

    // Switch port 1 up at 100 full; switch port 0 powered down.
    std::ofstream("/tmp/et_state", std::ios::app) << "reg 1 0 2\nreg 1 4 4\nreg 1 8 2\n";
    // The planted link value 2 sets bit 1, for switch port 1. Its speed field is (4 >> 2) & 3 = 1,
    // meaning 100, and duplex bit 1 is set, meaning full. The display lists switch port 1 as user
    // port 1.
    auto r = call("zux_cli_showAllPortStatus");
    EXPECT_EQ(r.output,
              "\r\nPort    Link    Speed(Mbps)    Duplex\r\n----    ----    -----------    ------\r\n"
              "   1      Up            100      FULL\r\n"
              "   2    Down\r\n");
    r = call("zux_cli_showPortStatus", {{"userPort", 2}});
    EXPECT_NE(r.output.find("   2    Down\r\n"), std::string::npos) << "user port 2 shows switch port 0";
}

TEST_F(SystemSwitch, TrunkFrontEndsAndRunningConfig) {
    ZuxParamsHolder cfg;
    zux_param_set_int(cfg, "config_type", 1);
    auto r = zux_test_call(ZUX_PROCESS_DAEMON, "zux_cli_switch_config_get", cfg);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.output, "") << "trunking off prints nothing";

    EXPECT_EQ(call("zux_cli_trunkEnable", {{"trunk-enable", 2}}).rc, 0) << "the CLI takes any non-zero as on";
    // Page 50 is 0x32. The first write sets the enable bit 8 with mode 0, the second puts ports 0
    // and 1 (binary 11) in the group.
    EXPECT_EQ(writes(), (std::vector<std::string>{"et robowr 50 0 8 1", "et robowr 50 16 3 2"}));
    r = zux_test_call(ZUX_PROCESS_DAEMON, "zux_cli_switch_config_get", cfg);
    // The two config lines come out with no separator between them.
    EXPECT_EQ(r.output, "trunk enabletrunk mode mac_da_sa");
    ZuxParamsHolder pass7;
    zux_param_set_int(pass7, "config_type", 7);
    EXPECT_EQ(zux_test_call(ZUX_PROCESS_DAEMON, "zux_cli_switch_config_get", pass7).rc, -1);

    testing::internal::CaptureStdout();
    EXPECT_EQ(call("zux_cli_trunkMode", {{"trunk-mode", 3}}).rc, -1);
    // Unlike the CLI handler, the HTTP one refuses an enable value of 2, and it sends no reply
    // body on failure.
    r = call("zux_http_switchTrunkSet", {{"trunk-enable", 2}, {"trunk-mode", 1}});
    EXPECT_NE(testing::internal::GetCapturedStdout().find("parameters error."), std::string::npos);
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.output, "");
    r = call("zux_http_switchTrunkSet", {{"trunk-enable", 1}, {"trunk-mode", 1}});
    EXPECT_EQ(r.rc, ZUX_HTTP_REPLY_DONE);
    EXPECT_EQ(r.output, R"({"errCode":0,"success":true,"data":{"trunkEnable":true,"trunkMode":1}})");
    r = call("zux_cli_showTrunk");
    EXPECT_EQ(r.output, "\r\n Trunk Enable:       Enabled\r\n Trunk Mode:         MAC_DA\r\n\r\n");

    EXPECT_EQ(call("zux_velacs_switchTrunkSet", {{"trunkEnable", 0}, {"trunkMode", 2}}).rc, 0);
    auto logs = syslog_test::records();
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back().text, "Set trunk control disable,mode 2.");
    r = call("zux_http_switchTrunkGet");
    // The mode is kept while trunking is off, so the reply still carries 2.
    EXPECT_EQ(r.output, R"({"errCode":0,"success":true,"data":{"trunkEnable":false,"trunkMode":2}})");
}

TEST_F(SystemSwitch, CommandLinesReachTheHandlers) {
    // Half duplex has no effect on an auto port, so the speed line has to come before the duplex
    // line to reach mode 1.
    auto run = cli_test_run({"port 1 speed 10", "port 1 duplex half", "trunk enable", "trunk mode mac_sa"}, CliMode::Config);
    EXPECT_EQ(run.failures, 0) << run.output;
    EXPECT_EQ(mode(1), 1u) << "10 Mbit/s half";
    uint32_t en = 0, m = 0;
    swSwitchGetTrunk(&en, &m);
    EXPECT_EQ(en, 1u);
    EXPECT_EQ(m, 2u);
    // The show command follows "end", which leaves config mode. 1000 exists only as full duplex,
    // so the earlier half setting gives way to mode 5.
    run = cli_test_run({"port 1 speed 1000", "no trunk enable", "end", "show trunk"}, CliMode::Config);
    EXPECT_EQ(run.failures, 0) << run.output;
    EXPECT_EQ(mode(1), 5u);
    EXPECT_NE(run.output.find("Disabled"), std::string::npos) << run.output;
}

TEST_F(SystemSwitch, VlanMembershipByPortCount) {
    ASSERT_EQ(swSwitchVlanCreate(20), 0);
    // An entry takes three writes: the VLAN id, the member map, then the start command, so index 1
    // is the map. 35 is binary 100011: ports 0 and 1 plus port 5 toward the processor.
    EXPECT_EQ(writes()[1], "et robowr 5 131 35 4");
    ASSERT_EQ(swSwitchVlanDelete(20), 0);
    // Index 4 is the map of the second group of three. Deleting leaves 3, the two Ethernet ports
    // without the processor port.
    EXPECT_EQ(writes()[4], "et robowr 5 131 3 4");
    ports(1);
    clearLog();
    ASSERT_EQ(swSwitchVlanCreate(20), 0);
    // With one port the map is 33, binary 100001: port 0 and port 5. Deleting then writes an empty
    // map.
    EXPECT_EQ(writes()[1], "et robowr 5 131 33 4");
    ASSERT_EQ(swSwitchVlanDelete(20), 0);
    EXPECT_EQ(writes()[4], "et robowr 5 131 0 4");
}

}  // namespace

namespace {

// A replayed "vlan N" whose entry the switch already holds starts no tool;
// a changed member map is written again.
TEST_F(SystemSwitch, VlanEntryTheTableHoldsIsNotWrittenAgain) {
    // The table of written entries lives as long as the process and SetUp does not clear it, so
    // this test uses an id of its own.
    ASSERT_EQ(swSwitchVlanCreate(31), 0);
    EXPECT_EQ(writes().size(), 3u);
    ASSERT_EQ(swSwitchVlanCreate(31), 0);
    EXPECT_EQ(writes().size(), 3u) << "unchanged";
    ASSERT_EQ(swSwitchVlanDelete(31), 0);
    EXPECT_EQ(writes().size(), 6u);
    ASSERT_EQ(swSwitchVlanCreate(31), 0);
    EXPECT_EQ(writes().size(), 9u) << "changed back";
    // Leaves the deleted map as the remembered entry, so a repeat of this test in the same process
    // starts with a real write again.
    ASSERT_EQ(swSwitchVlanDelete(31), 0);
}

// The link watch's poll reads the link status register alone, through the
// driver's register access: no tool runs. A powered-down port has no link.
TEST_F(SystemSwitch, LinkMapIsOneReadWithoutATool) {
    std::ofstream("/tmp/et_state") << "reg 1 0 2\n";
    uint32_t links = 0;
    ASSERT_EQ(swSwitchGetLinkMap(&links), 0);
    // The planted register value 2 has bit 1 set: switch port 1 has the link.
    EXPECT_EQ(links, 2u);
    EXPECT_FALSE(std::ifstream("/tmp/et_log").good()) << "no et command";
    setenv("ET_CARRIER_IF", "lo", 1);
    std::ofstream("/tmp/et_state") << "reg 16 0 2048\n";  // port 0 powered down
    ASSERT_EQ(swSwitchGetLinkMap(&links), 0);
    EXPECT_EQ(links, 0u);
    // The environment belongs to the whole process, so the variable is removed before other tests
    // run.
    unsetenv("ET_CARRIER_IF");
}

}  // namespace

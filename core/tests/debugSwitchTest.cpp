/*
 * Checks the per-module debug switches from the flag up to the command line. sysDebugModuleInit
 * fills a table of rows, each tying a module name and description to a flag; sysDebugSetModule
 * looks a name up there and stores the value. The two handlers reach the same table by a call to
 * the daemon process, and the grammar turns typed lines into a handler name and parameters. The
 * flags and the table are shared by the whole process, so they are reset before each test, and
 * most tests must run the init first.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/debugSwitch.h"
#include "engine/cli_grammar.h"
#include "engine/cli_server.h"
#include "engine/engine_host.h"
#include "engine/zux.h"

namespace {

// A null argument leaves its parameter out of the call. Status is a pointer so that an explicit 0
// differs from no status at all.
ZuxCallResult setModules(const char *name, const int *status) {
    ZuxParamsHolder p;
    if (name) zux_param_set_str(p, "moduleName", name);
    if (status) zux_param_set_int(p, "status", *status);
    return zux_test_call(ZUX_PROCESS_DAEMON, "zux_cli_sysDebugSetModules", p);
}

int lineCount(const std::string &s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

class DebugSwitch : public ::testing::Test {
protected:
    void SetUp() override { sysdebug_test::reset(); }
};

TEST_F(DebugSwitch, InitialFlagsAndRows) {
    // After the reset the table is empty, yet the flags already hold their start values: 1 for
    // Rvmp, 0 for radio.
    EXPECT_EQ(sysDebugModuleCount(), 0);
    EXPECT_EQ(debugRvmp.load(), 1);
    EXPECT_EQ(debugRadio.load(), 0);
    ASSERT_EQ(sysDebugModuleInit(), 0);
    ASSERT_EQ(sysDebugModuleCount(), 19);
    const char *names[] = {"sysTime", "rogueAp", "portal", "Rvmp", "mssid", "radio", "region",
                           "adwlan", "bandsteer", "accessCtrl", "macblock", "bandwidth", "monitoring",
                           "lan", "dhcpc", "schedule", "rssifilter", "ssh", "snmp"};
    for (int i = 0; i < 19; ++i) EXPECT_STREQ(sysDebugModuleRow(i)->name, names[i]);
    EXPECT_STREQ(sysDebugModuleRow(1)->description, "RogueApDetect module");
    EXPECT_STREQ(sysDebugModuleRow(16)->description, "RssiFilter module");
    // Valid rows are 0 to 18; the index just past them gives null.
    EXPECT_EQ(sysDebugModuleRow(19), nullptr);
    auto regs = zux_registered(ZUX_PROCESS_DAEMON);
    // Other handlers of the process are passed over. Comparing the collected list requires both
    // names, each once and in this order.
    std::vector<std::string> ours;
    for (auto &r : regs)
        if (r.name == "zux_cli_helpDebugModuleName" || r.name == "zux_cli_sysDebugSetModules") {
            EXPECT_EQ(r.modId, 1);
            ours.push_back(r.name);
        }
    EXPECT_EQ(ours, (std::vector<std::string>{"zux_cli_helpDebugModuleName", "zux_cli_sysDebugSetModules"}));
}

TEST_F(DebugSwitch, SetByName) {
    sysDebugModuleInit();
    // The cases build on each other: "Radio" fails and must leave the 1 that the "radio" case
    // before it stored.
    const struct {
        const char *name;
        int value;
        int rc;
        DebugFlag *flag;
        int after;
    } cases[] = {
        {"radio", 1, 0, &debugRadio, 1},
        {"Radio", 0, -1, &debugRadio, 1},  // case counts
        {"radio", 2, 0, &debugRadio, 2},   // any non-zero stays as given
        {"radio", 0, 0, &debugRadio, 0},
        {"ALL", 1, -1, &debugSnmp, 0},
        {"Rvmp", 0, 0, &debugRvmp, 0},
        {"rssi", 1, -1, &debugRssifilter, 0},  // no prefix matching
        {"allx", 3, 0, &debugSysTime, 3},
        {"all", 0, 0, &debugSnmp, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sysDebugSetModule(c.name, c.value), c.rc) << c.name;
        EXPECT_EQ(c.flag->load(), c.after) << c.name;
    }
    // "all" counts as a prefix, so "allx" and "allModules" reach every row, whereas a module name
    // must match in full.
    EXPECT_EQ(sysDebugSetModule("allModules", 1), 0);
    for (int i = 0; i < 19; ++i) EXPECT_EQ(sysDebugModuleRow(i)->flag->load(), 1) << i;
    EXPECT_EQ(sysDebugSetModule(nullptr, 1), -1);
}

TEST_F(DebugSwitch, BeforeInitNothingMatches) {
    EXPECT_EQ(sysDebugSetModule("radio", 1), -1);
    // With no rows, "all" still succeeds but has nothing to store to, so the flags keep their
    // start values; a module name finds no row and fails.
    EXPECT_EQ(sysDebugSetModule("all", 5), 0);
    EXPECT_EQ(debugRadio.load(), 0);
    EXPECT_EQ(debugRvmp.load(), 1);
    // Registers the handlers without filling the table, so the help prints its "all modules" line
    // alone and returns 0, the number of rows.
    sysDebugCliRegister();
    auto r = zux_test_call(ZUX_PROCESS_DAEMON, "zux_cli_helpDebugModuleName");
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(lineCount(r.output), 1);
    EXPECT_NE(r.output.find("all modules"), std::string::npos);
}

TEST_F(DebugSwitch, CliHandlers) {
    sysDebugModuleInit();
    int on = 1, off = 0;
    auto r = setModules("radio", &on);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.output, "set radio module(s) debug success\n");
    EXPECT_EQ(debugRadio.load(), 1);
    r = setModules("Radio", &off);
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.output, "set Radio module(s) debug failed\n");
    EXPECT_EQ(debugRadio.load(), 1);
    // A missing parameter fails without output, unlike an unknown name, which is reported as
    // failed.
    r = setModules("radio", nullptr);
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.output, "");
    r = setModules(nullptr, &off);
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.output, "");

    r = zux_test_call(ZUX_PROCESS_DAEMON, "zux_cli_helpDebugModuleName");
    // The result counts the 19 modules; the output has one line more, for "all modules".
    EXPECT_EQ(r.rc, 19);
    EXPECT_EQ(lineCount(r.output), 20);
    size_t all = r.output.find("all modules"), sys = r.output.find("system time module"),
           snmp = r.output.find("SNMP module");
    // find gives npos, the largest value, for a missing text, so these two comparisons and the
    // check after them also prove that all three texts are there.
    EXPECT_LT(all, sys);
    EXPECT_LT(sys, snmp);
    EXPECT_NE(snmp, std::string::npos);
    EXPECT_EQ(sysDebugPrintModuleHelp(nullptr), -1);
}

TEST_F(DebugSwitch, GrammarReachesTheHandlers) {
    sysDebugModuleInit();
    const struct {
        const char *line;
        const char *handler;
        const char *name;
        int status;
    } cases[] = {
        {"debug module radio enable", "zux_cli_sysDebugSetModules", "radio", 1},
        {"debug module all disable", "zux_cli_sysDebugSetModules", "all", 0},
        {"deb mod Rvmp dis", "zux_cli_sysDebugSetModules", "Rvmp", 0},
        {"show debug module", "zux_cli_helpDebugModuleName", nullptr, 0},
    };
    for (const auto &c : cases) {
        CliMatch m = cli_grammar_match(CliMode::Privileged, c.line);
        ASSERT_EQ(m.status, CliMatchStatus::Ok) << c.line;
        EXPECT_EQ(cli_grammar_entry(m.entry).handler, c.handler);
        // A null name marks a command without parameters to compare.
        if (!c.name) continue;
        // Both start as false, so a parameter that the match does not deliver fails the case.
        bool name = false, status = false;
        for (const auto &p : m.params) {
            if (p.name == "moduleName") name = p.text == c.name;
            if (p.name == "status") status = p.num == c.status;
        }
        EXPECT_TRUE(name && status) << c.line;
    }
    // The line is incomplete without enable or disable.
    EXPECT_NE(cli_grammar_match(CliMode::Privileged, "debug module radio").status, CliMatchStatus::Ok);
    const std::vector<std::string> help = cli_test_help({}, "debug module ");
    ASSERT_EQ(help.size(), 20u) << "all, then every module";
    EXPECT_EQ(help[0], "  all                      all modules");
    EXPECT_EQ(help[1], "  sysTime                  system time module");
}

}  // namespace

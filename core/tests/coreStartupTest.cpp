// Start-up: mode selection, the order of module inits and producers, the
// core's handlers, the clear and the CPU placement.
#include <sched.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "admin/swUser.h"
#include "coreTestUtil.h"
#include "core/cmdRow.h"
#include "core/sntpTask.h"
#include "device/runner.h"

namespace {

using coretest::CoreFixture;

// Copies the names into strings, so that two step lists compare by text and not by pointer. It
// serves the normal, calibration and clear steps alike, since it needs no more of an element than
// its name.
std::vector<std::string> l_names(auto steps) {
    std::vector<std::string> v;
    for (const auto &s : steps) v.emplace_back(s.name);
    return v;
}

class Startup : public CoreFixture {};

TEST_F(Startup, ModeFollowsRfTestFlag) {
    struct Case {
        const char *value;  // null: absent
        int mode;
    };
    // The results fit a flag read as a leading number that must equal 1: "1x" reads as 1 and gives
    // mode 1, while "11" reads as 11 and "x1" as no number, so both give 0.
    const Case cases[] = {{nullptr, 0}, {"0", 0}, {"1", 1}, {"1x", 1}, {"2", 0}, {"", 0}, {"11", 0}, {"x1", 0}};
    for (const auto &c : cases) {
        // Reset for each case, so that a null value means the key is really absent and not left
        // from the case before.
        nvram_test::reset();
        if (c.value) nvram_set("rftestflag", c.value);
        // Mode 1 announces itself as normal and 0 as calibration, so an absent flag ends in
        // calibration mode.
        testing::internal::CaptureStderr();
        EXPECT_EQ(coreSelectMode(), c.mode) << (c.value ? c.value : "(absent)");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  c.mode ? "[core] Enter normal mode!\n" : "[core] Enter calibration mode!\n");
    }
}

TEST_F(Startup, NormalModeStepOrder) {
    // The whole list is compared, so a step added, dropped or moved must be changed here too.
    // Tests below use some of these names as the bounds of the range they run.
    const std::vector<std::string> want = {
        "do_zux_process_init", "notify_init", "switchQnInit", "timer_init", "zux_httpWebV4HeadInit",
        "cli_core_init", "swSwitchInit", "swSysTimeInit", "nm_init", "swSysInit", "swSshInit",
        "httpSessionInit", "swLedInit", "swSysResetInit", "swNetifInit", "swWebServerCtlInit",
        "swManagerAccessInit", "swMacFilterInit", "swScheduleInit", "swUserInit", "swRogueApDetectInit",
        "swPortalInit", "radius_task_init", "swAccessCtrlInit", "swBandWidthCtrlInit", "swQosInit",
        "swRvmpdInit", "swRegionInit", "swRadioInit", "swMssidInit", "swBandSteerInit", "swMacBlockInit",
        "swMonitoringInit", "swLanInit", "swSnmpInit", "swRssiFilterInit", "sysDebugModuleInit",
        "ucRestoreSpecialDefaultConfig", "ucLoadStartupConfig", "configLoaded", "swLanStartupApply",
        "swUserAddDefaultAccount", "swMssidFactorySsidInit", "swSwitchPortInit", "systemInitFinished",
        "swLedStartupWait"};
    EXPECT_EQ(l_names(coreNormalModeSteps()), want);
    // Calibration shares three steps with normal mode; swRadioDriverInit and swSysLoadDefaultMac
    // belong to it alone.
    EXPECT_EQ(l_names(coreCalibrationModeSteps()),
              (std::vector<std::string>{"do_zux_process_init", "nm_init", "swRadioDriverInit", "swSysLoadDefaultMac",
                                        "swRvmpdInit"}));
}

// The producers' output order follows from the inits: all 22 register, in
// the order of the device's producer table.
TEST_F(Startup, ProducersRegisterInTheirOutputOrder) {
    // The time module's start-up creates its message queue.
    if (!sntp_test::isolateIpc()) GTEST_SKIP() << "needs an IPC namespace of its own (root)";
    // The interface module's start-up builds br1 on the kernel: never the host's.
    if (!coretest::ownNetwork()) GTEST_SKIP() << "needs a network namespace of its own (root)";
    const std::vector<std::string> table = {
        "zux_accessCtrl_config_get", "zux_cli_rssiFilter_config_get", "zux_cli_snmp_config_get",
        "zux_lan_config_get", "zux_cli_macblock_config_get", "zux_cli_bandsteer_config_get",
        "zux_cli_mssid_config_get", "zux_cli_radio_config_get", "zux_cli_region_config_get",
        "zux_cli_qos_config_get", "zux_portal_config_get", "zux_RAD_config_get", "zux_cli_usrManage_config_get",
        "zux_cli_schedule_config_get", "zux_Cli_MacFilterConfig_get", "zux_CliManagerAccessConfig_set",
        "zux_CliWebCtlConfig_set", "zux_CliLedConfig_set", "zux_cli_ssh_config_get",
        "zux_cli_sysManage_config_get", "zux_sysTime_config_get", "zux_cli_switch_config_get"};
    // The fixture does not put the dry-run switch back, so a test that turns it on turns it off
    // again itself.
    runner_test::setDryRun(true);
    for (const char *ssh : {"1", "0"}) {
        coretest::loadProduct(root_, {{"model_name", "AP-TEST"}, {"include_ssh", ssh}});
        // SetUp empties the registry only once per test. Without this the second pass would still
        // find the SSH producer of the first.
        cli_core_test::resetRegistry();
        // The range starts behind do_zux_process_init and cli_core_init, which SetUp has run
        // already, and its last step comes before the ones that restore and load the
        // configuration.
        core_test::runSteps(coreNormalModeSteps(), "swSwitchInit", "swRssiFilterInit");
        std::vector<std::string> got;
        std::istringstream in(cli_core_test::registryOrder());
        for (std::string n; in >> n;) got.push_back(n);
        // in table order, each once
        size_t at = 0;
        // Each search starts just behind the last hit. After zux_lan_config_get at index 3 it
        // starts at 4, so a repeated name or one from further up is not found. Gaps pass here and
        // are caught by the counts below.
        for (const auto &n : got) {
            auto it = std::find(table.begin() + long(at), table.end(), n);
            // This has to be an ASSERT: going on after a miss would put `at` beyond the end of the
            // table, and the next search would start outside it.
            ASSERT_NE(it, table.end()) << n << " out of order in: " << cli_core_test::registryOrder();
            at = size_t(it - table.begin()) + 1;
        }
        // every producer of the table, the SSH one only on a product with SSH
        for (const auto &n : table) {
            const bool want = n != "zux_cli_ssh_config_get" || ssh[0] == '1';
            EXPECT_EQ(std::count(got.begin(), got.end(), n), want ? 1 : 0) << n << " ssh=" << ssh;
        }
        // 22 names with SSH, 21 without.
        EXPECT_EQ(got.size(), table.size() - (ssh[0] == '1' ? 0 : 1)) << cli_core_test::registryOrder();
    }
    runner_test::setDryRun(false);
}

TEST_F(Startup, CoreHandlersInOrderWithModuleOne) {
    // No start-up step has run in this test, so what is registered here comes from the fixture's
    // do_zux_process_init and cli_core_init.
    const auto reg = zux_registered(kCoreProcess);
    // Later registrations are allowed, but fewer than five would make the loop index past the end.
    ASSERT_GE(reg.size(), 5u);
    const char *want[] = {"cli_show_running_config", "cli_save_running_config", "zux_cli_running_config_register",
                          "zux_is_system_init_finished", "zux_clear_running_config"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(reg[size_t(i)].name, want[i]);
        EXPECT_EQ(reg[size_t(i)].modId, 1);
    }
}

// The reference page lists the rows: every handler and command the start-up
// registers has one, so none is missing from the page, and a handler reached
// by name declares what it reads and answers.
TEST_F(Startup, EveryRegisteredHandlerAndCommandIsOnTheReferencePage) {
    if (!sntp_test::isolateIpc()) GTEST_SKIP() << "needs an IPC namespace of its own (root)";
    if (!coretest::ownNetwork()) GTEST_SKIP() << "needs a network namespace of its own (root)";
    coretest::loadProduct(root_, {{"model_name", "AP-TEST"}, {"include_ssh", "1"}});
    runner_test::setDryRun(true);
    // The fixture leaves the grammar alone, so it is emptied before the steps, to see this run's
    // commands only, and again at the end for the tests that follow.
    cli_grammar_clear();
    // One step further than the producer test, because sysDebugModuleInit registers handlers and
    // commands of its own.
    core_test::runSteps(coreNormalModeSteps(), "swSwitchInit", "sysDebugModuleInit");
    runner_test::setDryRun(false);

    std::set<std::string> names, described;  // described: a command's, or it declares what it reads and answers
    std::set<std::tuple<int, std::string, std::string>> commands;
    for (const CmdRowSource &s : cmdRowsAll()) {
        names.insert(s.row.name);
        if (s.row.pattern) commands.insert({int(s.row.mode), s.row.pattern, s.row.name});
        // A row with a pattern counts as described by itself; one without needs both params and
        // results. With several rows for one handler, a single one that qualifies is enough.
        if (s.row.pattern || (s.row.params && s.row.results)) described.insert(s.row.name);
    }
    const char *src = std::getenv("AP_SOURCE_DIR");
    const std::string page = coretest::readFile(std::string(src ? src : ".") + "/docs/reference.md");
    // readFile gives an empty string for a file it cannot open, so a wrong source directory stops
    // here instead of listing every handler as missing.
    ASSERT_FALSE(page.empty());
    std::vector<std::string> missing;
    const auto registered = zux_registered(ZUX_PROCESS_DAEMON);
    // The loops below would pass on an empty list, so a start-up that registered next to nothing
    // must fail first.
    ASSERT_GT(registered.size(), 100u) << "the start-up registered the modules";
    std::vector<std::string> undeclared;
    for (const auto &r : registered) {
        // The backticks make the search match whole names, so a longer name that contains this one
        // does not count. A handler without a row is reported here only, not as undeclared as
        // well.
        if (!names.count(r.name) || page.find("`" + r.name + "`") == std::string::npos) missing.push_back(r.name);
        if (names.count(r.name) && !described.count(r.name)) undeclared.push_back(r.name);
    }
    EXPECT_EQ(undeclared, std::vector<std::string>{}) << "rows without their parameters and result codes";
    // Mode, pattern and handler must agree together: the same pattern in another mode, or bound to
    // another handler, is missing. Built-in entries need no row.
    for (const CliEntryInfo &e : cli_grammar_entries())
        if (!e.builtin && !commands.count({int(e.mode), e.pattern, e.handler}))
            missing.push_back("mode " + std::to_string(int(e.mode)) + " \"" + e.pattern + "\" -> " + e.handler);
    std::string list;
    for (const std::string &m : missing) list += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << "registered without a row beside the handler, or the page not regenerated "
                                    "(build/asan/tools/apref > docs/reference.md):"
                                 << list;
    cli_grammar_clear();
}

// The fake clears take no arguments, so their number and result are template parameters and this
// global records which of them ran, in order.
std::vector<int> g_cleared;
template <int I, int Result>
int l_clear() {
    g_cleared.push_back(I);
    return Result;
}

TEST_F(Startup, ClearRunsAllEightAndOrsResults) {
    const std::vector<std::string> order = {
        "swMssidClearCfg", "swRogueApDetectClearCfg", "swScheduleClearCfg", "swMacFilterDelAllList",
        "swMacBlockClear", "swUserResetDefaultAccount", "swPortalClearFreeRules", "swAccessCtrlClearConfig"};
    EXPECT_EQ(l_names(coreClearSteps()), order);
    // One account: the account reset succeeds (with none or several it gives -1).
    ucUserInit();
    swUserAddDefaultAccount();
    EXPECT_EQ(zux_test_call(kCoreProcess, "zux_clear_running_config").rc, 0);

    // 0x4 | 0 | 0x10 | 0 gives 0x14. The step without a function is passed over, which is why 3 is
    // not among the recorded numbers, and "e" behind it still runs.
    const CoreClearStep failing[] = {{"a", l_clear<0, 0x4>}, {"b", l_clear<1, 0>}, {"c", l_clear<2, 0x10>},
                                     {"d", nullptr}, {"e", l_clear<4, 0>}};
    g_cleared.clear();
    EXPECT_EQ(coreRunClearSteps(failing), 0x14);
    EXPECT_EQ(g_cleared, (std::vector<int>{0, 1, 2, 4})) << "a failing clear does not stop the later ones";
}

TEST_F(Startup, IrqAffinityOnlyOnMultiProcessorProducts) {
    runner_test::setDryRun(true);
    for (const char *cpus : {"1", "2"}) {
        coretest::loadProduct(root_, {{"model_name", "AP-TEST"}, {"cpu_count", cpus}});
        // Each product must be judged by its own commands, not by those journalled in the pass
        // before.
        journal::clear();
        coreCpuPlacement();
        // smp_affinity takes a bit mask of processors, so 2 selects CPU 1, which a product with
        // one processor does not have; there no command is expected.
        const std::vector<std::string> want =
            cpus[0] == '1' ? std::vector<std::string>{}
                           : std::vector<std::string>{"echo 2 > /proc/irq/163/smp_affinity",
                                                      "echo 2 > /proc/irq/169/smp_affinity"};
        EXPECT_EQ(journal::texts(journal::Kind::Command), want) << cpus;
        // The note is due on both products, and is searched for because other notes may stand
        // beside it.
        const auto notes = journal::texts(journal::Kind::Note);
        EXPECT_NE(std::find(notes.begin(), notes.end(), "cpu affinity 0"), notes.end()) << cpus;
    }
    runner_test::setDryRun(false);
}

}  // namespace

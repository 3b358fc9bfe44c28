/*
 * Brings the process up by running a fixed table of steps, one table for normal mode and a shorter
 * one for calibration, and then parks the start-up thread for good. The first step of both tables
 * hands the engine the handlers gathered in l_cmds. The engine is told it is not ready before the
 * steps and ready after them. Two flags are raised by steps of the normal table itself, so their
 * place in the table decides what a reader may rely on. A separate table of clears resets the
 * modules' settings on request.
 */
#include "core/core.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "access/swAccessCtrl.h"
#include "access/swMacBlock.h"
#include "access/swMacFilter.h"
#include "access/swRogueApDetect.h"
#include "access/swRssiFilter.h"
#include "access/swSchedule.h"
#include "admin/httpSession.h"
#include "admin/swManagerAccess.h"
#include "admin/swSnmp.h"
#include "admin/swSsh.h"
#include "admin/swUser.h"
#include "admin/swWebServerCtl.h"
#include "core/cli_core.h"
#include "core/cmdRow.h"
#include "core/debugSwitch.h"
#include "core/shr_err.h"
#include "core/sysTime.h"
#include "device/runner.h"
#include "monitor/swMonitoring.h"
#include "net/swLan.h"
#include "net/swNetif.h"
#include "net/swSwitch.h"
#include "pal/notify.h"
#include "pal/product.h"
#include "pal/timer.h"
#include "platform/nmFirmware.h"
#include "platform/swLed.h"
#include "platform/swRvmp.h"
#include "platform/swSys.h"
#include "platform/swSysReset.h"
#include "portal/radiusTask.h"
#include "portal/swPortal.h"
#include "wlan/swBandSteer.h"
#include "wlan/swBandWidth.h"
#include "wlan/swMssid.h"
#include "wlan/swQos.h"
#include "wlan/swRadio.h"
#include "wlan/swRegion.h"

namespace {

// Raised right after the replay of the saved configuration, before the steps that build on it,
// such as the default account and the switch ports. Atomic because the start-up thread writes it
// while handlers on other threads may read it.
std::atomic<int> g_configLoaded{0};
// Raised before swLedStartupWait, so it can read 1 while that last step is still running and the
// engine is not yet marked ready.
std::atomic<int> g_systemInitFinished{0};

void l_setConfigLoaded() { g_configLoaded.store(1); }
void l_setSystemInitFinished() { g_systemInitFinished.store(1); }

template <auto F>
void l_call() {
    (void)F();
}

// The batch has to be open before the first replayed line.
void l_loadStartupConfig() {
    swMssidStartupBatchBegin();
    ucLoadStartupConfig();
}

// The engine hands the key back as a plain pointer; the cast holds only while
// running-configuration builds pass a ConfigEnv as key, as l_build does.
void l_engineOutput(void *key, const char *text) { ucModuleOutput(static_cast<ConfigEnv *>(key), text); }

// The order is fixed: producers register in it, and their output follows it.
constexpr CoreInitStep kNormalSteps[] = {
    {"do_zux_process_init", do_zux_process_init},
    {"notify_init", l_call<notify_init>},
    {"switchQnInit", l_call<switchQnInit>},
    {"timer_init", l_call<timer_init>},
    {"zux_httpWebV4HeadInit", l_call<zux_httpWebV4HeadInit>},
    {"cli_core_init", l_call<cli_core_init>},
    {"swSwitchInit", l_call<swSwitchInit>},
    {"swSysTimeInit", l_call<swSysTimeInit>},
    {"nm_init", l_call<nm_init>},
    {"swSysInit", l_call<swSysInit>},
    {"swSshInit", l_call<swSshInit>},
    {"httpSessionInit", httpSessionInit},
    {"swLedInit", l_call<swLedInit>},
    {"swSysResetInit", l_call<swSysResetInit>},
    {"swNetifInit", l_call<swNetifInit>},
    {"swWebServerCtlInit", swWebServerCtlInit},
    {"swManagerAccessInit", swManagerAccessInit},
    {"swMacFilterInit", swMacFilterInit},
    {"swScheduleInit", l_call<swScheduleInit>},
    {"swUserInit", l_call<swUserInit>},
    {"swRogueApDetectInit", l_call<swRogueApDetectInit>},
    {"swPortalInit", l_call<swPortalInit>},
    {"radius_task_init", l_call<radius_task_init>},
    {"swAccessCtrlInit", l_call<swAccessCtrlInit>},
    {"swBandWidthCtrlInit", l_call<swBandWidthCtrlInit>},
    {"swQosInit", l_call<swQosInit>},
    {"swRvmpdInit", l_call<swRvmpdInit>},
    {"swRegionInit", l_call<swRegionInit>},
    {"swRadioInit", l_call<swRadioInit>},
    {"swMssidInit", l_call<swMssidInit>},
    {"swBandSteerInit", l_call<swBandSteerInit>},
    {"swMacBlockInit", l_call<swMacBlockInit>},
    {"swMonitoringInit", l_call<swMonitoringInit>},
    {"swLanInit", l_call<swLanInit>},
    {"swSnmpInit", l_call<swSnmpInit>},
    {"swRssiFilterInit", l_call<swRssiFilterInit>},
    {"sysDebugModuleInit", l_call<sysDebugModuleInit>},
    {"ucRestoreSpecialDefaultConfig", ucRestoreSpecialDefaultConfig},
    {"ucLoadStartupConfig", l_loadStartupConfig},
    {"configLoaded", l_setConfigLoaded},
    {"swLanStartupApply", l_call<swLanStartupApply>},
    {"swUserAddDefaultAccount", l_call<swUserAddDefaultAccount>},
    {"swMssidFactorySsidInit", l_call<swMssidFactorySsidInit>},
    {"swSwitchPortInit", l_call<swSwitchPortInit>},
    {"systemInitFinished", l_setSystemInitFinished},
    {"swLedStartupWait", swLedStartupWait},
};

// Has no replay and no flag steps, so both start-up flags stay 0 in this mode.
constexpr CoreInitStep kCalibrationSteps[] = {
    {"do_zux_process_init", do_zux_process_init},
    {"nm_init", l_call<nm_init>},
    // What the factory protocol's MAC set and get reach: the driver layer
    // and the device MAC from the flash.
    {"swRadioDriverInit", l_call<swRadioDriverInit>},
    {"swSysLoadDefaultMac", l_call<swSysLoadDefaultMac>},
    {"swRvmpdInit", l_call<swRvmpdInit>},
};

// Each clear runs whatever the ones before it returned.
constexpr CoreClearStep kClearSteps[] = {
    {"swMssidClearCfg", swMssidClearCfg},
    {"swRogueApDetectClearCfg", swRogueApDetectClearCfg},
    {"swScheduleClearCfg", swScheduleClearCfg},
    {"swMacFilterDelAllList", swMacFilterDelAllList},
    {"swMacBlockClear", swMacBlockClear},
    {"swUserResetDefaultAccount", swUserResetDefaultAccount},
    {"swPortalClearFreeRules", swPortalClearFreeRules},
    {"swAccessCtrlClearConfig", swAccessCtrlClearConfig},
};

// Runs on the calling thread in table order; a step that blocks holds up all that follow.
void l_runSteps(std::span<const CoreInitStep> steps) {
    for (const auto &s : steps)
        if (s.run) s.run();
}

// The start-up thread has nothing left to do; it waits without waking.
[[noreturn]] void l_idle() {
    // pause returns after a handled signal, so the loop goes back to waiting; the callers are
    // declared never to return.
    for (;;) pause();
}

}  // namespace

std::span<const CoreInitStep> coreNormalModeSteps() { return kNormalSteps; }
std::span<const CoreInitStep> coreCalibrationModeSteps() { return kCalibrationSteps; }
std::span<const CoreClearStep> coreClearSteps() { return kClearSteps; }

// Only a flag of exactly 1 selects normal mode; every other value leads to calibration.
int coreSelectMode() {
    if (swRadioRfTestFlagGet() == 1) {
        std::fprintf(stderr, "[core] Enter normal mode!\n");
        return 1;
    }
    std::fprintf(stderr, "[core] Enter calibration mode!\n");
    return 0;
}

namespace {
// Stands above the rows because each one's static initialiser adds to it, and these run from top
// to bottom within a file.
CmdTable l_cmds;
}  // namespace

// The core's handlers, in the order they have always been registered.
ZUX_HANDLER_DOC(l_cmds, cli_show_running_config, "", "the CLI server's answer once the running configuration is shown; -1 it could not be built or written out");
ZUX_HANDLER_DOC(l_cmds, cli_save_running_config, "", "0 saved; -1 the configuration could not be built or written");
ZUX_HANDLER_DOC(l_cmds, zux_cli_running_config_register, "process:int mod_id:int priority:int func_name:text", "0 the producer is added to the running configuration; another code: a parameter missing");
ZUX_HANDLER_DOC(l_cmds, zux_is_system_init_finished, "", "1 the start-up is done; 0 it is still running");
ZUX_HANDLER_DOC(l_cmds, zux_clear_running_config, "", "0 every module's settings cleared; otherwise the failing clears' codes or'ed together");

// Runs as the callback given to zux_process_init, which is the first step, so these handlers come
// before those of the module steps.
int coreRegisterZuxFunctions() {
    cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
    // Before any module's own texts, which may stand over these.
    shrErrCliTextsRegister();
    return 0;
}

void do_zux_process_init() { zux_process_init(coreRegisterZuxFunctions, l_engineOutput, kCoreProcess); }

// smp_affinity takes a bit mask, so 2 is bit 1, the second CPU, while setCpuAffinity takes the
// CPU's index, 0 for the first. With a single CPU there is nowhere to move the interrupts, and
// they are left alone.
void coreCpuPlacement() {
    if (getCpuCount() > 1) {
        dev_system("echo 2 > /proc/irq/163/smp_affinity");
        dev_system("echo 2 > /proc/irq/169/smp_affinity");
    }
    setCpuAffinity(0);
}

// The front ends serve people only once every step, the replay included, is done.
void coreNormalModeInit() {
    zux_set_system_ready(0);
    l_runSteps(kNormalSteps);
    zux_set_system_ready(1);
    l_idle();
}

// The same bracket of not ready, steps, ready as in normal mode, around the calibration table.
void coreCalibrationModeInit() {
    zux_set_system_ready(0);
    l_runSteps(kCalibrationSteps);
    zux_set_system_ready(1);
    l_idle();
}

int cli_get_config_load_finished() { return g_configLoaded.load(); }
int cli_get_system_init_finished() { return g_systemInitFinished.load(); }

int zux_is_system_init_finished(ZuxEnv *, ZuxParams *) { return cli_get_system_init_finished(); }

// The call stands on the right of |=, which does not short-circuit, so an earlier failure skips
// nothing. Results 0, 4 and 1 give 5: non-zero tells that something failed, but the single codes
// cannot always be recovered. A null run counts as 0.
int coreRunClearSteps(std::span<const CoreClearStep> steps) {
    int result = 0;
    for (const auto &c : steps) result |= c.run ? c.run() : 0;
    return result;
}

int zux_clear_running_config(ZuxEnv *, ZuxParams *) { return coreRunClearSteps(kClearSteps); }

namespace core_test {
// last is looked for only once first has been found. An unknown first runs nothing, an unknown
// last or one standing before first runs to the end of the table, and equal names run that one
// step.
void runSteps(std::span<const CoreInitStep> steps, const char *first, const char *last) {
    bool on = false;
    for (const auto &s : steps) {
        if (std::strcmp(s.name, first) == 0) on = true;
        if (on && s.run) s.run();
        if (on && std::strcmp(s.name, last) == 0) return;
    }
}

// Lets a test go through the flag steps again from the state of a fresh process.
void resetFlags() {
    g_configLoaded.store(0);
    g_systemInitFinished.store(0);
}
}  // namespace core_test

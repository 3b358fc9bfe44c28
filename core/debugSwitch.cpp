/*
 * Keeps one debug flag per module and a table that ties each flag to its CLI name, so a command
 * can find and set it by text. Start-up registers the commands, copies the constant rows into the
 * live table and publishes the row count last; lookups, sets and help then walk only as many rows
 * as that count says. The CLI handlers take the arguments apart and leave the work to the plain
 * functions, which need no session to set a flag.
 */
#include "core/debugSwitch.h"

#include <cstring>

#include "core/cmdRow.h"
#include "engine/cli_grammar.h"
#include "engine/zux.h"

// The flags are constant-initialised, so even code run from a static constructor can test them.
DebugFlag debugSysTime{0};
DebugFlag debugRogueAp{0};
DebugFlag debugPortal{0};
DebugFlag debugRvmp{1};
DebugFlag debugMssid{0};
DebugFlag debugRadio{0};
DebugFlag debugRegion{0};
DebugFlag debugAdwlan{0};
DebugFlag debugBandsteer{0};
DebugFlag debugAccessCtrl{0};
DebugFlag debugMacblock{0};
DebugFlag debugBandwidth{0};
DebugFlag debugMonitoring{0};
DebugFlag debugLan{0};
DebugFlag debugDhcpc{0};
DebugFlag debugSchedule{0};
DebugFlag debugRssifilter{0};
DebugFlag debugSsh{0};
DebugFlag debugSnmp{0};

namespace {

CmdTable l_cmds;

constexpr int kRows = 19;
DebugModuleEntry g_rows[kRows];
// Stays 0 until the rows are filled, so an early reader finds an empty table, not null flag
// pointers.
std::atomic<int> g_rowCount{0};

constexpr DebugModuleEntry kRowsInit[kRows] = {
    {&debugSysTime, "sysTime", "system time module"},
    {&debugRogueAp, "rogueAp", "RogueApDetect module"},
    {&debugPortal, "portal", "portal module"},
    {&debugRvmp, "Rvmp", "Rvmp module"},
    {&debugMssid, "mssid", "mssid module"},
    {&debugRadio, "radio", "radio module"},
    {&debugRegion, "region", "region module"},
    {&debugAdwlan, "adwlan", "adwlan module"},
    {&debugBandsteer, "bandsteer", "bandsteer module"},
    {&debugAccessCtrl, "accessCtrl", "accessCtrl module"},
    {&debugMacblock, "macblock", "macblock module"},
    {&debugBandwidth, "bandwidth", "bandwidth module"},
    {&debugMonitoring, "monitoring", "monitoring module"},
    {&debugLan, "lan", "lan module"},
    {&debugDhcpc, "dhcpc", "dhcpc module"},
    {&debugSchedule, "schedule", "schedule module"},
    {&debugRssifilter, "rssifilter", "RssiFilter module"},
    {&debugSsh, "ssh", "SSH module"},
    {&debugSnmp, "snmp", "SNMP module"},
};

}  // namespace

void sysdebug_test::reset() {
    g_rowCount.store(0);
    // Goes through the constant rows, since the live table may not be filled yet. The value for
    // debugRvmp must agree with its initialiser above.
    for (const auto &row : kRowsInit) row.flag->store(row.flag == &debugRvmp ? 1 : 0);
}

int sysDebugCliRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

int sysDebugModuleInit() {
    sysDebugCliRegister();
    for (int i = 0; i < kRows; ++i) g_rows[i] = kRowsInit[i];
    // The release store pairs with the acquire load in sysDebugModuleCount: a thread that reads 19
    // also sees the rows written before it.
    g_rowCount.store(kRows, std::memory_order_release);
    return 0;
}

int sysDebugModuleCount() {
    return g_rowCount.load(std::memory_order_acquire);
}

const DebugModuleEntry *sysDebugModuleRow(int index) {
    return index >= 0 && index < sysDebugModuleCount() ? &g_rows[index] : nullptr;
}

int sysDebugSetModule(const char *name, int value) {
    if (!name) return -1;
    int n = sysDebugModuleCount();
    // Compares three characters, so "all" and "allx" both match. No row name begins this way, so
    // none is hidden; a new row must keep to that. With an empty table this still returns 0.
    if (std::strncmp(name, "all", 3) == 0) {
        for (int i = 0; i < n; ++i) g_rows[i].flag->store(value, std::memory_order_relaxed);
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        // The match is case-sensitive: "Rvmp" finds its row, "rvmp" ends in -1.
        if (std::strcmp(g_rows[i].name, name) == 0) {
            g_rows[i].flag->store(value, std::memory_order_relaxed);
            return 0;
        }
    }
    return -1;
}

int sysDebugPrintModuleHelp(ZuxEnv *ptr_env) {
    if (!ptr_env) return -1;
    zux_HELP_PrintHelpHandler(ptr_env, "all", "all modules");
    int n = sysDebugModuleCount();
    for (int i = 0; i < n; ++i) zux_HELP_PrintHelpHandler(ptr_env, g_rows[i].name, g_rows[i].description);
    return n;
}

int zux_cli_helpDebugModuleName(ZuxEnv *ptr_env, ZuxParams *ptr_args) {
    return sysDebugPrintModuleHelp(ptr_env);
}
CLI_CMD(l_cmds, zux_cli_helpDebugModuleName, CliMode::Privileged, "show debug module", "List the modules that have a debug switch");

int zux_cli_sysDebugSetModules(ZuxEnv *ptr_env, ZuxParams *ptr_args) {
    char name[64] = {};
    int32_t status = 0;
    // The command's grammar sets status to 1 for enable and 0 for disable. A missing argument
    // gives -1 with nothing printed, unlike an unknown module name.
    if (zux_param_get_str(ptr_args, "moduleName", name) != 0 || zux_param_get_int(ptr_args, "status", &status) != 0)
        return -1;
    if (sysDebugSetModule(name, status) == 0) {
        zux_printf(ptr_env, "set %s module(s) debug success\n", name);
        return 0;
    }
    zux_printf(ptr_env, "set %s module(s) debug failed\n", name);
    return -1;
}
CLI_CMD(l_cmds, zux_cli_sysDebugSetModules, CliMode::Privileged,
        "debug module {?zux_cli_helpDebugModuleName} {moduleName:word(31)} (enable {status=1} | disable {status=0})",
        "Turn the debug output of a module, or of all, on or off");

// Debug switches: one flag per module, named for the CLI. A module prints its
// "[debug]" lines only while its flag is non-zero. Flags are single words
// read by any thread without a lock.
#pragma once
#include <atomic>
#include <cstdint>

struct ZuxEnv;
struct ZuxParams;

using DebugFlag = std::atomic<int32_t>;
static_assert(sizeof(DebugFlag) == 4 && DebugFlag::is_always_lock_free);

extern DebugFlag debugSysTime;     // "sysTime"
extern DebugFlag debugRogueAp;     // "rogueAp"
extern DebugFlag debugPortal;      // "portal"
extern DebugFlag debugRvmp;        // "Rvmp", on from the start
extern DebugFlag debugMssid;       // "mssid"
extern DebugFlag debugRadio;       // "radio"
extern DebugFlag debugRegion;      // "region"
extern DebugFlag debugAdwlan;      // "adwlan"
extern DebugFlag debugBandsteer;   // "bandsteer"
extern DebugFlag debugAccessCtrl;  // "accessCtrl"
extern DebugFlag debugMacblock;    // "macblock"
extern DebugFlag debugBandwidth;   // "bandwidth"
extern DebugFlag debugMonitoring;  // "monitoring"
extern DebugFlag debugLan;         // "lan"
extern DebugFlag debugDhcpc;       // "dhcpc"
extern DebugFlag debugSchedule;    // "schedule"
extern DebugFlag debugRssifilter;  // "rssifilter"
extern DebugFlag debugSsh;         // "ssh"
extern DebugFlag debugSnmp;        // "snmp"

struct DebugModuleEntry {
    DebugFlag *flag;
    const char *name;
    const char *description;
};

// Registers the two CLI handlers, then fills the table (start-up).
int sysDebugModuleInit();
int sysDebugCliRegister();
// A name starting with "all" sets every flag; otherwise the row named
// exactly. 0, or -1 for a missing or unknown name.
int sysDebugSetModule(const char *name, int value);
// "all" and one help line per row; the row count, or -1 without a session.
int sysDebugPrintModuleHelp(ZuxEnv *ptr_env);
// Rows in the table: 19 once filled, 0 before.
int sysDebugModuleCount();
const DebugModuleEntry *sysDebugModuleRow(int index);

namespace sysdebug_test {
void reset();  // empty table and the flags as at process start
}

int zux_cli_helpDebugModuleName(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_sysDebugSetModules(ZuxEnv *ptr_env, ZuxParams *ptr_args);

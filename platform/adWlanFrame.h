// Wireless driver adaptation frame: interface names and parameter keys,
// the driver's start-up (register set-up, default parameters, interface
// map), the configuration tool, the driver daemons and the MAC addresses of
// radios and virtual APs. The only code, with the other adWlan* files, that
// talks to the wl driver.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/dbg.h"
#include "core/debugSwitch.h"

// Error and debug lines go to standard error only while the "adwlan" debug
// switch is on.

#define ADWLAN_ERR(fmt, ...) AP_DEBUG(stderr, debugAdwlan, AP_TAGGED("adwlan", "error"), fmt __VA_OPT__(, ) __VA_ARGS__)
#define ADWLAN_DBG(fmt, ...) AP_DEBUG(stderr, debugAdwlan, AP_TAGGED("adwlan", "debug"), fmt __VA_OPT__(, ) __VA_ARGS__)
// Parameter checks print whatever the switch says.
#define ADWLAN_ASSERT_LINE(cond, msg) std::fprintf(stderr, "[ASSERT]%s(%d):%s failed: %s\n\n", __func__, __LINE__, cond, msg)

constexpr size_t kAdWlanBufLen = 100;  // key and value buffers

int adWlanInit();
int adPCIESet();
int adWlanNvramRestoreDefaults();
int adWlanNvramClearAll();
int init_ifname_map();

// Interface of a RadioId (band in bits 4-7, index in bits 0-3) or a VapId
// (RadioId in bits 8-15, VAP index in bits 0-7); null when there is none.
// The VAP name lives in a static buffer that the next call overwrites.
const char *adWlanRadioIndexToName(uint32_t radioId);
const char *adWlanVapIndexToName(uint32_t vapId);
int adWlanNameToRadioIndex(const char *ifname);
int adWlanNameToVapIndex(const char *ifname);

int adWlanUp(const char *ifname);
int adWlanstart(const char *ifname);
void adWlanDown(const char *ifname);
int adWlanAcsdRestart();
int adWlanEapdNasRestart();

int adWlanRfTestFlagGet();
int adWlanSetMac(const uint8_t *base);
int adWlanGetMac(const char *ifname, uint8_t *mac);
int adWlanRouterDisableSet(int disable);
int adWlanRouterDisableGet();
int adWlanNvramCommit();

// Shared by the adWlan* files.
// Copies the value (at most 99 characters) into value; "" when missing.
void adWlanNvramGet(const char *key, char *value);
int adWlanNvramGetInt(const char *key);  // 0 when missing
// "wl<instance>_" of a radio interface; 0, or -1 ("wrong ifname", "can't get unit").
int adWlanRadioPrefix(const char *ifname, char *prefix, size_t size);
int adWlanBssNameCheck(const char *name);
const char *adWlanUnitName(int unit);  // "wl0" for unit 1, "wl1" for 2
// Key prefix of a BSS: "wl0.2_" for a virtual AP, "wl0_" for eth1. With
// nameCheck the name must begin with "wl" or "eth".
int adWlanBssPrefix(const char *name, char *prefix, size_t size, bool nameCheck);
// Writes prefix+param = value; the store's result.
int adWlanSetKey(const char *prefix, const char *param, const char *value);
// The word list of _eval through the command runner, output to the console.
int adWlanEval(const char *const *words);

namespace adWlan_test {
// The file read for MemTotal (default /proc/meminfo).
void setMeminfoPath(const char *path);
}  // namespace adWlan_test

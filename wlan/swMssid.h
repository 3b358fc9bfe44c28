// SSID module: validation, the apply sequences that put SSIDs on the air in
// the driver's fixed order, the events of SSID changes, the default SSIDs,
// and the status and station tables.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/adWlanTypes.h"
#include "wlan/ucMssid.h"

// ---- validation ----
int swMssidConfigValid(const MssidConfig *ssid);  // 1 valid, 0 invalid
int swMssidEssidValid(const char *essid);
int swMssidSecConfigValid(const MssidConfig *ssid);
int _mssidWepTkipSet(const MssidSecurity *sec);
int _mssidWepAlreadySet(const MssidConfig *ssid);
int _mssidCheckWepValid(const MssidConfig *ssid);
int _mssidCheckPskValid(const MssidConfig *ssid);
int _mssidCheckRadiusValid(const MssidConfig *ssid);
// 1 when an SSID of the radio uses WEP or TKIP, 0 when none, -1 for an
// invalid RadioId or an unreadable table.
int swMssidWepTkipIsSet(uint32_t radioID);
// 1 when the text holds a control character (a saved line could split).
int mssidHasControlChar(const char *text, size_t size);

// ---- store views ----
int swMssidGetTable(int index, MssidTable *table);
int swMssidGetConfigByKey(MssidConfig *ssid);
int swMssidGetConfigByEssid(MssidConfig *ssid);
int swMssidGetConfigByIndex(int index, MssidConfig *ssid);
int swMssidEssidExist(uint32_t radioID, const char *essid);
int swMssidConfigSetDefault(MssidConfig *ssid);

// ---- apply sequences ----
int swMssidInit();
int swMssidAddConfig(MssidConfig *ssid);
int swMssidSetConfig(MssidConfig *ssid);
// During the boot replay an enable is checked, saved and logged at its line;
// the device steps of its radio wait for the end of the SSID blocks, where
// each radio goes down and up once for all the SSIDs enabled on it.
int swMssidEnable(MssidConfig *ssid);
int swMssidDisable(MssidConfig *ssid);
int swMssidDelConfigByKey(uint32_t key);
int swMssidDelConfigByEssid(uint32_t radioID, const char *essid);
int swMssidCliAddConfig(MssidConfig *ssid);
int swMssidCliSetConfig(MssidConfig *ssid);
// Stores a record under the module lock, without the driver (bandwidth).
int swMssidStoreConfig(const MssidConfig *ssid);
// Runs fn under the module's lock and returns its result, so that a read,
// change and store of a record by another module cannot interleave with an
// apply sequence.
int swMssidRunLocked(const std::function<int()> &fn);

// Event 44 and 45 subscribers.
void _mssidNotifyAccessCtrl(void *payload);
void _mssidNotifyScheduleEvent(void *payload);

// ---- default SSIDs and tables ----
struct MssidStatusRow {
    uint32_t clientNum;
    MssidConfig ssid;
};
static_assert(sizeof(MssidStatusRow) == 488);
struct MssidStatusTable {
    uint32_t count;
    MssidStatusRow rows[1];  // room for N x getRadioNum() rows
};
static_assert(offsetof(MssidStatusTable, rows) == 4);
constexpr size_t mssidStatusTableBytes(int rows) {
    return offsetof(MssidStatusTable, rows) + sizeof(MssidStatusRow) * size_t(rows > 0 ? rows : 1);
}
struct MssidStaTable {
    uint32_t count;
    uint32_t reserved;
    WlanStaInfo rows[1];  // room for getRadioMaxSta() x getRadioNum() rows
};
static_assert(offsetof(MssidStaTable, rows) == 8);
constexpr size_t mssidStaTableBytes(int rows) {
    return offsetof(MssidStaTable, rows) + sizeof(WlanStaInfo) * size_t(rows > 0 ? rows : 1);
}

// Start-up: the steps of the replayed and factory SSIDs that wait (the
// authentication daemons' restart after a second, the radio starts) are
// gathered from here and done once, in the background, by swMssidFactorySsidInit.
void swMssidStartupBatchBegin();
int swMssidFactorySsidInit();
int swMssidGetStatusTable(MssidStatusTable *table);
// capacity: rows the caller has room for (getRadioMaxSta() x getRadioNum()
// when 0).
int swMssidGetStaTable(MssidStaTable *table, int capacity = 0);
int swMssidGetStaPerSsid(const MssidConfig *ssid, uint32_t *count, WlanStaInfo *rows);
// 1 when the station is associated on the BSS interface ifname, else 0: one driver request.
int swMssidStaAssociated(const char *ifname, const uint8_t *mac);
int swMssidClearCfg();
int _mssidGetMac(const MssidConfig *ssid, uint8_t *mac);

namespace swMssid_test {
void reset();  // empty store, as before start-up
}  // namespace swMssid_test

// Rogue AP scanner: one thread that scans every radio when asked, sorts the
// rows by BSSID without duplicates and hands them to a callback; and the
// cache of the last scan's rows.
#pragma once
#include <cstdint>

struct WlanScanTable;

struct RogueApEntry {
    uint8_t bssid[6];
    char ssid[33];  // as the driver reported it (GBK), NUL-terminated
    uint16_t channel;
    uint16_t beaconPeriod;
    int32_t rssi;   // dBm
    int32_t noise;  // dBm
    uint8_t security;  // 0 open, 1 WEP, 2 WPA, 3 WPA2, 4 WPA and WPA2
};

constexpr int ROGUE_AP_CACHE_MAX = 256;

// The cache and each scan table: count rows in ascending BSSID order.
struct RogueApCache {
    uint32_t count;
    RogueApEntry rows[ROGUE_AP_CACHE_MAX];
};

using RogueApScanDone = int (*)(RogueApCache *table);

int rogueApDetect_ThreadInit();
int rogueApDetect_ThreadKill();
int rogueApDetect_startScanning();
void rogueApDetect_setScanDoneCallback(RogueApScanDone fn);
int rogueApDetect_clearCache();
int rogueApDetect_addToCache(const RogueApCache *table);
int rogueApDetect_copyCache(RogueApCache *out);
void rogueApScan(RogueApCache *table);
void rogueApDetect_sortTable(RogueApCache *table);
// The first rows of a driver scan table, at most 256, in the driver's order.
void rogueApScanConvert(const WlanScanTable *scan, RogueApCache *table);

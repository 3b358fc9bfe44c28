// Rogue AP detection: the switch, on-demand scans and their progress, the
// rogue table (scanned access points that are not trusted) and the trusted
// view (each trusted BSSID with what the last scan saw of it), and the
// trusted list's text import and export.
#pragma once
#include <cstdint>
#include <string>

#include "access/rogueApScan.h"
#include "access/ucRogueApDetect.h"
#include "engine/zux.h"

struct TrustedApViewEntry {
    uint8_t bssid[6];
    char ssid[33];  // empty when not seen
    uint16_t channel;
    uint8_t security;
    int32_t found;
};

struct TrustedApView {
    uint32_t count;
    TrustedApViewEntry rows[ROGUE_AP_MAX];
};

struct RogueApView {
    uint32_t flags;  // bit 0: the tables are up to date
    RogueApCache rogueTable;
    TrustedApView trustedView;
};

struct RogueApState {
    int32_t scanState;    // 0 idle, 1 awaited, 2 arrived and not reported
    int32_t importState;  // 0 idle, 1 running, 2 ended and not reported
    int32_t pendingScans;
};

// The file an upload is stored in before an import.
inline constexpr const char *ROGUE_AP_IMPORT_FILE = "/tmp/httpUploadFile.bin";

int swRogueApDetectInit();
int swRogueApDetectClearCfg();
int swRogueApDetect_full_init();
int32_t swRogueApDetect_getStatus();
int swRogueApDetect_setStatus(int32_t value);
int swRogueApDetect_VACScan();
int swRogueApDetect_mergeRATable(RogueApCache *table);
int swRogueApDetect_getScanState(int32_t *state);
int swRogueApDetect_getImportState(int32_t *state);
int swRogueApDetect_getRATable(RogueApCache *out);
int swRogueApDetect_getTATable(TrustedApView *out);
int swRogueApDetect_addEntry(const uint8_t *bssid);
int swRogueApDetect_delEntry(const uint8_t *bssid);
int swRogueApDetect_exportTATable(RogueApTATable *out);
int swRogueApDetect_importTATable(int mode);
int swRogueApDetect_importTATableFrom(int mode, const char *path);
int swRogueApDetect_checkMacStr(const char *text);
// The trusted list text: 17-character upper-case MAC texts, a line feed
// after every fifth and a blank after the others, then one more line feed.
std::string swRogueApDetect_listText(const RogueApTATable &table);

// Front-end registration (rogueApDetectCli.cpp, rogueApDetectWeb.cpp, rogueApDetectCtl.cpp).
int rogueApDetectVelacsRegister();
int rogueApDetectHttpRegister();
int rogueApDetectCliRegister();
// The SSID of a scan row as UTF-8 (at most 96 bytes); false when it does not convert.
bool rogueApSsidUtf8(const char *gbk, std::string &out);

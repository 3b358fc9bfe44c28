// Rogue AP detection store: the detection switch and the trusted AP list,
// and the module's lines of the running configuration.
#pragma once
#include <cstdint>

#include "engine/zux.h"
#include "pal/pal.h"

constexpr int ROGUE_AP_MAX = 256;

struct RogueApTrusted {
    uint8_t bssid[6];
};

// The count, then the entries in list order.
struct RogueApTATable {
    uint32_t count;
    RogueApTrusted entries[ROGUE_AP_MAX];
};

struct RogueApStore {
    int32_t enable;  // stored as given
    RogueApTATable list;
};

// The detection layer's module mutex; the store's operations run under it.
PalMutex ucRogueApDetect_mutex();
// The smaller of the product's trusted AP limit and the list's places.
int ucRogueApDetect_limit();

int ucRogueApDetectInit();
int32_t ucRogueApDetect_getStatus();
int ucRogueApDetect_setStatus(int32_t value);
int ucRogueApDetect_addEntry(const uint8_t *bssid);
int ucRogueApDetect_delEntry(const uint8_t *bssid);
int ucRogueApDetect_getTATable(RogueApTATable *out);
int ucRogueApDetect_setTATable(const RogueApTATable *table);
int ucRogueApDetect_mergeTATable(const RogueApTATable *table);
int zux_RAD_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);

/*
 * Holds the detection switch and the trusted BSSID list in one static store, with used entries
 * packed at the front. Apart from the configuration printer, the store operations take no lock, so
 * callers must hold the module mutex around them. Adding and merging respect the product's limit
 * as well as the array size.
 */
#include "access/ucRogueApDetect.h"

#include <cstdio>
#include <cstring>

#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "core/palLock.h"
#include "pal/conv.h"
#include "pal/product.h"
#include "access/rogueApDbg.h"

namespace {

RogueApStore g_store;

}  // namespace

PalMutex ucRogueApDetect_mutex() {
    static PalMutex m = pal_mutex_create("rogueApDetect_mutex");
    return m;
}

// Clamps the product's number to 0 through 256: -1 gives 0 and 300 gives 256, which also makes the
// unsigned cast in the add harmless.
int ucRogueApDetect_limit() {
    const int n = getTrustedAPMaxNum();
    return n < 0 ? 0 : n > ROGUE_AP_MAX ? ROGUE_AP_MAX : n;
}

int ucRogueApDetectInit() {
    std::memset(&g_store, 0, sizeof g_store);
    return 0;
}

int32_t ucRogueApDetect_getStatus() {
    RAD_DBG("get enable:%d\n\n\r", g_store.enable);
    return g_store.enable;
}

int ucRogueApDetect_setStatus(int32_t value) {
    RAD_DBG("set enable:%d\n\n\r", value);
    g_store.enable = value;
    return 0;
}

// Capacity is tested first, so a full list answers -2 even for a listed BSSID; with room left, a
// duplicate counts as success.
int ucRogueApDetect_addEntry(const uint8_t *bssid) {
    if (!bssid) return -1;
    RogueApTATable &l = g_store.list;
    const int limit = ucRogueApDetect_limit();
    if (l.count >= uint32_t(limit)) {
        std::printf("[%s:%d]The number of trusted_ap_num exceeds %d\r\n", __func__, __LINE__, limit);
        return -2;
    }
    for (uint32_t i = 0; i < l.count; ++i)
        if (std::memcmp(l.entries[i].bssid, bssid, 6) == 0) {
            RAD_DBG("The entry is already existed in the list.\r\n\n\r");
            return 0;
        }
    std::memcpy(l.entries[l.count++].bssid, bssid, 6);
    return 0;
}

int ucRogueApDetect_delEntry(const uint8_t *bssid) {
    if (!bssid) return -1;
    RogueApTATable &l = g_store.list;
    for (uint32_t i = 0; i < l.count; ++i) {
        if (std::memcmp(l.entries[i].bssid, bssid, 6) != 0) continue;
        RAD_DBG("The entry existed in the list.\r\n\n\r");
        // Closes the gap in order, then zeroes the freed last entry.
        for (uint32_t k = i; k + 1 < l.count; ++k) l.entries[k] = l.entries[k + 1];
        std::memset(&l.entries[--l.count], 0, sizeof l.entries[0]);
        return 0;
    }
    std::printf("[%s:%d]The bssid is not found.\r\n", __func__, __LINE__);
    return -1;
}

int ucRogueApDetect_getTATable(RogueApTATable *out) {
    if (!out) return -1;
    *out = g_store.list;
    return 0;
}

int ucRogueApDetect_setTATable(const RogueApTATable *table) {
    // The other loops trust the stored count, so one beyond the array must not get in.
    if (!table || table->count > uint32_t(ROGUE_AP_MAX)) return -1;
    g_store.list = *table;
    return 0;
}

int ucRogueApDetect_mergeTATable(const RogueApTATable *table) {
    if (!table) return 0;
    for (uint32_t i = 0; i < table->count && i < uint32_t(ROGUE_AP_MAX); ++i)
        if (ucRogueApDetect_addEntry(table->entries[i].bssid) == -2) break;
    return 0;
}

int zux_RAD_config_get(ZuxEnv *env, ZuxParams *args) {
    int32_t type = -1;
    if (zux_param_get_int(args, "config_type", &type) != 0 || type != 1) return -1;
    // Held across all the printing, so the lines describe one state of the store.
    PalLock g(ucRogueApDetect_mutex());
    char line[64];
    std::snprintf(line, sizeof line, "%s %d", "rogue-ap-detect enable", int(g_store.enable));
    zux_print(env, line);
    for (uint32_t i = 0; i < g_store.list.count; ++i) {
        char mac[18];
        ether2str(g_store.list.entries[i].bssid, mac, 0);
        std::snprintf(line, sizeof line, "%s %s", "rogue-ap-detect tatable add", mac);
        zux_print(env, line);
    }
    return 1;
}

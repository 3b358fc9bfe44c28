/*
 * Holds the device's single band-steering record and guards its contents with one mutex. Start-up
 * creates the mutex and the memory, then loads the defaults; set and get afterwards copy the whole
 * record under the lock. The configuration producer prints the values that differ from the
 * defaults, so an untouched store adds no lines. Until a record is in place, set and get return
 * -1.
 */
#include "wlan/ucBandSteer.h"

#include <cstdio>

#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "engine/zux.h"
#include "core/palLock.h"
#include "pal/pal.h"
#include "pal/product.h"

#define BS_ERR(fmt, ...) AP_DEBUG(stderr, debugBandsteer, AP_TAGGED("bandsteer", "error"), fmt __VA_OPT__(, ) __VA_ARGS__)
// Prints and carries on, so each use needs its own return.
#define BS_ASSERT(cond) std::fprintf(stderr, "[ASSERT]%s(%d):(%s) failed: Invalid parameter\n\n", __func__, __LINE__, #cond)

namespace {

PalMutex g_mutex = nullptr;
BandSteerCfg *g_cfg = nullptr;

}  // namespace

int ucBandSteerInit() {
    // A repeated call keeps the mutex and memory, yet setFactory below still puts the defaults
    // back.
    if (!g_mutex) g_mutex = pal_mutex_create("ucBandSteer_mutex");
    if (!g_mutex) {
        BS_ERR("!!!failed to create ucBandSteer_mutex\n");
        return -1;
    }
    if (!g_cfg) {
        auto *cfg = static_cast<BandSteerCfg *>(pal_calloc(1, getMemSize(sizeof(BandSteerCfg), 1), "wlan"));
        if (!cfg) {
            BS_ERR("!!!failed to alloc memory for bandsteer uc data\n");
            return -1;
        }
        ucBandSteer_setBaseAddr(cfg);
    }
    if (ucBandSteer_setFactory() != 0) {
        BS_ERR("!!!failed to setFactory\n");
        return -1;
    }
    return 0;
}

int ucBandSteer_setBaseAddr(BandSteerCfg *addr) {
    if (!addr) {
        BS_ERR("addr == NULL\n");
        return -1;
    }
    // The pointer is kept, not the contents, so the memory must outlive the store's use of it.
    g_cfg = addr;
    return 0;
}

int ucBandSteer_setFactory() {
    if (!g_cfg) return -1;
    PalLock g(g_mutex, "ucBandSteer.c");
    *g_cfg = BandSteerCfg{0, BANDSTEER_THRESHOLD_DEFAULT, BANDSTEER_GAP_DEFAULT, BANDSTEER_MAXREJECT_DEFAULT, 0};
    return 0;
}

// Values are stored without a range check; callers must have checked them.
int ucBandSteerSetConfig(const BandSteerCfg *config) {
    if (!g_cfg || !config) {
        BS_ASSERT(NULL != config);
        return -1;
    }
    PalLock g(g_mutex, "ucBandSteer.c");
    *g_cfg = *config;
    return 0;
}

int ucBandSteerGetConfig(BandSteerCfg *config) {
    if (!g_cfg || !config) {
        BS_ASSERT(NULL != config);
        return -1;
    }
    PalLock g(g_mutex, "ucBandSteer.c");
    *config = *g_cfg;
    return 0;
}

void ucBandSteer_setCfg(void *env) {
    if (!g_cfg) return;
    auto *out = static_cast<ZuxEnv *>(env);
    PalLock g(g_mutex, "ucBandSteer.c");
    char line[200];
    if (g_cfg->enable != 0) zux_print(out, "bandsteer enable");
    if (g_cfg->threshold != BANDSTEER_THRESHOLD_DEFAULT) {
        std::snprintf(line, sizeof line, "bandsteer threshold %d", g_cfg->threshold);
        zux_print(out, line);
    }
    if (g_cfg->gap != BANDSTEER_GAP_DEFAULT) {
        std::snprintf(line, sizeof line, "bandsteer gap %d", g_cfg->gap);
        zux_print(out, line);
    }
    // Zero differs from the default 10 and is therefore printed, while 10 itself is left out.
    if (g_cfg->maxreject != BANDSTEER_MAXREJECT_DEFAULT) {
        std::snprintf(line, sizeof line, "bandsteer max-reject %d", g_cfg->maxreject);
        zux_print(out, line);
    }
}

namespace ucBandSteer_test {
// The mutex stays, and the next start-up reuses it.
void reset() {
    if (g_cfg) pal_free(g_cfg);
    g_cfg = nullptr;
}
}  // namespace ucBandSteer_test

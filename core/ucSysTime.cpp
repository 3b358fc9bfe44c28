/*
 * Keeps one time-settings record on the heap and copies it whole in and out under a mutex. Until
 * ucSysTimeInit has succeeded, and again after ucSysTimeDestroy, get and set return reason 1 and
 * touch nothing. Set stores the values as given, so range checks are left to the caller.
 */
#include "core/ucSysTime.h"

#include <cstring>

#include "core/logCodes.h"
#include "core/palLock.h"
#include "core/shr_err.h"
#include "pal/pal.h"

namespace {

PalMutex g_mutex = nullptr;
SysTimeCfg *g_cfg = nullptr;

enum : uint32_t { FN_GET = 11, FN_SET = 12 };

uint32_t code(uint32_t fn, uint32_t reason) { return shrErrMake(SHR_LAYER_STORE, SHR_MOD_TIME, fn, reason); }

}  // namespace

void ucSysTime_setFactory(SysTimeCfg *cfg) {
    std::memset(cfg, 0, sizeof *cfg);
    cfg->zone = kSysTimeFactoryZone;
    cfg->mode = 1;
    cfg->timeSource = 1;
    cfg->dstEnable = 0;
    cfg->updateRate = kSysTimeFactoryRate;
}

int ucSysTimeInit() {
    if (!g_mutex) g_mutex = pal_mutex_create("ucSysTime_mutex");
    if (!g_mutex) {
        logEvent<LOG_TIME_INIT_FAIL>();
        return -1;
    }
    if (!g_cfg) g_cfg = static_cast<SysTimeCfg *>(pal_calloc(1, sizeof(SysTimeCfg), "sysTime"));
    if (!g_cfg) {
        logEvent<LOG_TIME_INIT_FAIL>();
        return -1;
    }
    PalLock g(g_mutex);
    // Runs on every call: a repeated init keeps the mutex and the allocation but puts the factory
    // values back.
    ucSysTime_setFactory(g_cfg);
    return 0;
}

uint32_t ucSysTimeGetConfig(SysTimeCfg *out) {
    shrErrEnter(SHR_LAYER_STORE, SHR_MOD_TIME, FN_GET);
    if (!out || !g_cfg) return code(FN_GET, 0x01);
    PalLock g(g_mutex);
    if (!g.ok()) return code(FN_GET, 0x01);
    *out = *g_cfg;
    return code(FN_GET, 0);
}

uint32_t ucSysTimeSetConfig(const SysTimeCfg *cfg) {
    shrErrEnter(SHR_LAYER_STORE, SHR_MOD_TIME, FN_SET);
    if (!cfg || !g_cfg) return code(FN_SET, 0x01);
    PalLock g(g_mutex);
    if (!g.ok()) return code(FN_SET, 0x01);
    *g_cfg = *cfg;
    return code(FN_SET, 0);
}

int ucSysTimeGetUpdateRate() {
    SysTimeCfg c;
    return shrErrOk(ucSysTimeGetConfig(&c)) ? c.updateRate : 0;
}

void ucSysTimeDestroy() {
    {
        // The inner scope releases the lock before the mutex itself is destroyed below.
        PalLock g(g_mutex);
        pal_free(g_cfg);
        g_cfg = nullptr;
    }
    if (g_mutex) {
        pal_mutex_destroy(g_mutex);
        g_mutex = nullptr;
    }
}

int sysTimeCheckServerAddr(const uint8_t *first, const uint8_t *second) {
    for (const uint8_t *a : {first, second})
        if (!a || a[0] == 0 || a[0] == 127 || a[0] >= 224) return -1;
    return 0;
}

/*
 * Keeps one record per radio in an array allocated at start-up, indexed by radio number and
 * guarded by a mutex. Initialization must come first, as the other calls fail while the array is
 * null.
 */
#include "access/ucRssiFilter.h"

#include <cstdio>
#include <cstring>

#include "core/palLock.h"
#include "pal/pal.h"
#include "pal/product.h"

namespace {

PalMutex g_mutex = nullptr;
RssiFilterCfg *g_cfg = nullptr;
int g_radios = 0;

}  // namespace

// Can be repeated: an existing mutex and array are kept, but the settings return to factory
// values.
int ucRssiFilterInit() {
    if (!g_mutex) g_mutex = pal_mutex_create("ucRssiFilter_mutex");
    if (!g_mutex) {
        std::printf("[%s:%d]ucRssiFilter_mutex create failed.\r\n", __func__, __LINE__);
        return -1;
    }
    if (!g_cfg) {
        g_radios = getRadioNum();
        // With no radios, one record is still allocated so that null can only mean failure;
        // g_radios stays 0, so reads and writes refuse every index.
        g_cfg = static_cast<RssiFilterCfg *>(pal_calloc(sizeof(RssiFilterCfg), size_t(g_radios > 0 ? g_radios : 1), "rssiFilter"));
    }
    if (!g_cfg) {
        std::printf("[%s:%d]malloc failed.\r\n", __func__, __LINE__);
        return -1;
    }
    return ucRssiFilter_setFactory();
}

int ucRssiFilter_setFactory() {
    if (!g_cfg) {
        std::printf("[%s:%d]pucRssiFilterCfg is NULL.\r\n", __func__, __LINE__);
        return -1;
    }
    PalLock g(g_mutex);
    for (int i = 0; i < g_radios; ++i) g_cfg[i] = {0, uint32_t(i), RSSI_FILTER_FACTORY_THRESHOLD};
    return 0;
}

// The thread's copies are whole records taken under the lock, so a reader
// never sees half of a write.
int ucRssiFilterGetCfg(RssiFilterCfg *cfg) {
    // The caller fills in radioIndex before the call; it selects the record that then overwrites
    // the whole structure.
    if (!g_cfg || !cfg || cfg->radioIndex >= uint32_t(g_radios)) {
        std::printf("[%s:%d]Parameter error.\r\n", __func__, __LINE__);
        return -1;
    }
    PalLock g(g_mutex);
    *cfg = g_cfg[cfg->radioIndex];
    return 0;
}

int ucRssiFilterSetCfg(const RssiFilterCfg *cfg) {
    if (!g_cfg || !cfg || cfg->radioIndex >= uint32_t(g_radios)) {
        std::printf("[%s:%d]Parameter error.\r\n", __func__, __LINE__);
        return -1;
    }
    PalLock g(g_mutex);
    g_cfg[cfg->radioIndex] = *cfg;
    return 0;
}

/*
 * Keeps one WMM record per radio in a single array indexed by radioIdx, and copies whole records
 * in and out under one mutex. ucQosInit has to run first: it creates the mutex, then the array,
 * then writes the factory values. Until an array is set, the getter and the setter return -1.
 */
#include "wlan/ucQos.h"

#include <cstdio>
#include <cstring>

#include "core/palLock.h"
#include "pal/pal.h"
#include "pal/product.h"

#define QOS_MSG(fmt, ...) std::printf("[%s:%d]" fmt, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

namespace {

PalMutex g_mutex = nullptr;
WmmCfg *g_records = nullptr;

// Run before the setter and the getter touch the array. The index is compared unsigned, so with
// two radios only 0 and 1 pass.
bool l_slot(const WmmCfg *cfg) {
    if (!cfg) {
        QOS_MSG("pWmmCfg is NULL.\r\n");
        return false;
    }
    if (cfg->radioIdx >= uint32_t(getRadioNum())) {
        QOS_MSG("radioIdx(%d) is out of range.\r\n", int(cfg->radioIdx));
        return false;
    }
    if (!g_records) {
        QOS_MSG("pucQos is NULL.\r\n");
        return false;
    }
    return true;
}

}  // namespace

// Client and access point values differ in two queues: the third best-effort value is 63 for the
// access point against 1023, and the first video value is 1 against 2.
WmmCfg ucQosFactory(uint32_t radioIdx) {
    WmmCfg c{};
    c.radioIdx = radioIdx;
    c.wmmEnable = 1;
    c.uapsdEnable = 1;
    c.noAckEnable = 0;
    c.ap[WMM_QUEUE_BE] = {3, 15, 63, 0};
    c.ap[WMM_QUEUE_BK] = {7, 15, 1023, 0};
    c.ap[WMM_QUEUE_VI] = {1, 7, 15, 3008};
    c.ap[WMM_QUEUE_VO] = {2, 3, 7, 1504};
    c.sta[WMM_QUEUE_BE] = {3, 15, 1023, 0};
    c.sta[WMM_QUEUE_BK] = {7, 15, 1023, 0};
    c.sta[WMM_QUEUE_VI] = {2, 7, 15, 3008};
    c.sta[WMM_QUEUE_VO] = {2, 3, 7, 1504};
    return c;
}

// A second call keeps the mutex and the array but still puts every record back to its factory
// values.
int ucQosInit() {
    if (!g_mutex) g_mutex = pal_mutex_create("ucQos_mutex");
    if (!g_mutex) {
        QOS_MSG("ucQos_mutex create failed.\r\n");
        return -1;
    }
    if (!g_records) {
        auto *records = static_cast<WmmCfg *>(pal_calloc(1, getMemSize(sizeof(WmmCfg), uint32_t(getRadioNum())), "qos"));
        if (!records) {
            QOS_MSG("malloc failed.\r\n");
            return -1;
        }
        ucQos_setBaseAddr(records);
    }
    return ucQos_setFactory();
}

int ucQos_setBaseAddr(WmmCfg *addr) {
    if (!addr) {
        QOS_MSG("addr is NULL.\r\n");
        return -1;
    }
    g_records = addr;
    return 0;
}

int ucQos_setFactory() {
    if (!g_records) {
        QOS_MSG("pucQos is NULL.\r\n");
        return -1;
    }
    PalLock g(g_mutex, "ucQos.c");
    std::memset(g_records, 0, sizeof(WmmCfg) * size_t(getRadioNum()));
    for (int i = 0; i < getRadioNum(); ++i) g_records[i] = ucQosFactory(uint32_t(i));
    return 0;
}

int ucQosSetWmmCfg(const WmmCfg *pWmmCfg) {
    if (!l_slot(pWmmCfg)) return -1;
    PalLock g(g_mutex, "ucQos.c");
    // The record's own radioIdx picks the slot, so a stored record keeps naming the slot it sits
    // in.
    g_records[pWmmCfg->radioIdx] = *pWmmCfg;
    return 0;
}

int ucQosGetWmmCfg(WmmCfg *pWmmCfg) {
    if (!l_slot(pWmmCfg)) return -1;
    PalLock g(g_mutex, "ucQos.c");
    *pWmmCfg = g_records[pWmmCfg->radioIdx];
    return 0;
}

namespace ucQos_test {
void reset() {
    if (g_records) pal_free(g_records);
    g_records = nullptr;
}
}  // namespace ucQos_test

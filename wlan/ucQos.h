// WMM store: one WmmCfg per radio for the life of the process.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/adWlanTypes.h"

struct WmmCfg {
    uint32_t radioIdx;  // 0-based, 2.4 GHz radios first
    uint32_t wmmEnable;
    uint32_t uapsdEnable;
    uint32_t noAckEnable;
    WmmEdcaParam ap[4];   // best effort, background, video, voice
    WmmEdcaParam sta[4];  // same order
};
static_assert(offsetof(WmmCfg, ap) == 16);
static_assert(offsetof(WmmCfg, sta) == 48);
static_assert(sizeof(WmmCfg) == 80);

enum : int { WMM_QUEUE_BE = 0, WMM_QUEUE_BK = 1, WMM_QUEUE_VI = 2, WMM_QUEUE_VO = 3, WMM_QUEUE_NUM = 4 };

// The factory record of a radio index; the producer compares against it too.
WmmCfg ucQosFactory(uint32_t radioIdx);

int ucQosInit();
int ucQos_setBaseAddr(WmmCfg *addr);
int ucQos_setFactory();
int ucQosSetWmmCfg(const WmmCfg *pWmmCfg);
// The caller fills radioIdx; the record is left alone on failure.
int ucQosGetWmmCfg(WmmCfg *pWmmCfg);

namespace ucQos_test {
void reset();  // forget the store, as before start-up
}

// WMM settings of each radio.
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

// The factory record of a radio index.
WmmCfg ucQosFactory(uint32_t radioIdx);
// The radio's record; 0, or -1 for a missing record or an index out of range.
int swQosGetWmmCfg(WmmCfg *cfg);

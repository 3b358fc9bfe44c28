// RSSI filter store: per radio the switch and the threshold in dBm.
#pragma once
#include <cstdint>

struct RssiFilterCfg {
    uint32_t enable;
    uint32_t radioIndex;
    int32_t threshold;  // dBm
};

constexpr int32_t RSSI_FILTER_FACTORY_THRESHOLD = -95;

int ucRssiFilterInit();
int ucRssiFilter_setFactory();
int ucRssiFilterGetCfg(RssiFilterCfg *cfg);
int ucRssiFilterSetCfg(const RssiFilterCfg *cfg);

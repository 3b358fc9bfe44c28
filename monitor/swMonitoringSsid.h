// SSID statistics, built on each request, and the device's client count.
#pragma once
#include <cstdint>

struct MonSsidStatis {
    uint32_t key;
    uint32_t band;  // 0 2.4 GHz, 1 5 GHz
    uint32_t security;
    uint32_t clients;
    uint16_t vlan;
    char ssid[33];
    uint32_t broadcast;
    uint32_t portal;
    uint32_t macFilter;
    uint32_t isolation;
    uint64_t down;  // bytes sent by the SSID's interface since its baseline
    uint64_t up;    // bytes received
};

int swMonitoringSsidStatisInit();
// Fills out (room for getMssidNumPerRadio() x getRadioNum() records) and the
// count: 0, or -1.
int swMonitoringGetSsidStatis(MonSsidStatis *out, int *count);
int swMonitoringGetStaNum(uint32_t *count);
void l_swMonitoringRadioChange(void *payload);
int swMonitoringSsidCapacity();

// The MAC filter's answer: 1 when a MAC list is bound to the interface.
int swMacFilterIsVapBound(const char *bssif);

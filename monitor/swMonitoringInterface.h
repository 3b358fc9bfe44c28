// Interface counters of the LAN port, the radios and the SSIDs' interfaces,
// sampled once a second, carried across 32-bit wraps.
#pragma once
#include <cstdint>

struct MonIfCounters {
    // rx bytes, packets, errors, dropped; tx bytes, packets, errors, dropped
    uint64_t c[8];
};
enum : int { MON_RX_BYTES, MON_RX_PACKETS, MON_RX_ERRORS, MON_RX_DROPPED, MON_TX_BYTES, MON_TX_PACKETS, MON_TX_ERRORS, MON_TX_DROPPED };

struct MonIfStat {
    char name[16];
    uint64_t current[8];
    uint64_t wraps[8];
    uint32_t removed;
    uint64_t baseline[8];
    uint32_t returned;  // back from removed, its SSID counters not yet anchored
};

constexpr int kMonIfCount = 17;

int swMonitoringInterfaceInit();
void swMonitoringInterfaceSample();
int swMonitoringReadNetDev(const char *ifName, MonIfCounters *out);
int _getDevStaticRespone(const char *ifName, MonIfCounters *out);
int _getDevStaticSSID(const char *ifName, MonIfCounters *out);
int swMonitoringDisplayNameToIf(const char *display, char *ifName);
int swMonitoringGetIfStatis(const char *display, MonIfCounters *out);
void l_swMssidChange(void *payload);
void l_swMonitoringIfSetRemoved(const char *ifName, uint32_t flag);

namespace swMonitoringInterface_test {
void reset();  // zero counters, flags, the initial display map
}

// The client lists the status pages print: every associated client, those
// the captive portal does not report as authenticated, and its users.
#pragma once
#include <cstdint>

struct MonClientInfo {
    uint32_t index;
    uint32_t radio;  // RadioId
    uint32_t snr;
    uint32_t ccq;    // 100
    uint32_t rate;   // Mbit/s
    uint64_t down;
    uint64_t up;
    char mac[18];
    char ip[16];
    char hostName[33];
    char ssid[33];
    // "%d days %02d:%02d:%02d" of a 32-bit count takes up to 19 characters.
    char activeTime[20];
    char duration[20];
    char band[16];
};

MonClientInfo *swMonitoringClientListAlloc();
void swMonitoringClientListFree(MonClientInfo *list);
int swMonitoringClientListCapacity();
int swMonitoringGetClientAll(MonClientInfo *list, int *count);
int swMonitoringGetClientNoAuth(MonClientInfo *list, int *count);
int swMonitoringGetPortalUser(MonClientInfo *list, int *count);
// A duration as the lists show it (out: 20 bytes).
void swMonitoringDurationText(uint32_t seconds, char *out);

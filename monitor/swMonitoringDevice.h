// The device facts the status pages print: the LAN port's address, mask and
// link modes, and a radio's settings as the pages word them.
#pragma once
#include <cstdint>

struct MonWsetting {
    uint32_t region;
    char channel[20];
    char bandWidth[12];
    char mode[24];
    char rate[12];
    char power[8];
};

int swMonitoringGetMacStr(char *text);   // 18 bytes
int swMonitoringGetLanMac(char *text);   // 18 bytes
int swMonitoringGetLanIp(char *text);    // 16 bytes
int swMonitoringGetLanMask(char *text);  // 16 bytes
int swMonitoringGetLanPortMode(char *text, int position);  // 20 bytes
int swMonitoringGetWsetting(const char *radioIndex, MonWsetting *out);

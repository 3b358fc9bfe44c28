// Status pages of the web interface and the controller, and the formatters
// both share.
#pragma once
#include <cstdint>

#include "engine/zux.h"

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

int zuxHttpMonitorRegister();
int zuxVelacsMonitorRegister();

// Shared by the two front ends.
struct cJSON;
// The request's "apMac" checked against the device's MAC text; the
// controller also wants the engine's length to be 18.
bool monitorCheckApMac(ZuxParams *args, bool controller);
// A parameter's text, or null when absent.
const char *monitorParam(ZuxParams *args, const char *name, uint16_t *length = nullptr);

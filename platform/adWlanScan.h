// Scans, channel lists and radio status read from the wl driver.
#pragma once
#include <cstdint>

#include "platform/adWlanTypes.h"

constexpr int kWlanScanBufferSize = 130048;
constexpr int kWlanChanListSize = 260;  // count, then up to 64 channels
constexpr int kWlanChanListMax = 64;

// Scans one radio, or every radio when ifname is null, appending to the
// table (room for getRadioNum() x 100 rows); 0 or -1.
int adWlanRadioScan(const char *ifname, WlanScanTable *table);
int adWlanRadioGetStatus(const char *ifname, WlanRadioStatus *status);
int wl_get_chanlist(const char *ifname, void *buf, int len);
// The channels joined by commas, in a static text the next call overwrites.
const char *adWlanChanListText(const void *chanlist);
// Reads the scan results into a new kWlanScanBufferSize buffer, which the
// caller releases with free(); 0 or -1.
int wl_scanresults(const char *ifname, uint8_t **results);
int wl_parse_scanresults(const uint8_t *results, WlanScanTable *table);

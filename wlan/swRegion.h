// Region module: the region the access point works in, its changes and the
// country questions of the other wireless modules.
#pragma once
#include <cstdint>

#include "wlan/ucRegion.h"

int swRegionInit();
// Changes the region; the new record goes out with event 39 before it is stored.
int swRegionSetConfig(uint16_t code);
int swRegionGetConfig(RegionInfo *region);
const char *swRegionGetCountryByCode(int code);  // two letters, null when unknown
const char *swRegionGetNameByCode(int code);     // null when unknown
int swRegionGetCodeByCountry(const char *country);  // 0 when unknown
int swRegionGetChannelByIndex(int band, int index);

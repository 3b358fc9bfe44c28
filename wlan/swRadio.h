// Radio apply layer: turns a radio's RadioConfig into driver settings in a
// fixed order, applies every radio at start-up and refits the radios to a
// new region.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/adWlanTypes.h"
#include "wlan/ucQos.h"
#include "wlan/ucRadio.h"
#include "wlan/ucRegion.h"

int swRadioInit();
// Validates, applies what differs from the stored record, stores. The
// channel and width are fitted to the region in place.
int swRadioSetConfig(RadioConfig *newconf);
// The caller fills radioID.
int swRadioGetConfig(RadioConfig *radio);
int swRadioGetStatus(uint32_t radioID, WlanRadioStatus *status);
// Site survey of every radio; the table has room for 100 rows per radio.
int swRadioScan(WlanScanTable *scan_table);
// Hands the device base MAC to the driver layer.
int swRadioSetMac(const uint8_t *pMac);
// Only the driver layer, without the radio store or its handlers: what the
// factory protocol needs to set the MAC in calibration mode.
int swRadioDriverInit();
// 1 when the device runs in normal mode ("rftestflag" is 1), else 0.
int swRadioRfTestFlagGet();
int swRadioQosSet(const WmmCfg *wmm);
// Runs fn with every radio apply sequence held off, given the radio's stored
// record (null when it cannot be read); fn's result. A change that another
// module checks against the radio's mode is checked and made inside it.
int swRadioExclusive(uint8_t radioID, const std::function<int(const RadioConfig *radio)> &fn);
int swRadioIsHT40Supported(int band);
int swRadioIsHT80Supported(int band);

int swRadioEnable(uint8_t radioID);
int swRadioDisable(uint8_t radioID);
int swRadio11nOnly(uint8_t radioID);
int swRadio11bgOnly(const RadioConfig *radio);
int swRadioTXBFEnable(uint8_t radioID, int enable);
int swRadioBandHasChannel(int band);
// Channel 0 is always in the region; 1 to 14 are 2.4 GHz channels.
int swRadioChannelInRegion(int channel);

// Event 39 subscriber.
void _radioNotifyRegionChange(void *region);

namespace swRadio_test {
// The radio module's copy of the region.
RegionInfo regionCopy();
void setRegionCopy(const RegionInfo &region);
// The start-up pass over the stored records.
void applyAll();
}  // namespace swRadio_test

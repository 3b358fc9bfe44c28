// Radio settings in the driver: each setter writes one setting of a radio
// into its driver parameters ("wl<instance>_<name>"); the driver takes them
// when the radio is configured again (adWlanUp / adWlanstart).
#pragma once
#include <cstddef>

#include "platform/adWlanTypes.h"

int adWlanRadioEnableSet(const char *ifname, int on);
// Wireless modes 2, 3, 4, 8, 9 and 10 of the radio record.
int adWlanRadioModeSet(const char *ifname, int mode);
// Sideband 1 lower, 2 upper, 3 80 MHz, other 20 MHz; channel 0 automatic.
int adWlanRadioChannelSet(const char *ifname, int channel, int sideband);
int adWlanRadioChannelWidthSet(const char *ifname, int width);
int adWlanRadioBeaconIntervalSet(const char *ifname, int interval);
int adWlanRadioDtimIntervalSet(const char *ifname, int interval);
int adWlanRadioRtsThresholdSet(const char *ifname, int threshold);
int adWlanRadioFragThresholdSet(const char *ifname, int threshold);
int adWlanRadioAssocLimitSet(const char *ifname, int limit);
int adWlanRadioATFSet(const char *ifname, int on);
int adWlanRadioWmmEnableSet(const char *ifname, int enable);
int adWlanRadioUapsdEnableSet(const char *ifname, int enable);
int adWlanRadioNoackEnableSet(const char *ifname, int enable);
// type 0 access point, 1 station; ac 0 be, 1 bk, 2 vi, 3 vo.
int adWlanRadioEDCAParamSet(const char *ifname, int type, int ac, const WmmEdcaParam *edca);
int adWlanRadioTXBFSet(const char *ifname, int on);
int adWlanRadioFrameBurstSet(const char *ifname, int on);
int adWlanTurboQAMSet(const char *ifname, int on);
// Prepares the radio's first virtual AP for the repeater role.
int adWlanRadioWdsSet(const char *ifname);
int adWlanRadioIfUp(const char *ifname);
int adWlanRadioIfDown(const char *ifname);

// Readers of the stored values; -1 when the radio check fails.
int adWlanRadioEnableGet(const char *ifname);
int adWlanRadioChannelGet(const char *ifname, char *chanspec, size_t size);
int adWlanRadioChannelWidthGet(const char *ifname);  // 1, 2, 3 for "1", "3", "7"
int adWlanRadioFragThresholdGet(const char *ifname);
int adWlanRadioRtsThresholdGet(const char *ifname);
int adWlanRadioDtimIntervalGet(const char *ifname);
int adWlanRadioBeaconIntervalGet(const char *ifname);
int adWlanRadioAssocLimitGet(const char *ifname);
int adWlanRadioFrameBurstGet(const char *ifname);
int adWlanRadioWmmEnableGet(const char *ifname);  // 1 on, 0 off, -1 other
int adWlanRadioModeGet(const char *ifname);

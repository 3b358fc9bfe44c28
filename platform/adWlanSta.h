// Stations of a BSS in the wl driver: station list and count, MAC
// restriction (mode and list), the device's MAC block list,
// deauthentication and the band-steering settings.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/adWlanTypes.h"

// Fills rows (room for kWlanStaListMax) and *count; 0, or -1 when the rows
// must be ignored.
int adWlanStationListGet(const char *name, uint32_t *count, WlanStaInfo *rows);
int adWlanBssClientNumGet(const char *name);
// 1 when the station is associated on the interface (one sta_info
// request), 0 when it is not or the name is empty.
int adWlanStationAssociated(const char *ifname, const uint8_t *mac);
// mode 0 off, 1 deny listed stations, 2 allow only listed stations.
int adWlanMacRestrictModeSet(const char *name, int mode);
// The filter list's addresses, count entries of 6 bytes in list order.
int adWlanMacRestrictListSet(const char *name, const uint8_t (*macs)[6], uint32_t count);
// mac null clears the driver's list.
int adWlanMacRestrictMacSet(const char *name, const char *mac);
int adWlanBssKickClient(const char *name, const char *mac);
int adWlanMacBlockAdd(const char *mac);
// Several addresses into the block list with one run of the tool; 0, -1
// without addresses.
int adWlanMacBlockAddList(const std::vector<std::string> &macs);
int adWlanMacBlockDel(const char *mac);
int adWlanMacBlockFlush();
int adWlanBandSteerEnable(int on);
int adWlanBandSteerThreshold(int threshold);
int adWlanBandSteerGap(int gap);
int adWlanBandSteerMaxReject(int maxReject);

// Region store: the region the access point works in, with the channel
// table of each band read from the region files.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/events.h"

constexpr uint8_t RADIO_BAND_2G = 2;
constexpr uint8_t RADIO_BAND_5G = 5;
constexpr int REGION_CHANNEL_MAX = 66;
constexpr uint16_t REGION_CODE_DEFAULT = 276;

// Channel capability flags.
constexpr uint32_t REGION_CHAN_HT20 = 0x10000;
constexpr uint32_t REGION_CHAN_HT40_ABOVE = 0x20000;
constexpr uint32_t REGION_CHAN_HT40_BELOW = 0x40000;
constexpr uint32_t REGION_CHAN_VHT = 0x100;
constexpr uint32_t REGION_CHAN2_DFS = 0x2;  // in flags2

struct RegionChannel {
    uint16_t channel;
    uint32_t freq;      // MHz
    uint32_t flags;
    uint32_t flags2;
    uint32_t maxPower;  // dBm
    uint32_t reserved[2];
};
static_assert(sizeof(RegionChannel) == 28);
static_assert(offsetof(RegionChannel, freq) == 4);
static_assert(offsetof(RegionChannel, maxPower) == 16);

struct RegionBandInfo {
    uint8_t band;  // RADIO_BAND_2G or RADIO_BAND_5G
    uint16_t chan_num;
    RegionChannel chans[REGION_CHANNEL_MAX];
};
static_assert(offsetof(RegionBandInfo, chan_num) == 2);
static_assert(offsetof(RegionBandInfo, chans) == 4);
static_assert(sizeof(RegionBandInfo) == 1852);

// Payload of event 39 as a whole.
struct RegionInfo {
    uint16_t regionCode;
    RegionBandInfo band2g;
    RegionBandInfo band5g;
};
static_assert(offsetof(RegionInfo, band2g) == 4);
static_assert(offsetof(RegionInfo, band5g) == 1856);
static_assert(sizeof(RegionInfo) == kRegionInfoSize);

int ucRegionInit();
int ucRegion_setBaseAddr(RegionInfo *region);
int ucRegion_setFactory();
int ucRegionGetConfig(RegionInfo *region);
int ucRegionSetConfig(const RegionInfo *region);
int ucRegionUpdateInfo(RegionInfo *region);
int ucRegionGetInfoFromFile(uint16_t code, RegionBandInfo *info);
int ucRegionGetChannelByIndex(int band, int index);
const char *ucRegionGetCountryByCode(int code);
const char *ucRegionGetNameByCode(int code);
int ucRegionGetCodeByCountry(const char *country);

// Channel number of a centre frequency in MHz, cut to 8 bits.
uint16_t ucRegionFreqToChannel(uint32_t freq);
// Position of a channel number in the list of known channels, 255 when absent.
int ucRegionChannelPosition(int channel);

namespace ucRegion_test {
// Folder of REG_DOMAIN2 and REG_DOMAIN5 ("" for the device's own).
void setFileDir(const char *dir);
// Forget the store, as before start-up.
void reset();
}  // namespace ucRegion_test

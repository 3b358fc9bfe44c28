// Events of the wireless modules and their payloads.
#pragma once
#include <cstddef>
#include <cstdint>

// Payload: the whole new RegionInfo (wlan/ucRegion.h), before the store holds it.
constexpr int NOTIFY_WLAN_REGION_CHANGE = 39;
// Payload: WlanRadioChangeMsg, one per radio after a region change.
constexpr int NOTIFY_WLAN_RADIO_CHANGE = 40;

enum WlanRadioChangeType : uint32_t { BAND_SUPPORTED = 0, BAND_UNSUPPORTED = 1 };

struct WlanRadioChangeMsg {
    uint32_t type;  // WlanRadioChangeType, host byte order
    uint8_t radioID;
    uint8_t reserved[3];  // zero
};
static_assert(sizeof(WlanRadioChangeMsg) == 8);
static_assert(offsetof(WlanRadioChangeMsg, radioID) == 4);

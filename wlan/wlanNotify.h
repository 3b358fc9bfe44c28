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

// Payload of 41-43: WlanSsidNotifyMsg.
constexpr int NOTIFY_WLAN_SSID = 41;
constexpr int NOTIFY_WLAN_SSID_PORTAL = 42;
constexpr int NOTIFY_WLAN_SSID_ACCESS_CTRL = 43;
// Received by the SSID module: AccessCtrlEntryEvent, ScheduleEventMsg.
constexpr int NOTIFY_ACCESS_CTRL_ENTRY = 44;
constexpr int NOTIFY_SCHEDULE = 45;

enum WlanSsidNotifyOp : uint32_t {
    NOTIFY_WLAN_SSID_ADD = 0,
    NOTIFY_WLAN_SSID_CHANGE = 1,
    NOTIFY_WLAN_SSID_DELETE = 2,
    NOTIFY_WLAN_SSID_PORTAL_ON = 3,
    NOTIFY_WLAN_SSID_PORTAL_OFF = 4,
    NOTIFY_WLAN_SSID_ACCESS_CTRL_BIND = 6,
    NOTIFY_WLAN_SSID_ACCESS_CTRL_UNBIND = 7,
};

struct WlanSsidNotifyMsg {
    uint32_t op;
    uint8_t radioID;
    char essid[33];
    char oldEssid[33];  // op 1 only
    char ifname[16];
    char name[33];  // access-control entry, op 6 only
};
static_assert(offsetof(WlanSsidNotifyMsg, radioID) == 4 && offsetof(WlanSsidNotifyMsg, essid) == 5);
static_assert(offsetof(WlanSsidNotifyMsg, oldEssid) == 38 && offsetof(WlanSsidNotifyMsg, ifname) == 71);
static_assert(offsetof(WlanSsidNotifyMsg, name) == 87 && sizeof(WlanSsidNotifyMsg) == 120);

struct AccessCtrlEntryEvent {
    uint32_t type;  // 1 deleted, 2 renamed
    char name[33];
    char newName[33];  // type 2 only
    uint8_t reserved[2];
};
static_assert(offsetof(AccessCtrlEntryEvent, newName) == 37 && sizeof(AccessCtrlEntryEvent) == 72);

struct ScheduleEventMsg {
    uint32_t type;  // 0 SSID off, 1 SSID on, 2 AP off, 3 AP on
    union {
        struct {
            char essid[33];
            uint8_t radioNum;  // 2.4 GHz radios first
        } ssid;
        uint8_t mac[6];  // types 2 and 3
    } u;
    uint8_t reserved[2];
};
static_assert(offsetof(ScheduleEventMsg, u) == 4 && sizeof(ScheduleEventMsg) == 40);

// Every event of the daemon's event-notification service: its number, its
// payload and the payload's layout. Multi-byte fields are in host byte order.
//
// Publishing: notify_call delivers on the publisher's thread before it
// returns, and a subscriber may take its own module's lock, sleep, or publish
// again. So no module lock is held across notify_call: a module publishes
// with eventPublish while an EventDefer is alive on its thread (taken before
// the module's lock, so it ends after the lock is given back), and the
// events go out in order when the outermost EventDefer ends.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

// 37: factory reset request. No payload; no publisher in this daemon.
constexpr int NOTIFY_SYS_RESET = 37;

// 38: the web server settings changed. Payload: WebServerCtl.
constexpr int NOTIFY_WEB_SERVER_CTL = 38;
struct WebServerCtl {
    int32_t httpsEnable;
    uint16_t httpsPort;
    uint16_t httpPort;
    uint32_t sessionTimeout;  // minutes
    uint32_t reloginOnHttps;
};
static_assert(offsetof(WebServerCtl, httpsPort) == 4 && offsetof(WebServerCtl, httpPort) == 6);
static_assert(offsetof(WebServerCtl, sessionTimeout) == 8 && sizeof(WebServerCtl) == 16);

// 39: the region changed. Payload: the whole new RegionInfo (wlan/ucRegion.h,
// where its layout is checked against this size), before the store holds it.
constexpr int NOTIFY_WLAN_REGION_CHANGE = 39;
constexpr size_t kRegionInfoSize = 3708;

// 40: a radio's band is supported or not in the new region, once per radio.
constexpr int NOTIFY_WLAN_RADIO_CHANGE = 40;
enum WlanRadioChangeType : uint32_t { BAND_SUPPORTED = 0, BAND_UNSUPPORTED = 1 };
struct WlanRadioChangeMsg {
    uint32_t type;  // WlanRadioChangeType
    uint8_t radioID;
    uint8_t reserved[3];  // zero
};
static_assert(sizeof(WlanRadioChangeMsg) == 8);
static_assert(offsetof(WlanRadioChangeMsg, radioID) == 4);

// 41-43: an SSID was added, renamed or deleted; its portal setting; its
// access-control binding. Payload: WlanSsidNotifyMsg.
constexpr int NOTIFY_WLAN_SSID = 41;
constexpr int NOTIFY_WLAN_SSID_PORTAL = 42;
constexpr int NOTIFY_WLAN_SSID_ACCESS_CTRL = 43;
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

// 44: an access-control entry was deleted or renamed. Payload: AccessCtrlEntryEvent.
constexpr int NOTIFY_ACCESS_CTRL_ENTRY = 44;
struct AccessCtrlEntryEvent {
    uint32_t type;  // 1 deleted, 2 renamed
    char name[33];
    char newName[33];  // type 2 only
    uint8_t reserved[2];
};
static_assert(offsetof(AccessCtrlEntryEvent, newName) == 37 && sizeof(AccessCtrlEntryEvent) == 72);

// 45: a schedule switches an SSID or the whole access point. Payload: ScheduleEventMsg.
constexpr int NOTIFY_SCHEDULE = 45;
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

// 46: VLAN 1's address was added or deleted. Payload: u32, the primary
// address of VLAN 1's VLAN interface after the change.
constexpr int NOTIFY_MGMT_IP_CHANGE = 46;
// 47: a DHCP lease was applied. Payload: u32, the leased address.
constexpr int NOTIFY_DHCP_LEASE = 47;
using EventIpv4Payload = uint32_t;
static_assert(sizeof(EventIpv4Payload) == 4);

// Publishes the payload (copied when deferred). 0, or notify_call's result.
int eventPublish(int event, const void *payload, size_t length);
template <typename T>
int eventPublish(int event, const T &payload) {
    static_assert(std::is_trivially_copyable_v<T>);
    return eventPublish(event, &payload, sizeof payload);
}

// While one is alive on a thread, that thread's eventPublish calls queue.
class EventDefer {
public:
    EventDefer();
    ~EventDefer();
    EventDefer(const EventDefer &) = delete;
    EventDefer &operator=(const EventDefer &) = delete;
};

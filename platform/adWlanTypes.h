// Records the driver adaptation layer hands to the radio, SSID, access and
// monitoring modules. Natural layout with fixed-width fields, so the same
// on the 32-bit device as on the host.
#pragma once
#include <cstddef>
#include <cstdint>

// One associated station of a BSS.
struct WlanStaInfo {
    uint32_t radioID;  // RadioId of the SSID's radio; filled by the SSID layer
    int8_t rssi;       // dBm, average of the non-zero antenna values
    int8_t noise;      // dBm, average of the non-zero antenna values
    uint8_t snr;       // rssi - noise, 8 bits
    uint32_t txRate;   // kbit/s
    uint32_t rxRate;   // kbit/s
    uint64_t txPackets;
    uint64_t rxPackets;
    uint64_t txBytes;  // sent to the station
    uint64_t rxBytes;  // received from the station
    uint32_t assocTime;  // seconds since association
    uint32_t ipAddr;     // host order; filled by monitoring
    char essid[33];      // filled by the SSID layer
    char ifname[16];
    uint8_t mac[6];
    char hostName[33];   // filled by monitoring
};
static_assert(offsetof(WlanStaInfo, txRate) == 8);
static_assert(offsetof(WlanStaInfo, txPackets) == 16);
static_assert(offsetof(WlanStaInfo, assocTime) == 48);
static_assert(offsetof(WlanStaInfo, essid) == 56);
static_assert(offsetof(WlanStaInfo, ifname) == 89);
static_assert(offsetof(WlanStaInfo, mac) == 105);
static_assert(offsetof(WlanStaInfo, hostName) == 111);
static_assert(sizeof(WlanStaInfo) == 144);

constexpr int kWlanStaListMax = 128;  // rows adWlanStationListGet may write

// One BSS found by a scan.
struct WlanScanEntry {
    uint8_t is5G;
    uint8_t bssid[6];
    char ssid[33];
    uint16_t channel;       // control channel
    uint16_t beaconPeriod;
    int32_t rssi;           // dBm
    int32_t noise;          // dBm
    uint8_t security;       // WlanScanSecurity
};
static_assert(offsetof(WlanScanEntry, ssid) == 7);
static_assert(offsetof(WlanScanEntry, channel) == 40);
static_assert(offsetof(WlanScanEntry, rssi) == 44);
static_assert(offsetof(WlanScanEntry, security) == 52);
static_assert(sizeof(WlanScanEntry) == 56);

enum WlanScanSecurity : uint8_t { kScanOpen = 0, kScanWep = 1, kScanWpa = 2, kScanRsn = 3, kScanWpaRsn = 4 };

constexpr int kWlanScanRowsPerRadio = 100;

// total rows, then room for getRadioNum() x 100 rows (allocated by the caller).
struct WlanScanTable {
    uint16_t total;
    WlanScanEntry entries[1];
};
static_assert(offsetof(WlanScanTable, entries) == 4);
constexpr size_t wlanScanTableBytes(int rows) { return offsetof(WlanScanTable, entries) + sizeof(WlanScanEntry) * rows; }

struct WlanRadioStatus {
    uint8_t up;
    uint16_t channel;    // control channel, 0 when down
    uint16_t frequency;  // MHz, 0 when down
    uint16_t bandwidth;  // 2 (20 MHz), 3 (40 MHz), 5 (80 MHz)
    uint32_t rate;       // 500 kbit/s units
};
static_assert(offsetof(WlanRadioStatus, channel) == 2);
static_assert(offsetof(WlanRadioStatus, rate) == 8);
static_assert(sizeof(WlanRadioStatus) == 12);

// EDCA values of one access category, as the WMM record holds them.
struct WmmEdcaParam {
    uint16_t aifs;
    uint16_t cwmin;
    uint16_t cwmax;
    uint16_t txop;
};
static_assert(sizeof(WmmEdcaParam) == 8);

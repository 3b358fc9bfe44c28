// SSID store: every SSID of every radio as an MssidConfig, with the VAP
// indexes and store keys it hands out. Nothing here reaches the driver.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pal/product.h"
#include "wlan/radioId.h"

constexpr uint32_t MSSID_KEY_NOUSED = 0;
constexpr int MSSID_ESSID_MAX = 32;

// Needs the product facts for the VAP index bound.
bool MSSID_VAPID_VALID(uint32_t vapId);

// Every record below has explicit padding, so that records compare byte for
// byte and lay out the same on the 32-bit device.
struct MssidRateLimit {
    uint32_t enable;
    uint32_t up;    // kbit/s
    uint32_t down;  // kbit/s
};
static_assert(sizeof(MssidRateLimit) == 12);

struct MssidWepKey {
    uint8_t format;  // 1 hexadecimal, 2 ASCII
    uint8_t len;     // key bytes: 5 or 13
    char key[33];
};
static_assert(sizeof(MssidWepKey) == 35);

struct MssidWepCfg {
    uint8_t sub_type;     // 1 open system, 2 shared key, 3 automatic
    uint8_t default_key;  // 0-3
    MssidWepKey keys[4];
};
static_assert(sizeof(MssidWepCfg) == 142);

struct MssidPskCfg {
    uint8_t version;  // 1 WPA, 2 WPA2, 3 automatic
    uint8_t cipher;   // 1 automatic, 2 TKIP, 3 AES
    char key[65];
    uint8_t pad;
    uint32_t rekey;  // seconds, 0 none
};
static_assert(offsetof(MssidPskCfg, rekey) == 68 && sizeof(MssidPskCfg) == 72);

struct MssidRadiusCfg {
    uint8_t version;
    uint8_t cipher;
    uint8_t pad[2];
    uint32_t server;  // IPv4, first octet most significant
    uint32_t port;    // 0 stands for 1812
    uint32_t rekey;
    char secret[65];
    uint8_t pad2[3];
};
static_assert(offsetof(MssidRadiusCfg, server) == 4 && offsetof(MssidRadiusCfg, secret) == 16);
static_assert(sizeof(MssidRadiusCfg) == 84);

enum : uint8_t { MSSID_SEC_NONE = 0, MSSID_SEC_WEP = 1, MSSID_SEC_WPA = 2, MSSID_SEC_PSK = 3 };

struct MssidSecurity {
    uint8_t type;
    MssidWepCfg wep;
    uint8_t pad;
    MssidPskCfg psk;
    MssidRadiusCfg radius;
};
static_assert(offsetof(MssidSecurity, wep) == 1 && offsetof(MssidSecurity, psk) == 144);
static_assert(offsetof(MssidSecurity, radius) == 216 && sizeof(MssidSecurity) == 300);

struct MssidConfig {
    uint32_t status;     // 1 on the air and bridged
    uint32_t broadcast;  // 1 broadcast, 0 hidden
    char essid[33];
    char description[33];
    uint8_t radioID;
    uint8_t pad;
    uint16_t vapID;
    uint16_t vlan;  // 0 stands for VLAN 1
    uint32_t key;   // MSSID_KEY_NOUSED marks a free slot
    uint32_t isolation;
    uint32_t portal;
    MssidRateLimit rateLimit;
    MssidSecurity security;
    char radioif[16];
    char bssif[16];
    char accessCtrlName[33];
    uint8_t reserved[15];
};
static_assert(offsetof(MssidConfig, essid) == 8 && offsetof(MssidConfig, description) == 41);
static_assert(offsetof(MssidConfig, radioID) == 74 && offsetof(MssidConfig, vapID) == 76);
static_assert(offsetof(MssidConfig, vlan) == 78 && offsetof(MssidConfig, key) == 80);
static_assert(offsetof(MssidConfig, rateLimit) == 92 && offsetof(MssidConfig, security) == 104);
static_assert(offsetof(MssidConfig, radioif) == 404 && offsetof(MssidConfig, bssif) == 420);
static_assert(offsetof(MssidConfig, accessCtrlName) == 436 && sizeof(MssidConfig) == 484);

// ssid_num records follow; the caller provides room for them.
struct MssidTable {
    uint8_t ssid_num;
    uint8_t reserved[3];
    MssidConfig ssid[1];
};
static_assert(offsetof(MssidTable, ssid) == 4);
constexpr size_t mssidTableBytes(int records) {
    return offsetof(MssidTable, ssid) + sizeof(MssidConfig) * size_t(records > 0 ? records : 1);
}

// A zero-filled table with room for that many records, owned by its reader.
struct MssidTableBuf {
    std::vector<uint8_t> bytes;
    explicit MssidTableBuf(int records) : bytes(mssidTableBytes(records), 0) {}
    MssidTable *get() { return reinterpret_cast<MssidTable *>(bytes.data()); }
};

int ucMssidInit();
uint16_t ucMssidAllocID(uint32_t radioID);
// Gives the VAP index of a record that never reached the store back.
int ucMssidFreeID(uint32_t vapID);
int ucMssidAddConfig(MssidConfig *ssid);
int ucMssidDelConfig(const MssidConfig *ssid);
int ucMssidSetConfig(const MssidConfig *ssid);
int ucMssidGetConfigByKey(MssidConfig *ssid);
int ucMssidGetConfigByEssid(MssidConfig *ssid);
int ucMssidGetConfigByIndex(int index, MssidConfig *ssid);
int ucMssidEssidExist(uint32_t radioID, const char *essid);
// index below getRadioNum(): that radio's N slots; RADIO_ALL_NUM(): the used
// records of every radio.
int ucMssidGetTable(int index, MssidTable *table);
inline int RADIO_ALL_NUM() { return getRadioNum(); }
int ucMssidConfigSetDefault(MssidConfig *ssid);
void _mssid_security_default(MssidConfig *ssid);
// Holds the store mutex while fn runs over the used records, radio by radio.
void ucMssidForEach(void (*fn)(const MssidConfig *ssid, void *arg), void *arg);

namespace ucMssid_test {
void reset();  // an empty store, as before start-up
}

// Per-SSID bandwidth limits: the limit lives in the SSID record, this module
// hands it to the driver and offers the CLI and controller commands.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/zux.h"
#include "wlan/ucMssid.h"

struct BandWidthCtrlItem {
    uint32_t enable;
    uint32_t downLimit;  // kbit/s
    uint32_t upLimit;    // kbit/s
    uint8_t radioID;
    char ssidName[33];
    uint8_t reserved[2];
};
static_assert(offsetof(BandWidthCtrlItem, radioID) == 12 && offsetof(BandWidthCtrlItem, ssidName) == 13);
static_assert(sizeof(BandWidthCtrlItem) == 48);

struct cJSON;

int swBandWidthCtrlInit();
int bandWidthCtrlCliRegister();
int bandWidthCtrlVelacsRegister();
int swBandWidthCtrlSetByIfname(const MssidConfig *ssid);
int swBandWidthToSSID(const BandWidthCtrlItem *item, MssidConfig *ssid);
int l_handleBandWidthCtrlOneItem(const cJSON *object);
int zux_cli_mssid_bandWidthCtrlSet(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_velacs_bandWidthSet(ZuxEnv *ptr_env, ZuxParams *ptr_args);

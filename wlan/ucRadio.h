// Radio settings store: one RadioConfig per radio for the life of the
// process, with the factory record and the check every new record passes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "wlan/radioId.h"


struct RadioConfig {
    uint8_t radioID;
    uint16_t regionCode;
    uint32_t enable;
    char description[33];
    uint8_t mode;
    uint8_t channel;  // 0: automatic
    uint8_t chanWidth;
    uint8_t txPower;  // dBm
    uint32_t beacon;  // ms
    uint32_t dtim;
    uint32_t rts;
    uint32_t frag;
    uint32_t maxSta;    // meaningful while lbEnable is 1
    uint32_t lbEnable;
    uint32_t wmm;
    uint32_t atf;
    uint32_t reserved[2];  // zero
};
static_assert(offsetof(RadioConfig, regionCode) == 2);
static_assert(offsetof(RadioConfig, enable) == 4);
static_assert(offsetof(RadioConfig, description) == 8);
static_assert(offsetof(RadioConfig, mode) == 41);
static_assert(offsetof(RadioConfig, txPower) == 44);
static_assert(offsetof(RadioConfig, beacon) == 48);
static_assert(offsetof(RadioConfig, atf) == 76);
static_assert(sizeof(RadioConfig) == 88);

// Wireless mode codes.
enum : uint8_t {
    RADIO_MODE_11B = 0, RADIO_MODE_11G = 1, RADIO_MODE_11N = 2, RADIO_MODE_11BG = 3, RADIO_MODE_11BGN = 4,
    RADIO_MODE_11A = 5, RADIO_MODE_11NA = 7, RADIO_MODE_11AC = 8, RADIO_MODE_11NAC = 9, RADIO_MODE_11ANAC = 10,
};
// Channel-width codes.
enum : uint8_t { RADIO_WIDTH_20 = 2, RADIO_WIDTH_40 = 3, RADIO_WIDTH_20_40 = 4, RADIO_WIDTH_80 = 5, RADIO_WIDTH_20_40_80 = 6 };

// The 802.11n-only and 802.11ac modes, which need WMM on.
constexpr bool radioModeNeedsWmm(int mode) { return mode == RADIO_MODE_11N || mode == RADIO_MODE_11AC || mode == RADIO_MODE_11NAC; }

// Texts of the log messages and the show output ("unknown" otherwise).
const char *ucRadioModeText(int mode);
const char *ucRadioWidthText(int width);  // "Unknown" otherwise

int ucRadioInit();
int ucRadio_setBaseAddr(void *table);
int ucRadio_setFactory();
int ucRadioSetConfig(const RadioConfig *radio);
int ucRadioGetConfig(RadioConfig *radio);
// 1 when the record may be applied, else 0.
int swRadioConfigValid(const RadioConfig *radio);

namespace ucRadio_test {
void reset();  // forget the store, as before start-up
}

/*
 * Holds the settings of each radio in one heap block and decides whether a new record may be
 * applied. ucRadioInit creates the mutex, allocates the block and fills it with factory records;
 * the getter and the setter then copy whole records under the mutex, with the slot found from
 * radioID. The setter does not judge the values it stores: swRadioConfigValid does that separately
 * and also consults the SSID and WMM settings.
 */
#include "wlan/ucRadio.h"

#include <cstdio>
#include <cstring>

#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "core/palLock.h"
#include "pal/pal.h"
#include "pal/product.h"
#include "platform/nmProductInfo.h"
#include "wlan/swMssid.h"
#include "wlan/swQos.h"
#include "wlan/ucRegion.h"

#define RADIO_ERR(fmt, ...) AP_DEBUG(stderr, debugRadio, AP_TAGGED("radio", "error"), fmt __VA_OPT__(, ) __VA_ARGS__)
#define RADIO_ASSERT(cond) AP_ASSERT_PRINT("", cond)

namespace {

// ucRadio_setBaseAddr points radios at the byte after this struct, so header and records form one
// allocation and a single pal_free releases both.
struct RadioTable {
    RadioConfig *radios;  // the records that follow this header
    uint32_t reserved;
};

PalMutex g_mutex = nullptr;
RadioTable *g_table = nullptr;


uint32_t l_tableBytes() {
    return sizeof(RadioTable) + getMemSize(sizeof(RadioConfig), uint32_t(getRadioNum()));
}

// The code in flash wins, then the one in the product info. 0 means unset in both, and
// REGION_CODE_DEFAULT is the last resort.
uint16_t l_factoryRegion() {
    int code = nm_getFlashRegionCode();
    if (code == 0) code = nm_getProductInfoRegionCode();
    return uint16_t(code != 0 ? code : REGION_CODE_DEFAULT);
}

bool l_widthIn(uint8_t w, std::initializer_list<uint8_t> allowed) {
    for (uint8_t a : allowed)
        if (a == w) return true;
    return false;
}

}  // namespace

// Code 6 has no mode constant and a null entry here, so it gives "unknown" just like a code
// outside 0 to 10.
const char *ucRadioModeText(int mode) {
    static constexpr const char *kText[] = {"802.11b only",  "802.11g only",     "802.11n only",
                                            "802.11b/g mixed", "802.11b/g/n mixed", "802.11a only",
                                            nullptr,         "802.11n/a mixed",  "802.11ac only",
                                            "802.11n/ac mixed", "802.11a/n/ac mixed"};
    if (mode < 0 || mode > 10 || !kText[mode]) return "unknown";
    return kText[mode];
}

// Width codes start at 2, hence the shift: code 4 reads entry 2, "20/40MHz".
const char *ucRadioWidthText(int width) {
    static constexpr const char *kText[] = {"20MHz", "40MHz", "20/40MHz", "80MHz", "20/40/80MHz"};
    if (width < 2 || width > 6) return "Unknown";
    return kText[width - 2];
}

int ucRadio_setBaseAddr(void *table) {
    if (!table) {
        RADIO_ASSERT(table != NULL);
        return -1;
    }
    g_table = static_cast<RadioTable *>(table);
    g_table->radios = reinterpret_cast<RadioConfig *>(g_table + 1);
    return 0;
}

int ucRadio_setFactory() {
    if (!g_table) {
        RADIO_ASSERT(g_table != NULL);
        return -1;
    }
    const int n = getRadioNum(), n2g = getRadioNum2g();
    const bool ac = getRadioSupport11ac() != 0;
    for (int i = 0; i < n; ++i) {
        RadioConfig &r = g_table->radios[i];
        // Radios below getRadioNum2g() are the 2.4 GHz ones. With one such radio out of two, index
        // 0 gets b/g/n at 20/40 MHz, and index 1 gets a/n/ac at 20/40/80 MHz, or n/a at 20/40 MHz
        // when the product lacks 802.11ac.
        const bool is2g = i < n2g;
        r = RadioConfig{};
        r.radioID = ucRadioIndexToId(i);
        r.regionCode = l_factoryRegion();
        r.enable = 1;
        r.mode = is2g ? RADIO_MODE_11BGN : ac ? RADIO_MODE_11ANAC : RADIO_MODE_11NA;
        r.channel = 0;
        r.chanWidth = is2g || !ac ? RADIO_WIDTH_20_40 : RADIO_WIDTH_20_40_80;
        r.txPower = 20;
        r.beacon = uint32_t(getRadioBcnPeriod());
        r.dtim = uint32_t(getRadioDtimPeriod());
        r.rts = uint32_t(getRadioRtsThr());
        r.frag = uint32_t(getRadioFragThr());
        r.maxSta = 0;
        r.lbEnable = 0;
        r.wmm = 1;
        r.atf = 0;
    }
    return 0;
}

int ucRadioInit() {
    if (!g_mutex) g_mutex = pal_mutex_create("ucRadio_mutex");
    if (!g_mutex) {
        RADIO_ERR("!!!failed to create ucRadio_mutex\n");
        return -1;
    }
    if (!g_table) {
        void *mem = pal_calloc(1, l_tableBytes(), "wlan");
        if (!mem) {
            RADIO_ERR("!!!failed to alloc memory for radio uc data\n");
            return -1;
        }
        ucRadio_setBaseAddr(mem);
    }
    if (ucRadio_setFactory() != 0) {
        RADIO_ERR("!!!failed to setFactory\n");
        return -1;
    }
    return 0;
}

int ucRadioSetConfig(const RadioConfig *radio) {
    int index = radio ? ucRadioIdToIndex(radio->radioID) : -1;
    if (!g_table || index < 0) {
        // The macro has to turn its argument into text and cannot evaluate it, since "valid
        // radioID" is not an expression.
        RADIO_ASSERT(g_table && radio && valid radioID);
        return -1;
    }
    {
        PalLock g(g_mutex, "ucRadio.c");
        std::memcpy(&g_table->radios[index], radio, sizeof(RadioConfig));
    }
    return 0;
}

// radioID is input and output at once: it selects the slot, then the copy overwrites the whole
// record.
int ucRadioGetConfig(RadioConfig *radio) {
    int index = radio ? ucRadioIdToIndex(radio->radioID) : -1;
    if (!g_table || index < 0) {
        RADIO_ASSERT(g_table && radio && valid radioID);
        return -1;
    }
    {
        PalLock g(g_mutex, "ucRadio.c");
        std::memcpy(radio, &g_table->radios[index], sizeof(RadioConfig));
    }
    return 0;
}

// Checks run from band to width to mode, then through the numeric ranges and the flags to WMM, and
// the first failure returns 0. The record itself is not changed.
int swRadioConfigValid(const RadioConfig *radio) {
    if (!radio) return 0;
    const uint8_t band = radio->radioID & 0xF0;
    if (band != RADIO_ID_2G && band != RADIO_ID_5G) return 0;
    const uint8_t w = radio->chanWidth;
    if (w < RADIO_WIDTH_20 || w > RADIO_WIDTH_20_40_80) {
        RADIO_ERR("channel width not supported: %d\n", w);
        return 0;
    }
    bool widthOk = false;
    switch (radio->mode) {
        case RADIO_MODE_11B:
        case RADIO_MODE_11G:
        case RADIO_MODE_11BG:
        case RADIO_MODE_11A: widthOk = w == RADIO_WIDTH_20; break;
        case RADIO_MODE_11N:
            // Any non-zero answer refuses the mode. Otherwise 802.11n only falls through to the
            // widths it shares with the two mixed n modes.
            if (swMssidWepTkipIsSet(radio->radioID) != 0) {
                RADIO_ERR("WEP/TKIP can't set in 11n only mode\n");
                return 0;
            }
            [[fallthrough]];
        case RADIO_MODE_11BGN:
        case RADIO_MODE_11NA: widthOk = l_widthIn(w, {RADIO_WIDTH_20, RADIO_WIDTH_40, RADIO_WIDTH_20_40}); break;
        case RADIO_MODE_11AC:
        case RADIO_MODE_11NAC:
            // These two modes add the WEP/TKIP check, then share the 802.11ac support check and
            // the widths with a/n/ac mixed. Plain 20/40 MHz is not in that list, though 40 and
            // 20/40/80 MHz are.
            if (swMssidWepTkipIsSet(radio->radioID) != 0) {
                RADIO_ERR("WEP/TKIP can't set in 11ac only or 11n/ac mixed mode\n");
                return 0;
            }
            [[fallthrough]];
        case RADIO_MODE_11ANAC:
            if (!getRadioSupport11ac()) {
                RADIO_ERR("radio mode not supported: %d\n", radio->mode);
                return 0;
            }
            widthOk = l_widthIn(w, {RADIO_WIDTH_20, RADIO_WIDTH_40, RADIO_WIDTH_80, RADIO_WIDTH_20_40_80});
            break;
        default: RADIO_ERR("radio mode not supported: %d\n", radio->mode); return 0;
    }
    if (!widthOk) {
        RADIO_ERR("channel width:%d not supported for current mode: %d\n", w, radio->mode);
        return 0;
    }
    if (radio->txPower < 1 || radio->txPower > 30) return 0;
    if (radio->beacon < 40 || radio->beacon > 1000) return 0;
    if (radio->dtim < 1 || radio->dtim > 255) return 0;
    if (radio->rts < 1 || radio->rts > 2347) return 0;
    if (radio->frag < 256 || radio->frag > 2346) return 0;
    // There is no lower bound: 0 passes and is what the factory record holds.
    if (radio->maxSta > uint32_t(getRadioMaxSta())) return 0;
    // Flags are 0 or 1: any other value would be on for the driver, off for
    // the show output and the web, and saved apart from both.
    if ((radio->enable | radio->lbEnable | radio->atf) > 1) return 0;
    // WMM stays on in the modes that need it, whichever front end asks; a
    // radio whose WMM record cannot be read is not held to it.
    if (radioModeNeedsWmm(radio->mode)) {
        WmmCfg wmm{};
        // The WMM record is looked up by radioIdx, so the index is filled in before the call.
        wmm.radioIdx = uint32_t(ucRadioIdToIndex(radio->radioID));
        if (swQosGetWmmCfg(&wmm) == 0 && wmm.wmmEnable == 0) {
            RADIO_ERR("radio mode %d needs WMM\n", radio->mode);
            return 0;
        }
    }
    return 1;
}

namespace ucRadio_test {
void reset() {
    if (g_table) pal_free(g_table);
    g_table = nullptr;
}
}  // namespace ucRadio_test

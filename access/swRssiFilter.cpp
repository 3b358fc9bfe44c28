/*
 * Enforces a signal threshold per radio in two ways: wl commands make the driver filter management
 * frames, and a background thread counts weak readings per client and deauthenticates those that
 * stay weak. swRssiFilterSetCfg programs the driver first and stores the settings only if that
 * succeeds; the thread reads the stored settings afresh each cycle, so a change needs no signal to
 * it. The counts and the station buffer are guarded by g_cycle and exist only once
 * swRssiFilterInit has allocated them.
 */
#include "access/swRssiFilter.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/logCodes.h"
#include "device/runner.h"
#include "pal/clock.h"
#include "pal/pal.h"
#include "pal/product.h"
#include "platform/adWlanFrame.h"
#include "wlan/radioId.h"
#include "wlan/swMssid.h"

namespace {

// One run of weak readings, keyed by mac and radio index together. An entry lives only as long as
// its run: a good reading, an absent client, a disabled radio or the deauthentication removes it.
struct RssiFilterCount {
    uint8_t mac[6];
    uint32_t radio;
    uint32_t count;
    uint32_t seen;
};

// Used by the thread's cycle alone (and the tests' reset of the counts).
std::mutex g_cycle;
std::vector<RssiFilterCount> *g_counts = nullptr;
std::vector<uint8_t> *g_staBuf = nullptr;

size_t l_capacity() { return size_t(getRadioMaxSta()) * size_t(getRadioNum()); }

// Overwrites entry i with the last one, so order is not kept. Loops that drop while iterating run
// from the back, where the entry moved into i has already been checked.
void l_drop(std::vector<RssiFilterCount> &c, size_t i) {
    c[i] = c.back();
    c.pop_back();
}

}  // namespace

int swRssiFilterGetCfg(RssiFilterCfg *cfg) { return ucRssiFilterGetCfg(cfg); }

int _swRssiFilterSetWireless(const RssiFilterCfg *cfg) {
    if (!cfg || cfg->radioIndex >= uint32_t(getRadioNum()) ||
        (cfg->enable != 0 && (cfg->threshold < -200 || cfg->threshold > 0))) {
        std::printf("[%s:%d]Parameters error.\r\n", __func__, __LINE__);
        return -1;
    }
    const char *ifname = adWlanRadioIndexToName(ucRadioIndexToId(int(cfg->radioIndex)));
    if (!ifname) {
        std::printf("[%s:%d]ifname is NULL.\r\n", __func__, __LINE__);
        return -1;
    }
    if (cfg->enable != 0) {
        dev_systemf("wl -i %s filt_rx_mgmt_rssi 1", ifname);
        // The upper 16 bits carry the index 0 to 14, the lower 16 the threshold in two's
        // complement: -70 with index 1 gives 0x1ffba. The 16-bit casts keep the sign bits out of
        // the index.
        for (uint32_t i = 0; i < 15; ++i)
            dev_systemf("wl -i %s filt_rx_mgmt_rssi_thresh 0x%x", ifname,
                        (i << 16) | uint32_t(uint16_t(int16_t(cfg->threshold))));
    } else {
        dev_systemf("wl -i %s filt_rx_mgmt_rssi 0", ifname);
    }
    return 0;
}

int swRssiFilterSetCfg(const RssiFilterCfg *cfg) {
    if (!cfg) {
        std::printf("[%s:%d]pRssiFilterCfg is NULL.\r\n", __func__, __LINE__);
        return -1;
    }
    if (_swRssiFilterSetWireless(cfg) != 0) {
        std::printf("[%s:%d]_swRssiFilterSetWireless error.\r\n", __func__, __LINE__);
        return -1;
    }
    if (ucRssiFilterSetCfg(cfg) != 0) {
        std::printf("[%s:%d]ucRssiFilterSetCfg error.\r\n", __func__, __LINE__);
        return -1;
    }
    return 0;
}

void swRssiFilterCycle() {
    std::lock_guard<std::mutex> g(g_cycle);
    if (!g_counts || !g_staBuf) return;
    std::vector<RssiFilterCount> &counts = *g_counts;
    const int radios = getRadioNum();
    std::vector<RssiFilterCfg> cfg(size_t(radios > 0 ? radios : 0));
    bool any = false;
    for (int r = 0; r < radios; ++r) {
        cfg[size_t(r)].radioIndex = uint32_t(r);
        // An unreadable setting counts as disabled, which also discards the radio's counts below.
        if (swRssiFilterGetCfg(&cfg[size_t(r)]) != 0) cfg[size_t(r)].enable = 0;
        if (cfg[size_t(r)].enable) {
            any = true;
            continue;
        }
        for (size_t i = counts.size(); i-- > 0;)
            if (counts[i].radio == uint32_t(r)) l_drop(counts, i);
    }
    if (!any) return;
    for (auto &c : counts) c.seen = 0;
    auto *t = reinterpret_cast<MssidStaTable *>(g_staBuf->data());
    t->count = 0;
    // A failed read is handled as an empty table, so the last loop drops every run and counting
    // starts again.
    if (swMssidGetStaTable(t, int(l_capacity())) != 0) t->count = 0;
    for (uint32_t s = 0; s < t->count && s < l_capacity(); ++s) {
        const WlanStaInfo &sta = t->rows[s];
        // High nibble 2 selects settings index 0, any other value index 1: 0x20 gives 0, 0x50
        // gives 1.
        const uint32_t d = (sta.radioID >> 4) == 2 ? 0 : 1;
        if (d >= uint32_t(radios) || !cfg[d].enable) continue;
        if (sta.rssi < cfg[d].threshold) {
            size_t i = 0;
            while (i < counts.size() && !(counts[i].radio == d && std::memcmp(counts[i].mac, sta.mac, 6) == 0)) ++i;
            if (i < counts.size()) {
                // The first weak reading stores 1, the next three raise it to 4, and the fifth
                // finds 4 and disconnects. Dropping the entry makes a returning client start from
                // 1 again.
                if (counts[i].count >= 4) {
                    char ifname[17] = {};
                    std::memcpy(ifname, sta.ifname, strnlen(sta.ifname, 16));
                    dev_systemf("wl -i %s deauthenticate %02X:%02X:%02X:%02X:%02X:%02X", ifname, sta.mac[0], sta.mac[1],
                                sta.mac[2], sta.mac[3], sta.mac[4], sta.mac[5]);
                    l_drop(counts, i);
                } else {
                    ++counts[i].count;
                    counts[i].seen = 1;
                }
            } else if (counts.size() < l_capacity()) {
                RssiFilterCount c{};
                std::memcpy(c.mac, sta.mac, 6);
                c.radio = d;
                c.count = 1;
                c.seen = 1;
                counts.push_back(c);
            }
        } else {
            for (size_t i = counts.size(); i-- > 0;)
                if (counts[i].radio == d && std::memcmp(counts[i].mac, sta.mac, 6) == 0) l_drop(counts, i);
        }
    }
    // Entries not marked in this cycle belong to clients missing from the table; dropping them
    // keeps a run strictly consecutive.
    for (size_t i = counts.size(); i-- > 0;)
        if (!counts[i].seen) l_drop(counts, i);
}

void *swRssiFilterThread(void *) {
    for (;;) {
        swRssiFilterCycle();
        plat_sleep(3);
    }
    return nullptr;
}

int swRssiFilterInit() {
    int rc = ucRssiFilterInit();
    rc |= rssiFilterVelacsRegister();
    rc |= rssiFilterCliRegister();
    if (rc) logEvent<LOG_RSSI_INIT_FAIL>();
    {
        // On a repeated call the thread may already be in a cycle, so the vectors are changed
        // under its lock.
        std::lock_guard<std::mutex> g(g_cycle);
        if (!g_counts) g_counts = new (std::nothrow) std::vector<RssiFilterCount>();
        if (!g_staBuf) g_staBuf = new (std::nothrow) std::vector<uint8_t>(mssidStaTableBytes(int(l_capacity())), 0);
        if (!g_counts || !g_staBuf) {
            std::printf("[%s:%d]rssiFilterCountArray malloc failed.\r\n", __func__, __LINE__);
            logEvent<LOG_RSSI_INIT_FAIL>();
            return -1;
        }
        g_counts->clear();
        g_counts->reserve(l_capacity());
    }
    static bool started = false;
    if (!started) {
        if (pal_thread_create("rssiFilterTask", 4096, 180, swRssiFilterThread, nullptr) == -1) {
            std::printf("[%s:%d]create RSSI filter thread failed.\r\n", __func__, __LINE__);
            logEvent<LOG_RSSI_INIT_FAIL>();
            return -1;
        }
        started = true;
    }
    logEvent<LOG_RSSI_INIT_OK>();
    return rc ? -1 : 0;
}

namespace swRssiFilter_test {
void resetCounts() {
    std::lock_guard<std::mutex> g(g_cycle);
    if (g_counts) g_counts->clear();
}
}  // namespace swRssiFilter_test

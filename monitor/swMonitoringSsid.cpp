/*
 * Builds per-SSID statistics afresh for each request by joining two sources: the SSID module's
 * status table gives settings and client counts, the interface module gives byte counters. A
 * radio-change listener writes one flag, and the listing reads it to decide whether rows outside
 * 2.4 GHz appear. The listener is registered by the init call; until an event reaches it the flag
 * stays 1 and every band is listed. The client total reads the same table but ignores the flag, so
 * it can exceed the sum of the listed rows.
 */
#include "monitor/swMonitoringSsid.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/events.h"
#include "monitor/swMonitoringInterface.h"
#include "pal/notify.h"
#include "pal/pal.h"
#include "pal/product.h"
#include "wlan/swMssid.h"

namespace {

std::atomic<uint32_t> g_flag5g{1};

}  // namespace

// Until the MAC filter answers, no SSID is bound to a list.
__attribute__((weak)) int swMacFilterIsVapBound(const char *) { return 0; }

int swMonitoringSsidCapacity() { return getMssidNumPerRadio() * getRadioNum(); }

int swMonitoringSsidStatisInit() {
    notify_reg(NOTIFY_WLAN_RADIO_CHANGE, l_swMonitoringRadioChange, 10);
    return 0;
}

void l_swMonitoringRadioChange(void *payload) {
    if (!payload) return;
    WlanRadioChangeMsg m;
    // No length comes with the payload, so the sender must pass a whole WlanRadioChangeMsg. Types
    // other than the two below leave the flag as it was.
    std::memcpy(&m, payload, sizeof m);
    if (m.type == BAND_SUPPORTED) g_flag5g = 1;
    else if (m.type == BAND_UNSUPPORTED) g_flag5g = 0;
}

// Each request builds into buffers of its own, so two pages never share one.
int swMonitoringGetSsidStatis(MonSsidStatis *out, int *count) {
    if (!out || !count) return -1;
    const int m = swMonitoringSsidCapacity();
    std::vector<uint8_t> buf(mssidStatusTableBytes(m));
    auto *table = reinterpret_cast<MssidStatusTable *>(buf.data());
    // Clears the full capacity, not just the rows found, so out must have room for m records. The
    // zeros also end a 32-byte SSID after strncpy and stand in for counters that can't be read.
    std::memset(out, 0, sizeof(MonSsidStatis) * size_t(m));
    if (swMssidGetStatusTable(table) != 0) return -1;
    int n = 0;
    const bool all = g_flag5g.load() == 1;
    for (uint32_t i = 0; i < table->count && n < m; ++i) {
        const MssidConfig &c = table->rows[i].ssid;
        // The band sits in bits 12 to 15: a vapID of 0x2001 gives 2, hence 2.4 GHz.
        const bool is2g = (c.vapID >> 12 & 0xF) == 2;
        if (!all && !is2g) continue;
        MonSsidStatis &s = out[n++];
        s.key = c.key;
        s.band = is2g ? 0 : 1;
        s.security = c.security.type;
        s.clients = table->rows[i].clientNum;
        s.vlan = c.vlan;
        std::strncpy(s.ssid, c.essid, 32);
        s.broadcast = c.broadcast;
        s.portal = c.portal;
        s.macFilter = swMacFilterIsVapBound(c.bssif) == 1 ? 1 : 0;
        s.isolation = c.isolation;
        MonIfCounters k{};
        if (_getDevStaticSSID(c.bssif, &k) == 0) {
            // Directions swap here: what the interface transmits is the clients' download.
            s.down = k.c[MON_TX_BYTES];
            s.up = k.c[MON_RX_BYTES];
        }
    }
    *count = n;
    return 0;
}

int swMonitoringGetStaNum(uint32_t *count) {
    if (!count) return -1;
    const int m = swMonitoringSsidCapacity();
    auto *table = static_cast<MssidStatusTable *>(pal_calloc(1, mssidStatusTableBytes(m), "monitoring"));
    if (!table) return -1;
    if (swMssidGetStatusTable(table) != 0) {
        pal_free(table);
        return -1;
    }
    uint32_t total = 0;
    for (uint32_t i = 0; i < table->count; ++i) total += table->rows[i].clientNum;
    pal_free(table);
    *count = total;
    return 0;
}

/*
 * Keeps traffic counters for a fixed set of interfaces and extends them past 32 bits. A sampling
 * pass reads the kernel's counters, counts wraps and stores the result in a table under a mutex.
 * SSID notifications mark interfaces as removed or returned, which the next pass uses to move a
 * baseline. Queries return either the full total or the part since that baseline. Sampling must
 * run regularly, since two wraps between passes count as one.
 */
#include "monitor/swMonitoringInterface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/debugSwitch.h"
#include "core/palLock.h"
#include "core/events.h"
#include "monitor/swMonitoring.h"
#include "pal/notify.h"
#include "pal/pal.h"
#include "pal/product.h"
#include "platform/adWlanFrame.h"
#include "monitor/monitorDbg.h"
#include "wlan/radioId.h"

namespace {

const char *const kNames[kMonIfCount] = {"eth0",  "eth1",  "wl0.1", "wl0.2", "wl0.3", "wl0.4", "wl0.5", "wl0.6", "wl0.7",
                                         "eth2",  "wl1.1", "wl1.2", "wl1.3", "wl1.4", "wl1.5", "wl1.6", "wl1.7"};
// Guarded by g_mutex. The names are fixed by l_initTable, and an interface not listed there is
// never sampled.
MonIfStat g_table[kMonIfCount];

struct NamePair {
    char display[16];
    char ifName[16];
};
// Entry 0 is the LAN and entry r + 1 is radio r. The radio names are defaults that
// swMonitoringInterfaceInit may replace.
NamePair g_map[3];

PalMutex g_mutex = nullptr;

void l_initTable() {
    std::memset(g_table, 0, sizeof g_table);
    for (int i = 0; i < kMonIfCount; ++i) std::strncpy(g_table[i].name, kNames[i], 15);
    std::memset(g_map, 0, sizeof g_map);
    std::strcpy(g_map[0].display, "LAN"), std::strcpy(g_map[0].ifName, "eth0");
    std::strcpy(g_map[1].display, "WIFI0"), std::strcpy(g_map[1].ifName, "eth1");
    std::strcpy(g_map[2].display, "WIFI1"), std::strcpy(g_map[2].ifName, "eth2");
}

// Its constructor fills the tables during static initialisation, so names resolve before
// swMonitoringInterfaceInit has run.
struct TableInit {
    TableInit() { l_initTable(); }
} g_tableInit;

// Each wrap is worth 2^32: a current value of 100 after 2 wraps gives 8589934692.
uint64_t l_total(const MonIfStat &e, int j) { return e.current[j] + (uint64_t(uint32_t(e.wraps[j])) << 32); }

// The counters of one interface in the text of /proc/net/dev. The name
// before the colon must be the interface's whole name: "eth1" is not the
// line of "air-eth1" or "eth1.5".
bool l_parseNetDev(const char *text, const char *ifName, MonIfCounters &out) {
    const size_t want = strnlen(ifName, 16);
    for (const char *line = text; line && *line;) {
        const char *end = std::strchr(line, '\n');
        const char *colon = std::strchr(line, ':');
        // strchr may find a colon on a later line, so it counts only when it lies before this
        // line's end.
        if (colon && (!end || colon < end)) {
            const char *n = line;
            while (*n == ' ') ++n;
            if (size_t(colon - n) == want && std::strncmp(n, ifName, want) == 0) {
                unsigned long long v[8];
                // Fields that sscanf cannot read keep the caller's values instead of becoming
                // undefined.
                for (int j = 0; j < 8; ++j) v[j] = out.c[j];
                // Takes bytes, packets, errors and drops of each direction; the four skipped
                // fields are the remaining receive columns.
                std::sscanf(colon, ":%llu %llu %llu %llu %*u %*u %*u %*u %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3],
                            &v[4], &v[5], &v[6], &v[7]);
                for (int j = 0; j < 8; ++j) out.c[j] = v[j];
                return true;
            }
        }
        line = end ? end + 1 : nullptr;
    }
    return false;
}

bool l_readNetDevText(std::string &text) {
    FILE *f = std::fopen(swMonitoringProcPath("net/dev").c_str(), "r");
    if (!f) return false;
    text.clear();
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    return true;
}

int l_find(const MonIfStat *table, const char *ifName) {
    for (int i = 0; i < kMonIfCount; ++i)
        if (std::strncmp(table[i].name, ifName, 16) == 0) return i;
    return -1;
}

// Copies the table under the lock, then searches and logs without it, so a query holds up the
// sampler only for the copy. out is untouched when the name is unknown.
int l_totals(const char *ifName, MonIfCounters *out, bool sinceBaseline) {
    if (!ifName || !out) return -1;
    auto *copy = static_cast<MonIfStat *>(pal_alloc(sizeof g_table, "monitoring"));
    if (!copy) return -1;
    {
        PalLock lock(g_mutex);
        std::memcpy(copy, g_table, sizeof g_table);
    }
    const int i = l_find(copy, ifName);
    if (i < 0) {
        if (sinceBaseline) MON_DBG("respone ssid queriy %s not found\n\r\n", ifName);
        else MON_DBG("response of interface %s not found\n\r\n", ifName);
        pal_free(copy);
        return -1;
    }
    for (int j = 0; j < 8; ++j) out->c[j] = l_total(copy[i], j) - (sinceBaseline ? copy[i].baseline[j] : 0);
    if (sinceBaseline) MON_DBG("respone ssid queriy %s found\n\r\n", ifName);
    else MON_DBG("response of interface %s found\n\r\n", ifName);
    pal_free(copy);
    return 0;
}

}  // namespace

int swMonitoringInterfaceInit() {
    if (!g_mutex) g_mutex = pal_mutex_create("swMonitoringInterface_mutex");  // a second start-up keeps it
    if (!g_mutex) return -1;
    // The handler locks g_mutex, so the mutex must exist before registration. The registration
    // stays in place even if the radio check below returns -1.
    notify_reg(NOTIFY_WLAN_SSID, l_swMssidChange, 10);
    if (getRadioNum() != 2) {
        std::printf("FIXME namepair array********************************\n");
        return -1;
    }
    for (int r = 0; r < 2; ++r) {
        const char *name = adWlanRadioIndexToName(ucRadioIndexToId(r));
        // Without a name from the driver the default from l_initTable stays.
        if (!name) continue;
        MON_DBG("index=%d name=%s\n\r\n", r, name);
        std::memset(g_map[r + 1].ifName, 0, 16);
        std::strncpy(g_map[r + 1].ifName, name, 15);
    }
    return 0;
}

// Gives the kernel's raw counters for an interface, bypassing the table, so neither wraps nor
// baseline are applied.
int swMonitoringReadNetDev(const char *ifName, MonIfCounters *out) {
    if (!ifName || !out) return -1;
    std::string text;
    if (!l_readNetDevText(text)) return -1;
    return l_parseNetDev(text.c_str(), ifName, *out) ? 0 : -1;
}

void swMonitoringInterfaceSample() {
    // One read of the file serves the whole pass.
    std::string text;
    if (!l_readNetDevText(text)) return;
    PalLock lock(g_mutex);
    for (MonIfStat &e : g_table) {
        MonIfCounters now{};
        // An interface missing from the file keeps its last values, and its returned flag waits
        // until it shows up.
        if (!l_parseNetDev(text.c_str(), e.name, now)) continue;
        for (int j = 0; j < 8; ++j) {
            // A smaller value than last time is taken as a wrap: 4294967000 followed by 200 makes
            // the total 4294967496.
            const bool wrapped = e.current[j] > now.c[j];
            if (wrapped) ++e.wraps[j];
            e.current[j] = now.c[j];
            // A re-created interface starts again from zero: its SSID
            // counters start there too, not 2^32 further on.
            if (wrapped && (e.removed || e.returned)) e.baseline[j] = l_total(e, j) - e.current[j];
        }
        e.returned = 0;
        // While removed, the baseline follows the total, so the SSID counters read zero and old
        // traffic is not charged to the next SSID.
        if (e.removed)
            for (int j = 0; j < 8; ++j) e.baseline[j] = l_total(e, j);
    }
}

int _getDevStaticRespone(const char *ifName, MonIfCounters *out) { return l_totals(ifName, out, false); }

int _getDevStaticSSID(const char *ifName, MonIfCounters *out) { return l_totals(ifName, out, true); }

int swMonitoringDisplayNameToIf(const char *display, char *ifName) {
    if (!display || !ifName) return -1;
    for (const NamePair &p : g_map)
        if (std::strncmp(display, p.display, 16) == 0) {
            std::memcpy(ifName, p.ifName, 16);
            return 0;
        }
    return -1;
}

int swMonitoringGetIfStatis(const char *display, MonIfCounters *out) {
    char ifName[16];
    if (!out || swMonitoringDisplayNameToIf(display, ifName) != 0) return -1;
    *out = MonIfCounters{};
    _getDevStaticRespone(ifName, out);
    if (std::strstr(display, "WIFI")) {
        const char *d = ifName;
        while (*d && (*d < '0' || *d > '9')) ++d;
        // The digit in the radio's interface name, less one, is the number in its SSID interfaces:
        // eth1 leads to wl0.1, wl0.2 and so on. The loop starts at 1 because the radio's own
        // interface is already counted.
        const int n = std::atoi(d);
        for (int v = 1; v < getMssidNumPerRadio(); ++v) {
            char name[32];
            std::snprintf(name, sizeof name, "wl%d.%d", n - 1, v);
            MonIfCounters add{};
            // Each call takes its own snapshot, so a sample may fall between two parts of the sum.
            if (_getDevStaticRespone(name, &add) == 0)
                for (int j = 0; j < 8; ++j) out->c[j] += add.c[j];
        }
    }
    return 0;
}

void l_swMonitoringIfSetRemoved(const char *ifName, uint32_t flag) {
    if (!ifName) return;
    PalLock lock(g_mutex);
    const int i = l_find(g_table, ifName);
    if (i < 0) return;
    // Must be tested before removed is overwritten. Only the change from removed to present sets
    // returned; a repeated add or change notice for a present interface has no effect.
    if (g_table[i].removed && !flag) g_table[i].returned = 1;
    g_table[i].removed = flag;
}

void l_swMssidChange(void *payload) {
    if (!payload) return;
    WlanSsidNotifyMsg m;
    std::memcpy(&m, payload, sizeof m);
    // Forces a terminator, as the name is printed and compared as a string.
    m.ifname[15] = 0;
    switch (m.op) {
        case NOTIFY_WLAN_SSID_ADD: MON_DBG("add %s\r\n", m.ifname); l_swMonitoringIfSetRemoved(m.ifname, 0); break;
        case NOTIFY_WLAN_SSID_CHANGE: MON_DBG("mod %s\r\n", m.ifname); l_swMonitoringIfSetRemoved(m.ifname, 0); break;
        case NOTIFY_WLAN_SSID_DELETE: MON_DBG("del %s\r\n", m.ifname); l_swMonitoringIfSetRemoved(m.ifname, 1); break;
        default: break;
    }
}

namespace swMonitoringInterface_test {
// Also puts the radio names in the display map back to their defaults; the mutex is kept.
void reset() {
    PalLock lock(g_mutex);
    l_initTable();
}
}  // namespace swMonitoringInterface_test

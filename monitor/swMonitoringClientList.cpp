/*
 * Turns the station rows of the last refresh into the records the status pages print. The three
 * public getters share one routine that copies the rows, filters them by the portal's answer and
 * formats each one kept. Callers pass an array of full capacity, normally from the allocator here,
 * and give it back through the matching free function.
 */
#include "monitor/swMonitoringClientList.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "monitor/swMonitoringClient.h"
#include "monitor/swMonitoringSsid.h"
#include "pal/conv.h"
#include "pal/pal.h"
#include "pal/product.h"
#include "portal/swPortal.h"

namespace {

void l_fill(MonClientInfo &c, const WlanStaInfo &row, uint32_t index) {
    std::memset(&c, 0, sizeof c);
    c.index = index;
    c.radio = row.radioID;
    c.snr = row.snr;
    c.ccq = 100;
    c.rate = row.txRate / 1000;
    // The counters are seen from the access point: what it transmits is the client's download.
    c.down = row.txBytes;
    c.up = row.rxBytes;
    ether2str(row.mac, c.mac, 1);
    const uint32_t a = row.ipAddr;
    std::snprintf(c.ip, sizeof c.ip, "%u.%u.%u.%u", a >> 24, a >> 16 & 0xFF, a >> 8 & 0xFF, a & 0xFF);
    // Copying 32 of 33 bytes leaves the last one zero from the memset, so the text stays
    // terminated.
    std::memcpy(c.hostName, row.hostName, 32);
    std::memcpy(c.ssid, row.essid, 32);
    swMonitoringDurationText(row.assocTime, c.activeTime);
    // The high nibble of the radio id gives the band: 0x20 is 2.4GHz, and any nibble other than 2
    // shows as 5GHz.
    std::strcpy(c.band, (row.radioID >> 4 & 0xF) == 2 ? "2.4GHz" : "5GHz");
}

enum class Which { All, NoAuth, Portal };

int l_list(MonClientInfo *list, int *count, Which which) {
    if (!list || !count) return -1;
    // The rows are copied under the client mutex; the portal is asked after
    // it is given back ("swPortal_mutex" comes before it).
    std::vector<WlanStaInfo> rows;
    if (swMonitoringClientStations(rows) != 0) return -1;
    const int n = swMonitoringClientListCapacity();
    // Clears the whole capacity, not just the rows used, so a shorter array would be overrun.
    std::memset(list, 0, sizeof(MonClientInfo) * size_t(n));
    int k = 0;
    for (const WlanStaInfo &row : rows) {
        if (k >= n) break;
        if (which != Which::All) {
            const bool authed = swPortalIsUserAuthed(row.mac, row.essid, row.ifname) == 1;
            // NoAuth and Portal are complements: each row belongs to exactly one of them for a
            // given portal answer.
            if (authed != (which == Which::Portal)) continue;
        }
        l_fill(list[k], row, uint32_t(k));
        if (which == Which::Portal) {
            // For portal users activeTime becomes the portal's elapsed time and the association
            // time moves to duration. In the other lists duration stays empty.
            uint32_t elapsed = 0;
            swPortalGetUserElapsed(row.mac, row.essid, row.ifname, &elapsed);
            swMonitoringDurationText(elapsed, list[k].activeTime);
            swMonitoringDurationText(row.assocTime, list[k].duration);
        }
        ++k;
    }
    *count = k;
    return 0;
}

}  // namespace

void swMonitoringDurationText(uint32_t s, char *out) {
    char buf[40] = {};
    // 93784 seconds gives "1 days 02:03:04".
    std::snprintf(buf, sizeof buf, "%u days %02u:%02u:%02u", s / 86400, s / 3600 % 24, s / 60 % 60, s % 60);
    std::memcpy(out, buf, 20);  // at most 19 characters and the NUL
    out[19] = 0;
}

int swMonitoringClientListCapacity() { return getRadioMaxSta() * getRadioNum(); }

MonClientInfo *swMonitoringClientListAlloc() {
    return static_cast<MonClientInfo *>(pal_calloc(size_t(swMonitoringClientListCapacity()), sizeof(MonClientInfo), "monitoring"));
}

void swMonitoringClientListFree(MonClientInfo *list) { pal_free(list); }

int swMonitoringGetClientAll(MonClientInfo *list, int *count) { return l_list(list, count, Which::All); }
int swMonitoringGetClientNoAuth(MonClientInfo *list, int *count) { return l_list(list, count, Which::NoAuth); }
int swMonitoringGetPortalUser(MonClientInfo *list, int *count) { return l_list(list, count, Which::Portal); }

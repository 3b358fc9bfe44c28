// SSID apply layer: the factory SSIDs, the status and station tables, the clear.
#include "wlan/swMssid.h"

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/adWlanSta.h"
#include "platform/adWlanFrame.h"
#include "platform/adWlanVap.h"
#include "platform/swSys.h"
#include "pal/clock.h"
#include "wlan/swMssidSteps.h"
#include "wlan/swRadio.h"

using namespace mssid;

// The address belongs to the radio's interface, found through radioID, so the SSIDs of one radio
// share it. A radio without an interface name gives -1 and leaves mac as it was.
int _mssidGetMac(const MssidConfig *ssid, uint8_t *mac) {
    if (!ssid || !mac) return -1;
    const char *name = adWlanRadioIndexToName(ssid->radioID);
    return name ? adWlanGetMac(name, mac) : -1;
}

void swMssidStartupBatchBegin() {
    SeqLock lock;
    // A fresh batch drops whatever an earlier one had gathered.
    g_batch = StartupBatch{};
    g_batch.on = true;
}

namespace {
// Adds one SSID per radio, or none when the configuration file matches the model. The first failed
// add ends the loop: radios already done keep their SSID, later ones get none.
int l_factorySsids() {
    if (swSysConfigFileMatchesModel() == 1) return 0;
    for (int r = 0; r < getRadioNum(); ++r) {
        MssidConfig c{};
        c.radioID = ucRadioIndexToId(r);
        uint8_t mac[6];
        // Filled first because the result of _mssidGetMac is not looked at: without an interface
        // name the suffix becomes FFFFFF. With an address ending 0A:1B:2C a 2.4 GHz radio gets
        // QUOLNET_2.4G_0A1B2C.
        std::memset(mac, 0xFF, sizeof mac);
        _mssidGetMac(&c, mac);
        std::snprintf(c.essid, sizeof c.essid, "QUOLNET_%s_%02X%02X%02X", (c.radioID >> 4) == 2 ? "2.4G" : "5G",
                      mac[3], mac[4], mac[5]);
        ucMssidConfigSetDefault(&c);
        if (swMssidAddConfig(&c) != 0) return -1;
    }
    return 0;
}
}  // namespace

int swMssidFactorySsidInit() {
    const int rc = l_factorySsids();
    // Nothing later in the start-up waits for the gathered steps.
    try {
        std::thread(l_startupBatchRun).detach();
    } catch (...) {
        // std::thread throws when no thread can be started; the gathered steps then run here, so
        // the start-up takes longer but does not lose them.
        l_startupBatchRun();
    }
    return rc;
}

int swMssidGetStatusTable(MssidStatusTable *table) {
    if (!table) return -1;
    TableBuf buf(allRecords());
    MssidTable *t = buf.get();
    if (ucMssidGetTable(RADIO_ALL_NUM(), t) != 0) return -1;
    table->count = t->ssid_num;
    for (int i = 0; i < t->ssid_num; ++i) {
        table->rows[i].ssid = t->ssid[i];
        int n = adWlanBssClientNumGet(t->ssid[i].bssif);
        // A negative answer from the driver counts as no clients, so one failing BSS does not
        // spoil the table.
        table->rows[i].clientNum = uint32_t(n > 0 ? n : 0);
    }
    return 0;
}

int swMssidGetStaPerSsid(const MssidConfig *ssid, uint32_t *count, WlanStaInfo *rows) {
    if (!ssid || !count || !rows) return -1;
    return adWlanStationListGet(ssid->bssif, count, rows);
}

int swMssidStaAssociated(const char *ifname, const uint8_t *mac) { return adWlanStationAssociated(ifname, mac); }

int swMssidGetStaTable(MssidStaTable *table, int capacity) {
    if (!table) return -1;
    // With no positive capacity given, rows must have room for the product's full station count.
    if (capacity <= 0) capacity = getRadioMaxSta() * getRadioNum();
    TableBuf buf(allRecords());
    MssidTable *t = buf.get();
    if (ucMssidGetTable(RADIO_ALL_NUM(), t) != 0) return -1;
    table->count = 0;
    // The station list call is given no capacity, so the buffer holds at least kWlanStaListMax
    // rows even when the caller wants fewer.
    std::vector<WlanStaInfo> work(size_t(capacity > kWlanStaListMax ? capacity : kWlanStaListMax));
    for (int i = 0; i < t->ssid_num; ++i) {
        const MssidConfig &c = t->ssid[i];
        if (c.status == 0) continue;
        uint32_t n = 0;
        if (swMssidGetStaPerSsid(&c, &n, work.data()) != 0) continue;
        // Cannot wrap, as count never passes capacity: with capacity 100 and 90 rows filled, a
        // list of 20 is cut to 10.
        uint32_t room = uint32_t(capacity) - table->count;
        if (n > room) n = room;
        if (n > work.size()) n = uint32_t(work.size());
        for (uint32_t k = 0; k < n; ++k) {
            WlanStaInfo &row = table->rows[table->count++];
            row = work[k];
            row.radioID = c.radioID;
            l_copy(row.essid, c.essid);
        }
    }
    return 0;
}

int swMssidClearCfg() {
    MSSID_DBG("clear all ssid config\n");
    for (int r = 0; r < getRadioNum(); ++r) {
        TableBuf buf(N());
        MssidTable *t = buf.get();
        if (ucMssidGetTable(r, t) != 0) continue;
        // The loop walks a copy of the table, so deleting by key does not shift the rows still to
        // come.
        for (int i = 0; i < t->ssid_num; ++i) {
            MSSID_DBG("clear ssid: %s\n", t->ssid[i].essid);
            swMssidDelConfigByKey(t->ssid[i].key);
        }
    }
    return 0;
}

namespace swMssid_test {
void reset() {
    SeqLock lock;
    g_replayEnabled.clear();
    ucMssid_test::reset();
}
}  // namespace swMssid_test

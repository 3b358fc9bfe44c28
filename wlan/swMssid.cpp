// SSID apply layer: the add, set, enable, disable and delete sequences and
// the other modules' events.
#include "wlan/swMssid.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "core/bootReplay.h"
#include "core/events.h"
#include "core/logCodes.h"
#include "pal/notify.h"
#include "platform/adWlanFrame.h"
#include "platform/adWlanVap.h"
#include "wlan/swMssidSteps.h"
#include "wlan/swRadio.h"
#include "wlan/zuxMssid.h"

using namespace mssid;

namespace {
// The checks every add starts with, then the VAP index; 0 when refused.
uint16_t l_addPrelude(MssidConfig *n) {
    // The cheap checks come before the allocation, so a refusal here leaves no VAP index taken.
    if (!n || ucRadioIdToIndex(n->radioID) < 0) {
        MSSID_ASSERT(RADIO_ID_VALID(radioID));
        return 0;
    }
    if (!swMssidConfigValid(n)) {
        logEvent<LOG_MSSID_FAIL_CREATE_SSID>(n->essid);
        return 0;
    }
    // Any nonzero answer refuses the add, not just 1.
    if (swMssidEssidExist(n->radioID, n->essid) != 0) {
        logEvent<LOG_MSSID_SSID_ALREADY_EXIST>(n->essid);
        logEvent<LOG_MSSID_FAIL_CREATE_SSID>(n->essid);
        return 0;
    }
    uint16_t vap = ucMssidAllocID(n->radioID);
    // Both 0 and 0xFFFF mean that no index was free, which lets this function use 0 for a refusal.
    // From here on the index belongs to the caller, who must give it back with ucMssidFreeID if a
    // later step fails.
    if (vap == 0 || vap == 0xFFFF) {
        logEvent<LOG_MSSID_SSID_NUMBER_REACHED_MAX>(uint32_t(n->radioID));
        logEvent<LOG_MSSID_FAIL_CREATE_SSID>(n->essid);
        return 0;
    }
    n->vapID = vap;
    logEvent<LOG_MSSID_ALLOCATED_SSID_VAP_ID>(n->essid, uint32_t(vap));
    return vap;
}
}  // namespace

// Brings a new SSID on the air and stores it last, so that a failed device step leaves no record
// behind. The VAP is created and configured while the radio is down; addresses, bridge, daemons
// and radio start follow once it is up.
int swMssidAddConfig(MssidConfig *n) {
    SeqLock lock;
    uint16_t vap = l_addPrelude(n);
    if (!vap) return -1;
    // When no interface name is found, no device step has run yet, so only the index has to be
    // returned.
    int rc = _mssidSetIfnameToConfig(*n);
    if (rc == 0) {
        _mssidRadioDown(*n);
        rc = _mssidCreateVap(*n);
        // _mssidSetVap publishes its portal and access-control events even when its driver calls
        // fail. A retraction is therefore due as soon as that call is going to run, not only after
        // it succeeded.
        bool announced = rc == 0;
        if (rc == 0) rc = _mssidSetVap(*n);
        if (rc == 0) {
            _mssidRadioUp(*n);
            _mssidUpVap(*n);
            _mssidSetVifsHwaddr(*n);
            _mssidBridgeSet(n->bssif, n->vlan);
            _mssidRestartAuthDaemons();
            _mssidRadioStart(*n);
            rc = ucMssidAddConfig(n);
        }
        // The radio was taken down above, so it has to be brought up and started again for the
        // other SSIDs even though this one failed.
        if (rc != 0) {
            _mssidDestroyVap(*n);
            _mssidRadioUp(*n);
            _mssidBridgeUnset(n->bssif, n->vlan);
            _mssidRestartAuthDaemons();
            _mssidRadioStart(*n);
            if (announced) l_retract(*n);
        }
    }
    if (rc != 0) {
        // The index goes back, or eight failed adds would fill the radio.
        ucMssidFreeID(vap);
        logEvent<LOG_MSSID_FAIL_CREATE_SSID>(n->essid);
        return -1;
    }
    _mssidUptBssBandSteer();
    // l_publish opens the lock while subscribers run, so the event waits until the record is
    // stored and band steering is settled.
    l_notifySsid(NOTIFY_WLAN_SSID_ADD, *n);
    logEvent<LOG_MSSID_CREATE_SSID>(n->essid);
    return 0;
}

// Both set paths: a record of a known radio and VAP, valid, whose key's
// stored record is the same SSID (radio and VAP); o receives that record.
static int l_validStoredPair(const MssidConfig *p, MssidConfig &o) {
    if (!p || ucRadioIdToIndex(p->radioID) < 0 || !MSSID_VAPID_VALID(p->vapID)) {
        MSSID_ASSERT(RADIO_ID_VALID(radioID) && MSSID_VAPID_VALID(vapID));
        return -1;
    }
    const MssidConfig &n = *p;
    if (!swMssidConfigValid(&n)) {
        logEvent<LOG_MSSID_FAIL_CONFIGURE_SSID>(n.essid);
        return -1;
    }
    // The lookup takes its key from the record it fills, so the key must be set first.
    o.key = n.key;
    // A key that now leads to another radio or VAP is refused. Otherwise the steps that follow
    // would compare with, and work on, the interfaces of a different SSID.
    if (n.key == MSSID_KEY_NOUSED || ucMssidGetConfigByKey(&o) != 0 || o.radioID != n.radioID ||
        o.vapID != n.vapID) {
        logEvent<LOG_MSSID_FAIL_GET_USER_CFG>(n.essid);
        logEvent<LOG_MSSID_FAIL_CONFIGURE_SSID>(n.essid);
        return -1;
    }
    return 0;
}

// Both set paths, once the pair is valid: a new name no other SSID of the
// radio holds; n takes the stored interfaces and o the new description.
static int l_takeStored(MssidConfig &n, MssidConfig &o) {
    if (l_renameTaken(n, o)) {
        logEvent<LOG_MSSID_SSID_ALREADY_EXIST>(n.essid);
        logEvent<LOG_MSSID_FAIL_CONFIGURE_SSID>(n.essid);
        return -1;
    }
    // The caller's interface names are not relied on; the stored ones are what the driver steps
    // address.
    l_copy(n.radioif, o.radioif);
    l_copy(n.bssif, o.bssif);
    // With the description made equal, l_same can find no difference in it. A change of the
    // description alone thus skips the driver and goes straight to the save.
    std::memcpy(o.description, n.description, sizeof o.description);
    return 0;
}

// The record saved; false after the log says it was not.
static bool l_save(const MssidConfig &c) {
    if (ucMssidSetConfig(&c) == 0) return true;
    logEvent<LOG_MSSID_FAIL_SET_USER_CFG>(c.essid);
    return false;
}

// Enable and disable: the stored record of rec's radio and name into s, and
// into c and rec with only the status changed.
static bool l_withStatus(MssidConfig *rec, uint32_t status, MssidConfig &s, MssidConfig &c) {
    if (!rec) return false;
    if (!l_stored(s, rec->radioID, rec->essid)) {
        logEvent<LOG_MSSID_FAIL_GET_USER_CFG>(rec->essid);
        return false;
    }
    // s keeps the status as it was, so the caller can tell whether anything changes, while c is
    // what will be applied and saved. Of rec only radio and name were used; its other fields are
    // overwritten with the stored ones.
    c = s;
    c.status = status;
    *rec = c;
    return true;
}

// Changes the driver first and the store last. When l_same finds no difference, radio and daemons
// are left alone and the record is just saved. Otherwise the new status picks the branch, because
// an SSID that ends up disabled must leave its bridge, while an enabled one joins or changes it.
int swMssidSetConfig(MssidConfig *n) {
    SeqLock lock;
    MssidConfig o{};
    if (l_validStoredPair(n, o) != 0) return -1;
    if (l_takeStored(*n, o) != 0) return -1;
    if (!l_same(*n, o)) {
        int rc;
        _mssidRadioDown(*n);
        _mssidDownVap(*n);
        if (n->status == 1) {
            rc = _mssidCompareSetVap(*n, o);
            // The sequence goes on after a rollback, because the radio is still down and must come
            // back with the old settings.
            if (rc != 0) l_rollBackFields(*n, o);
            _mssidRadioUp(*n);
            _mssidSetVifsHwaddr(*n);
            // After a failure the VAP comes up only if it was enabled before. The bridge was not
            // touched yet in this branch, so it needs no undoing. On success, going from VLAN 10
            // to 20 moves an SSID that was enabled, while one that was disabled simply joins 20.
            if (rc == 0 || o.status == 1) _mssidUpVap(*n);
            if (rc == 0) {
                // A disabled SSID is in no bridge, and its old VLAN may be gone.
                if (o.status == 1)
                    _mssidBridgeReset(n->bssif, o.vlan, n->vlan);
                else
                    _mssidBridgeSet(n->bssif, n->vlan);
            }
        } else {
            // The old VLAN is the one the interface is in, so that is the one to leave; n may
            // already name another.
            _mssidBridgeUnset(n->bssif, o.vlan);
            rc = _mssidCompareSetVap(*n, o);
            if (rc != 0) {
                l_rollBackFields(*n, o);
                // The rollback covers only the driver fields, so the bridge membership given up
                // above is restored separately.
                if (o.status == 1) _mssidBridgeSet(o.bssif, o.vlan);
            }
            _mssidRadioUp(*n);
            if (rc != 0 && o.status == 1) {
                _mssidSetVifsHwaddr(*n);
                _mssidUpVap(*n);
            }
        }
        _mssidRestartAuthDaemons();
        _mssidRadioStart(*n);
        // Leaving before the save keeps the old record in the store, matching the fields just
        // rolled back.
        if (rc != 0) {
            logEvent<LOG_MSSID_FAIL_CONFIGURE_SSID>(n->essid);
            return -1;
        }
    }
    if (!l_save(*n)) {
        logEvent<LOG_MSSID_FAIL_CONFIGURE_SSID>(n->essid);
        return -1;
    }
    _mssidUptBssBandSteer();
    return 0;
}

namespace {
// The SSIDs of one radio whose replayed enables wait, as stored now.
struct ReplayRadio {
    // Holds at least one record, since a group is created together with its first SSID; the code
    // below calls front() without a check.
    std::vector<MssidConfig> on;
};

// The waiting enables by radio, in the order their radios were first
// enabled; an SSID a later line disabled or deleted again had its own
// sequence run then, and is left out.
std::vector<ReplayRadio> l_replayRadios(const std::vector<uint32_t> &keys) {
    // An SSID enabled, disabled and enabled again is queued twice. Keys 7, 9, 7 on one radio give
    // a single group holding 7 and 9, because the second 7 is found in it.
    std::vector<ReplayRadio> radios;
    for (uint32_t key : keys) {
        MssidConfig c{};
        c.key = key;
        if (ucMssidGetConfigByKey(&c) != 0 || c.status != 1) continue;
        auto same = [&](const ReplayRadio &r) { return l_sameName(r.on.front().radioif, c.radioif); };
        auto at = std::find_if(radios.begin(), radios.end(), same);
        if (at == radios.end())
            radios.push_back({{c}});
        else if (std::none_of(at->on.begin(), at->on.end(), [&](const MssidConfig &o) { return o.key == key; }))
            at->on.push_back(c);
    }
    return radios;
}

// The enable's device steps for every SSID of one radio at once: the radio
// goes down and up once instead of once per SSID.
void l_replayRadioUp(const ReplayRadio &r) {
    // Any record of the group would do, since they share the radio interface. The order of steps
    // is that of swMssidEnable and should change together with it.
    const MssidConfig &radio = r.on.front();
    _mssidRadioDown(radio);
    for (const MssidConfig &c : r.on) adWlanBssEnableSet(c.bssif, 1);
    _mssidRadioUp(radio);
    for (const MssidConfig &c : r.on) _mssidUpVap(c);
    _mssidSetVifsHwaddr(radio);
    for (const MssidConfig &c : r.on) _mssidBridgeSet(c.bssif, c.vlan);
}

// The replay's settle point after the last SSID block.
void l_replayApply() {
    SeqLock lock;
    // The queue is emptied as it is read, so these enables are not applied a second time.
    const std::vector<ReplayRadio> radios = l_replayRadios(std::exchange(g_replayEnabled, {}));
    // With nothing waiting, radios and daemons are not disturbed.
    if (radios.empty()) return;
    for (const ReplayRadio &r : radios) l_replayRadioUp(r);
    _mssidRestartAuthDaemons();
    for (const ReplayRadio &r : radios) _mssidRadioStart(r.on.front());
    _mssidUptBssBandSteer();
    for (const ReplayRadio &r : radios)
        for (const MssidConfig &c : r.on) _mssidBandWidthSet(c);
}
}  // namespace

// Works from the stored record; the caller supplies only radio and name and gets the full record
// back. It either runs the device steps now or, during the boot replay, leaves them to
// l_replayApply.
int swMssidEnable(MssidConfig *rec) {
    SeqLock lock;
    MssidConfig s, c;
    if (!l_withStatus(rec, 1, s, c)) return -1;
    // Already enabled counts as success, without taking the radio down for the other SSIDs.
    if (s.status != 0) {
        logEvent<LOG_MSSID_ENABLE_SSID>(c.essid);
        return 0;
    }
    if (!swMssidConfigValid(&c)) return -1;
    if (bootReplayDeferBlocks(l_replayApply, "ssid")) {
        // The save has to happen now, because l_replayRadios reads the record again by its key and
        // skips one whose stored status is not 1.
        if (!l_save(c)) return -1;
        g_replayEnabled.push_back(c.key);
        logEvent<LOG_MSSID_ENABLE_SSID>(c.essid);
        return 0;
    }
    _mssidRadioDown(c);
    adWlanBssEnableSet(c.bssif, 1);
    _mssidRadioUp(c);
    _mssidUpVap(c);
    _mssidSetVifsHwaddr(c);
    _mssidBridgeSet(c.bssif, c.vlan);
    _mssidRestartAuthDaemons();
    _mssidRadioStart(c);
    if (!l_save(c)) return -1;
    _mssidUptBssBandSteer();
    // c carries the stored rate limit, so this is where a limit set while the SSID was disabled
    // reaches the driver.
    _mssidBandWidthSet(c);
    logEvent<LOG_MSSID_ENABLE_SSID>(c.essid);
    return 0;
}

int swMssidDisable(MssidConfig *rec) {
    SeqLock lock;
    MssidConfig s, c;
    if (!l_withStatus(rec, 0, s, c)) return -1;
    // An SSID that is not enabled only gets the log entry. During the replay, the saved status 0
    // also drops an enable still waiting for this SSID.
    if (s.status == 1) {
        _mssidRadioDown(c);
        _mssidDownVap(c);
        _mssidBridgeUnset(c.bssif, c.vlan);
        _mssidRestartAuthDaemons();
        _mssidRadioStart(c);
        if (!l_save(c)) return -1;
        _mssidUptBssBandSteer();
    }
    logEvent<LOG_MSSID_DISABLE_SSID>(c.essid);
    return 0;
}

namespace {
// Expects the caller to hold the lock and to pass its own copy of the record, because the event
// and the log need the name after the store has dropped it. Both results are looked at only after
// the radio is running again, so a failure does not leave the other SSIDs off the air.
int l_delete(MssidConfig &c) {
    _mssidRadioDown(c);
    _mssidDownVap(c);
    int rcBridge = _mssidBridgeUnset(c.bssif, c.vlan);  // _mssidUnSetVap
    int rcOff = _mssidDestroyVap(c);
    _mssidRadioUp(c);
    _mssidRestartAuthDaemons();
    _mssidRadioStart(c);
    // The record stays in the store after a failure, so the delete can be tried again.
    if (rcBridge != 0 || rcOff != 0) {
        logEvent<LOG_MSSID_FAIL_DELETE_SSID>(c.essid);
        return -1;
    }
    ucMssidDelConfig(&c);
    _mssidUptBssBandSteer();
    l_notifySsid(NOTIFY_WLAN_SSID_DELETE, c);
    logEvent<LOG_MSSID_DELETE_SSID>(c.essid);
    return 0;
}
}  // namespace

int swMssidDelConfigByKey(uint32_t key) {
    SeqLock lock;
    MssidConfig c{};
    c.key = key;
    if (key == MSSID_KEY_NOUSED || ucMssidGetConfigByKey(&c) != 0) {
        logEvent<LOG_MSSID_FAIL_DELETE_SSID>("");
        return -1;
    }
    return l_delete(c);
}

int swMssidDelConfigByEssid(uint32_t radioID, const char *essid) {
    SeqLock lock;
    if (!RADIO_ID_VALID(radioID) || !essid) {
        MSSID_ASSERT(RADIO_ID_VALID(radioID));
        return -1;
    }
    MssidConfig c;
    if (!l_stored(c, radioID, essid)) {
        char name[34];
        l_copy(name, essid);
        logEvent<LOG_MSSID_FAIL_DELETE_SSID>(static_cast<const char *>(name));
        return -1;
    }
    return l_delete(c);
}

// Creates the SSID disabled, so it needs no radio restart, bridge or daemon step; swMssidEnable
// does those later.
int swMssidCliAddConfig(MssidConfig *n) {
    SeqLock lock;
    uint16_t vap = l_addPrelude(n);
    if (!vap) return -1;
    ucMssidConfigSetDefault(n);
    // _mssidCreateVap switches the BSS on, and _mssidSetVap then switches it off again by writing
    // this status 0.
    n->status = 0;
    if (_mssidSetIfnameToConfig(*n) != 0 || _mssidCreateVap(*n) != 0) {
        // Nothing has been announced at this point, so returning the index is enough and no
        // l_retract is needed.
        ucMssidFreeID(vap);
        logEvent<LOG_MSSID_FAIL_CREATE_SSID>(n->essid);
        return -1;
    }
    int rc = _mssidSetVap(*n);
    if (rc == 0) {
        rc = ucMssidAddConfig(n);
        if (rc != 0) logEvent<LOG_MSSID_FAIL_SET_USER_CFG>(n->essid);
    }
    if (rc != 0) {
        _mssidDestroyVap(*n);
        l_retract(*n);
        ucMssidFreeID(vap);
        logEvent<LOG_MSSID_FAIL_CREATE_SSID>(n->essid);
        return -1;
    }
    l_notifySsid(NOTIFY_WLAN_SSID_ADD, *n);
    logEvent<LOG_MSSID_CREATE_SSID>(n->essid);
    return 0;
}

int swMssidCliSetConfig(MssidConfig *n) {
    SeqLock lock;
    MssidConfig o{};
    if (l_validStoredPair(n, o) != 0) return -1;
    // An enabled SSID is refused here unless its description differs from the stored one. The test
    // must come before l_takeStored, which overwrites the description in o.
    if (o.status != 0 && std::strncmp(o.description, n->description, sizeof o.description) == 0) {
        MSSID_DBG("ssid is enable, please disable before setting\n");
        logEvent<LOG_MSSID_FAIL_CONFIGURE_SSID>(n->essid);
        return -1;
    }
    if (l_takeStored(*n, o) != 0) return -1;
    // Only the changed fields are written, without taking the radio or the VAP down.
    if (!l_same(*n, o) && _mssidCompareSetVap(*n, o) != 0) {
        l_rollBackFields(*n, o);
        logEvent<LOG_MSSID_FAIL_CONFIGURE_SSID>(n->essid);
        return -1;
    }
    if (!l_save(*n)) {
        logEvent<LOG_MSSID_FAIL_CONFIGURE_SSID>(n->essid);
        return -1;
    }
    return 0;
}

// The lock nests, so fn may call functions such as swMssidStoreConfig that take it again. If fn
// reaches l_publish, the lock is open while subscribers run, and the read and store around it are
// no longer one unit.
int swMssidRunLocked(const std::function<int()> &fn) {
    SeqLock lock;
    return fn();
}

int swMssidStoreConfig(const MssidConfig *ssid) {
    SeqLock lock;
    return ucMssidSetConfig(ssid);
}

void _mssidNotifyAccessCtrl(void *payload) {
    if (!payload) return;
    AccessCtrlEntryEvent ev;
    std::memcpy(&ev, payload, sizeof ev);
    // The names come from the sender, so they are cut at 32 characters before any string function
    // reads them.
    ev.name[32] = ev.newName[32] = '\0';
    SeqLock lock;
    // The loop walks a copy of the table, because swMssidSetConfig changes the store and may open
    // the lock for events in between.
    TableBuf buf(allRecords());
    MssidTable *t = buf.get();
    if (ucMssidGetTable(RADIO_ALL_NUM(), t) != 0) return;
    for (int i = 0; i < t->ssid_num; ++i) {
        MssidConfig c = t->ssid[i];
        if (std::strncmp(c.accessCtrlName, ev.name, sizeof c.accessCtrlName) != 0) continue;
        // Type 2 renames the entry and type 1 removes it. With "guests" renamed to "visitors",
        // each SSID bound to "guests" goes through the full set sequence with the new name.
        if (ev.type == 2)
            l_copy(c.accessCtrlName, ev.newName);
        else if (ev.type == 1)
            l_copy(c.accessCtrlName, "");
        else
            continue;
        swMssidSetConfig(&c);
    }
}

namespace {
// A schedule never puts an SSID on the air that its own settings keep off,
// and leaves a virtual AP alone that already is where the schedule wants it.
void l_scheduleVap(const MssidConfig &c, bool up) {
    // Only the virtual AP is switched; the stored status stays as it is and decides whether a
    // later schedule may bring the SSID up.
    if (up && c.status != 1) return;
    if ((adWlanBssStatusGet(c.bssif) != 0) == up) return;
    up ? _mssidUpVap(c) : _mssidDownVap(c);
}

void l_allVap(bool up) {
    TableBuf buf(allRecords());
    MssidTable *t = buf.get();
    if (ucMssidGetTable(RADIO_ALL_NUM(), t) != 0) return;
    for (int i = 0; i < t->ssid_num; ++i) l_scheduleVap(t->ssid[i], up);
}
}  // namespace

void _mssidNotifyScheduleEvent(void *payload) {
    if (!payload) return;
    ScheduleEventMsg ev;
    std::memcpy(&ev, payload, sizeof ev);
    SeqLock lock;
    switch (ev.type) {
        case 0:
        case 1: {
            // Terminated first, since the name is used as a string from here on; an empty one is
            // ignored.
            ev.u.ssid.essid[32] = '\0';
            if (!ev.u.ssid.essid[0]) return;
            uint8_t id = ucRadioIndexToId(ev.u.ssid.radioNum);
            // An ID of 0 means that the index belongs to no radio.
            if (!id) {
                MSSID_ASSERT(RADIO_ID_VALID(radioID));
                return;
            }
            MssidConfig c;
            if (!l_stored(c, id, ev.u.ssid.essid)) {
                MSSID_DBG("no such ssid to process the event. radio :%x, ssid: %s\n", id, ev.u.ssid.essid);
                return;
            }
            // Type 0 takes the one SSID down and type 1 brings it up; types 2 and 3 do the same
            // for all of them.
            l_scheduleVap(c, ev.type == 1);
            return;
        }
        case 2: l_allVap(false); return;
        case 3: l_allVap(true); return;
        default: MSSID_DBG("Ignored msg type: %d\n", int(ev.type)); return;
    }
}

int swMssidInit() {
    // A failed step does not stop the later ones; the log event tells whether all of them worked.
    bool ok = true;
    if (adWlanBssInit() != 0) ok = false;
    if (ucMssidInit() != 0) ok = false;
    if (zuxMssidCliInit() != 0) ok = false;
    if (zuxMssidHttpInit() != 0) ok = false;
    if (zuxMssidXcsInit() != 0) ok = false;
    if (notify_reg(NOTIFY_SCHEDULE, _mssidNotifyScheduleEvent, 10) != 0) ok = false;
    if (notify_reg(NOTIFY_ACCESS_CTRL_ENTRY, _mssidNotifyAccessCtrl, 10) != 0) ok = false;
    if (ok)
        logEvent<LOG_MSSID_INIT_OK>();
    else
        logEvent<LOG_MSSID_INIT_FAIL>();
    return 0;
}

// SSID apply layer: the events and the driver and bridge steps of the sequences.
#include "wlan/swMssidSteps.h"

#include <arpa/inet.h>

#include <vector>

#include "core/events.h"
#include "core/logCodes.h"
#include "net/swNetif.h"
#include "pal/clock.h"
#include "pal/conv.h"
#include "platform/adWlanFrame.h"
#include "platform/adWlanVap.h"
#include "wlan/swBandWidth.h"

namespace mssid {
// Used for log texts only; values not listed read as "auto".
static const char *l_versionWord(int v) { return v == 1 ? "wpa" : v == 2 ? "wpa2" : "auto"; }
static const char *l_cipherWord(int c) { return c == 2 ? "tkip" : c == 3 ? "aes" : "auto"; }

// ---- events ----

static WlanSsidNotifyMsg l_msg(uint32_t op, const MssidConfig &c) {
    // Zeroed first, so fields that an event does not use, such as oldEssid or name, go out empty.
    WlanSsidNotifyMsg m{};
    m.op = op;
    m.radioID = c.radioID;
    l_copy(m.essid, c.essid);
    l_copy(m.ifname, c.bssif);
    return m;
}

// Runs the subscribers with the module lock fully released, so that they do not hold up others
// waiting for it. At a nesting depth of 2 it unlocks twice, publishes and locks twice again.
// Another sequence may run in between, so callers must not count on the store being unchanged
// afterwards.
static void l_publish(int event, const WlanSsidNotifyMsg &m) {
    const int held = t_seqDepth;
    for (int i = 0; i < held; ++i) g_seq.unlock();
    t_seqDepth = 0;
    eventPublish(event, m);
    for (int i = 0; i < held; ++i) g_seq.lock();
    t_seqDepth = held;
}

void l_notifySsid(uint32_t op, const MssidConfig &c, const char *oldName) {
    WlanSsidNotifyMsg m = l_msg(op, c);
    if (oldName) l_copy(m.oldEssid, oldName);
    l_publish(NOTIFY_WLAN_SSID, m);
}

static void l_notifyPortal(const MssidConfig &c) {
    // Only 1 means on; any other portal value is announced as off.
    WlanSsidNotifyMsg m = l_msg(c.portal == 1 ? NOTIFY_WLAN_SSID_PORTAL_ON : NOTIFY_WLAN_SSID_PORTAL_OFF, c);
    l_publish(NOTIFY_WLAN_SSID_PORTAL, m);
}

// Both an empty name and the word "None" stand for no access-control entry.
static bool l_bound(const MssidConfig &c) { return c.accessCtrlName[0] && std::strcmp(c.accessCtrlName, "None") != 0; }

// ---- driver and bridge steps ----


void _mssidRadioDown(const MssidConfig &c) { adWlanDown(c.radioif); }
int _mssidRadioUp(const MssidConfig &c) { return adWlanUp(c.radioif); }
int _mssidRadioStart(const MssidConfig &c) {
    // During the start-up batch the radio is only noted for l_startupBatchRun, so 0 means
    // accepted, not started.
    if (g_batch.on) return g_batch.radios.insert(c.radioif), 0;
    return adWlanstart(c.radioif);
}
// Creating and destroying a VAP comes down to the driver's enable switch for the BSS, so bssif
// must be filled in first by _mssidSetIfnameToConfig or from the store.
int _mssidCreateVap(const MssidConfig &c) { return adWlanBssEnableSet(c.bssif, 1); }
int _mssidDestroyVap(const MssidConfig &c) { return adWlanBssEnableSet(c.bssif, 0); }
void _mssidUpVap(const MssidConfig &c) { adWlanBssUp(c.bssif); }
void _mssidDownVap(const MssidConfig &c) { adWlanBssDown(c.bssif); }
int _mssidSetVifsHwaddr(const MssidConfig &c) { return adWlanVifsHwaddrSet(c.radioif); }

int _mssidRestartAuthDaemons() {
    if (g_batch.on) return g_batch.restart = true, 0;
    // The apply sequences call this with the module lock held, so other users of the lock wait
    // through this second as well.
    plat_sleep(1);
    return adWlanEapdNasRestart();
}

// Does once what the sequences put off while the batch was on. It keeps their order, daemons
// before radio starts, and does nothing when no batch is on.
void l_startupBatchRun() {
    SeqLock lock;
    if (!g_batch.on) return;
    // Must be cleared before the work starts, or _mssidUptBssBandSteer would just set its flag
    // again and return.
    g_batch.on = false;
    if (g_batch.restart) {
        plat_sleep(1);
        adWlanEapdNasRestart();
    }
    for (const auto &radio : g_batch.radios) adWlanstart(radio.c_str());
    if (g_batch.bandSteer) _mssidUptBssBandSteer();
    g_batch = StartupBatch{};
}

static bool l_vlanOk(int vlan) {
    if (vlan < 0 || vlan > 4094) {
        MSSID_ASSERT(MSSID_VLAN_VALID(vlan));
        return false;
    }
    return true;
}
// VLAN 0 is treated as VLAN 1, so 0 and 1 lead to the same bridge, while 20 stays 20.
static int l_vid(int vlan) { return vlan == 0 ? 1 : vlan; }

int _mssidBridgeSet(const char *ifname, int vlan) {
    if (!l_vlanOk(vlan)) return -1;
    int rc = swNetif_vlan_vlan_add(uint32_t(l_vid(vlan)), ifname);
    // The driver is told even when the bridge step failed, and either failure makes the result -1.
    // The last argument is 1 for joining a VLAN and 2 for leaving it.
    if (adWlanBssSyncVlan(ifname, l_vid(vlan), 1) != 0) rc = -1;
    return rc == 0 ? 0 : -1;
}

int _mssidBridgeUnset(const char *ifname, int vlan) {
    if (!l_vlanOk(vlan)) return -1;
    swNetif_vlan_vlan_del(uint32_t(l_vid(vlan)), ifname);
    // The caller gets the driver's answer; l_delete takes a nonzero one as a failed delete and
    // keeps the record.
    return adWlanBssSyncVlan(ifname, l_vid(vlan), 2);
}

int _mssidBridgeReset(const char *ifname, int oldVlan, int newVlan) {
    // Both VLANs are checked before anything moves, so a bad one leaves the interface where it
    // was. Going from 0 to 20 moves the bridge from 1 to 20, then tells the driver to leave 1 and
    // join 20.
    if (!l_vlanOk(oldVlan) || !l_vlanOk(newVlan)) return -1;
    swNetif_vlan_vlan_change(uint32_t(l_vid(newVlan)), uint32_t(l_vid(oldVlan)), ifname);
    int rc = adWlanBssSyncVlan(ifname, l_vid(oldVlan), 2);
    if (adWlanBssSyncVlan(ifname, l_vid(newVlan), 1) != 0) rc = -1;
    return rc;
}

// Needs vapID and radioID to be set already, which is why the adds call it only after the index is
// allocated.
int _mssidSetIfnameToConfig(MssidConfig &c) {
    const char *bss = adWlanVapIndexToName(c.vapID);
    if (!bss) return -1;
    l_copy(c.bssif, bss);
    const char *radio = adWlanRadioIndexToName(c.radioID);
    if (!radio) return -1;
    l_copy(c.radioif, radio);
    return 0;
}

static int _mssidSetSecurity(const MssidConfig &c) {
    if (!MSSID_VAPID_VALID(c.vapID)) {
        MSSID_ASSERT(MSSID_VAPID_VALID(c.vapID));
        return -1;
    }
    const MssidSecurity &s = c.security;
    // Each type sets the authentication mode before its own settings, and logs only when both
    // driver calls worked.
    switch (s.type) {
        case MSSID_SEC_NONE:
            if (adWlanSecurityAuthSet(c.bssif, 1) != 0 || adWlanSecurityDisableSet(c.bssif) != 0) {
                MSSID_ERR("failed to disable security, vapID: %x\n", c.vapID);
                return -1;
            }
            logEvent<LOG_MSSID_DISABLE_SECURITY_SSID>(c.essid);
            return 0;
        case MSSID_SEC_WEP: {
            // The mask keeps the index within the four keys, and the driver counts them from 1: a
            // default_key of 2 selects keys[2] and is sent as 3.
            int d = s.wep.default_key & 3;
            const MssidWepKey &k = s.wep.keys[d];
            if (adWlanSecurityAuthSet(c.bssif, s.wep.sub_type) != 0 ||
                adWlanSecurityWepSet(c.bssif, k.format, d + 1, k.key) != 0) {
                MSSID_ERR("failed to set wep, vapID: %x\n", c.vapID);
                return -1;
            }
            logEvent<LOG_MSSID_SET_SSID_WEP_TYPE>(c.essid, k.len == 5 ? "wep64" : "wep128",
                                                  k.format == 1 ? "hex" : "ascii", d + 1);
            return 0;
        }
        case MSSID_SEC_WPA: {
            char server[20];
            // The address is kept in host byte order, while the text conversion is handed network
            // order.
            IpInt2Str(htonl(s.radius.server), server);
            if (adWlanSecurityAuthSet(c.bssif, 1) != 0 ||
                adWlanSecurityWpaSet(c.bssif, s.radius.version, s.radius.cipher, server, int(s.radius.port),
                                     s.radius.secret, int(s.radius.rekey)) != 0) {
                MSSID_ERR("failed to set wpa, vapID: %x\n", c.vapID);
                return -1;
            }
            // A port of 0 is logged as 1812, the standard RADIUS port, while the driver call above
            // receives the stored 0.
            logEvent<LOG_MSSID_SET_SSID_WPA_VERSION>(c.essid, l_versionWord(s.radius.version),
                                                     l_cipherWord(s.radius.cipher), static_cast<const char *>(server),
                                                     int(s.radius.port ? s.radius.port : 1812), int(s.radius.rekey));
            return 0;
        }
        case MSSID_SEC_PSK:
            if (adWlanSecurityAuthSet(c.bssif, 1) != 0 ||
                adWlanSecurityWpaPskSet(c.bssif, s.psk.version, s.psk.cipher, s.psk.key, int(s.psk.rekey)) != 0) {
                MSSID_ERR("failed to set psk, vapID: %x\n", c.vapID);
                return -1;
            }
            logEvent<LOG_MSSID_SET_SSID_PSK_VERSION>(c.essid, l_versionWord(s.psk.version), l_cipherWord(s.psk.cipher),
                                                     int(s.psk.rekey));
            return 0;
        default: return -1;
    }
}

static int _mssidSetAccessCtrl(const MssidConfig &c) {
    if (strnlen(c.accessCtrlName, sizeof c.accessCtrlName) > 32) return -1;
    // A bind carries the entry's name; an unbind goes out with an empty one.
    WlanSsidNotifyMsg m = l_msg(l_bound(c) ? NOTIFY_WLAN_SSID_ACCESS_CTRL_BIND : NOTIFY_WLAN_SSID_ACCESS_CTRL_UNBIND, c);
    if (l_bound(c)) l_copy(m.name, c.accessCtrlName);
    l_publish(NOTIFY_WLAN_SSID_ACCESS_CTRL, m);
    return 0;
}

int _mssidSetVap(const MssidConfig &c) {
    if (!MSSID_VAPID_VALID(c.vapID)) {
        MSSID_ASSERT(MSSID_VAPID_VALID(c.vapID));
        return -1;
    }
    // A failed step does not stop the rest, so the result only says that something failed, not
    // what. The portal and access-control events are published either way, which is why a failed
    // add has to call l_retract.
    int rc = 0;
    if (adWlanBssEnableSet(c.bssif, int(c.status)) != 0) rc = -1;
    if (adWlanBssSsidSet(c.bssif, c.essid) != 0) rc = -1;
    if (adWlanBssNetworkTypeSet(c.bssif, int(c.broadcast)) != 0) rc = -1;
    if (adWlanBssApIoslationSet(c.bssif, int(c.isolation)) != 0) rc = -1;
    if (_mssidSetSecurity(c) != 0) rc = -1;
    l_notifyPortal(c);
    if (_mssidSetAccessCtrl(c) != 0) rc = -1;
    return rc;
}

// Writes only the fields in which n differs from o, where o must describe what the driver holds
// now. Because the two roles are plain arguments, l_rollBackFields can swap them to go back.
int _mssidCompareSetVap(const MssidConfig &n, const MssidConfig &o) {
    int rc = 0;
    if (n.status != o.status && adWlanBssEnableSet(n.bssif, int(n.status)) != 0) rc = -1;
    if (!l_sameName(n.essid, o.essid)) {
        if (adWlanBssSsidSet(n.bssif, n.essid) != 0) rc = -1;
        // Subscribers get both names, so they can carry over what they hold under the old one.
        l_notifySsid(NOTIFY_WLAN_SSID_CHANGE, n, o.essid);
        logEvent<LOG_MSSID_CHANGE_SSID>(o.essid, n.essid);
    }
    if (n.broadcast != o.broadcast) {
        if (adWlanBssNetworkTypeSet(n.bssif, int(n.broadcast)) != 0) rc = -1;
        if (n.broadcast == 1)
            logEvent<LOG_MSSID_ON_SSID_BROADCAST>(n.essid);
        else
            logEvent<LOG_MSSID_OFF_SSID_BROADCAST>(n.essid);
    }
    if (n.isolation != o.isolation) {
        if (adWlanBssApIoslationSet(n.bssif, int(n.isolation)) != 0) rc = -1;
        if (n.isolation == 1)
            logEvent<LOG_MSSID_ENABLE_ISOLATION_SSID>(n.essid);
        else
            logEvent<LOG_MSSID_DISABLE_ISOLATION_SSID>(n.essid);
    }
    // The whole block is compared byte by byte, so a difference in a part the current type does
    // not use also sets the security again.
    if (std::memcmp(&n.security, &o.security, sizeof n.security) != 0 && _mssidSetSecurity(n) != 0) rc = -1;
    // Only logged here: the move between bridges is up to swMssidSetConfig, which knows whether
    // the interface is in one.
    if (n.vlan != o.vlan) logEvent<LOG_MSSID_BINDED_SSID_VLAN>(n.essid, int(n.vlan));
    if (n.portal != o.portal) {
        l_notifyPortal(n);
        if (n.portal == 1)
            logEvent<LOG_MSSID_ENABLE_PORTAL_SSID>(n.essid);
        else
            logEvent<LOG_MSSID_DISABLE_PORTAL_SSID>(n.essid);
    }
    if (std::strncmp(n.accessCtrlName, o.accessCtrlName, sizeof n.accessCtrlName) != 0 && _mssidSetAccessCtrl(n) != 0)
        rc = -1;
    return rc;
}

static void _mssidSetAllowBandSteer(const MssidConfig &c, int allow) {
    MSSID_DBG("%s bandsteering for ssid %s\n", allow ? "Allow" : "Donot allow", c.essid);
    adWlanBssProbsupSet(c.bssif, allow);
}

void _mssidUptBssBandSteer() {
    // While the batch is on, repeated calls collapse into one run at its end.
    if (g_batch.on) {
        g_batch.bandSteer = true;
        return;
    }
    TableBuf buf(allRecords());
    MssidTable *t = buf.get();
    if (ucMssidGetTable(RADIO_ALL_NUM(), t) != 0) return;
    int n = t->ssid_num;
    // Starts at 0 and is written for every SSID at the end, so one that has lost its partner on
    // the other band gets its old permission taken back.
    std::vector<int> flag(size_t(n), 0);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const MssidConfig &a = t->ssid[i], &b = t->ssid[j];
            // A pair must be on different bands and share name and security. "home" on 0x20 and on
            // 0x50 with equal PSK settings marks both; the same name on 0x20 and 0x21 is skipped,
            // as both IDs have the high half 2.
            if ((a.radioID >> 4) == (b.radioID >> 4) || !l_sameName(a.essid, b.essid) ||
                a.security.type != b.security.type)
                continue;
            bool same = false;
            // Only the settings of the type in use are compared, so leftovers of another type do
            // not part a pair.
            switch (a.security.type) {
                case MSSID_SEC_NONE: same = true; break;
                case MSSID_SEC_WEP: same = std::memcmp(&a.security.wep, &b.security.wep, sizeof a.security.wep) == 0; break;
                case MSSID_SEC_WPA:
                    same = std::memcmp(&a.security.radius, &b.security.radius, sizeof a.security.radius) == 0;
                    break;
                case MSSID_SEC_PSK: same = std::memcmp(&a.security.psk, &b.security.psk, sizeof a.security.psk) == 0; break;
                default: MSSID_DBG("Invalid security type\n"); continue;
            }
            if (same) flag[size_t(i)] = flag[size_t(j)] = 1;
        }
    for (int i = 0; i < n; ++i) _mssidSetAllowBandSteer(t->ssid[i], flag[size_t(i)]);
}

int _mssidBandWidthSet(const MssidConfig &c) { return swBandWidthCtrlSetByIfname(&c); }

// The driver back to the stored record after a changed-field apply failed,
// so that the store and the driver keep telling the same security.
void l_rollBackFields(const MssidConfig &n, const MssidConfig &o) {
    MSSID_ERR("apply of ssid %s failed, restoring its stored settings\n", o.essid);
    // The arguments are swapped on purpose: the stored record becomes the target and the failed
    // one the assumed driver state. After a failed rename from "lab1" to "lab2" this sets "lab1"
    // again and also announces the change back.
    _mssidCompareSetVap(o, n);
}

// The portal and access-control modules heard of an SSID that a failed add
// never created: they are told it is gone again.
void l_retract(const MssidConfig &c) {
    // Built directly rather than through l_notifyPortal, which would announce the portal as on
    // again if the record has it enabled.
    WlanSsidNotifyMsg m = l_msg(NOTIFY_WLAN_SSID_PORTAL_OFF, c);
    l_publish(NOTIFY_WLAN_SSID_PORTAL, m);
    m = l_msg(NOTIFY_WLAN_SSID_ACCESS_CTRL_UNBIND, c);
    l_publish(NOTIFY_WLAN_SSID_ACCESS_CTRL, m);
}

// Finds a record by radio and name. out is cleared before essid is read, so essid must not point
// into out. After a failed lookup, out must not be used as a record.
bool l_stored(MssidConfig &out, uint32_t radioID, const char *essid) {
    out = MssidConfig{};
    out.radioID = uint8_t(radioID);
    l_copy(out.essid, essid);
    return ucMssidGetConfigByEssid(&out) == 0;
}

// A new name that another SSID of the radio already holds would save two
// blocks of one name, and the replay would merge them into one.
bool l_renameTaken(const MssidConfig &n, const MssidConfig &o) {
    // An unchanged name is let through first, since the lookup would find the SSID itself and
    // report it as taken.
    return !l_sameName(n.essid, o.essid) && swMssidEssidExist(n.radioID, n.essid) == 1;
}

}  // namespace mssid

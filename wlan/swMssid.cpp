#include "wlan/swMssid.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "core/logCodes.h"
#include "net/swNetif.h"
#include "pal/clock.h"
#include "pal/conv.h"
#include "pal/notify.h"
#include "pal/product.h"
#include "platform/adWlanFrame.h"
#include "platform/adWlanSta.h"
#include "platform/adWlanVap.h"
#include "platform/swSys.h"
#include "wlan/swBandWidth.h"
#include "wlan/swRadio.h"
#include "core/events.h"
#include "wlan/zuxMssid.h"

#define MSSID_ASSERT(cond) AP_ASSERT_PRINT("<mssid>", cond)
#define MSSID_ERR(fmt, ...) AP_DEBUG(stdout, debugMssid, AP_TAGGED("mssid", "error"), fmt __VA_OPT__(, ) __VA_ARGS__)
#define MSSID_DBG(fmt, ...) AP_DEBUG(stdout, debugMssid, AP_TAGGED("mssid", "debug"), fmt __VA_OPT__(, ) __VA_ARGS__)

namespace {

// One apply sequence at a time; the access-control event runs Set inside it.
// The events of a sequence go out at their places in it, but with the lock
// given up for the publish: a subscriber may wait for a lock of its own
// whose holder waits for this one.
std::recursive_mutex g_seq;
thread_local int t_seqDepth = 0;
struct SeqLock {
    SeqLock() {
        g_seq.lock();
        ++t_seqDepth;
    }
    ~SeqLock() {
        --t_seqDepth;
        g_seq.unlock();
    }
    SeqLock(const SeqLock &) = delete;
    SeqLock &operator=(const SeqLock &) = delete;
};

int N() { return getMssidNumPerRadio(); }
int allRecords() { return N() * getRadioNum(); }

using TableBuf = MssidTableBuf;

bool l_same(const MssidConfig &a, const MssidConfig &b) { return std::memcmp(&a, &b, sizeof a) != 0 ? false : true; }
bool l_sameName(const char *a, const char *b) { return std::strncmp(a, b, MSSID_ESSID_MAX) == 0; }

template <size_t M>
void l_copy(char (&dst)[M], const char *src) {
    std::memset(dst, 0, M);
    if (src) std::memcpy(dst, src, strnlen(src, M - 1));
}

const char *l_versionWord(int v) { return v == 1 ? "wpa" : v == 2 ? "wpa2" : "auto"; }
const char *l_cipherWord(int c) { return c == 2 ? "tkip" : c == 3 ? "aes" : "auto"; }

bool l_isHex(const char *s, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// 8-63 characters of any kind, or 64 hexadecimal digits.
bool l_passphraseValid(const char *s, size_t size) {
    size_t n = strnlen(s, size);
    if (n == 64) return l_isHex(s, n);
    return n >= 8 && n <= 63;
}

bool l_rekeyValid(uint32_t rekey) { return rekey == 0 || (rekey >= 30 && rekey <= 8640000); }

// ---- events ----

WlanSsidNotifyMsg l_msg(uint32_t op, const MssidConfig &c) {
    WlanSsidNotifyMsg m{};
    m.op = op;
    m.radioID = c.radioID;
    l_copy(m.essid, c.essid);
    l_copy(m.ifname, c.bssif);
    return m;
}

void l_publish(int event, const WlanSsidNotifyMsg &m) {
    const int held = t_seqDepth;
    for (int i = 0; i < held; ++i) g_seq.unlock();
    t_seqDepth = 0;
    eventPublish(event, m);
    for (int i = 0; i < held; ++i) g_seq.lock();
    t_seqDepth = held;
}

void l_notifySsid(uint32_t op, const MssidConfig &c, const char *oldName = nullptr) {
    WlanSsidNotifyMsg m = l_msg(op, c);
    if (oldName) l_copy(m.oldEssid, oldName);
    l_publish(NOTIFY_WLAN_SSID, m);
}

void l_notifyPortal(const MssidConfig &c) {
    WlanSsidNotifyMsg m = l_msg(c.portal == 1 ? NOTIFY_WLAN_SSID_PORTAL_ON : NOTIFY_WLAN_SSID_PORTAL_OFF, c);
    l_publish(NOTIFY_WLAN_SSID_PORTAL, m);
}

bool l_bound(const MssidConfig &c) { return c.accessCtrlName[0] && std::strcmp(c.accessCtrlName, "None") != 0; }

// ---- driver and bridge steps ----

// Start-up: from the replay of the saved configuration to the end of the
// factory SSIDs, each sequence's one-second wait, restart of the
// authentication daemons and radio start are gathered and done once at the
// end, off the start-up thread, under the sequence lock (guarded by it).
struct StartupBatch {
    bool on = false;
    bool restart = false;
    std::set<std::string> radios;
};
StartupBatch g_batch;

void _mssidRadioDown(const MssidConfig &c) { adWlanDown(c.radioif); }
int _mssidRadioUp(const MssidConfig &c) { return adWlanUp(c.radioif); }
int _mssidRadioStart(const MssidConfig &c) {
    if (g_batch.on) return g_batch.radios.insert(c.radioif), 0;
    return adWlanstart(c.radioif);
}
int _mssidCreateVap(const MssidConfig &c) { return adWlanBssEnableSet(c.bssif, 1); }
int _mssidDestroyVap(const MssidConfig &c) { return adWlanBssEnableSet(c.bssif, 0); }
void _mssidUpVap(const MssidConfig &c) { adWlanBssUp(c.bssif); }
void _mssidDownVap(const MssidConfig &c) { adWlanBssDown(c.bssif); }
int _mssidSetVifsHwaddr(const MssidConfig &c) { return adWlanVifsHwaddrSet(c.radioif); }

int _mssidRestartAuthDaemons() {
    if (g_batch.on) return g_batch.restart = true, 0;
    plat_sleep(1);
    return adWlanEapdNasRestart();
}

void l_startupBatchRun() {
    SeqLock lock;
    if (!g_batch.on) return;
    g_batch.on = false;
    if (g_batch.restart) {
        plat_sleep(1);
        adWlanEapdNasRestart();
    }
    for (const auto &radio : g_batch.radios) adWlanstart(radio.c_str());
    g_batch = StartupBatch{};
}

bool l_vlanOk(int vlan) {
    if (vlan < 0 || vlan > 4094) {
        MSSID_ASSERT(MSSID_VLAN_VALID(vlan));
        return false;
    }
    return true;
}
int l_vid(int vlan) { return vlan == 0 ? 1 : vlan; }

int _mssidBridgeSet(const char *ifname, int vlan) {
    if (!l_vlanOk(vlan)) return -1;
    int rc = swNetif_vlan_vlan_add(uint32_t(l_vid(vlan)), ifname);
    if (adWlanBssSyncVlan(ifname, l_vid(vlan), 1) != 0) rc = -1;
    return rc == 0 ? 0 : -1;
}

int _mssidBridgeUnset(const char *ifname, int vlan) {
    if (!l_vlanOk(vlan)) return -1;
    swNetif_vlan_vlan_del(uint32_t(l_vid(vlan)), ifname);
    return adWlanBssSyncVlan(ifname, l_vid(vlan), 2);
}

int _mssidBridgeReset(const char *ifname, int oldVlan, int newVlan) {
    if (!l_vlanOk(oldVlan) || !l_vlanOk(newVlan)) return -1;
    swNetif_vlan_vlan_change(uint32_t(l_vid(newVlan)), uint32_t(l_vid(oldVlan)), ifname);
    int rc = adWlanBssSyncVlan(ifname, l_vid(oldVlan), 2);
    if (adWlanBssSyncVlan(ifname, l_vid(newVlan), 1) != 0) rc = -1;
    return rc;
}

int _mssidSetIfnameToConfig(MssidConfig &c) {
    const char *bss = adWlanVapIndexToName(c.vapID);
    if (!bss) return -1;
    l_copy(c.bssif, bss);
    const char *radio = adWlanRadioIndexToName(c.radioID);
    if (!radio) return -1;
    l_copy(c.radioif, radio);
    return 0;
}

int _mssidSetSecurity(const MssidConfig &c) {
    if (!MSSID_VAPID_VALID(c.vapID)) {
        MSSID_ASSERT(MSSID_VAPID_VALID(c.vapID));
        return -1;
    }
    const MssidSecurity &s = c.security;
    switch (s.type) {
        case MSSID_SEC_NONE:
            if (adWlanSecurityAuthSet(c.bssif, 1) != 0 || adWlanSecurityDisableSet(c.bssif) != 0) {
                MSSID_ERR("failed to disable security, vapID: %x\n", c.vapID);
                return -1;
            }
            logEvent<LOG_MSSID_DISABLE_SECURITY_SSID>(c.essid);
            return 0;
        case MSSID_SEC_WEP: {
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
            IpInt2Str(htonl(s.radius.server), server);
            if (adWlanSecurityAuthSet(c.bssif, 1) != 0 ||
                adWlanSecurityWpaSet(c.bssif, s.radius.version, s.radius.cipher, server, int(s.radius.port),
                                     s.radius.secret, int(s.radius.rekey)) != 0) {
                MSSID_ERR("failed to set wpa, vapID: %x\n", c.vapID);
                return -1;
            }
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

int _mssidSetAccessCtrl(const MssidConfig &c) {
    if (strnlen(c.accessCtrlName, sizeof c.accessCtrlName) > 32) return -1;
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

int _mssidCompareSetVap(const MssidConfig &n, const MssidConfig &o) {
    int rc = 0;
    if (n.status != o.status && adWlanBssEnableSet(n.bssif, int(n.status)) != 0) rc = -1;
    if (!l_sameName(n.essid, o.essid)) {
        if (adWlanBssSsidSet(n.bssif, n.essid) != 0) rc = -1;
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
    if (std::memcmp(&n.security, &o.security, sizeof n.security) != 0 && _mssidSetSecurity(n) != 0) rc = -1;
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

void _mssidSetAllowBandSteer(const MssidConfig &c, int allow) {
    MSSID_DBG("%s bandsteering for ssid %s\n", allow ? "Allow" : "Donot allow", c.essid);
    adWlanBssProbsupSet(c.bssif, allow);
}

void _mssidUptBssBandSteer() {
    TableBuf buf(allRecords());
    MssidTable *t = buf.get();
    if (ucMssidGetTable(RADIO_ALL_NUM(), t) != 0) return;
    int n = t->ssid_num;
    std::vector<int> flag(size_t(n), 0);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const MssidConfig &a = t->ssid[i], &b = t->ssid[j];
            if ((a.radioID >> 4) == (b.radioID >> 4) || !l_sameName(a.essid, b.essid) ||
                a.security.type != b.security.type)
                continue;
            bool same = false;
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
    _mssidCompareSetVap(o, n);
}

// The portal and access-control modules heard of an SSID that a failed add
// never created: they are told it is gone again.
void l_retract(const MssidConfig &c) {
    WlanSsidNotifyMsg m = l_msg(NOTIFY_WLAN_SSID_PORTAL_OFF, c);
    l_publish(NOTIFY_WLAN_SSID_PORTAL, m);
    m = l_msg(NOTIFY_WLAN_SSID_ACCESS_CTRL_UNBIND, c);
    l_publish(NOTIFY_WLAN_SSID_ACCESS_CTRL, m);
}

bool l_stored(MssidConfig &out, uint32_t radioID, const char *essid) {
    out = MssidConfig{};
    out.radioID = uint8_t(radioID);
    l_copy(out.essid, essid);
    return ucMssidGetConfigByEssid(&out) == 0;
}

// A new name that another SSID of the radio already holds would save two
// blocks of one name, and the replay would merge them into one.
bool l_renameTaken(const MssidConfig &n, const MssidConfig &o) {
    return !l_sameName(n.essid, o.essid) && swMssidEssidExist(n.radioID, n.essid) == 1;
}

}  // namespace

// ---- validation ----

int mssidHasControlChar(const char *text, size_t size) {
    if (!text) return 0;
    for (size_t i = 0; i < size && text[i]; ++i)
        if (std::iscntrl(static_cast<unsigned char>(text[i]))) return 1;
    return 0;
}

int swMssidEssidValid(const char *essid) {
    if (!essid) return 0;
    size_t n = strnlen(essid, 33);
    return n >= 1 && n <= 32 && !mssidHasControlChar(essid, n) ? 1 : 0;
}

int _mssidWepTkipSet(const MssidSecurity *sec) {
    if (!sec) return 0;
    if (sec->type == MSSID_SEC_WEP) return 1;
    if (sec->type == MSSID_SEC_WPA && sec->radius.cipher == 2) return 1;
    if (sec->type == MSSID_SEC_PSK && sec->psk.cipher == 2) return 1;
    return 0;
}

int _mssidWepAlreadySet(const MssidConfig *ssid) {
    for (int i = 0; i < N(); ++i) {
        MssidConfig other{};
        other.radioID = ssid->radioID;
        if (ucMssidGetConfigByIndex(i, &other) != 0) continue;
        if (other.security.type == MSSID_SEC_WEP && other.key != MSSID_KEY_NOUSED && other.key != ssid->key) return 1;
    }
    return 0;
}

int _mssidCheckWepValid(const MssidConfig *ssid) {
    if (_mssidWepAlreadySet(ssid)) {
        MSSID_ERR("WEP already set on other ssid\n");
        return 0;
    }
    const MssidWepCfg &w = ssid->security.wep;
    if (w.sub_type < 1 || w.sub_type > 3) {
        MSSID_ERR("invalid sub_type\n");
        return 0;
    }
    if (w.default_key > 3) {
        MSSID_ERR("invalid default_key\n");
        return 0;
    }
    const MssidWepKey &k = w.keys[w.default_key];
    size_t expected = k.format == 2 ? k.len : size_t(k.len) * 2;
    size_t n = strnlen(k.key, sizeof k.key);
    if (n != expected) {
        MSSID_ERR("invalid key\n");
        return 0;
    }
    if (mssidHasControlChar(k.key, sizeof k.key)) {
        MSSID_ERR("invalid key\n");
        return 0;
    }
    if (k.format == 1) {
        if (n != 10 && n != 26) {
            MSSID_ERR("invalid key len\n");
            return 0;
        }
        if (!l_isHex(k.key, n)) {
            MSSID_ERR("invalid key\n");
            return 0;
        }
    } else if (k.format == 2) {
        if (n != 5 && n != 13) {
            MSSID_ERR("invalid key len\n");
            return 0;
        }
    } else {
        MSSID_ERR("invalid key format\n");
        return 0;
    }
    return 1;
}

int _mssidCheckPskValid(const MssidConfig *ssid) {
    const MssidPskCfg &p = ssid->security.psk;
    if (p.version < 1 || p.version > 3 || p.cipher < 1 || p.cipher > 3) return 0;
    if (!l_passphraseValid(p.key, sizeof p.key) || mssidHasControlChar(p.key, sizeof p.key)) return 0;
    // The driver refuses any other period; the store must not claim one it never took.
    if (!l_rekeyValid(p.rekey)) return 0;
    return 1;
}

int _mssidCheckRadiusValid(const MssidConfig *ssid) {
    const MssidRadiusCfg &r = ssid->security.radius;
    if (r.version < 1 || r.version > 3 || r.cipher < 1 || r.cipher > 3) return 0;
    if (!l_passphraseValid(r.secret, sizeof r.secret) || mssidHasControlChar(r.secret, sizeof r.secret)) return 0;
    uint32_t first = r.server >> 24;
    if (r.server == 0 || first == 127 || first > 223) {
        MSSID_ERR("invalid ip addr: 0x%x\n", r.server);
        return 0;
    }
    if (r.port > 65535) return 0;
    return l_rekeyValid(r.rekey) ? 1 : 0;
}

int swMssidSecConfigValid(const MssidConfig *ssid) {
    if (!ssid) return 0;
    RadioConfig radio{};
    radio.radioID = ssid->radioID;
    if (swRadioGetConfig(&radio) != 0) return 0;
    if (_mssidWepTkipSet(&ssid->security) &&
        (radio.mode == RADIO_MODE_11N || radio.mode == RADIO_MODE_11AC || radio.mode == RADIO_MODE_11NAC)) {
        MSSID_ERR("wep/tkip can't set in 11n only or 11n/ac mixed or 11ac only mode\n");
        return 0;
    }
    switch (ssid->security.type) {
        case MSSID_SEC_NONE: return 1;
        case MSSID_SEC_WEP: return _mssidCheckWepValid(ssid);
        case MSSID_SEC_WPA: return _mssidCheckRadiusValid(ssid);
        case MSSID_SEC_PSK: return _mssidCheckPskValid(ssid);
        default: MSSID_ERR("Invalid security type\n"); return 0;
    }
}

int swMssidConfigValid(const MssidConfig *ssid) {
    if (!ssid) return 0;
    const char *why = nullptr;
    if (!swMssidEssidValid(ssid->essid))
        why = "invliad essid";
    else if (ssid->vlan >= 4095)
        why = "invliad vlan";
    else if (!swMssidSecConfigValid(ssid))
        why = "invliad security config";
    else if (mssidHasControlChar(ssid->accessCtrlName, sizeof ssid->accessCtrlName))
        why = "invliad access control name";
    if (!why) return 1;
    MSSID_ERR("%s\n", why);
    char name[34];
    l_copy(name, ssid->essid);
    logEvent<LOG_MSSID_INVALID_USER_CFG_SSID>(static_cast<const char *>(name));
    return 0;
}

int swMssidWepTkipIsSet(uint32_t radioID) {
    int slot = ucRadioIdToIndex(radioID);
    if (slot < 0) return -1;
    TableBuf buf(N());
    MssidTable *t = buf.get();
    if (ucMssidGetTable(slot, t) != 0) return -1;
    for (int i = 0; i < t->ssid_num; ++i)
        if (_mssidWepTkipSet(&t->ssid[i].security)) {
            MSSID_DBG("WEP/TKIP set for ssid: %s\n", t->ssid[i].essid);
            return 1;
        }
    return 0;
}

// ---- store views ----

int swMssidGetTable(int index, MssidTable *table) { return table ? ucMssidGetTable(index, table) : -1; }
int swMssidGetConfigByKey(MssidConfig *ssid) { return ssid ? ucMssidGetConfigByKey(ssid) : -1; }
int swMssidGetConfigByEssid(MssidConfig *ssid) {
    if (!ssid || !RADIO_ID_VALID(ssid->radioID)) return -1;
    return ucMssidGetConfigByEssid(ssid);
}
int swMssidGetConfigByIndex(int index, MssidConfig *ssid) { return ssid ? ucMssidGetConfigByIndex(index, ssid) : -1; }
int swMssidEssidExist(uint32_t radioID, const char *essid) {
    if (!RADIO_ID_VALID(radioID) || !essid) return -1;
    size_t n = strnlen(essid, 33);
    if (n < 1 || n > 32) return -1;
    return ucMssidEssidExist(radioID, essid);
}
int swMssidConfigSetDefault(MssidConfig *ssid) { return ssid ? ucMssidConfigSetDefault(ssid) : -1; }

// ---- sequences ----

namespace {
// The checks every add starts with, then the VAP index; 0 when refused.
uint16_t l_addPrelude(MssidConfig *n) {
    if (!n || ucRadioIdToIndex(n->radioID) < 0) {
        MSSID_ASSERT(RADIO_ID_VALID(radioID));
        return 0;
    }
    if (!swMssidConfigValid(n)) {
        logEvent<LOG_MSSID_FAIL_CREATE_SSID>(n->essid);
        return 0;
    }
    if (swMssidEssidExist(n->radioID, n->essid) != 0) {
        logEvent<LOG_MSSID_SSID_ALREADY_EXIST>(n->essid);
        logEvent<LOG_MSSID_FAIL_CREATE_SSID>(n->essid);
        return 0;
    }
    uint16_t vap = ucMssidAllocID(n->radioID);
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

int swMssidAddConfig(MssidConfig *n) {
    SeqLock lock;
    uint16_t vap = l_addPrelude(n);
    if (!vap) return -1;
    int rc = _mssidSetIfnameToConfig(*n);
    if (rc == 0) {
        _mssidRadioDown(*n);
        rc = _mssidCreateVap(*n);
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
    o.key = n.key;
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
    l_copy(n.radioif, o.radioif);
    l_copy(n.bssif, o.bssif);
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
    c = s;
    c.status = status;
    *rec = c;
    return true;
}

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
            if (rc != 0) l_rollBackFields(*n, o);
            _mssidRadioUp(*n);
            _mssidSetVifsHwaddr(*n);
            if (rc == 0 || o.status == 1) _mssidUpVap(*n);
            if (rc == 0) {
                // A disabled SSID is in no bridge, and its old VLAN may be gone.
                if (o.status == 1)
                    _mssidBridgeReset(n->bssif, o.vlan, n->vlan);
                else
                    _mssidBridgeSet(n->bssif, n->vlan);
            }
        } else {
            _mssidBridgeUnset(n->bssif, o.vlan);
            rc = _mssidCompareSetVap(*n, o);
            if (rc != 0) {
                l_rollBackFields(*n, o);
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

int swMssidEnable(MssidConfig *rec) {
    SeqLock lock;
    MssidConfig s, c;
    if (!l_withStatus(rec, 1, s, c)) return -1;
    if (s.status != 0) {
        logEvent<LOG_MSSID_ENABLE_SSID>(c.essid);
        return 0;
    }
    if (!swMssidConfigValid(&c)) return -1;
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
    _mssidBandWidthSet(c);
    logEvent<LOG_MSSID_ENABLE_SSID>(c.essid);
    return 0;
}

int swMssidDisable(MssidConfig *rec) {
    SeqLock lock;
    MssidConfig s, c;
    if (!l_withStatus(rec, 0, s, c)) return -1;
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
int l_delete(MssidConfig &c) {
    _mssidRadioDown(c);
    _mssidDownVap(c);
    int rcBridge = _mssidBridgeUnset(c.bssif, c.vlan);  // _mssidUnSetVap
    int rcOff = _mssidDestroyVap(c);
    _mssidRadioUp(c);
    _mssidRestartAuthDaemons();
    _mssidRadioStart(c);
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

int swMssidCliAddConfig(MssidConfig *n) {
    SeqLock lock;
    uint16_t vap = l_addPrelude(n);
    if (!vap) return -1;
    ucMssidConfigSetDefault(n);
    n->status = 0;
    if (_mssidSetIfnameToConfig(*n) != 0 || _mssidCreateVap(*n) != 0) {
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
    if (o.status != 0 && std::strncmp(o.description, n->description, sizeof o.description) == 0) {
        MSSID_DBG("ssid is enable, please disable before setting\n");
        logEvent<LOG_MSSID_FAIL_CONFIGURE_SSID>(n->essid);
        return -1;
    }
    if (l_takeStored(*n, o) != 0) return -1;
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
    ev.name[32] = ev.newName[32] = '\0';
    SeqLock lock;
    TableBuf buf(allRecords());
    MssidTable *t = buf.get();
    if (ucMssidGetTable(RADIO_ALL_NUM(), t) != 0) return;
    for (int i = 0; i < t->ssid_num; ++i) {
        MssidConfig c = t->ssid[i];
        if (std::strncmp(c.accessCtrlName, ev.name, sizeof c.accessCtrlName) != 0) continue;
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
            ev.u.ssid.essid[32] = '\0';
            if (!ev.u.ssid.essid[0]) return;
            uint8_t id = ucRadioIndexToId(ev.u.ssid.radioNum);
            if (!id) {
                MSSID_ASSERT(RADIO_ID_VALID(radioID));
                return;
            }
            MssidConfig c;
            if (!l_stored(c, id, ev.u.ssid.essid)) {
                MSSID_DBG("no such ssid to process the event. radio :%x, ssid: %s\n", id, ev.u.ssid.essid);
                return;
            }
            l_scheduleVap(c, ev.type == 1);
            return;
        }
        case 2: l_allVap(false); return;
        case 3: l_allVap(true); return;
        default: MSSID_DBG("Ignored msg type: %d\n", int(ev.type)); return;
    }
}

int swMssidInit() {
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

// ---- default SSIDs, tables, clear ----

int _mssidGetMac(const MssidConfig *ssid, uint8_t *mac) {
    if (!ssid || !mac) return -1;
    const char *name = adWlanRadioIndexToName(ssid->radioID);
    return name ? adWlanGetMac(name, mac) : -1;
}

void swMssidStartupBatchBegin() {
    SeqLock lock;
    g_batch = StartupBatch{};
    g_batch.on = true;
}

namespace {
int l_factorySsids() {
    if (swSysConfigFileMatchesModel() == 1) return 0;
    for (int r = 0; r < getRadioNum(); ++r) {
        MssidConfig c{};
        c.radioID = ucRadioIndexToId(r);
        uint8_t mac[6];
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
        table->rows[i].clientNum = uint32_t(n > 0 ? n : 0);
    }
    return 0;
}

int swMssidGetStaPerSsid(const MssidConfig *ssid, uint32_t *count, WlanStaInfo *rows) {
    if (!ssid || !count || !rows) return -1;
    return adWlanStationListGet(ssid->bssif, count, rows);
}

int swMssidGetStaTable(MssidStaTable *table, int capacity) {
    if (!table) return -1;
    if (capacity <= 0) capacity = getRadioMaxSta() * getRadioNum();
    TableBuf buf(allRecords());
    MssidTable *t = buf.get();
    if (ucMssidGetTable(RADIO_ALL_NUM(), t) != 0) return -1;
    table->count = 0;
    std::vector<WlanStaInfo> work(size_t(capacity > kWlanStaListMax ? capacity : kWlanStaListMax));
    for (int i = 0; i < t->ssid_num; ++i) {
        const MssidConfig &c = t->ssid[i];
        if (c.status == 0) continue;
        uint32_t n = 0;
        if (swMssidGetStaPerSsid(&c, &n, work.data()) != 0) continue;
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
        for (int i = 0; i < t->ssid_num; ++i) {
            MSSID_DBG("clear ssid: %s\n", t->ssid[i].essid);
            swMssidDelConfigByKey(t->ssid[i].key);
        }
    }
    return 0;
}

namespace swMssid_test {
void reset() { ucMssid_test::reset(); }
}  // namespace swMssid_test

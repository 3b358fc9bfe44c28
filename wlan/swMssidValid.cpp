// SSID apply layer: validation and the store views.
#include "wlan/swMssid.h"

#include <cctype>
#include <cstring>

#include "core/logCodes.h"
#include "wlan/swMssidSteps.h"
#include "wlan/swRadio.h"

using namespace mssid;

namespace {
// An empty text passes, so callers check the length as well. The cast keeps bytes above 0x7F from
// reaching isxdigit as negative values, which is undefined.
bool l_isHex(const char *s, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// 8-63 characters of any kind, or 64 hexadecimal digits.
bool l_passphraseValid(const char *s, size_t size) {
    // strnlen stops at the field's size, so a field filled without a terminator is not read past
    // its end.
    size_t n = strnlen(s, size);
    if (n == 64) return l_isHex(s, n);
    return n >= 8 && n <= 63;
}

// Zero is accepted beside the range: 0 and 30 pass, 1 and 29 do not.
bool l_rekeyValid(uint32_t rekey) { return rekey == 0 || (rekey >= 30 && rekey <= 8640000); }
}  // namespace

// Looks up to the first NUL or size bytes, whichever comes first; a null text counts as having
// none.
int mssidHasControlChar(const char *text, size_t size) {
    if (!text) return 0;
    for (size_t i = 0; i < size && text[i]; ++i)
        if (std::iscntrl(static_cast<unsigned char>(text[i]))) return 1;
    return 0;
}

int swMssidEssidValid(const char *essid) {
    if (!essid) return 0;
    // Looking one byte past the limit tells a name of 32 characters from a longer one: the longer
    // one gives 33 and is refused.
    size_t n = strnlen(essid, 33);
    return n >= 1 && n <= 32 && !mssidHasControlChar(essid, n) ? 1 : 0;
}

// Reads only the settings that type selects, so a cipher value left in another member does not
// count.
int _mssidWepTkipSet(const MssidSecurity *sec) {
    if (!sec) return 0;
    if (sec->type == MSSID_SEC_WEP) return 1;
    if (sec->type == MSSID_SEC_WPA && sec->radius.cipher == 2) return 1;
    if (sec->type == MSSID_SEC_PSK && sec->psk.cipher == 2) return 1;
    return 0;
}

// Looks through the SSIDs of the same radio. The record's own key is left out, so saving a WEP
// SSID again does not clash with itself; indexes that cannot be read are skipped.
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
    // Has to come before keys is indexed with default_key. Only the key it selects is checked
    // further.
    if (w.default_key > 3) {
        MSSID_ERR("invalid default_key\n");
        return 0;
    }
    const MssidWepKey &k = w.keys[w.default_key];
    // In format 2 len counts characters, otherwise bytes written as two hex digits each: len 5
    // expects 5 characters in format 2 and 10 in format 1. An unknown format also gets a length
    // here and is refused further down.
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
        // The hex forms of 5 and 13 byte keys, the same two sizes format 2 takes as plain
        // characters.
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

// The shared secret is held to the passphrase rule, 8 to 63 characters or 64 hex digits, and the
// rekey period to the same range as for PSK.
int _mssidCheckRadiusValid(const MssidConfig *ssid) {
    const MssidRadiusCfg &r = ssid->security.radius;
    if (r.version < 1 || r.version > 3 || r.cipher < 1 || r.cipher > 3) return 0;
    if (!l_passphraseValid(r.secret, sizeof r.secret) || mssidHasControlChar(r.secret, sizeof r.secret)) return 0;
    // The first octet sits in the top byte: 0xC0A80001 gives 192 and passes, 0x7F000001 gives 127
    // (loopback) and 0xE0000001 gives 224 (multicast), both refused.
    uint32_t first = r.server >> 24;
    if (r.server == 0 || first == 127 || first > 223) {
        MSSID_ERR("invalid ip addr: 0x%x\n", r.server);
        return 0;
    }
    if (r.port > 65535) return 0;
    return l_rekeyValid(r.rekey) ? 1 : 0;
}

// Needs the stored record of the SSID's radio, since its mode decides whether WEP and TKIP are
// allowed; if that cannot be read, the SSID is refused.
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

// Checks run in order and stop at the first failure, so one reason is reported even when several
// apply. VLAN values 0 to 4094 pass.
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
    // The name may be the very field that failed, so the event gets a terminated copy of at most
    // 33 characters.
    char name[34];
    l_copy(name, ssid->essid);
    logEvent<LOG_MSSID_INVALID_USER_CFG_SSID>(static_cast<const char *>(name));
    return 0;
}

// Three answers: 1 when an SSID of the radio uses WEP or TKIP, 0 when none does, -1 for an unknown
// radio or unreadable table. Used as a plain condition, -1 would read as set.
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
// A name of the wrong length gives -1 before the store is asked; unlike swMssidEssidValid, control
// characters are not looked for.
int swMssidEssidExist(uint32_t radioID, const char *essid) {
    if (!RADIO_ID_VALID(radioID) || !essid) return -1;
    size_t n = strnlen(essid, 33);
    if (n < 1 || n > 32) return -1;
    return ucMssidEssidExist(radioID, essid);
}
int swMssidConfigSetDefault(MssidConfig *ssid) { return ssid ? ucMssidConfigSetDefault(ssid) : -1; }

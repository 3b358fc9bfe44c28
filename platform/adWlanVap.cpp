// Virtual AP settings and security in the driver.
#include "platform/adWlanVap.h"

#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device/netdev.h"
#include "device/nvram.h"
#include "device/wldrv.h"
#include "platform/adWlanFrame.h"

namespace {

// Changes and reads one BSS at a time, along two paths. Stored settings are checked first, then
// adWlanBssPrefix() turns the interface name into a key prefix and adWlanSetKey() writes under it,
// while the getters go through readBss() and the same prefix. Actions on the running interface
// (up, down, destroy, bandwidth, probsup) run the wl and ifconfig tools through adWlanEval()
// instead. The "vifs" and bridge member lists are blank-separated words in nvram, edited by
// reading, splitting and rewriting the whole value. No state is kept here between calls.
constexpr size_t kVifsMax = 99;      // characters of the "vifs" list
// Fifteen characters are the longest interface name that fits IFNAMSIZ with its terminator, so
// names that differ only after that count as the same word.
constexpr size_t kWordCompare = 15;  // characters compared in list words
constexpr size_t kBridgeListMax = 255;

// Runs of blanks, leading blanks and trailing blanks give no empty words. The list writers below
// rely on this, because appending to an empty list stores a leading blank: "" plus wl0.1 becomes "
// wl0.1", which still splits into one word.
std::vector<std::string> splitWords(const std::string &text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') i++;
        size_t j = i;
        while (j < text.size() && text[j] != ' ') j++;
        if (j > i) out.push_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

std::string cut(const std::string &text, size_t max) { return text.size() > max ? text.substr(0, max) : text; }

bool sameWord(const std::string &word, const char *name) { return std::strncmp(word.c_str(), name, kWordCompare) == 0; }

// Keeps the radio's "vifs" list in step with the BSS's state.
int editVifs(const char *name, int unit, bool on) {
    char key[kAdWlanBufLen];
    std::snprintf(key, sizeof key, "wl%d_vifs", unit);
    const char *stored = nvram_get(key);
    // With no list stored yet, the name alone becomes the list, or an empty list is stored when
    // the BSS goes off.
    if (!stored) return nvram_set(key, on ? name : "");
    std::string list = cut(stored, kVifsMax);
    std::vector<std::string> words = splitWords(list);
    bool found = false;
    std::string rest;
    // The list without the name is built in the same pass that looks for it, and every duplicate
    // of the name is dropped. Removing wl0.1 from "wl0.1 wl0.2 wl0.1" leaves "wl0.2".
    for (const std::string &w : words) {
        if (sameWord(w, name)) {
            found = true;
            continue;
        }
        rest += (rest.empty() ? "" : " ") + w;
    }
    // A name already present leaves the list and its order as they were, so enabling twice adds no
    // duplicate. The temporary string from cut() lives until nvram_set() has returned, which keeps
    // the c_str() pointer valid for the call.
    if (on) return nvram_set(key, found ? list.c_str() : cut(list + " " + name, kVifsMax).c_str());
    return nvram_set(key, found ? rest.c_str() : list.c_str());
}

bool isHexText(const char *text, size_t len) {
    for (size_t i = 0; i < len; i++)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// The null result doubles as the validity test in codesValid(), so a new version code needs its
// word here and nowhere else. Version 3 names both key managements in one value: "psk psk2" with a
// pre-shared key, "wpa wpa2" with RADIUS.
const char *akmWord(int version, bool psk) {
    if (version == 1) return psk ? "psk" : "wpa";
    if (version == 2) return psk ? "psk2" : "wpa2";
    if (version == 3) return psk ? "psk psk2" : "wpa wpa2";
    return nullptr;
}

const char *cryptoWord(int cipher) {
    if (cipher == 1) return "tkip+aes";
    if (cipher == 2) return "tkip";
    if (cipher == 3) return "aes";
    return nullptr;
}

// A pre-shared key or a RADIUS secret: 64 hexadecimal digits, or 8 to 63 characters.
bool keyValid(const char *key) {
    if (!key) return false;
    size_t len = std::strlen(key);
    if (len == 64) {
        if (isHexText(key, len)) return true;
        ADWLAN_ERR("not a hexadecimal string\n");
        return false;
    }
    if (len >= 8 && len <= 63) return true;
    ADWLAN_ERR("must be between 8 and 63 ASCII characters or 64 hexadecimal digits\n");
    return false;
}

// 0 is accepted apart from the range, so 0 and 30 pass while 29 is refused.
bool periodValid(int period) {
    if (period == 0 || (period >= 30 && period <= 8640000)) return true;
    ADWLAN_ERR("group key update period out of range: %d\n", period);
    return false;
}

// Callers must pass this before they write akmWord() or cryptoWord() results, since both return
// null for an unknown code. Testing with psk true is enough, because the same versions are known
// for both values of that flag.
bool codesValid(int version, int cipher) {
    if (!akmWord(version, true)) {
        ADWLAN_ERR("wrong version: %d\n", version);
        return false;
    }
    if (!cryptoWord(cipher)) {
        ADWLAN_ERR("wrong encryption: %d\n", cipher);
        return false;
    }
    return true;
}

// The argument list ends at the first null, so b and c can be left out from the right only; a c
// given after a null b would be lost.
int runWl(const char *name, const char *a, const char *b = nullptr, const char *c = nullptr) {
    const char *words[] = {"wl", "-i", name, a, b, c, nullptr};
    return adWlanEval(words);
}

// The driver's BSS state is switched first and the network interface second, in both directions.
// Results of the two tools are not passed on, which is why the public up and down calls return
// nothing.
void bssUpDown(const char *name, const char *state) {
    if (!name) return;
    runWl(name, "bss", state);
    const char *words[] = {"ifconfig", name, state, nullptr};
    adWlanEval(words);
}

}  // namespace

int adWlanBssInit() { return 0; }

int adWlanBssEnableSet(const char *name, int on) {
    char prefix[kAdWlanBufLen];
    if (adWlanBssPrefix(name, prefix, sizeof prefix, true) != 0) return -1;
    int rc;
    // Enabling also writes the radio and AP mode keys, so the BSS does not depend on what they
    // held before. Disabling clears only bss_enabled and leaves those two keys alone.
    if (on) {
        rc = adWlanSetKey(prefix, "bss_enabled", "1");
        // Results are combined with |=, so a failed write does not stop the later ones but still
        // makes the final result non-zero.
        rc |= adWlanSetKey(prefix, "radio", "1");
        rc |= adWlanSetKey(prefix, "mode", "ap");
    } else {
        rc = adWlanSetKey(prefix, "bss_enabled", "0");
    }
    int unit = -1, subunit = -1;
    // Only a virtual AP has a subunit of 0 or more. For wl0.1 the list edited is wl0_vifs; a
    // radio's primary BSS is not entered in that list.
    if (get_ifname_unit(name, &unit, &subunit) == 0 && subunit >= 0) rc |= editVifs(name, unit, on != 0);
    return rc;
}

int adWlanBssSsidSet(const char *name, const char *ssid) {
    // The limit of 32 is the longest SSID in 802.11 and counts bytes, not characters, so a UTF-8
    // name reaches it sooner.
    if (!ssid || !ssid[0] || std::strlen(ssid) > 32) {
        ADWLAN_ERR("wrong ssid\n");
        return -1;
    }
    char prefix[kAdWlanBufLen];
    if (adWlanBssPrefix(name, prefix, sizeof prefix, true) != 0) return -1;
    return adWlanSetKey(prefix, "ssid", ssid);
}

int adWlanBssNetworkTypeSet(const char *name, int broadcast) {
    char prefix[kAdWlanBufLen];
    if (adWlanBssPrefix(name, prefix, sizeof prefix, true) != 0) return -1;
    // The key has the opposite sense of the argument: broadcast 1 stores closed "0".
    // adWlanBssNetworkTypeGet() returns the stored value, so it reads 0 after a call with 1.
    return adWlanSetKey(prefix, "closed", broadcast ? "0" : "1");
}

int adWlanBssApIoslationSet(const char *name, int isolate) {
    char prefix[kAdWlanBufLen];
    if (adWlanBssPrefix(name, prefix, sizeof prefix, true) != 0) return -1;
    return adWlanSetKey(prefix, "ap_isolate", isolate ? "1" : "0");
}

void adWlanBssUp(const char *name) { bssUpDown(name, "up"); }

void adWlanBssDown(const char *name) { bssUpDown(name, "down"); }

int adWlanBssDestroy(const char *name) {
    int unit = -1, subunit = -1;
    if (!name || get_ifname_unit(name, &unit, &subunit) != 0) return -1;
    // A negative subunit marks the radio's primary BSS, which is refused here; only virtual APs
    // reach the destroy command.
    if (subunit < 0) {
        ADWLAN_ERR("Primary vap:%s should not destroy\n", name);
        return -1;
    }
    return runWl(name, "ap_bss", "destroy");
}

int wl_vif_hwaddr_set(const char *name) {
    char key[kAdWlanBufLen], value[kAdWlanBufLen];
    std::snprintf(key, sizeof key, "%s_hwaddr", name);
    const char *stored = nvram_get(key);
    if (!stored) {
        ADWLAN_ERR("NET: No hw addr found for %s\n", name);
        return -1;
    }
    // Parsing works on a bounded local copy, so the string held by nvram is not handed to the
    // parser.
    std::snprintf(value, sizeof value, "%s", stored);
    unsigned char mac[6];
    if (ether_atoe(value, mac) != 0) {
        ADWLAN_ERR("NET: No hw addr found for %s\n", name);
        return -1;
    }
    int s = socket(AF_INET, SOCK_RAW, 255);
    if (s < 0) {
        ADWLAN_ERR("socket create error\n");
        return -1;
    }
    struct ifreq ifr;
    std::memset(&ifr, 0, sizeof ifr);
    // The structure was zeroed and at most IFNAMSIZ - 1 characters are copied, so the name stays
    // terminated even when it is cut.
    std::strncpy(ifr.ifr_name, name, IFNAMSIZ - 1);
    ifr.ifr_hwaddr.sa_family = 1;  // Ethernet
    std::memcpy(ifr.ifr_hwaddr.sa_data, mac, 6);
    if (netdev_set_hwaddr(s, &ifr) != 0) ADWLAN_ERR("ioctl SIOCSIFHWADDR error (not down)\n");
    close(s);
    return 0;
}

int adWlanVifsHwaddrSet(const char *radioif) {
    char prefix[16], key[kAdWlanBufLen], value[kAdWlanBufLen];
    if (adWlanRadioPrefix(radioif, prefix, sizeof prefix) != 0) {
        ADWLAN_ERR("radio name check failed.\n");
        return -1;
    }
    std::snprintf(key, sizeof key, "%svifs", prefix);
    adWlanNvramGet(key, value);
    // Words that do not begin with "wl" and virtual APs whose bss_enabled reads as 0 are passed
    // over. A failure for one virtual AP does not stop the others and does not change the result
    // of 0.
    for (const std::string &word : splitWords(value)) {
        if (word.compare(0, 2, "wl") != 0) continue;
        std::snprintf(key, sizeof key, "%s_bss_enabled", word.c_str());
        if (adWlanNvramGetInt(key) == 0) continue;
        wl_vif_hwaddr_set(word.c_str());
    }
    return 0;
}

int adWlanBssSyncVlan(const char *ifname, int vlan, int op) {
    if (!ifname) return -1;
    if (vlan < 0 || vlan > 4094) {
        ADWLAN_ERR("Invalid param\n");
        return -1;
    }
    // Both vlan and op are checked before the first nvram_set(), so a refused call leaves the
    // bridge keys untouched.
    if (op != 1 && op != 2) {
        ADWLAN_ERR("Invalid op type: %d\n", op);
        return -1;
    }
    char listKey[32];
    // VLAN 0 uses the unnumbered keys and bridge br0. VLAN 7 would set lan7_ifname to "br7" and
    // edit lan7_ifnames. The bridge name is written for a removal as well as for an addition.
    if (vlan == 0) {
        nvram_set("lan_ifname", "br0");
        std::snprintf(listKey, sizeof listKey, "lan_ifnames");
    } else {
        char key[32], bridge[16];
        std::snprintf(key, sizeof key, "lan%d_ifname", vlan);
        std::snprintf(bridge, sizeof bridge, "br%d", vlan);
        nvram_set(key, bridge);
        std::snprintf(listKey, sizeof listKey, "lan%d_ifnames", vlan);
    }
    std::string list = cut(nvram_safe_get(listKey), kBridgeListMax);
    std::vector<std::string> words = splitWords(list);
    size_t nameLen = std::strlen(ifname);
    auto counts = [&](const std::string &w) { return w.compare(0, nameLen, ifname) == 0; };
    if (op == 1) {
        for (const std::string &w : words)
            if (counts(w)) return 0;
        nvram_set(listKey, cut(list + " " + ifname, kBridgeListMax).c_str());
        return 0;
    }
    std::string rest;
    for (const std::string &w : words)
        if (!counts(w)) rest += " " + w;
    nvram_set(listKey, rest.c_str());
    return 0;
}

int adWlanBssBandWidth(const char *name, const char *up, const char *down) {
    if (!name || !up || !down) return 0;
    // A missing argument runs nothing and gives 0, while every non-zero result of the tool is
    // reduced to -1.
    return runWl(name, "bandwidth", up, down) == 0 ? 0 : -1;
}

int adWlanBssProbsupSet(const char *name, int allow) {
    if (!name) return -1;
    return runWl(name, "probsup", allow == 1 ? "1" : "0");
}

int adWlanSecurityAuthSet(const char *name, int auth) {
    char prefix[kAdWlanBufLen];
    if (adWlanBssPrefix(name, prefix, sizeof prefix, false) != 0) return -1;
    // Stored values are one below the argument: auth 2 is stored as "1". adWlanSecurityAuthGet()
    // returns the stored number without converting it back, so it gives 1 in that case.
    const char *value = auth == 1 ? "0" : auth == 2 ? "1" : auth == 3 ? "2" : nullptr;
    if (!value) {
        ADWLAN_ERR("wrong auth type: %d\n", auth);
        return -1;
    }
    return adWlanSetKey(prefix, "auth", value);
}

int adWlanSecurityDisableSet(const char *name) {
    char prefix[kAdWlanBufLen];
    if (adWlanBssPrefix(name, prefix, sizeof prefix, false) != 0) return -1;
    // Both mechanisms have to go: an empty akm ends WPA key management and "disabled" ends WEP.
    // Keys and secrets stored earlier stay in their own parameters.
    adWlanSetKey(prefix, "akm", "");
    adWlanSetKey(prefix, "wep", "disabled");
    return 0;
}

int adWlanSecurityWepSet(const char *name, int format, int index, const char *key) {
    char prefix[kAdWlanBufLen];
    if (adWlanBssPrefix(name, prefix, sizeof prefix, false) != 0) return -1;
    if (index < 1 || index > 4) {
        ADWLAN_ERR("key index out of range: %d\n", index);
        return -1;
    }
    if (!key) {
        ADWLAN_ERR("null key.\n");
        return -1;
    }
    // A WEP key has 5 or 13 bytes. As text that is 5 or 13 characters, in hexadecimal twice as
    // many digits, 10 or 26, and only the hexadecimal form needs its characters checked.
    int len = static_cast<int>(std::strlen(key));
    if (format == 2) {
        if (len != 5 && len != 13) {
            ADWLAN_ERR("ascii: wrong key length, not 5 or 13, but %d.\n", len);
            return -1;
        }
    } else {
        if (len != 10 && len != 26) {
            ADWLAN_ERR("hex: wrong key length, not 10 or 26, but %d.\n", len);
            return -1;
        }
        if (!isHexText(key, static_cast<size_t>(len))) {
            ADWLAN_ERR("hex: not all digit.\n");
            return -1;
        }
    }
    char indexText[4], slot[8];
    std::snprintf(indexText, sizeof indexText, "%d", index);
    std::snprintf(slot, sizeof slot, "key%d", index);
    int rc = adWlanSetKey(prefix, "wep", "enabled");
    // An empty akm switches WPA key management off, the counterpart of the WPA setters storing wep
    // "disabled".
    rc |= adWlanSetKey(prefix, "akm", "");
    // The "key" parameter selects the active slot and the numbered one holds the key itself. Index
    // 3 stores "3" under key and the text under key3; the other slots keep their contents.
    rc |= adWlanSetKey(prefix, "key", indexText);
    return rc | adWlanSetKey(prefix, slot, key);
}

int adWlanSecurityWpaPskSet(const char *name, int version, int cipher, const char *psk, int period) {
    char prefix[kAdWlanBufLen];
    if (adWlanBssPrefix(name, prefix, sizeof prefix, false) != 0) return -1;
    // Every argument is checked before the first write, so a refused call leaves the earlier
    // security settings whole. Version 3 with cipher 1 then stores akm "psk psk2" and crypto
    // "tkip+aes".
    if (!codesValid(version, cipher) || !keyValid(psk) || !periodValid(period)) return -1;
    char periodText[16];
    std::snprintf(periodText, sizeof periodText, "%d", period);
    int rc = adWlanSetKey(prefix, "akm", akmWord(version, true));
    rc |= adWlanSetKey(prefix, "crypto", cryptoWord(cipher));
    rc |= adWlanSetKey(prefix, "wpa_psk", psk);
    rc |= adWlanSetKey(prefix, "wep", "disabled");
    return rc | adWlanSetKey(prefix, "wpa_gtk_rekey", periodText);
}

int adWlanValidateIp(const char *text) {
    if (!text || !text[0] || std::strspn(text, "0123456789.") != std::strlen(text)) {
        ADWLAN_ERR("Not a ip address.\n");
        return -1;
    }
    unsigned a, b, c, d;
    char tail;
    // The extra %c catches trailing text: a plain dotted address converts exactly four fields,
    // while "1.2.3.4.5" converts a fifth and is refused. Signs and blanks, which %u would accept,
    // were already excluded by the character test above.
    if (std::sscanf(text, "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4) {
        ADWLAN_ERR("invalid ip address.\n");
        return -1;
    }
    return 0;
}

int adWlanSecurityWpaSet(const char *name, int version, int cipher, const char *server, int port,
                         const char *secret, int period) {
    char prefix[kAdWlanBufLen];
    if (adWlanBssPrefix(name, prefix, sizeof prefix, false) != 0) return -1;
    if (!codesValid(version, cipher) || adWlanValidateIp(server) != 0) return -1;
    if (port < 0 || port > 65535) {
        ADWLAN_ERR("radius port out of range.\n");
        return -1;
    }
    if (!periodValid(period) || !keyValid(secret)) return -1;
    char portText[8], periodText[16];
    // Port 0 stands for the standard RADIUS authentication port, so 1812 is what gets stored.
    std::snprintf(portText, sizeof portText, "%d", port == 0 ? 1812 : port);
    std::snprintf(periodText, sizeof periodText, "%d", period);
    int rc = adWlanSetKey(prefix, "akm", akmWord(version, false));
    rc |= adWlanSetKey(prefix, "crypto", cryptoWord(cipher));
    rc |= adWlanSetKey(prefix, "wep", "disabled");
    rc |= adWlanSetKey(prefix, "radius_ipaddr", server);
    rc |= adWlanSetKey(prefix, "radius_port", portText);
    rc |= adWlanSetKey(prefix, "radius_key", secret);
    return rc | adWlanSetKey(prefix, "wpa_gtk_rekey", periodText);
}

namespace {
// No size travels with value, so it must have room for kAdWlanBufLen characters, as it has in each
// caller. The security getters pass nameCheck false to look names up the same way as their
// setters.
int readBss(const char *name, const char *param, char *value, bool nameCheck = true) {
    char prefix[kAdWlanBufLen], key[2 * kAdWlanBufLen];
    if (adWlanBssPrefix(name, prefix, sizeof prefix, nameCheck) != 0) return -1;
    std::snprintf(key, sizeof key, "%s%s", prefix, param);
    adWlanNvramGet(key, value);
    return 0;
}

// A refused name gives -1. Text that does not begin with a number gives 0, as atoi() does, so such
// a value cannot be told from a stored "0".
int readBssInt(const char *name, const char *param) {
    char value[kAdWlanBufLen];
    if (readBss(name, param, value) != 0) return -1;
    return std::atoi(value);
}

int writeBss(const char *name, const char *param, const char *value) {
    char prefix[kAdWlanBufLen];
    if (adWlanBssPrefix(name, prefix, sizeof prefix, true) != 0) return -1;
    return adWlanSetKey(prefix, param, value);
}
}  // namespace

int adWlanBssEnableGet(const char *name) { return readBssInt(name, "bss_enabled"); }

int adWlanBssSsidGet(const char *name, char *ssid, int size) {
    char value[kAdWlanBufLen];
    if (!ssid || size <= 0 || readBss(name, "ssid", value) != 0) return -1;
    // An SSID longer than the caller's buffer is cut to size - 1 characters, still terminated, and
    // the result remains 0.
    std::snprintf(ssid, static_cast<size_t>(size), "%s", value);
    return 0;
}

int adWlanBssNetworkTypeGet(const char *name) { return readBssInt(name, "closed"); }
int adWlanBssApIoslationGet(const char *name) { return readBssInt(name, "ap_isolate"); }
int adWlanBssMaxAssocGet(const char *name) { return readBssInt(name, "ap_bss_maxassoc"); }

int adWlanBssMaxAssocSet(const char *name, int limit) {
    if (limit < 0 || limit > 128) {
        ADWLAN_ERR("max assoc limit: %d out of range.\n", limit);
        return -1;
    }
    char text[8];
    std::snprintf(text, sizeof text, "%d", limit);
    return writeBss(name, "ap_bss_maxassoc", text);
}

int adWlanBssWmmGet(const char *name) {
    char value[kAdWlanBufLen];
    if (readBss(name, "wme_bss_disable", value) != 0) return -1;
    // The key says "disable", so the sense is turned round here and in the setter. Only the exact
    // text "0" counts as advertised; other text gives 0.
    return std::strcmp(value, "0") == 0 ? 1 : 0;
}

int adWlanBssWmmSet(const char *name, int advertised) {
    return writeBss(name, "wme_bss_disable", advertised ? "0" : "1");
}

int adWlanBssWmfGet(const char *name) { return readBssInt(name, "wmf_bss_enable"); }
int adWlanBssWmfSet(const char *name, int on) { return writeBss(name, "wmf_bss_enable", on ? "1" : "0"); }
int adWlanBssOpmodeCapGet(const char *name) { return readBssInt(name, "bss_opmode_cap_reqd"); }

int adWlanBssOpmodeCapSet(const char *name, int cap) {
    if (cap < 0 || cap > 3) {
        ADWLAN_ERR("wrong cap value: %d\n", cap);
        return -1;
    }
    char text[4];
    std::snprintf(text, sizeof text, "%d", cap);
    return writeBss(name, "bss_opmode_cap_reqd", text);
}

int adWlanSecurityAuthGet(const char *name) {
    char value[kAdWlanBufLen];
    if (readBss(name, "auth", value, false) != 0) return -1;
    return std::atoi(value);
}

int adWlanSecurityAuthModeGet(const char *name) {
    char value[kAdWlanBufLen];
    if (readBss(name, "auth_mode", value, false) != 0) return -1;
    if (std::strcmp(value, "none") == 0) return 0;
    if (std::strcmp(value, "radius") == 0) return 1;
    return -1;
}

int adWlanSecurityAuthModeSet(const char *name, int mode) {
    char prefix[kAdWlanBufLen];
    if (adWlanBssPrefix(name, prefix, sizeof prefix, false) != 0) return -1;
    if (mode != 0 && mode != 1) {
        ADWLAN_ERR("wrong auth type: %d\n", mode);
        return -1;
    }
    return adWlanSetKey(prefix, "auth_mode", mode ? "radius" : "none");
}

int adWlanBssStatusGet(const char *name) {
    if (!name) return 0;
    uint8_t buf[kAdWlanBufLen] = {};
    if (wl_iovar_get(name, "bss", buf, sizeof buf) != 0) {
        ADWLAN_ERR("%s WLC_GET_VAR failed\n", name);
        return 0;
    }
    uint32_t up;
    // Copying the bytes avoids reading a 32-bit value through a byte buffer that may not be
    // aligned for it.
    std::memcpy(&up, buf, 4);
    return up != 0;
}

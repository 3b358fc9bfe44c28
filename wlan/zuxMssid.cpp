/*
 * Turns CLI commands, web requests and controller requests into SSID records, and stored records
 * back into CLI text or JSON. An edit loads the stored record, overlays the parameters that were
 * sent and hands the whole record on, so settings that were not mentioned keep their values. The
 * CLI path refuses most edits while the SSID is on the air, whereas the web and controller paths
 * mark the record as on the air themselves. Three init functions register the handlers by name,
 * and the CLI one also ties each handler to a grammar pattern whose placeholders are the parameter
 * names it reads.
 */
#include "wlan/zuxMssid.h"

#include <arpa/inet.h>
#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "access/swAccessCtrl.h"
#include "core/cli_core.h"
#include "core/debugSwitch.h"
#include "core/jsonPrint.h"
#include "engine/cli_grammar.h"
#include "pal/conv.h"
#include "pal/product.h"
#include "wlan/swMssid.h"

// The do-while makes the macro a single statement, so it can stand in an if without braces.
#define MSSID_DBG(fmt, ...) \
    do { if (debugMssid) std::printf("<mssid>[debug]%s(%d): " fmt, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__); } while (0)

namespace {

int N() { return getMssidNumPerRadio(); }

using TableBuf = MssidTableBuf;

// Clearing the whole array first leaves no tail of a longer earlier text behind, which matters
// because records are compared byte for byte. At most M - 1 characters are copied, so the result
// stays terminated: a 33-byte essid takes 32. A null source gives an empty text.
template <size_t M>
void l_copy(char (&dst)[M], const char *src) {
    std::memset(dst, 0, M);
    if (src) std::memcpy(dst, src, strnlen(src, M - 1));
}

// A text parameter of at most max characters; -1 when missing or longer.
template <size_t M>
int l_text(ZuxParams *args, const char *name, char (&dst)[M], size_t max) {
    // The buffer is larger than the limits in use, so a text that is too long can be measured and
    // refused instead of being cut to fit. dst is written only once both checks have passed.
    char buf[132];
    if (zux_param_get_str(args, name, buf) != 0) return -1;
    if (std::strlen(buf) > max || std::strlen(buf) >= M) return -1;
    l_copy(dst, buf);
    return 0;
}

// A missing parameter leaves the field as it was. This is what lets an edit request carry just the
// settings it wants to change, and an add request fall back on the defaults.
template <typename T>
void l_int(ZuxParams *args, const char *name, T &field) {
    int32_t v;
    if (zux_param_get_int(args, name, &v) == 0) field = T(v);
}


// The dotted form of an address held first octet most significant.
std::string l_dotted(uint32_t server) {
    // IpInt2Str takes network byte order while the record holds a host number, hence the htonl.
    // The longest dotted form has 15 characters, so 20 bytes leave room for the terminator.
    char text[20];
    IpInt2Str(htonl(server), text);
    return text;
}

// These words have to match the ones in the grammar patterns at the end, since the saved
// configuration is read back through them. Unknown values become "auto", a word the grammar
// accepts.
const char *l_versionWord(int v) { return v == 1 ? "wpa" : v == 2 ? "wpa2" : "auto"; }
const char *l_cipherWord(int c) { return c == 2 ? "tkip" : c == 3 ? "aes" : "auto"; }
const char *l_onOff(uint32_t v) { return v == 1 ? "enable" : "disable"; }

// A key or secret as one quoted word: the grammar reads it back exactly,
// blanks and quotes included, and never takes it for a keyword.
std::string l_quoted(const char *text, size_t size) {
    std::string out = "\"";
    for (size_t i = 0; i < size && text[i]; ++i) {
        // The backslash is escaped as well as the quote; otherwise a key ending in a backslash
        // would swallow the closing quote. A key of a"b comes out as "a\"b".
        if (text[i] == '"' || text[i] == '\\') out += '\\';
        out += text[i];
    }
    return out + "\"";
}

// ---- record parameters of the web and the controller ----

int l_recordParams(ZuxParams *args, MssidConfig &c, bool controller) {
    // Overlays the request on a record that the caller has already filled with stored or default
    // values. No status parameter is read: an edit or add from the web or the controller puts the
    // SSID on the air. On -1 the record may be half changed, so callers drop it without storing
    // it.
    c.status = 1;
    char buf[132];
    if (zux_param_get_str(args, "essid", buf) == 0) {
        if (std::strlen(buf) > 32) return -1;
        l_copy(c.essid, buf);
    }
    l_int(args, "vlan", c.vlan);
    // The controller path stores the default VLAN as an explicit 1, while the web path keeps a 0
    // as sent.
    if (controller && c.vlan == 0) c.vlan = 1;
    l_int(args, "broadcast", c.broadcast);
    l_int(args, "isolation", c.isolation);
    l_int(args, "portal", c.portal);
    // The controller has to send accCtrlName with each request, and an empty text clears the
    // binding. The web path does not read it, so a binding survives a web edit.
    if (controller) {
        void *p = nullptr;
        uint16_t len = 0;
        if (zux_param_get_ptr(args, "accCtrlName", &p, &len) != 0 || !p) return -1;
        const char *text = static_cast<const char *>(p);
        // Scanning 33 bytes is enough to tell a name of 32 characters from a longer one.
        if (strnlen(text, 33) > 32) return -1;
        l_copy(c.accessCtrlName, text);
    }
    // Read before the switch because it chooses which parameters are looked at. Without authType
    // the stored type stays, and the parameters of that type can still be changed. The blocks of
    // the other types are left as they are, so their keys remain in the record.
    l_int(args, "authType", c.security.type);
    MssidSecurity &s = c.security;
    switch (s.type) {
        case MSSID_SEC_NONE: return 0;
        case MSSID_SEC_WEP: {
            l_int(args, "wepSubType", s.wep.sub_type);
            // Read into a 32-bit variable so that the range is checked before the value shrinks to
            // 8 bits, where 256 would pass as 0. The number is 0-based and also picks the key slot
            // that the next parameters fill; the other three keys stay untouched.
            int32_t d = s.wep.default_key;
            zux_param_get_int(args, "wepDefKey", &d);
            if (d < 0 || d > 3) return -1;
            s.wep.default_key = uint8_t(d);
            MssidWepKey &k = s.wep.keys[d];
            l_int(args, "wepKeyFormat", k.format);
            // wepKeyType carries the key length itself, 5 or 13, unlike the CLI's wepType, which
            // is 0 or 1.
            l_int(args, "wepKeyType", k.len);
            if (zux_param_get_str(args, "wepKey", buf) == 0) {
                if (std::strlen(buf) > 32) return -1;
                l_copy(k.key, buf);
            }
            return 0;
        }
        case MSSID_SEC_WPA: {
            l_int(args, "wpaVersion", s.radius.version);
            l_int(args, "cipherSuit", s.radius.cipher);
            // Read as unsigned because a first octet of 128 or more sets the top bit and would not
            // fit a positive signed number. The value is stored without a byte swap, so it has to
            // arrive with the first octet most significant.
            uint32_t ip;
            if (zux_param_get_uint(args, "radiusIp", &ip) == 0) s.radius.server = ip;
            l_int(args, "radiusPort", s.radius.port);
            if (zux_param_get_str(args, "secret", buf) == 0) {
                if (std::strlen(buf) > 64) return -1;
                l_copy(s.radius.secret, buf);
            }
            l_int(args, "gtkReky", s.radius.rekey);
            return 0;
        }
        case MSSID_SEC_PSK: {
            l_int(args, "wpaVersion", s.psk.version);
            l_int(args, "cipherSuit", s.psk.cipher);
            if (zux_param_get_str(args, "pskKey", buf) == 0) {
                if (std::strlen(buf) > 64) return -1;
                l_copy(s.psk.key, buf);
            }
            l_int(args, "gtkReky", s.psk.rekey);
            return 0;
        }
        default: return -1;
    }
}

// ---- CLI ----

struct CliSsid {
    int32_t radioPort = 0;
    // Wider than the 32 characters an SSID may have, so handlers can see that a name is too long
    // and refuse it.
    char name[66] = {0};
};

// A missing radio is an error, but a missing name just becomes empty, and the handlers decide what
// that means. The rename command passes another parameter name because its pattern carries two
// SSIDs.
int l_cliArgs(ZuxParams *args, CliSsid &a, const char *nameParam = "ssid") {
    if (zux_param_get_int(args, "radioPort", &a.radioPort) != 0) return -1;
    if (zux_param_get_str(args, nameParam, a.name) != 0) a.name[0] = '\0';
    return 0;
}

// The stored SSID for a field command; refused while it is on the air.
int l_cliField(ZuxEnv *env, ZuxParams *args, MssidConfig &c, bool whileEnabled = false) {
    CliSsid a;
    if (l_cliArgs(args, a) != 0) return -1;
    if (!a.name[0]) {
        zux_print(env, "essid should not empty\n");
        return -1;
    }
    // The lookup goes by radioID and essid, so these two are set on an otherwise empty record.
    c = MssidConfig{};
    c.radioID = uint8_t(a.radioPort);
    l_copy(c.essid, a.name);
    // The full name is measured here because l_copy has already cut it to 32 characters: without
    // the check, a 33-character name would find the SSID that equals its first 32.
    if (std::strlen(a.name) > 32 || swMssidGetConfigByEssid(&c) != 0) return -1;
    if (!whileEnabled && c.status == 1) {
        zux_print(env, "ssid is enable, please disable it first\n");
        return -1;
    }
    return 0;
}

// The common path of the field commands: load a copy, let change edit it, hand it on. A non-zero
// result from change drops the copy, so a refused command leaves the store as it was, even when
// some fields of the copy had already been set.
template <typename F>
int l_cliChange(ZuxEnv *env, ZuxParams *args, F change, bool whileEnabled = false) {
    MssidConfig c;
    if (l_cliField(env, args, c, whileEnabled) != 0) return -1;
    if (change(c) != 0) return -1;
    return swMssidCliSetConfig(&c) == 0 ? 0 : -1;
}

void l_showOne(ZuxEnv *env, const MssidConfig &c) {
    // One fixed text stands for every key and secret, so the output shows neither the length nor
    // whether a key is set at all.
    static const char kStars[] = "********";
    zux_printf(env, "ssid: %s\n", c.essid);
    zux_printf(env, "interface: dot11radio %s\n", RadioIdText(c.radioID).text);
    zux_printf(env, "status: %s\n", l_onOff(c.status));
    zux_printf(env, "vlan: %u\n", unsigned(c.vlan));
    zux_printf(env, "broadcast: %s\n", l_onOff(c.broadcast));
    zux_printf(env, "isolation: %s\n", l_onOff(c.isolation));
    zux_printf(env, "portal: %s\n", l_onOff(c.portal));
    zux_printf(env, "rate limit: %s\n", l_onOff(c.rateLimit.enable));
    if (c.rateLimit.enable == 1) zux_printf(env, "\tup:%dkbps\tdown:%dkbps\n", int(c.rateLimit.up), int(c.rateLimit.down));
    zux_print(env, "security information: \n");
    const MssidSecurity &s = c.security;
    // The display words are separate from l_versionWord and l_cipherWord. They also fall back
    // differently: an unknown value shows as WPA2 or AES here, but is written as "auto" in the
    // saved configuration.
    auto version = [](int v) { return v == 3 ? "auto" : v == 1 ? "WPA" : "WPA2"; };
    auto cipher = [](int v) { return v == 1 ? "auto" : v == 2 ? "TKIP" : "AES"; };
    auto rekey = [&](uint32_t r) {
        if (r == 0)
            zux_print(env, "\tgroup rekey time: no upgrade\n");
        else
            zux_printf(env, "\tgroup rekey time: %d seconds\n", int(r));
    };
    switch (s.type) {
        case MSSID_SEC_NONE: zux_print(env, "\tsecurity turn off\n"); break;
        case MSSID_SEC_WEP: {
            zux_print(env, "\tsecurity type: WEP\n");
            const char *auth = s.wep.sub_type == 1   ? "open system"
                               : s.wep.sub_type == 2 ? "shared key"
                               : s.wep.sub_type == 3 ? "auto"
                                                     : "unknown";
            zux_printf(env, "\tauthentication type: %s\n", auth);
            zux_print(env, "\twep key:\n");
            // Keys are stored from 0 and shown from 1, as they are typed in the CLI: slot 0
            // appears as key[1].
            for (int i = 0; i < 4; ++i)
                zux_printf(env, i == s.wep.default_key ? "\tkey[%d]: %s (default)\n" : "\tkey[%d]: %s\n", i + 1, kStars);
            break;
        }
        case MSSID_SEC_WPA:
            zux_print(env, "\tsecurity type: WPA\n");
            zux_printf(env, "\tWPA version: %s\n", version(s.radius.version));
            zux_printf(env, "\tencryption: %s\n", cipher(s.radius.cipher));
            zux_printf(env, "\tradius server ip: %s\n", l_dotted(s.radius.server).c_str());
            // The record keeps 0; only the display replaces it with the port it stands for.
            if (s.radius.port == 0)
                zux_printf(env, "\tradius port: %d(default)\n", 1812);
            else
                zux_printf(env, "\tradius port: %d\n", int(s.radius.port));
            zux_printf(env, "\tradius secret: %s\n", kStars);
            rekey(s.radius.rekey);
            break;
        case MSSID_SEC_PSK:
            zux_print(env, "\tsecurity type: WPA-PSK\n");
            zux_printf(env, "\tWPA version: %s\n", version(s.psk.version));
            zux_printf(env, "\tencryption: %s\n", cipher(s.psk.cipher));
            zux_printf(env, "\tpsk key: %s\n", kStars);
            rekey(s.psk.rekey);
            break;
        default: break;
    }
    zux_print(env, "\n");
}

// Reads the used records of every radio into one table sized for all slots, then filters by name.
// The same name on two radios prints both records, and a name without a match prints nothing and
// still returns 0.
int zuxCliMssidShowConfig(ZuxEnv *env, const char *name) {
    int total = N() * getRadioNum();
    TableBuf buf(total);
    MssidTable *t = buf.get();
    if (swMssidGetTable(RADIO_ALL_NUM(), t) != 0) return -1;
    for (int i = 0; i < t->ssid_num; ++i)
        if (!name || !*name || std::strncmp(t->ssid[i].essid, name, 32) == 0) l_showOne(env, t->ssid[i]);
    return 0;
}

void l_line(ZuxEnv *env, const std::string &line) { zux_print(env, line.c_str()); }

// Runs as the ucMssidForEach callback with the store mutex held, so it works from the record it is
// given and does not call back into the store. It writes the record as CLI commands that rebuild
// it when they are read again.
void l_produceOne(const MssidConfig *c, void *arg) {
    auto *env = static_cast<ZuxEnv *>(arg);
    char name[128];
    // The name goes through conv2CliStr because it has to be read back as one CLI argument. essid
    // may use 32 characters, and the output is limited to one byte less than its buffer.
    conv2CliStr(c->essid, int(strnlen(c->essid, 32)), name, 127);
    char head[200];
    std::snprintf(head, sizeof head, "ssid %s dot11radio %s", name, RadioIdText(c->radioID).text);
    l_line(env, head);
    // A setting is written just when it differs from the product default, here and in the lines
    // below. Changing a product default therefore changes the meaning of a configuration that
    // leaves the line out.
    if (int(c->broadcast) != getMssidBcast()) l_line(env, c->broadcast == 1 ? "no hide-ssid" : "hide-ssid");
    if (int(c->vlan) != getMssidVlan()) l_line(env, "vlan " + std::to_string(c->vlan));
    if (int(c->portal) != getMssidPortal()) l_line(env, std::string("portal ") + (c->portal ? "enable" : "disable"));
    // "None" counts as no binding, the same as an empty name.
    if (c->accessCtrlName[0] && std::strcmp(c->accessCtrlName, "None") != 0)
        l_line(env, "access-ctrl " + l_quoted(c->accessCtrlName, sizeof c->accessCtrlName));
    if (int(c->isolation) != getMssidIsolation())
        l_line(env, std::string("client-isolation ") + (c->isolation ? "enable" : "disable"));
    if (c->rateLimit.enable != 0)
        l_line(env, "bandwidth enable up " + std::to_string(c->rateLimit.up) + " down " + std::to_string(c->rateLimit.down));
    const MssidSecurity &s = c->security;
    switch (s.type) {
        case MSSID_SEC_NONE: break;
        case MSSID_SEC_WPA:
            // The words follow the order of the security wpa-radius pattern. Port 0 is written as
            // 0, which the pattern allows, so the default port stays a default after a reload.
            l_line(env, std::string("security wpa-radius version ") + l_versionWord(s.radius.version) + " encryption " +
                            l_cipherWord(s.radius.cipher) + " ip " + l_dotted(s.radius.server) + " port " +
                            std::to_string(s.radius.port) + " secret " + l_quoted(s.radius.secret, sizeof s.radius.secret) +
                            " gtk-rekey " + std::to_string(s.radius.rekey));
            break;
        case MSSID_SEC_PSK:
            l_line(env, std::string("security wpa-psk version ") + l_versionWord(s.psk.version) + " encryption " +
                            l_cipherWord(s.psk.cipher) + " " + l_quoted(s.psk.key, sizeof s.psk.key) + " gtk-rekey " +
                            std::to_string(s.psk.rekey));
            break;
        case MSSID_SEC_WEP: {
            // The mask keeps the index within the four key slots. The number is written from 1
            // because the pattern maps 1 to 4 back to 0 to 3, so slot 2 is written as default-key
            // 3. The other three keys are not written.
            int d = s.wep.default_key & 3;
            const MssidWepKey &k = s.wep.keys[d];
            const char *auth = s.wep.sub_type == 1 ? "open-system" : s.wep.sub_type == 2 ? "shared-key" : "auto";
            l_line(env, "security wep default-key " + std::to_string(d + 1) + (k.len == 5 ? " wep64" : " wep128") +
                            (k.format == 1 ? " hex " : " ascii ") + l_quoted(k.key, sizeof k.key) + " authentication " +
                            auth);
            break;
        }
        // A type outside the four known ones is written as a command the grammar accepts.
        default: l_line(env, "security none"); break;
    }
    // The status comes last because l_cliField refuses field commands while an SSID is on the air:
    // with status enable earlier, the settings after it would be rejected on reload.
    l_line(env, c->status == 1 ? "status enable" : "status disable");
    l_line(env, "#");
}

// Shared by the PSK and RADIUS commands. Left-out words mean automatic version, automatic cipher
// and no rekeying. A period is either 0 or at least 30, so 20 is refused. The three outputs are
// written after all checks, so the caller's variables hold values only when this returns 0.
int l_versionParam(ZuxEnv *env, ZuxParams *args, uint8_t &version, uint8_t &cipher, uint32_t &period) {
    int32_t v = 3, e = 1, p = 0;
    zux_param_get_int(args, "version", &v);
    zux_param_get_int(args, "encryption", &e);
    zux_param_get_int(args, "period", &p);
    if (v < 1 || v > 3) return zux_print(env, "invaild WPA version\n"), -1;
    if (e < 1 || e > 3) return zux_print(env, "invaild WPA encryption\n"), -1;
    if (p != 0 && p < 30) return zux_print(env, "invaild group key update period\n"), -1;
    version = uint8_t(v);
    cipher = uint8_t(e);
    period = uint32_t(p);
    return 0;
}

}  // namespace

// Called when the running configuration is collected. It answers config_type 1 alone, and success
// is 1 here rather than 0.
int zux_cli_mssid_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args) {
    int32_t type = -1;
    if (zux_param_get_int(ptr_args, "config_type", &type) != 0 || type != 1) return -1;
    ucMssidForEach(l_produceOne, ptr_env);
    return 1;
}

int zux_cli_ssid(ZuxEnv *env, ZuxParams *args) {
    CliSsid a;
    if (l_cliArgs(args, a) != 0) return -1;
    size_t n = std::strlen(a.name);
    if (n < 1 || n > 32) {
        zux_print(env, "invalid essid name\n");
        return -1;
    }
    // An existing SSID is a success without any change. The command is also the way into the
    // SSID's own block, so repeating it has to work and must leave the stored settings alone.
    if (swMssidEssidExist(uint32_t(a.radioPort), a.name) == 1) return 0;
    MssidConfig c{};
    c.radioID = uint8_t(a.radioPort);
    l_copy(c.essid, a.name);
    if (swMssidCliAddConfig(&c) != 0) {
        zux_print(env, "fail to create new ssid\n");
        return -1;
    }
    return 0;
}

int zux_cli_nossid(ZuxEnv *env, ZuxParams *args) {
    CliSsid a;
    if (l_cliArgs(args, a) != 0) return -1;
    if (!a.name[0]) {
        zux_print(env, "essid should not empty\n");
        return -1;
    }
    if (swMssidDelConfigByEssid(uint32_t(a.radioPort), a.name) != 0) {
        zux_printf(env, "can not delete non-exist ssid: %s\n", a.name);
        return -1;
    }
    return 0;
}

// Allowed while the SSID is on the air, hence the true at the end. The parameter is read before
// the lookup and checked inside the change; when it is missing, the text stays empty and clears
// the description.
int zux_cli_mssid_description(ZuxEnv *env, ZuxParams *args) {
    char text[66] = {0};
    zux_param_get_str(args, "description", text);
    return l_cliChange(
        env, args,
        [&](MssidConfig &c) {
            if (std::strlen(text) > 32 || mssidHasControlChar(text, sizeof text)) return -1;
            l_copy(c.description, text);
            return 0;
        },
        true);
}

int zux_cli_mssid_nodescription(ZuxEnv *env, ZuxParams *args) {
    // The comma expression performs the change and yields 0, the success value l_cliChange waits
    // for. The short commands below use the same form.
    return l_cliChange(
        env, args, [](MssidConfig &c) { return l_copy(c.description, ""), 0; }, true);
}

// Does the work of l_cliField itself because the old name arrives as ssidold.
int zux_cli_mssid_rename(ZuxEnv *env, ZuxParams *args) {
    CliSsid a;
    if (l_cliArgs(args, a, "ssidold") != 0) return -1;
    char newName[66] = {0};
    zux_param_get_str(args, "ssidnew", newName);
    if (!a.name[0]) {
        zux_print(env, "essid should not empty\n");
        return -1;
    }
    MssidConfig c{};
    c.radioID = uint8_t(a.radioPort);
    l_copy(c.essid, a.name);
    if (std::strlen(a.name) > 32 || swMssidGetConfigByEssid(&c) != 0) return -1;
    if (c.status == 1) {
        zux_print(env, "ssid is enable, please disable it first\n");
        return -1;
    }
    // The new name is measured before l_copy can cut it.
    if (std::strlen(newName) > 32) return -1;
    // The record was fetched under the old name and just essid is replaced, so key, VAP index and
    // all other settings go along unchanged.
    l_copy(c.essid, newName);
    return swMssidCliSetConfig(&c) == 0 ? 0 : -1;
}

// Does not use l_cliField, whose refusal of SSIDs on the air would make it impossible to switch
// one off. Any status other than 1, a missing one included, disables.
int zux_cli_mssid_status(ZuxEnv *, ZuxParams *args) {
    CliSsid a;
    if (l_cliArgs(args, a) != 0) return -1;
    int32_t status = 0;
    zux_param_get_int(args, "status", &status);
    MssidConfig c{};
    c.radioID = uint8_t(a.radioPort);
    l_copy(c.essid, a.name);
    if (swMssidGetConfigByEssid(&c) != 0) return -1;
    return (status == 1 ? swMssidEnable(&c) : swMssidDisable(&c)) == 0 ? 0 : -1;
}

int zux_cli_mssid_hideSsid(ZuxEnv *env, ZuxParams *args) {
    return l_cliChange(env, args, [](MssidConfig &c) { return c.broadcast = 0, 0; });
}

int zux_cli_mssid_nohideSsid(ZuxEnv *env, ZuxParams *args) {
    return l_cliChange(env, args, [](MssidConfig &c) { return c.broadcast = 1, 0; });
}

int zux_cli_mssid_portal(ZuxEnv *env, ZuxParams *args) {
    int32_t status = 0;
    zux_param_get_int(args, "status", &status);
    return l_cliChange(env, args, [&](MssidConfig &c) { return c.portal = uint32_t(status), 0; });
}

int zux_cli_mssid_vlan(ZuxEnv *env, ZuxParams *args) {
    // Starting at -1 makes a missing number fail the range check. The check comes before the cast
    // to 16 bits, which would turn 65536 into 0.
    int32_t vlan = -1;
    zux_param_get_int(args, "vlan", &vlan);
    return l_cliChange(env, args, [&](MssidConfig &c) {
        if (vlan < 0 || vlan > 4096) {
            zux_print(env, "Invalid vlan range(0-4096)\n");
            return -1;
        }
        c.vlan = uint16_t(vlan);
        return 0;
    });
}

int zux_cli_mssid_novlan(ZuxEnv *env, ZuxParams *args) {
    return l_cliChange(env, args, [](MssidConfig &c) { return c.vlan = 0, 0; });
}

int zux_cli_mssid_clientIsolation(ZuxEnv *env, ZuxParams *args) {
    int32_t status = 0;
    zux_param_get_int(args, "status", &status);
    return l_cliChange(env, args, [&](MssidConfig &c) { return c.isolation = uint32_t(status), 0; });
}

int zux_cli_mssid_accessCtrl(ZuxEnv *env, ZuxParams *args) {
    char name[66] = {0};
    if (zux_param_get_str(args, "name", name) != 0) return -1;
    return l_cliChange(env, args, [&](MssidConfig &c) {
        // The validity check has to answer exactly 1; any other result refuses the binding and
        // keeps the old one.
        if (std::strlen(name) > 32 || swAccessCtrlEntryNameIsValid(name) != 1) return -1;
        l_copy(c.accessCtrlName, name);
        return 0;
    });
}

int zux_cli_mssid_noAccessCtrl(ZuxEnv *env, ZuxParams *args) {
    return l_cliChange(env, args, [](MssidConfig &c) { return l_copy(c.accessCtrlName, ""), 0; });
}

int zux_cli_mssid_setSecurityNone(ZuxEnv *env, ZuxParams *args) {
    // Only the type changes. Keys and secrets entered earlier stay in the record.
    return l_cliChange(env, args, [](MssidConfig &c) { return c.security.type = MSSID_SEC_NONE, 0; });
}

int zux_cli_mssid_setSecurityWep(ZuxEnv *env, ZuxParams *args) {
    // Values for words left out of the command: automatic authentication and the first key slot.
    // The pattern turns the typed key numbers 1 to 4 into 0 to 3, so defaultKey is already an
    // index.
    int32_t auth = 3, defaultKey = 0, wepType = 0, format = 2;
    char key[132] = {0};
    zux_param_get_int(args, "auth", &auth);
    zux_param_get_int(args, "defaultKey", &defaultKey);
    zux_param_get_int(args, "wepType", &wepType);
    zux_param_get_int(args, "format", &format);
    zux_param_get_str(args, "key", key);
    return l_cliChange(env, args, [&](MssidConfig &c) {
        if (defaultKey < 0 || defaultKey > 3) return -1;
        if (auth < 1 || auth > 3) return zux_print(env, "invaild authentication method\n"), -1;
        if (format != 1 && format != 2) return zux_print(env, "invaild key format\n"), -1;
        if (wepType != 0 && wepType != 1) return zux_print(env, "invaild key type\n"), -1;
        // wep64 takes 5 key bytes and wep128 takes 13. ASCII has one character per byte and
        // hexadecimal two, so the text must have exactly 5 or 13 characters, or 10 or 26. len
        // keeps the byte count, not the text length.
        size_t len = wepType == 0 ? 5 : 13;
        if (std::strlen(key) != (format == 2 ? len : len * 2)) return zux_print(env, "key len is not match\n"), -1;
        c.security.type = MSSID_SEC_WEP;
        c.security.wep.sub_type = uint8_t(auth);
        c.security.wep.default_key = uint8_t(defaultKey);
        // The command replaces the key in the chosen slot and makes that slot the default; the
        // other slots keep their keys.
        MssidWepKey &k = c.security.wep.keys[defaultKey];
        k.format = uint8_t(format);
        k.len = uint8_t(len);
        l_copy(k.key, key);
        return 0;
    });
}

int zux_cli_mssid_setSecurityPsk(ZuxEnv *env, ZuxParams *args) {
    char key[132] = {0};
    zux_param_get_str(args, "key", key);
    return l_cliChange(env, args, [&](MssidConfig &c) {
        MssidPskCfg &p = c.security.psk;
        uint8_t v, e;
        uint32_t period;
        if (l_versionParam(env, args, v, e, period) != 0) return -1;
        size_t n = std::strlen(key);
        // The upper limit of 64 fits the 65-byte field with its terminator, so l_copy cuts nothing
        // off.
        if (n < 8 || n > 64) return zux_print(env, "invaild PSK key\n"), -1;
        c.security.type = MSSID_SEC_PSK;
        p.version = v;
        p.cipher = e;
        p.rekey = period;
        l_copy(p.key, key);
        return 0;
    });
}

int zux_cli_mssid_setSecurityRadius(ZuxEnv *env, ZuxParams *args) {
    char secret[132] = {0}, ip[32] = {0};
    // Without a port the record gets 0, which stands for the default port.
    int32_t port = 0;
    zux_param_get_str(args, "secret", secret);
    zux_param_get_str(args, "ip", ip);
    zux_param_get_int(args, "port", &port);
    return l_cliChange(env, args, [&](MssidConfig &c) {
        MssidRadiusCfg &r = c.security.radius;
        uint8_t v, e;
        uint32_t period;
        if (l_versionParam(env, args, v, e, period) != 0) return -1;
        size_t n = std::strlen(secret);
        if (n < 8 || n > 64) return zux_print(env, "invaild radius secret\n"), -1;
        uint32_t addr;
        if (IpStr2Int(ip, &addr) != 0) return zux_print(env, "invaild radius ip\n"), -1;
        c.security.type = MSSID_SEC_WPA;
        r.version = v;
        r.cipher = e;
        r.rekey = period;
        r.port = uint32_t(port);
        l_copy(r.secret, secret);
        // IpStr2Int gives network byte order, while the record wants the first octet most
        // significant as a host number. l_dotted makes the opposite conversion.
        r.server = ntohl(addr);
        return 0;
    });
}

int zux_cli_mssid_show(ZuxEnv *env, ZuxParams *args) {
    char name[66] = {0};
    // An empty name counts as no name, and the show then lists every SSID.
    bool named = zux_param_get_str(args, "ssid", name) == 0 && name[0];
    if (zuxCliMssidShowConfig(env, named ? name : nullptr) != 0) {
        zux_print(env, named ? "fail to show ssid config, may not exist\n" : "fail to show ssid config\n");
        return -1;
    }
    return 0;
}

// ---- web ----

namespace {

// Reads and checks the radio for the web handlers and the controller handlers alike. The starting
// value of -1 is not used on failure, since a missing parameter returns at once. On true,
// ucRadioIdToIndex is known to give a usable index for this ID.
bool l_webRadio(ZuxParams *args, uint32_t &radioID) {
    int32_t v = -1;
    if (zux_param_get_int(args, "radioID", &v) != 0) return false;
    radioID = uint32_t(v);
    return ucRadioIdToIndex(radioID) >= 0;
}

// Answers with the SSID list of the radio, read after the request was carried out, so the client
// sees what is really stored. ok is a reference: a table that cannot be read turns it false, and
// the set, add and delete handlers base their return value on it.
void l_webReply(ZuxEnv *env, uint32_t radioID, bool &ok) {
    TableBuf buf(N());
    MssidTable *t = buf.get();
    if (swMssidGetTable(ucRadioIdToIndex(radioID), t) != 0) {
        ok = false;
        // Makes the loop below send an empty list instead of whatever the failed read left behind.
        t->ssid_num = 0;
    }
    // The high four bits of the ID are 5 for a 5 GHz radio. Its field names take a suffix:
    // "vlanid" becomes "vlanid_5g".
    const bool g5 = (radioID >> 4) == 5;
    auto nm = [&](const char *base) { return g5 ? std::string(base) + "_5g" : std::string(base); };
    cJSON *root = cJSON_CreateObject();
    cJSON_AddBoolToObject(root, "success", ok);
    cJSON_AddBoolToObject(root, "timeout", false);
    cJSON_AddBoolToObject(root, "error", ok);
    cJSON *data = cJSON_AddArrayToObject(root, "data");
    for (int i = 0; i < t->ssid_num; ++i) {
        const MssidConfig &c = t->ssid[i];
        const MssidSecurity &s = c.security;
        cJSON *o = cJSON_CreateObject();
        cJSON_AddStringToObject(o, nm("ssidname").c_str(), c.essid);
        cJSON_AddNumberToObject(o, nm("vlanid").c_str(), c.vlan);
        cJSON_AddNumberToObject(o, nm("ssidbcast").c_str(), c.broadcast);
        cJSON_AddNumberToObject(o, nm("isolation").c_str(), c.isolation);
        cJSON_AddNumberToObject(o, nm("portal").c_str(), c.portal);
        // Sent without a suffix on both bands. The client returns it to name the record in a set
        // or delete request.
        cJSON_AddNumberToObject(o, "key", c.key);
        cJSON_AddNumberToObject(o, nm("securityMode").c_str(), s.type);
        cJSON_AddNumberToObject(o, nm("psk_version").c_str(), s.psk.version);
        cJSON_AddNumberToObject(o, nm("psk_cipher").c_str(), s.psk.cipher);
        cJSON_AddStringToObject(o, nm("psk_key").c_str(), s.psk.key);
        // The rekey fields carry a suffix on both bands, _2g or _5g, so nm, which leaves 2.4 GHz
        // names bare, does not fit here.
        cJSON_AddNumberToObject(o, g5 ? "psk_key_update_5g" : "psk_key_update_2g", s.psk.rekey);
        cJSON_AddNumberToObject(o, nm("wpa_version").c_str(), s.radius.version);
        cJSON_AddNumberToObject(o, nm("wpa_cipher").c_str(), s.radius.cipher);
        cJSON_AddStringToObject(o, nm("server").c_str(), l_dotted(s.radius.server).c_str());
        cJSON_AddNumberToObject(o, nm("port").c_str(), s.radius.port);
        cJSON_AddStringToObject(o, nm("wpa_key").c_str(), s.radius.secret);
        cJSON_AddNumberToObject(o, g5 ? "wpa_key_update_5g" : "wpa_key_update_2g", s.radius.rekey);
        cJSON_AddNumberToObject(o, nm("wep_mode").c_str(), s.wep.sub_type);
        // Sent from 1, while the wepDefKey parameter of a set request counts from 0: slot 0 goes
        // out as 1 and comes back as 0.
        cJSON_AddNumberToObject(o, nm("wep_select").c_str(), s.wep.default_key + 1);
        // The key number goes before the band suffix, as in "wep_key1_5g".
        for (int k = 0; k < 4; ++k) {
            std::string n = std::to_string(k + 1);
            cJSON_AddNumberToObject(o, nm(("wep_format" + n).c_str()).c_str(), s.wep.keys[k].format);
            cJSON_AddStringToObject(o, nm(("wep_key" + n).c_str()).c_str(), s.wep.keys[k].key);
            cJSON_AddNumberToObject(o, nm(("wep_type" + n).c_str()).c_str(), s.wep.keys[k].len);
        }
        cJSON_AddItemToArray(data, o);
    }
    cJSON *others = cJSON_AddObjectToObject(root, "others");
    cJSON_AddNumberToObject(others, "max_rules", 8);
    httpJsonPrint(env, root);
    // Every object and array was attached to root, so this one call frees the whole tree. It must
    // come after the print.
    cJSON_Delete(root);
}

}  // namespace

// An unknown radio returns without printing a reply, as in the other web handlers.
int zux_http_mssid_get_config(ZuxEnv *env, ZuxParams *args) {
    uint32_t radioID;
    if (!l_webRadio(args, radioID)) return 0;
    bool ok = true;
    l_webReply(env, radioID, ok);
    return 0;
}

// Load by key, overlay the request, store: each step runs only while ok still holds, so a failed
// one stops the change. The reply is sent in either case and reports the outcome.
int zux_http_mssid_set_config(ZuxEnv *env, ZuxParams *args) {
    uint32_t radioID;
    if (!l_webRadio(args, radioID)) return 0;
    bool ok = true;
    MssidConfig c{};
    uint32_t key = 0;
    // Key 0 marks a free slot, so it cannot name a record and is refused before the lookup.
    if (zux_param_get_uint(args, "key", &key) != 0 || key == 0) ok = false;
    c.key = key;
    if (ok && swMssidGetConfigByKey(&c) != 0) ok = false;
    if (ok && l_recordParams(args, c, false) != 0) ok = false;
    if (ok && swMssidSetConfig(&c) != 0) ok = false;
    l_webReply(env, radioID, ok);
    return ok ? ZUX_HTTP_REPLY_DONE : 0;
}

int zux_http_mssid_del_config(ZuxEnv *env, ZuxParams *args) {
    uint32_t radioID;
    if (!l_webRadio(args, radioID)) return 0;
    bool ok = true;
    uint32_t key = 0;
    // The delete runs only when the key could be read, because the second half of the condition is
    // skipped otherwise.
    if (zux_param_get_uint(args, "key", &key) != 0 || swMssidDelConfigByKey(key) != 0) ok = false;
    l_webReply(env, radioID, ok);
    return ok ? ZUX_HTTP_REPLY_DONE : 0;
}

int zux_http_mssid_add_config(ZuxEnv *env, ZuxParams *args) {
    uint32_t radioID;
    if (!l_webRadio(args, radioID)) return 0;
    bool ok = true;
    MssidConfig c{};
    c.radioID = uint8_t(radioID);
    // Defaults go in before the request is applied, so they fill just what the request leaves out.
    swMssidConfigSetDefault(&c);
    if (l_recordParams(args, c, false) != 0) ok = false;
    // A web request does not choose the key of a new record, whereas the controller may send one.
    c.key = MSSID_KEY_NOUSED;
    if (ok && swMssidAddConfig(&c) != 0) ok = false;
    l_webReply(env, radioID, ok);
    return ok ? ZUX_HTTP_REPLY_DONE : 0;
}

// ---- controller ----

int zux_xcs_mssid_get_config(ZuxEnv *env, ZuxParams *args) {
    // A wrong radio or an unreadable table returns -1 without any JSON, unlike the web reply,
    // which reports the failure in its body.
    uint32_t radioID;
    if (!l_webRadio(args, radioID)) return -1;
    TableBuf buf(N());
    MssidTable *t = buf.get();
    if (swMssidGetTable(ucRadioIdToIndex(radioID), t) != 0) return -1;
    cJSON *root = cJSON_CreateObject();
    cJSON *arr = cJSON_AddArrayToObject(root, "ssid");
    // The field name depends on the radio: "accessCtrlName" for index 0 and "accessCtrl" for the
    // others. A reader of this reply has to know both.
    const char *aclName = ucRadioIdToIndex(radioID) == 0 ? "accessCtrlName" : "accessCtrl";
    for (int i = 0; i < t->ssid_num; ++i) {
        const MssidConfig &c = t->ssid[i];
        const MssidSecurity &s = c.security;
        cJSON *o = cJSON_CreateObject();
        cJSON_AddNumberToObject(o, "id", c.key);
        cJSON_AddStringToObject(o, "ssidName", c.essid);
        cJSON_AddNumberToObject(o, "vlanId", c.vlan);
        cJSON_AddNumberToObject(o, "ssidBcast", c.broadcast);
        cJSON_AddNumberToObject(o, "ssidIsolation", c.isolation);
        cJSON_AddNumberToObject(o, "portal", c.portal);
        cJSON_AddStringToObject(o, aclName, c.accessCtrlName);
        cJSON_AddNumberToObject(o, "securityMode", s.type);
        // Only the block of the active security type is sent, while the web reply carries all
        // three. An SSID without security gets no further fields.
        if (s.type == MSSID_SEC_PSK) {
            cJSON_AddNumberToObject(o, "pskVer", s.psk.version);
            cJSON_AddNumberToObject(o, "pskCipher", s.psk.cipher);
            cJSON_AddStringToObject(o, "pskKey", s.psk.key);
            cJSON_AddNumberToObject(o, "pskKeyUpdate", s.psk.rekey);
        } else if (s.type == MSSID_SEC_WPA) {
            cJSON_AddNumberToObject(o, "wpaVer", s.radius.version);
            cJSON_AddNumberToObject(o, "wpaCipher", s.radius.cipher);
            cJSON_AddStringToObject(o, "wpaServer", l_dotted(s.radius.server).c_str());
            cJSON_AddNumberToObject(o, "wpaPort", s.radius.port);
            cJSON_AddStringToObject(o, "wpaKey", s.radius.secret);
            cJSON_AddNumberToObject(o, "wpaKeyUpdate", s.radius.rekey);
        } else if (s.type == MSSID_SEC_WEP) {
            cJSON_AddNumberToObject(o, "wepMode", s.wep.sub_type);
            // Counted from 1 here, though the wepDefKey of a set request counts from 0.
            cJSON_AddNumberToObject(o, "wepKeyIndex", s.wep.default_key + 1);
            for (int k = 0; k < 4; ++k) {
                std::string n = std::to_string(k + 1);
                cJSON_AddNumberToObject(o, ("wepKeyFormat" + n).c_str(), s.wep.keys[k].format);
                cJSON_AddStringToObject(o, ("wepKeyValue" + n).c_str(), s.wep.keys[k].key);
                cJSON_AddNumberToObject(o, ("wepKeyType" + n).c_str(), s.wep.keys[k].len);
            }
        }
        cJSON_AddItemToArray(arr, o);
    }
    httpJsonPrint(env, root);
    cJSON_Delete(root);
    return 0;
}

int zux_xcs_mssid_set_config(ZuxEnv *, ZuxParams *args) {
    uint32_t radioID;
    if (!l_webRadio(args, radioID)) return -1;
    MssidConfig c{};
    c.radioID = uint8_t(radioID);
    // The controller names a record by its old SSID, not by key. l_text puts that name into the
    // record for the lookup, and an "essid" parameter applied afterwards can then rename it.
    if (l_text(args, "oldEssid", c.essid, 32) != 0 || swMssidGetConfigByEssid(&c) != 0) {
        MSSID_DBG("failed to get config by essid: %s\n", c.essid);
        return -1;
    }
    if (l_recordParams(args, c, true) != 0) return -1;
    return swMssidSetConfig(&c) == 0 ? 0 : -1;
}

int zux_xcs_mssid_del_config(ZuxEnv *, ZuxParams *args) {
    uint32_t radioID;
    if (!l_webRadio(args, radioID)) return 0;
    char name[33];
    // A name over 32 characters is refused rather than cut, since the cut name could belong to
    // another SSID and delete that one.
    if (l_text(args, "essid", name, 32) != 0) return -1;
    return swMssidDelConfigByEssid(radioID, name) == 0 ? 0 : -1;
}

int zux_xcs_mssid_add_config(ZuxEnv *, ZuxParams *args) {
    uint32_t radioID;
    if (!l_webRadio(args, radioID)) return -1;
    MssidConfig c{};
    c.radioID = uint8_t(radioID);
    swMssidConfigSetDefault(&c);
    if (l_recordParams(args, c, true) != 0) return -1;
    // A request without a key leaves 0, MSSID_KEY_NOUSED, the value a web add passes.
    uint32_t key = 0;
    zux_param_get_uint(args, "key", &key);
    c.key = key;
    return swMssidAddConfig(&c) == 0 ? 0 : -1;
}

// ---- registration ----

namespace {

// name links the two registrations: the handler is registered under it, and the grammar pattern
// refers to the handler by the same text.
struct CliEntry {
    const char *name;
    ZuxHandler fn;
    CliMode mode;
    const char *pattern;
    const char *help;
};

// These pieces are string literals that the compiler joins into the patterns below. The part in
// braces sets the parameter, so typing enable gives the handler status 1.
#define ONOFF "(enable {status=1} | disable {status=0})"
#define RADIO "dot11radio {radioPort:dot11radio}"
#define VER "[version {version:enum(wpa=1|wpa2=2|auto=3)}] [encryption {encryption:enum(auto=1|tkip=2|aes=3)}]"
// The word before the colon in a placeholder is the parameter name the handler asks for, so
// renaming one means changing both places. Most handlers ignore a failed read and go on with their
// default, so a mismatch would go unnoticed. The values in enum lists are the codes stored in the
// record, apart from wepType, which the handler turns into a length.
const CliEntry kCli[] = {
    {"zux_cli_ssid", zux_cli_ssid, CliMode::Config, "ssid {ssid:text} " RADIO, "Configure an SSID"},
    {"zux_cli_nossid", zux_cli_nossid, CliMode::Config, "no ssid {ssid:text} " RADIO, "Delete an SSID"},
    {"zux_cli_mssid_description", zux_cli_mssid_description, CliMode::Ssid, "description {description:line}",
     "Describe the SSID"},
    {"zux_cli_mssid_nodescription", zux_cli_mssid_nodescription, CliMode::Ssid, "no description",
     "Remove the description"},
    {"zux_cli_mssid_rename", zux_cli_mssid_rename, CliMode::Config, "ssid {ssidold:text} rename {ssidnew:text} " RADIO,
     "Rename an SSID"},
    {"zux_cli_mssid_status", zux_cli_mssid_status, CliMode::Ssid, "status " ONOFF, "Switch the SSID on or off"},
    {"zux_cli_mssid_hideSsid", zux_cli_mssid_hideSsid, CliMode::Ssid, "hide-ssid", "Hide the SSID"},
    {"zux_cli_mssid_nohideSsid", zux_cli_mssid_nohideSsid, CliMode::Ssid, "no hide-ssid", "Broadcast the SSID"},
    {"zux_cli_mssid_portal", zux_cli_mssid_portal, CliMode::Ssid, "portal " ONOFF, "Captive portal"},
    {"zux_cli_mssid_vlan", zux_cli_mssid_vlan, CliMode::Ssid, "vlan {vlan:int}", "VLAN of the SSID"},
    {"zux_cli_mssid_novlan", zux_cli_mssid_novlan, CliMode::Ssid, "no vlan", "Back to the default VLAN"},
    {"zux_cli_mssid_clientIsolation", zux_cli_mssid_clientIsolation, CliMode::Ssid, "client-isolation " ONOFF,
     "Client isolation"},
    {"zux_cli_mssid_accessCtrl", zux_cli_mssid_accessCtrl, CliMode::Ssid, "access-ctrl {name:text}",
     "Bind an access-control entry"},
    {"zux_cli_mssid_noAccessCtrl", zux_cli_mssid_noAccessCtrl, CliMode::Ssid, "no access-ctrl",
     "Unbind the access-control entry"},
    {"zux_cli_mssid_setSecurityNone", zux_cli_mssid_setSecurityNone, CliMode::Ssid, "security none", "No security"},
    {"zux_cli_mssid_setSecurityWep", zux_cli_mssid_setSecurityWep, CliMode::Ssid,
     "security wep [default-key {defaultKey:enum(1=0|2=1|3=2|4=3)}] {wepType:enum(wep64=0|wep128=1)} "
     "{format:enum(hex=1|ascii=2)} {key:text} [authentication {auth:enum(open-system=1|shared-key=2|auto=3)}]",
     "WEP security"},
    {"zux_cli_mssid_setSecurityPsk", zux_cli_mssid_setSecurityPsk, CliMode::Ssid,
     "security wpa-psk " VER " {key:text} [gtk-rekey {period:int}]", "WPA-PSK security"},
    {"zux_cli_mssid_setSecurityRadius", zux_cli_mssid_setSecurityRadius, CliMode::Ssid,
     "security wpa-radius " VER " ip {ip:word(64)} [port {port:int(0-65535)}] secret {secret:text} "
     "[gtk-rekey {period:int}]",
     "WPA-Enterprise security"},
    {"zux_cli_mssid_show", zux_cli_mssid_show, CliMode::Exec, "show ssid [{ssid:text}]", "Show SSIDs"},
};
#undef ONOFF
#undef RADIO
#undef VER

}  // namespace

int zuxMssidCliInit() {
    // Results are joined with OR, so one failure does not stop the remaining registrations, yet
    // any non-zero result makes the function return -1.
    int rc = radioIdCliRegister();
    rc |= zux_function_register(1, "zux_cli_mssid_config_get", zux_cli_mssid_config_get);
    // Refers by name to the handler registered just above, which writes the SSIDs into the running
    // configuration.
    cli_running_config_register(kCoreProcess, 40, "zux_cli_mssid_config_get", 50);
    for (const auto &e : kCli) {
        rc |= zux_function_register(1, e.name, e.fn);
        // The ssid command is the one entry that opens a mode: the commands in CliMode::Ssid
        // become available after it.
        if (e.fn == zux_cli_ssid)
            rc |= cli_grammar_add_block(e.mode, e.pattern, e.name, CliMode::Ssid, e.help);
        else
            rc |= cli_grammar_add(e.mode, e.pattern, e.name, e.help);
    }
    return rc ? -1 : 0;
}

// Requests reach these handlers by the registered names, so each text is part of the interface and
// has to stay the same when a function is renamed.
int zuxMssidHttpInit() {
    int rc = zux_function_register(1, "zux_http_mssid_get_config", zux_http_mssid_get_config);
    rc |= zux_function_register(1, "zux_http_mssid_set_config", zux_http_mssid_set_config);
    rc |= zux_function_register(1, "zux_http_mssid_del_config", zux_http_mssid_del_config);
    rc |= zux_function_register(1, "zux_http_mssid_add_config", zux_http_mssid_add_config);
    return rc ? -1 : 0;
}

// The controller handlers are registered apart from the web ones because they read different
// parameters and answer in another JSON form.
int zuxMssidXcsInit() {
    int rc = zux_function_register(1, "zux_xcs_mssid_get_config", zux_xcs_mssid_get_config);
    rc |= zux_function_register(1, "zux_xcs_mssid_set_config", zux_xcs_mssid_set_config);
    rc |= zux_function_register(1, "zux_xcs_mssid_del_config", zux_xcs_mssid_del_config);
    rc |= zux_function_register(1, "zux_xcs_mssid_add_config", zux_xcs_mssid_add_config);
    return rc ? -1 : 0;
}

// SSID CLI: the commands of the SSID block with their rows, and the
// running-configuration writer that prints the same words.
#include "wlan/zuxMssid.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "access/swAccessCtrl.h"
#include "core/cli_core.h"
#include "core/cmdRow.h"
#include "pal/conv.h"
#include "wlan/mssidFront.h"
#include "wlan/radioId.h"

using namespace mssid_front;

namespace {

// The command macros below name this table for their rows, and zuxMssidCliInit hands it over in
// one call.
CmdTable l_cmds;

// Grammar pieces joined to the command strings as adjacent literals. The number behind each word
// is what the handler receives: "disable" arrives as status 0.
#define ONOFF "(enable {status=1} | disable {status=0})"
#define RADIO "dot11radio {radioPort:dot11radio}"
// Both parts are optional; l_versionParam fills in 3 and 1, the values for auto. The numbers have
// to stay in step with l_versionWord and l_cipherWord, which turn them back into these words.
#define VER "[version {version:enum(wpa=1|wpa2=2|auto=3)}] [encryption {encryption:enum(auto=1|tkip=2|aes=3)}]"

// Turns stored numbers back into the words of VER, so that a written line can be read in again. A
// value without a word of its own becomes "auto".
const char *l_versionWord(int v) { return v == 1 ? "wpa" : v == 2 ? "wpa2" : "auto"; }
const char *l_cipherWord(int c) { return c == 2 ? "tkip" : c == 3 ? "aes" : "auto"; }
const char *l_onOff(uint32_t v) { return v == 1 ? "enable" : "disable"; }

// A key or secret as one quoted word: the grammar reads it back exactly,
// blanks and quotes included, and never takes it for a keyword.
std::string l_quoted(const char *text, size_t size) {
    std::string out = "\"";
    // Stops at the field's size as well as at a null, so a field filled to its last byte is not
    // read past its end.
    for (size_t i = 0; i < size && text[i]; ++i) {
        // The backslash is escaped along with the quote, otherwise a secret ending in one would
        // swallow the closing quote. The text a"b is written as "a\"b".
        if (text[i] == '"' || text[i] == '\\') out += '\\';
        out += text[i];
    }
    return out + "\"";
}

// The name buffer is wider than the 32 characters an SSID may have, so the handlers can measure a
// longer name and refuse it.
struct CliSsid {
    int32_t radioPort = 0;
    char name[66] = {0};
};

// A missing radio is an error, but a missing name becomes the empty string, and each caller
// decides what that means. The rename command passes its own parameter name.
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
    c = MssidConfig{};
    // Radio and name together form the lookup key; swMssidGetConfigByEssid fills in the rest of
    // the same record.
    c.radioID = uint8_t(a.radioPort);
    l_copy(c.essid, a.name);
    // The length test comes first and short-circuits the lookup, so a name of 33 characters is
    // refused instead of being looked up in a possibly cut form.
    if (std::strlen(a.name) > 32 || swMssidGetConfigByEssid(&c) != 0) return -1;
    if (!whileEnabled && c.status == 1) {
        zux_print(env, "ssid is enable, please disable it first\n");
        return -1;
    }
    return 0;
}

// The common path of the field commands: load the SSID, let change edit the copy, store it whole.
// Here change returns 0 to go on, and anything else abandons the copy with nothing stored. Because
// the SSID is checked first, its errors are reported before those of the values.
template <typename F>
int l_cliChange(ZuxEnv *env, ZuxParams *args, F change, bool whileEnabled = false) {
    MssidConfig c;
    if (l_cliField(env, args, c, whileEnabled) != 0) return -1;
    if (change(c) != 0) return -1;
    return swMssidCliSetConfig(&c) == 0 ? 0 : -1;
}

void l_showOne(ZuxEnv *env, const MssidConfig &c) {
    // A fixed mask, so the output gives away neither a secret nor its length.
    static const char kStars[] = "********";
    zux_printf(env, "ssid: %s\n", c.essid);
    zux_printf(env, "interface: dot11radio %s\n", RadioIdText(c.radioID).text);
    zux_printf(env, "status: %s\n", l_onOff(c.status));
    zux_printf(env, "vlan: %u\n", unsigned(c.vlan));
    zux_printf(env, "broadcast: %s\n", l_onOff(c.broadcast));
    zux_printf(env, "isolation: %s\n", l_onOff(c.isolation));
    zux_printf(env, "portal: %s\n", l_onOff(c.portal));
    zux_printf(env, "rate limit: %s\n", l_onOff(c.rateLimit.enable));
    if (c.rateLimit.enable == 1)
        zux_printf(env, "\tup:%dkbps\tdown:%dkbps\n", int(c.rateLimit.up), int(c.rateLimit.down));
    zux_print(env, "security information: \n");
    const MssidSecurity &s = c.security;
    // Display words for a reader; they differ from the command words in l_versionWord and
    // l_cipherWord and cannot be typed back.
    auto version = [](int v) { return v == 3 ? "auto" : v == 1 ? "WPA" : "WPA2"; };
    auto cipher = [](int v) { return v == 1 ? "auto" : v == 2 ? "TKIP" : "AES"; };
    // Zero means that the group key is not renewed on a timer.
    auto rekey = [&](uint32_t r) {
        if (r == 0)
            zux_print(env, "\tgroup rekey time: no upgrade\n");
        else
            zux_printf(env, "\tgroup rekey time: %d seconds\n", int(r));
    };
    switch (s.type) {
        case MSSID_SEC_NONE:
            zux_print(env, "\tsecurity turn off\n");
            break;
        case MSSID_SEC_WEP: {
            zux_print(env, "\tsecurity type: WEP\n");
            const char *auth = s.wep.sub_type == 1   ? "open system"
                               : s.wep.sub_type == 2 ? "shared key"
                               : s.wep.sub_type == 3 ? "auto"
                                                     : "unknown";
            zux_printf(env, "\tauthentication type: %s\n", auth);
            zux_print(env, "\twep key:\n");
            // Slots are stored from 0 and shown from 1, as in the command: a default_key of 1
            // marks key[2].
            for (int i = 0; i < 4; ++i)
                zux_printf(env, i == s.wep.default_key ? "\tkey[%d]: %s (default)\n" : "\tkey[%d]: %s\n", i + 1,
                           kStars);
            break;
        }
        case MSSID_SEC_WPA:
            zux_print(env, "\tsecurity type: WPA\n");
            zux_printf(env, "\tWPA version: %s\n", version(s.radius.version));
            zux_printf(env, "\tencryption: %s\n", cipher(s.radius.cipher));
            zux_printf(env, "\tradius server ip: %s\n", l_dotted(s.radius.server).c_str());
            // Port 0 stands for "not set" and is shown as 1812, the standard RADIUS authentication
            // port.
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
        default:
            break;
    }
    zux_print(env, "\n");
}

int zuxCliMssidShowConfig(ZuxEnv *env, const char *name) {
    // Scaled by the number of radios, because the table is fetched for all of them in one call.
    int total = N() * getRadioNum();
    TableBuf buf(total);
    MssidTable *t = buf.get();
    if (swMssidGetTable(RADIO_ALL_NUM(), t) != 0) return -1;
    // The loop goes on after a match, since the same name may exist on several radios and each of
    // them is shown. A null or empty name matches every entry.
    for (int i = 0; i < t->ssid_num; ++i)
        if (!name || !*name || std::strncmp(t->ssid[i].essid, name, 32) == 0) l_showOne(env, t->ssid[i]);
    return 0;
}

void l_line(ZuxEnv *env, const std::string &line) { zux_print(env, line.c_str()); }

// Writes one SSID as the commands that would recreate it: the header enters the block, settings
// equal to their defaults are left out, then come security and status. The ZuxEnv travels through
// the iterator as the untyped arg.
void l_produceOne(const MssidConfig *c, void *arg) {
    auto *env = static_cast<ZuxEnv *>(arg);
    char name[128];
    // strnlen bounds the read at 32 characters, in case the stored name has no terminator there.
    conv2CliStr(c->essid, int(strnlen(c->essid, 32)), name, 127);
    // The fixed words take 17 characters and the name at most 127, which leaves 55 for the radio
    // text before snprintf would cut the line.
    char head[200];
    std::snprintf(head, sizeof head, "ssid %s dot11radio %s", name, RadioIdText(c->radioID).text);
    l_line(env, head);
    if (c->description[0])
        l_line(env, "description " + std::string(c->description, strnlen(c->description, sizeof c->description)));
    // The default comes from its getter, not from a constant here, so either form can be the one
    // that needs a line: "no hide-ssid" appears where hiding is the default.
    if (int(c->broadcast) != getMssidBcast()) l_line(env, c->broadcast == 1 ? "no hide-ssid" : "hide-ssid");
    if (int(c->vlan) != getMssidVlan()) l_line(env, "vlan " + std::to_string(c->vlan));
    if (int(c->portal) != getMssidPortal()) l_line(env, std::string("portal ") + (c->portal ? "enable" : "disable"));
    // An entry named "None" counts as no binding, the same as an empty field.
    if (c->accessCtrlName[0] && std::strcmp(c->accessCtrlName, "None") != 0)
        l_line(env, "access-ctrl " + l_quoted(c->accessCtrlName, sizeof c->accessCtrlName));
    if (int(c->isolation) != getMssidIsolation())
        l_line(env, std::string("client-isolation ") + (c->isolation ? "enable" : "disable"));
    if (c->rateLimit.enable != 0)
        l_line(env,
               "bandwidth enable up " + std::to_string(c->rateLimit.up) + " down " + std::to_string(c->rateLimit.down));
    const MssidSecurity &s = c->security;
    switch (s.type) {
        case MSSID_SEC_NONE:
            break;
        case MSSID_SEC_WPA:
            // The order of the words must follow the grammar row of
            // zux_cli_mssid_setSecurityRadius. The real secret is written, unlike in l_showOne,
            // because a masked one could not be read back in.
            l_line(env, std::string("security wpa-radius version ") + l_versionWord(s.radius.version) + " encryption " +
                            l_cipherWord(s.radius.cipher) + " ip " + l_dotted(s.radius.server) + " port " +
                            std::to_string(s.radius.port) + " secret " +
                            l_quoted(s.radius.secret, sizeof s.radius.secret) + " gtk-rekey " +
                            std::to_string(s.radius.rekey));
            break;
        case MSSID_SEC_PSK:
            // The key stands directly after the encryption word, with no keyword in front of it,
            // as the wpa-psk row expects.
            l_line(env, std::string("security wpa-psk version ") + l_versionWord(s.psk.version) + " encryption " +
                            l_cipherWord(s.psk.cipher) + " " + l_quoted(s.psk.key, sizeof s.psk.key) + " gtk-rekey " +
                            std::to_string(s.psk.rekey));
            break;
        case MSSID_SEC_WEP: {
            // The mask keeps the index within the four key slots whatever is stored. Slot 2 is
            // then written as "default-key 3".
            int d = s.wep.default_key & 3;
            const MssidWepKey &k = s.wep.keys[d];
            const char *auth = s.wep.sub_type == 1 ? "open-system" : s.wep.sub_type == 2 ? "shared-key" : "auto";
            // Writes the default slot alone. The key length picks the word: 5 gives wep64, any
            // other length wep128.
            l_line(env, "security wep default-key " + std::to_string(d + 1) + (k.len == 5 ? " wep64" : " wep128") +
                            (k.format == 1 ? " hex " : " ascii ") + l_quoted(k.key, sizeof k.key) + " authentication " +
                            auth);
            break;
        }
        default:
            // A type this switch does not know is written as open, whereas MSSID_SEC_NONE produces
            // no security line.
            l_line(env, "security none");
            break;
    }
    // Has to come after the settings: most field commands refuse an SSID that is enabled, so an
    // earlier "status enable" would make the lines behind it fail on replay.
    l_line(env, c->status == 1 ? "status enable" : "status disable");
    l_line(env, "#");
}

// Reads the options shared by both WPA commands. Missing ones keep the defaults set here, and the
// outputs are written after all three checks, so a refusal leaves them untouched and the caller
// must not use them.
int l_versionParam(ZuxEnv *env, ZuxParams *args, uint8_t &version, uint8_t &cipher, uint32_t &period) {
    int32_t v = 3, e = 1, p = 0;
    zux_param_get_int(args, "version", &v);
    zux_param_get_int(args, "encryption", &e);
    zux_param_get_int(args, "period", &p);
    if (v < 1 || v > 3) return zux_print(env, "invaild WPA version\n"), -1;
    if (e < 1 || e > 3) return zux_print(env, "invaild WPA encryption\n"), -1;
    // Zero turns the timer off, and otherwise 30 is the minimum: 29 and negative numbers are
    // refused, 30 is accepted.
    if (p != 0 && p < 30) return zux_print(env, "invaild group key update period\n"), -1;
    version = uint8_t(v);
    cipher = uint8_t(e);
    period = uint32_t(p);
    return 0;
}

}  // namespace

int zux_cli_mssid_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args) {
    int32_t type = -1;
    if (zux_param_get_int(ptr_args, "config_type", &type) != 0 || type != 1) return -1;
    // ptr_env is passed as the opaque argument that l_produceOne casts back, so the two must agree
    // on its type.
    ucMssidForEach(l_produceOne, ptr_env);
    return 1;
}
ZUX_HANDLER_DOC(l_cmds, zux_cli_mssid_config_get, "config_type:int", "1 its lines of the running configuration printed; -1 config_type missing or not 1");

int zux_cli_ssid(ZuxEnv *env, ZuxParams *args) {
    CliSsid a;
    if (l_cliArgs(args, a) != 0) return -1;
    size_t n = std::strlen(a.name);
    if (n < 1 || n > 32) {
        zux_print(env, "invalid essid name\n");
        return -1;
    }
    // Naming an existing SSID succeeds without adding anything, so the command also serves to
    // enter the block of one already there.
    if (swMssidEssidExist(uint32_t(a.radioPort), a.name) == 1) return 0;
    MssidConfig c{};
    c.radioID = uint8_t(a.radioPort);
    l_copy(c.essid, a.name);
    if (swMssidCliAddConfig(&c) != 0) {
        zux_print(env, "fail to create new ssid\n");
        // The add has already failed; the table is read just to tell the user whether a full radio
        // was the cause. The result stays -1 if this read fails too.
        TableBuf buf(N());
        const int index = ucRadioIdToIndex(uint32_t(a.radioPort));
        if (index >= 0 && swMssidGetTable(index, buf.get()) == 0 && buf.get()->ssid_num >= N())
            zux_printf(env, "%% The radio has its maximum of %d SSIDs.\r\n", N());
        return -1;
    }
    return 0;
}
CLI_BLOCK(l_cmds, zux_cli_ssid, CliMode::Config, "ssid {ssid:text} " RADIO, CliMode::Ssid, "Configure an SSID");

// Makes no status check of its own, unlike the field commands, which want the SSID disabled first.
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
CLI_CMD(l_cmds, zux_cli_nossid, CliMode::Config, "no ssid {ssid:text} " RADIO, "Delete an SSID");

int zux_cli_mssid_description(ZuxEnv *env, ZuxParams *args) {
    std::string text;
    // Read into a growing string so that the true length can be checked and reported instead of a
    // cut text being stored.
    zux_param_get_jumbo_str(args, "description", text);
    if (text.size() > 32) {
        zux_printf(env, "%% The description is too long (%zu characters): at most 32.\r\n", text.size());
        return -1;
    }
    // l_produceOne prints the description unquoted on a single line, so a line break inside it
    // would start what reads as a new command.
    if (mssidHasControlChar(text.c_str(), text.size() + 1)) {
        zux_print(env, "% The description holds a control character.\r\n");
        return -1;
    }
    return l_cliChange(
        env, args,
        [&](MssidConfig &c) {
            l_copy(c.description, text.c_str());
            return 0;
        },
        true);
}
CLI_CMD(l_cmds, zux_cli_mssid_description, CliMode::Ssid, "description {description:line}", "Describe the SSID");

int zux_cli_mssid_nodescription(ZuxEnv *env, ZuxParams *args) {
    // Like setting it, removing the description is allowed while the SSID is on the air; hence the
    // true at the end.
    return l_cliChange(
        env, args, [](MssidConfig &c) { return l_copy(c.description, ""), 0; }, true);
}
CLI_CMD(l_cmds, zux_cli_mssid_nodescription, CliMode::Ssid, "no description", "Remove the description");

// Repeats the checks of l_cliField, which it cannot use because that reads the name from "ssid".
// The record is fetched under the old name and handed on with just the name replaced, so the other
// settings carry over.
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
    if (std::strlen(newName) > 32) return -1;
    l_copy(c.essid, newName);
    return swMssidCliSetConfig(&c) == 0 ? 0 : -1;
}
CLI_CMD(l_cmds, zux_cli_mssid_rename, CliMode::Config, "ssid {ssidold:text} rename {ssidnew:text} " RADIO,
        "Rename an SSID");

// Does not go through l_cliChange, whose status check would refuse to switch off an enabled SSID.
// A missing status counts as 0 and therefore disables.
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
CLI_CMD(l_cmds, zux_cli_mssid_status, CliMode::Ssid, "status " ONOFF, "Switch the SSID on or off");

int zux_cli_mssid_hideSsid(ZuxEnv *env, ZuxParams *args) {
    // The comma expression makes the assignment and then returns 0, the "go on" value of
    // l_cliChange.
    return l_cliChange(env, args, [](MssidConfig &c) { return c.broadcast = 0, 0; });
}
CLI_CMD(l_cmds, zux_cli_mssid_hideSsid, CliMode::Ssid, "hide-ssid", "Hide the SSID");

int zux_cli_mssid_nohideSsid(ZuxEnv *env, ZuxParams *args) {
    return l_cliChange(env, args, [](MssidConfig &c) { return c.broadcast = 1, 0; });
}
CLI_CMD(l_cmds, zux_cli_mssid_nohideSsid, CliMode::Ssid, "no hide-ssid", "Broadcast the SSID");

int zux_cli_mssid_portal(ZuxEnv *env, ZuxParams *args) {
    int32_t status = 0;
    zux_param_get_int(args, "status", &status);
    return l_cliChange(env, args, [&](MssidConfig &c) { return c.portal = uint32_t(status), 0; });
}
CLI_CMD(l_cmds, zux_cli_mssid_portal, CliMode::Ssid, "portal " ONOFF, "Captive portal");

// The VLAN comes as a word, so that a word that is no number gets this
// block's refusal and not the global VLAN list's.
int zux_cli_mssid_vlan(ZuxEnv *env, ZuxParams *args) {
    char word[16] = {};
    zux_param_get_str(args, "vlan", word);
    char *end = nullptr;
    const long parsed = std::strtol(word, &end, 10);
    // strtol alone would accept leading blanks and a sign, so the first character must be a digit
    // and the number must reach the end of the word. "12a", "-1" and an empty word are refused.
    const bool number = word[0] >= '0' && word[0] <= '9' && *end == 0;
    if (!number) {
        zux_print(env, "Invalid vlan range(0-4096)\n");
        return -1;
    }
    // Compared while still a long, because narrowing first could wrap a huge number into the valid
    // range. The -1 marks it for the refusal below.
    const int32_t vlan = parsed <= 4096 ? int32_t(parsed) : -1;
    return l_cliChange(env, args, [&](MssidConfig &c) {
        // Tested inside the change, so an unknown or enabled SSID is reported before an
        // out-of-range number.
        if (vlan < 0 || vlan > 4096) {
            zux_print(env, "Invalid vlan range(0-4096)\n");
            return -1;
        }
        c.vlan = uint16_t(vlan);
        return 0;
    });
}
CLI_CMD(l_cmds, zux_cli_mssid_vlan, CliMode::Ssid, "vlan {vlan:word}", "VLAN of the SSID (0-4096)");

int zux_cli_mssid_novlan(ZuxEnv *env, ZuxParams *args) {
    return l_cliChange(env, args, [](MssidConfig &c) { return c.vlan = 0, 0; });
}
CLI_CMD(l_cmds, zux_cli_mssid_novlan, CliMode::Ssid, "no vlan", "Back to the default VLAN");

int zux_cli_mssid_clientIsolation(ZuxEnv *env, ZuxParams *args) {
    int32_t status = 0;
    zux_param_get_int(args, "status", &status);
    return l_cliChange(env, args, [&](MssidConfig &c) { return c.isolation = uint32_t(status), 0; });
}
CLI_CMD(l_cmds, zux_cli_mssid_clientIsolation, CliMode::Ssid, "client-isolation " ONOFF, "Client isolation");

int zux_cli_mssid_accessCtrl(ZuxEnv *env, ZuxParams *args) {
    char name[66] = {0};
    if (zux_param_get_str(args, "name", name) != 0) return -1;
    return l_cliChange(env, args, [&](MssidConfig &c) {
        // Just an entry name that swAccessCtrlEntryNameIsValid does not reject can be bound; the
        // length is tested first, so an overlong name never reaches that check.
        if (std::strlen(name) > 32 || swAccessCtrlEntryNameIsValid(name) == -1) return -1;
        l_copy(c.accessCtrlName, name);
        return 0;
    });
}
CLI_CMD(l_cmds, zux_cli_mssid_accessCtrl, CliMode::Ssid,
        "access-ctrl {?zux_cli_helpAccessCtrlEntryName} {name:text}",
        "Bind an access-control entry");

int zux_cli_mssid_noAccessCtrl(ZuxEnv *env, ZuxParams *args) {
    return l_cliChange(env, args, [](MssidConfig &c) { return l_copy(c.accessCtrlName, ""), 0; });
}
CLI_CMD(l_cmds, zux_cli_mssid_noAccessCtrl, CliMode::Ssid, "no access-ctrl", "Unbind the access-control entry");

int zux_cli_mssid_setSecurityNone(ZuxEnv *env, ZuxParams *args) {
    // Changes the type alone; the other security fields go back as they were read.
    return l_cliChange(env, args, [](MssidConfig &c) { return c.security.type = MSSID_SEC_NONE, 0; });
}
CLI_CMD(l_cmds, zux_cli_mssid_setSecurityNone, CliMode::Ssid, "security none", "No security");

int zux_cli_mssid_setSecurityWep(ZuxEnv *env, ZuxParams *args) {
    // Values for what the user leaves out: authentication auto, the first key slot, wep64 and
    // ASCII.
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
        size_t len = wepType == 0 ? 5 : 13;
        // Hex needs two digits per key byte: wep64 takes 5 ASCII characters or 10 hex digits,
        // wep128 takes 13 or 26.
        if (std::strlen(key) != (format == 2 ? len : len * 2)) return zux_print(env, "key len is not match\n"), -1;
        c.security.type = MSSID_SEC_WEP;
        c.security.wep.sub_type = uint8_t(auth);
        c.security.wep.default_key = uint8_t(defaultKey);
        // Writes the chosen slot and makes it the default; the remaining slots stay as read. Here
        // len counts key bytes, not typed characters, so a 10-digit hex key has len 5.
        MssidWepKey &k = c.security.wep.keys[defaultKey];
        k.format = uint8_t(format);
        k.len = uint8_t(len);
        l_copy(k.key, key);
        return 0;
    });
}
CLI_CMD(l_cmds, zux_cli_mssid_setSecurityWep, CliMode::Ssid,
        "security wep [default-key {defaultKey:enum(1=0|2=1|3=2|4=3)}] {wepType:enum(wep64=0|wep128=1)} "
        "{format:enum(hex=1|ascii=2)} {key:text} [authentication {auth:enum(open-system=1|shared-key=2|auto=3)}]",
        "WEP security");

int zux_cli_mssid_setSecurityPsk(ZuxEnv *env, ZuxParams *args) {
    char key[132] = {0};
    zux_param_get_str(args, "key", key);
    return l_cliChange(env, args, [&](MssidConfig &c) {
        MssidPskCfg &p = c.security.psk;
        uint8_t v, e;
        uint32_t period;
        if (l_versionParam(env, args, v, e, period) != 0) return -1;
        size_t n = std::strlen(key);
        // The limits are inclusive: 8 and 64 characters pass, 7 and 65 do not.
        if (n < 8 || n > 64) return zux_print(env, "invaild PSK key\n"), -1;
        c.security.type = MSSID_SEC_PSK;
        p.version = v;
        p.cipher = e;
        p.rekey = period;
        l_copy(p.key, key);
        return 0;
    });
}
CLI_CMD(l_cmds, zux_cli_mssid_setSecurityPsk, CliMode::Ssid,
        "security wpa-psk " VER " {key:text} [gtk-rekey {period:int}]", "WPA-PSK security");

int zux_cli_mssid_setSecurityRadius(ZuxEnv *env, ZuxParams *args) {
    char secret[132] = {0}, ip[32] = {0};
    // An omitted port stays 0 in the record, and l_showOne presents that as the default port.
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
        r.server = ntohl(addr);
        return 0;
    });
}
CLI_CMD(l_cmds, zux_cli_mssid_setSecurityRadius, CliMode::Ssid,
        "security wpa-radius " VER
        " ip {ip:word(64)} [port {port:int(0-65535)}] secret {secret:text} "
        "[gtk-rekey {period:int}]",
        "WPA-Enterprise security");

int zux_cli_mssid_show(ZuxEnv *env, ZuxParams *args) {
    char name[66] = {0};
    // A name that is missing or empty lists all SSIDs, and the error text is chosen to match.
    bool named = zux_param_get_str(args, "ssid", name) == 0 && name[0];
    if (zuxCliMssidShowConfig(env, named ? name : nullptr) != 0) {
        zux_print(env, named ? "fail to show ssid config, may not exist\n" : "fail to show ssid config\n");
        return -1;
    }
    return 0;
}
CLI_CMD(l_cmds, zux_cli_mssid_show, CliMode::Exec, "show ssid [{ssid:text}]", "Show SSIDs");

#undef ONOFF
#undef RADIO
#undef VER

int zuxMssidCliInit() {
    int rc = radioIdCliRegister();
    // Runs even if the radio rows failed to register, and rc collects both results; a non-zero
    // outcome of either becomes -1.
    rc |= cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
    cli_running_config_register(kCoreProcess, ZUX_MOD_MSSID, "zux_cli_mssid_config_get", 50);
    return rc ? -1 : 0;
}

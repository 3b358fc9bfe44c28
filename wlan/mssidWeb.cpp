// SSID web handlers: the SSID table of a radio as the page reads it, and
// its set, delete and add requests.
#include "wlan/zuxMssid.h"

#include <cjson/cJSON.h>

#include <string>

#include "core/cmdRow.h"
#include "core/jsonPrint.h"
#include "wlan/mssidFront.h"

using namespace mssid_front;

namespace {

// Filled by the rows of this file alone and handed over by zuxMssidHttpInit; the controller's
// table is a separate object.
CmdTable l_cmds;

// Shared by the four handlers as their last step. It reads the table afresh, so the page sees the
// state after its request. ok works both ways: it carries the result so far into the reply and is
// cleared here when the table cannot be read, which also changes what set, delete and add return.
void l_webReply(ZuxEnv *env, uint32_t radioID, bool &ok) {
    TableBuf buf(N());
    MssidTable *t = buf.get();
    if (swMssidGetTable(ucRadioIdToIndex(radioID), t) != 0) {
        ok = false;
        // With the count at 0 the loop below is skipped, so a failed read still yields a
        // well-formed reply with an empty data array.
        t->ssid_num = 0;
    }
    // The high half of the radio's byte tells the band: 0x50 >> 4 is 5, so its fields take the _5g
    // suffix.
    const bool g5 = (radioID >> 4) == 5;
    // Turns "ssidname" into "ssidname_5g" for a 5 GHz radio and leaves it as it is otherwise. The
    // field "key" bypasses it and has one name on both bands.
    auto nm = [&](const char *base) { return g5 ? std::string(base) + "_5g" : std::string(base); };
    cJSON *root = cJSON_CreateObject();
    cJSON_AddBoolToObject(root, "success", ok);
    cJSON_AddBoolToObject(root, "timeout", false);
    cJSON_AddBoolToObject(root, "error", ok);
    cJSON *data = cJSON_AddArrayToObject(root, "data");
    const bool clear = zux_env_allows(env, "zux_http_mssid_set_config");
    for (int i = 0; i < t->ssid_num; ++i) {
        const MssidConfig &c = t->ssid[i];
        const MssidSecurity &s = c.security;
        cJSON *o = cJSON_CreateObject();
        cJSON_AddStringToObject(o, nm("ssidname").c_str(), c.essid);
        cJSON_AddNumberToObject(o, nm("vlanid").c_str(), c.vlan);
        cJSON_AddNumberToObject(o, nm("ssidbcast").c_str(), c.broadcast);
        cJSON_AddNumberToObject(o, nm("isolation").c_str(), c.isolation);
        cJSON_AddNumberToObject(o, nm("portal").c_str(), c.portal);
        cJSON_AddNumberToObject(o, "key", c.key);
        cJSON_AddNumberToObject(o, nm("securityMode").c_str(), s.type);
        // All three security sets are written whatever s.type is, so the page receives the values
        // of the modes not in use as well.
        cJSON_AddNumberToObject(o, nm("psk_version").c_str(), s.psk.version);
        cJSON_AddNumberToObject(o, nm("psk_cipher").c_str(), s.psk.cipher);
        cJSON_AddStringToObject(o, nm("psk_key").c_str(), l_shownKey(s.psk.key, clear));
        // This name has a suffix on both bands, so nm(), which adds nothing for the other band,
        // cannot build it.
        cJSON_AddNumberToObject(o, g5 ? "psk_key_update_5g" : "psk_key_update_2g", s.psk.rekey);
        cJSON_AddNumberToObject(o, nm("wpa_version").c_str(), s.radius.version);
        cJSON_AddNumberToObject(o, nm("wpa_cipher").c_str(), s.radius.cipher);
        cJSON_AddStringToObject(o, nm("server").c_str(), l_dotted(s.radius.server).c_str());
        cJSON_AddNumberToObject(o, nm("port").c_str(), s.radius.port);
        cJSON_AddStringToObject(o, nm("wpa_key").c_str(), l_shownKey(s.radius.secret, clear));
        cJSON_AddNumberToObject(o, g5 ? "wpa_key_update_5g" : "wpa_key_update_2g", s.radius.rekey);
        cJSON_AddNumberToObject(o, nm("wep_mode").c_str(), s.wep.sub_type);
        cJSON_AddNumberToObject(o, nm("wep_select").c_str(), s.wep.default_key + 1);
        for (int k = 0; k < 4; ++k) {
            std::string n = std::to_string(k + 1);
            // The slot number goes in before the band suffix: slot 0 on 5 GHz becomes
            // wep_format1_5g.
            cJSON_AddNumberToObject(o, nm(("wep_format" + n).c_str()).c_str(), s.wep.keys[k].format);
            cJSON_AddStringToObject(o, nm(("wep_key" + n).c_str()).c_str(), l_shownKey(s.wep.keys[k].key, clear));
            cJSON_AddNumberToObject(o, nm(("wep_type" + n).c_str()).c_str(), s.wep.keys[k].len);
        }
        cJSON_AddItemToArray(data, o);
    }
    cJSON *others = cJSON_AddObjectToObject(root, "others");
    cJSON_AddNumberToObject(others, "max_rules", 8);
    httpJsonPrint(env, root);
    cJSON_Delete(root);
}

}  // namespace

int zux_http_mssid_get_config(ZuxEnv *env, ZuxParams *args) {
    uint32_t radioID;
    // Without a valid radio there is no table to show, so the handler leaves before l_webReply and
    // sends nothing.
    if (!l_webRadio(args, radioID)) return 0;
    bool ok = true;
    l_webReply(env, radioID, ok);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_mssid_get_config, "radioID:int", "0");

int zux_http_mssid_set_config(ZuxEnv *env, ZuxParams *args) {
    uint32_t radioID;
    if (!l_webRadio(args, radioID)) return 0;
    bool ok = true;
    MssidConfig c{};
    uint32_t key = 0;
    // From here each step runs only while ok holds, yet the reply is sent in either case. Key 0 is
    // refused like a missing key.
    if (zux_param_get_uint(args, "key", &key) != 0 || key == 0) ok = false;
    c.key = key;
    // The stored record must be loaded before the parameters are laid over it, or fields the
    // request omits would be written back as zeros.
    if (ok && swMssidGetConfigByKey(&c) != 0) ok = false;
    if (ok && l_recordParams(args, c, false) != 0) ok = false;
    if (ok && swMssidSetConfig(&c) != 0) ok = false;
    l_webReply(env, radioID, ok);
    // Decided only after l_webReply, since that call can still clear ok.
    return ok ? ZUX_HTTP_REPLY_DONE : 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_mssid_set_config, "radioID:int key:int " MSSID_RECORD_PARAMS, "17893 applied; 0 refused (the reply's success is false), or radioID names no radio (no reply)");

int zux_http_mssid_del_config(ZuxEnv *env, ZuxParams *args) {
    uint32_t radioID;
    if (!l_webRadio(args, radioID)) return 0;
    bool ok = true;
    uint32_t key = 0;
    // The deletion is not tried when the key parameter is missing, because || stops at the first
    // failure.
    if (zux_param_get_uint(args, "key", &key) != 0 || swMssidDelConfigByKey(key) != 0) ok = false;
    l_webReply(env, radioID, ok);
    return ok ? ZUX_HTTP_REPLY_DONE : 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_mssid_del_config, "radioID:int key:int", "17893 deleted; 0 refused (the reply's success is false), or radioID names no radio (no reply)");

int zux_http_mssid_add_config(ZuxEnv *env, ZuxParams *args) {
    uint32_t radioID;
    if (!l_webRadio(args, radioID)) return 0;
    bool ok = true;
    MssidConfig c{};
    c.radioID = uint8_t(radioID);
    swMssidConfigSetDefault(&c);
    // With controller false, accCtrlName is not read or required, and VLAN 0 is kept as sent.
    if (l_recordParams(args, c, false) != 0) ok = false;
    // The web does not choose a key for a new SSID: any key in the request is ignored, unlike in
    // the controller's add handler.
    c.key = MSSID_KEY_NOUSED;
    if (ok && swMssidAddConfig(&c) != 0) ok = false;
    l_webReply(env, radioID, ok);
    return ok ? ZUX_HTTP_REPLY_DONE : 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_mssid_add_config, "radioID:int " MSSID_RECORD_PARAMS, "17893 added; 0 refused (the reply's success is false), or radioID names no radio (no reply)");

int zuxMssidHttpInit() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

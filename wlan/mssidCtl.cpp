// SSID controller handlers: the SSIDs of a radio, and set, delete and add by name.
#include "wlan/zuxMssid.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <string>

#include "core/cmdRow.h"
#include "core/jsonPrint.h"
#include "wlan/mssidDbg.h"
#include "wlan/mssidFront.h"

using namespace mssid_front;

namespace {
// The unnamed namespace keeps this table apart from the one of the same name in mssidWeb.cpp. The
// ZUX_HANDLER_DOC rows name it and zuxMssidXcsInit registers it.
CmdTable l_cmds;
}  // namespace

// Both failures return before any JSON is built, so nothing is printed for them. Each SSID carries
// only the fields of the security type it uses, unlike the web reply, which lists all three sets.
int zux_xcs_mssid_get_config(ZuxEnv *env, ZuxParams *args) {
    uint32_t radioID;
    if (!l_webRadio(args, radioID)) return -1;
    // buf owns the storage, sized by N(), and t only points into it, so buf has to live until the
    // loop is done.
    TableBuf buf(N());
    MssidTable *t = buf.get();
    if (swMssidGetTable(ucRadioIdToIndex(radioID), t) != 0) return -1;
    cJSON *root = cJSON_CreateObject();
    cJSON *arr = cJSON_AddArrayToObject(root, "ssid");
    // The field name depends on the radio: accessCtrlName at index 0, accessCtrl at another index.
    const char *aclName = ucRadioIdToIndex(radioID) == 0 ? "accessCtrlName" : "accessCtrl";
    // The permission checked is that of the set handler: a peer that may change keys reads them in
    // clear, another gets the mask. An empty key stays empty for both.
    const bool clear = zux_env_allows(env, "zux_xcs_mssid_set_config");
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
        if (s.type == MSSID_SEC_PSK) {
            cJSON_AddNumberToObject(o, "pskVer", s.psk.version);
            cJSON_AddNumberToObject(o, "pskCipher", s.psk.cipher);
            cJSON_AddStringToObject(o, "pskKey", l_shownKey(s.psk.key, clear));
            cJSON_AddNumberToObject(o, "pskKeyUpdate", s.psk.rekey);
        } else if (s.type == MSSID_SEC_WPA) {
            cJSON_AddNumberToObject(o, "wpaVer", s.radius.version);
            cJSON_AddNumberToObject(o, "wpaCipher", s.radius.cipher);
            cJSON_AddStringToObject(o, "wpaServer", l_dotted(s.radius.server).c_str());
            cJSON_AddNumberToObject(o, "wpaPort", s.radius.port);
            cJSON_AddStringToObject(o, "wpaKey", l_shownKey(s.radius.secret, clear));
            cJSON_AddNumberToObject(o, "wpaKeyUpdate", s.radius.rekey);
        } else if (s.type == MSSID_SEC_WEP) {
            cJSON_AddNumberToObject(o, "wepMode", s.wep.sub_type);
            // Stored from 0 but shown from 1, to match the numbered fields below: a stored 2 is
            // shown as 3 and means wepKeyValue3.
            cJSON_AddNumberToObject(o, "wepKeyIndex", s.wep.default_key + 1);
            for (int k = 0; k < 4; ++k) {
                std::string n = std::to_string(k + 1);
                cJSON_AddNumberToObject(o, ("wepKeyFormat" + n).c_str(), s.wep.keys[k].format);
                cJSON_AddStringToObject(o, ("wepKeyValue" + n).c_str(), l_shownKey(s.wep.keys[k].key, clear));
                cJSON_AddNumberToObject(o, ("wepKeyType" + n).c_str(), s.wep.keys[k].len);
            }
        }
        cJSON_AddItemToArray(arr, o);
    }
    httpJsonPrint(env, root);
    // The array and its objects hang from root, so this one call frees the whole tree; it has to
    // follow the print.
    cJSON_Delete(root);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_xcs_mssid_get_config, "radioID:int", "0; -1 radioID names no radio or its table cannot be read");

int zux_xcs_mssid_set_config(ZuxEnv *, ZuxParams *args) {
    uint32_t radioID;
    if (!l_webRadio(args, radioID)) return -1;
    MssidConfig c{};
    c.radioID = uint8_t(radioID);
    // l_text must run first, as it puts the name to look up into c. When it fails, c.essid is
    // still empty and the debug line shows no name.
    if (l_text(args, "oldEssid", c.essid, 32) != 0 || swMssidGetConfigByEssid(&c) != 0) {
        MSSID_DBG("failed to get config by essid: %s\n", c.essid);
        return -1;
    }
    // The stored record is already in c, so parameters left out keep their values. An essid
    // parameter replaces the old name, which is how an SSID is renamed.
    if (l_recordParams(args, c, true) != 0) return -1;
    return swMssidSetConfig(&c) == 0 ? 0 : -1;
}
ZUX_HANDLER_DOC(l_cmds, zux_xcs_mssid_set_config, "radioID:int oldEssid:text " MSSID_RECORD_PARAMS " accCtrlName:text", "0; -1 radioID names no radio, no SSID oldEssid, a malformed parameter or a refused change");

int zux_xcs_mssid_del_config(ZuxEnv *, ZuxParams *args) {
    uint32_t radioID;
    if (!l_webRadio(args, radioID)) return 0;
    char name[33];
    if (l_text(args, "essid", name, 32) != 0) return -1;
    return swMssidDelConfigByEssid(radioID, name) == 0 ? 0 : -1;
}
ZUX_HANDLER_DOC(l_cmds, zux_xcs_mssid_del_config, "radioID:int essid:text", "0, also when radioID names no radio; -1 essid missing, too long or not an SSID of the radio");

int zux_xcs_mssid_add_config(ZuxEnv *, ZuxParams *args) {
    uint32_t radioID;
    if (!l_webRadio(args, radioID)) return -1;
    MssidConfig c{};
    c.radioID = uint8_t(radioID);
    // Defaults go in before the parameters are read; the other way round they could overwrite what
    // the request asked for.
    swMssidConfigSetDefault(&c);
    if (l_recordParams(args, c, true) != 0) return -1;
    uint32_t key = 0;
    // The controller may choose the key itself. The result is not checked, so a request without
    // one passes key 0 on.
    zux_param_get_uint(args, "key", &key);
    c.key = key;
    return swMssidAddConfig(&c) == 0 ? 0 : -1;
}
ZUX_HANDLER_DOC(l_cmds, zux_xcs_mssid_add_config, "radioID:int " MSSID_RECORD_PARAMS " accCtrlName:text key:int", "0; -1 radioID names no radio, a malformed parameter or a refused SSID");

int zuxMssidXcsInit() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

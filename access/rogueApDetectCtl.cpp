#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "access/swRogueApDetect.h"
#include "core/cmdRow.h"
#include "core/jsonPrint.h"
#include "pal/conv.h"

namespace {

CmdTable l_cmds;

struct JsonDel {
    void operator()(cJSON *j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonDel>;

void l_mac(char (&out)[18], const uint8_t *b) {
    std::snprintf(out, sizeof out, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
}

}  // namespace

int zux_velacs_RADGlobalGet(ZuxEnv *env, ZuxParams *) {
    Json root(cJSON_CreateObject());
    cJSON *g = cJSON_AddObjectToObject(root.get(), "rogueApGlobal");
    cJSON_AddBoolToObject(g, "enable", swRogueApDetect_getStatus() != 0);
    httpJsonPrint(env, root.get());
    return 0;
}
ZUX_HANDLER(l_cmds, zux_velacs_RADGlobalGet);

int zux_velacs_RADGlobalSet(ZuxEnv *, ZuxParams *args) {
    int32_t v = -1;
    zux_param_get_int(args, "enable", &v);
    // Only off and on.
    if (v != 0 && v != 1) {
        std::printf("[%s:%d]enable (%d) is invalid.\r\n", __func__, __LINE__, int(v));
        return -1;
    }
    return swRogueApDetect_setStatus(v);
}
ZUX_HANDLER(l_cmds, zux_velacs_RADGlobalSet);

int zux_velacs_RaListlGet(ZuxEnv *env, ZuxParams *) {
    std::unique_ptr<RogueApCache> t(new RogueApCache{});
    int rc = 0;
    if (swRogueApDetect_getStatus() != 0) rc = swRogueApDetect_getRATable(t.get());
    Json root(cJSON_CreateArray());
    for (uint32_t i = 0; rc == 0 && i < t->count && i < 100; ++i) {
        const RogueApEntry &r = t->rows[i];
        std::string ssid;
        if (!rogueApSsidUtf8(r.ssid, ssid)) {
            std::printf("[%s:%d]The SSID String is too long !", __func__, __LINE__);
            return rc;
        }
        char mac[18];
        l_mac(mac, r.bssid);
        cJSON *o = cJSON_CreateObject();
        cJSON_AddStringToObject(o, "mac", mac);
        cJSON_AddStringToObject(o, "ssid", ssid.c_str());
        cJSON_AddNumberToObject(o, "channel", r.channel);
        cJSON_AddNumberToObject(o, "securityMode", r.security);
        cJSON_AddNumberToObject(o, "beaconInterval", r.beaconPeriod);
        cJSON_AddNumberToObject(o, "signal", r.rssi - r.noise);
        cJSON_AddItemToArray(root.get(), o);
    }
    httpJsonPrint(env, root.get());
    return rc;
}
ZUX_HANDLER(l_cmds, zux_velacs_RaListlGet);

int zux_velacs_TaListlGet(ZuxEnv *env, ZuxParams *) {
    std::unique_ptr<TrustedApView> t(new TrustedApView{});
    const int rc = swRogueApDetect_getTATable(t.get());
    Json root(cJSON_CreateArray());
    for (uint32_t i = 0; rc == 0 && i < t->count; ++i) {
        const TrustedApViewEntry &r = t->rows[i];
        std::string ssid;
        if (r.found && !rogueApSsidUtf8(r.ssid, ssid)) {
            std::printf("[%s:%d]The SSID String is too long !", __func__, __LINE__);
            return rc;
        }
        char mac[18];
        l_mac(mac, r.bssid);
        cJSON *o = cJSON_CreateObject();
        cJSON_AddStringToObject(o, "mac", mac);
        cJSON_AddStringToObject(o, "ssid", r.found ? ssid.c_str() : "");
        cJSON_AddNumberToObject(o, "channel", r.found ? r.channel : -1);
        cJSON_AddNumberToObject(o, "securityMode", r.found ? r.security : -1);
        cJSON_AddItemToArray(root.get(), o);
    }
    httpJsonPrint(env, root.get());
    return rc;
}
ZUX_HANDLER(l_cmds, zux_velacs_TaListlGet);

int zux_velacs_TrustApSet(ZuxEnv *, ZuxParams *args) {
    uint8_t mac[6];
    char text[32] = {};
    if (zux_param_get_str(args, "bssid", text) != 0 || !swRogueApDetect_checkMacStr(text)) {
        std::printf("[%s:%d]bssid is invalid.\r\n", __func__, __LINE__);
        return -1;
    }
    for (int i = 2; i < 17; i += 3) text[i] = ':';
    if (str2ether(text, mac) != 0) return -1;
    int32_t trust = 0;
    zux_param_get_int(args, "trust", &trust);
    if (trust == 1)
        swRogueApDetect_addEntry(mac);
    else
        swRogueApDetect_delEntry(mac);
    return 0;
}
ZUX_HANDLER(l_cmds, zux_velacs_TrustApSet);

int zux_velacs_ScanSet(ZuxEnv *, ZuxParams *) { return swRogueApDetect_VACScan(); }
ZUX_HANDLER(l_cmds, zux_velacs_ScanSet);

int rogueApDetectVelacsRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

/*
 * Answers the controller's requests about rogue AP detection: the switch, the two tables, trusting
 * an access point and starting a scan. The getters print JSON, and the table rows come from the
 * helpers shared with the web handlers, called with true for the controller's member names. The
 * setters print no JSON and answer by return code alone.
 */
#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "access/rogueApDetectFront.h"
#include "access/swRogueApDetect.h"
#include "core/cmdRow.h"
#include "core/jsonPrint.h"

namespace {

CmdTable l_cmds;

using Json = JsonOwner;

}  // namespace

int zux_velacs_RADGlobalGet(ZuxEnv *env, ZuxParams *) {
    Json root(cJSON_CreateObject());
    // g belongs to root and is freed with it.
    cJSON *g = cJSON_AddObjectToObject(root.get(), "rogueApGlobal");
    cJSON_AddBoolToObject(g, "enable", swRogueApDetect_getStatus() != 0);
    httpJsonPrint(env, root.get());
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_RADGlobalGet, "", "0");

int zux_velacs_RADGlobalSet(ZuxEnv *, ZuxParams *args) {
    // -1 lets a missing "enable" fail the check instead of switching detection off.
    int32_t v = -1;
    zux_param_get_int(args, "enable", &v);
    // Only off and on.
    if (v != 0 && v != 1) {
        std::printf("[%s:%d]enable (%d) is invalid.\r\n", __func__, __LINE__, int(v));
        return -1;
    }
    return swRogueApDetect_setStatus(v);
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_RADGlobalSet, "enable:int", "0; -1 enable other than 0 or 1, or the save failed");

int zux_velacs_RaListlGet(ZuxEnv *env, ZuxParams *) {
    std::unique_ptr<RogueApCache> t(new RogueApCache{});
    int rc = 0;
    // With detection off the table stays empty and rc stays 0, so the reply is an empty array.
    if (swRogueApDetect_getStatus() != 0) rc = swRogueApDetect_getRATable(t.get());
    Json root(cJSON_CreateArray());
    if (rc == 0 && !rogueApAddRaRows(root.get(), *t, true)) return rc;
    httpJsonPrint(env, root.get());
    return rc;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_RaListlGet, "", "0; -1 the table cannot be read");

// Does not ask for the status: the trusted list is reported with detection off too.
int zux_velacs_TaListlGet(ZuxEnv *env, ZuxParams *) {
    std::unique_ptr<TrustedApView> t(new TrustedApView{});
    const int rc = swRogueApDetect_getTATable(t.get());
    Json root(cJSON_CreateArray());
    if (rc == 0 && !rogueApAddTaRows(root.get(), *t, true)) return rc;
    httpJsonPrint(env, root.get());
    return rc;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_TaListlGet, "", "0; -1 the table cannot be read");

int zux_velacs_TrustApSet(ZuxEnv *, ZuxParams *args) {
    uint8_t mac[6];
    if (rogueApBssidParam(args, "bssid", mac) != 0) {
        std::printf("[%s:%d]bssid is invalid.\r\n", __func__, __LINE__);
        return -1;
    }
    int32_t trust = 0;
    zux_param_get_int(args, "trust", &trust);
    // Only 1 adds. Any other value removes the entry, and so does a missing "trust", which leaves
    // 0. The returned 0 says that the bssid was well formed, not that the list changed.
    if (trust == 1)
        swRogueApDetect_addEntry(mac);
    else
        swRogueApDetect_delEntry(mac);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_TrustApSet, "bssid:mac trust:int", "0; -1 a malformed bssid");

int zux_velacs_ScanSet(ZuxEnv *, ZuxParams *) { return swRogueApDetect_VACScan(); }
ZUX_HANDLER_DOC(l_cmds, zux_velacs_ScanSet, "", "0");

int rogueApDetectVelacsRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

// Management-access web page handlers.
#include <cjson/cJSON.h>

#include <cstring>

#include "admin/swManagerAccess.h"
#include "core/cmdRow.h"
#include "core/jsonPrint.h"
#include "pal/conv.h"

namespace {

// Serves the management-access page: one handler stores and applies a whole record from the form,
// the other reads the stored one. Both look up the MAC address of the requesting host from hostip
// and answer through the same JSON builder, so the page gets the same fields after a set as after
// a get.
CmdTable l_cmds;

int managerAccessHttpReply(ZuxEnv *env, int error, const ManagerAccessCfg *cfg, const char *hostMac) {
    cJSON *root = cJSON_CreateObject();
    cJSON_AddBoolToObject(root, "success", error == 0);
    cJSON_AddNumberToObject(root, "error", error);
    cJSON *data = cJSON_AddObjectToObject(root, "data");
    cJSON_AddBoolToObject(data, "macAuthEnable", cfg->enable != 0);
    cJSON_AddStringToObject(data, "hostMac", hostMac);
    // Keys count from 1 while slots count from 0, so slot 0 is sent as mac1. A free slot becomes
    // an empty text instead of a row of zeros.
    for (int i = 0; i < kManagerMacSlots; ++i) {
        char key[8], text[18];
        std::snprintf(key, sizeof key, "mac%d", i + 1);
        ether2str(cfg->mac[i], text, 1);
        cJSON_AddStringToObject(data, key, std::strcmp(text, "00-00-00-00-00-00") == 0 ? "" : text);
    }
    httpJsonPrint(env, root);
    // The data object belongs to root, so this one call frees both.
    cJSON_Delete(root);
    return 0;
}

void hostMacOf(ZuxParams *args, char (&mac)[18]) {
    char ip[16] = {};
    // Without a hostip the reply carries an empty hostMac, and the request still goes on.
    mac[0] = '\0';
    if (zux_param_get_str(args, "hostip", ip) == 0) managerAccessGetHostMac(ip, mac);
}

}  // namespace

int zux_HttpManagerAccessMacSet(ZuxEnv *env, ZuxParams *args) {
    ManagerAccessCfg cfg{};
    // A flag other than 0 or 1 would be stored as on and shown as on.
    if (zux_param_get(args, "managerMac", &cfg) != 0 || cfg.enable > 1) {
        std::printf("[MNGACCS_ERROR],[%s,%d]invalid param\n", __func__, __LINE__);
        return -1;
    }
    char mac[18];
    hostMacOf(args, mac);
    swManagerAccessSetCfg(&cfg);
    swManagerAccessApply(&cfg);
    managerAccessHttpReply(env, 0, &cfg, mac);
    return 17893;
}
ZUX_HANDLER_DOC(l_cmds, zux_HttpManagerAccessMacSet, "managerMac:record hostip:text", "17893 applied; -1 managerMac not a ManagerAccessCfg (admin/swManagerAccess.h) or its enable not 0 or 1");

int zux_HttpManagerAccessMacGet(ZuxEnv *env, ZuxParams *args) {
    char mac[18];
    hostMacOf(args, mac);
    managerAccessHttpReply(env, 0, swManagerAccessGetCfg(), mac);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_HttpManagerAccessMacGet, "hostip:text", "0");

int managerAccessHttpRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

// LAN settings web handlers: the page's getter and setter.
#include <cjson/cJSON.h>

#include "core/cmdRow.h"
#include "engine/zux.h"
#include "net/lanFront.h"
#include "net/swLan.h"

using namespace lan_front;

namespace {

// Serves the LAN settings page: one handler returns the live record, the other merges a posted
// record with the live one, checks it and applies it. Both answer through l_webReply, which wraps
// the record in an object with the result.
CmdTable l_cmds;

void l_webReply(ZuxEnv *env, int result, const LanCfg &c) {
    cJSON *root = cJSON_CreateObject();
    cJSON_AddNumberToObject(root, "error", result);
    cJSON_AddBoolToObject(root, "success", result == 0);
    cJSON *d = cJSON_AddObjectToObject(root, "data");
    cJSON_AddStringToObject(d, "connType", c.connType == 1 ? "dynamic" : "static");
    // A zero IP address or gateway goes out as empty text, while the masks and fallbackIp are
    // dotted even when zero.
    cJSON_AddStringToObject(d, "ipAddress", l_dottedOrEmpty(c.ipAddress).c_str());
    cJSON_AddStringToObject(d, "netMask", l_dotted(c.netMask).c_str());
    cJSON_AddBoolToObject(d, "isUseFallback", c.isUseFallback != 0);
    cJSON_AddStringToObject(d, "fallbackIp", l_dotted(c.fallbackIp).c_str());
    cJSON_AddStringToObject(d, "fallbackMask", l_dotted(c.fallbackMask).c_str());
    cJSON_AddStringToObject(d, "fallbackGateway", l_dottedOrEmpty(c.fallbackGateway).c_str());
    cJSON_AddStringToObject(d, "gateWay", l_dottedOrEmpty(c.gateWay).c_str());
    char *text = cJSON_PrintUnformatted(root);
    if (text) zux_print(env, text);
    cJSON_free(text);
    cJSON_Delete(root);
}

}  // namespace

int zux_Http_set_lan_date(ZuxEnv *env, ZuxParams *args) {
    LanCfg in{}, live{};
    if (zux_param_get_mem(args, "lan_cfg", &in) != 0) return -1;
    swLanGetCfg(&live);
    // Any connType but 1 counts as static: the posted address set is mirrored into the fallback
    // fields, and the fallback switch keeps its live value.
    if (in.connType != 1) {
        in.isUseFallback = live.isUseFallback;
        in.fallbackIp = in.ipAddress;
        in.fallbackMask = in.netMask;
        in.fallbackGateway = in.gateWay;
    } else {
        // Under DHCP the posted address, mask and gateway are dropped for the live ones; posted
        // fallback values count only with the fallback switched on.
        in.ipAddress = live.ipAddress;
        in.netMask = live.netMask;
        in.gateWay = live.gateWay;
        if (in.isUseFallback == 0) {
            in.fallbackIp = live.fallbackIp;
            in.fallbackMask = live.fallbackMask;
            in.fallbackGateway = live.fallbackGateway;
        }
    }
    // The check sees the merged record, and the reply shows that same record even when it is
    // refused.
    int rc = swChkLanCfg(&in);
    if (rc == 0) swSetLanCfg(&in);
    l_webReply(env, rc, in);
    return ZUX_HTTP_REPLY_DONE;
}
ZUX_HANDLER_DOC(l_cmds, zux_Http_set_lan_date, "lan_cfg:record", "17893 (the reply's result says whether lan_cfg, a LanCfg of net/swLan.h, was applied); -1 lan_cfg missing or longer than a LanCfg");

int zux_Http_get_lan_date(ZuxEnv *env, ZuxParams *) {
    LanCfg c{};
    swLanGetCfg(&c);
    l_webReply(env, 0, c);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_Http_get_lan_date, "", "0");

int lanWebRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

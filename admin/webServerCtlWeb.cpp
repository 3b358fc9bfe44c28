// Web server settings page handlers.
#include <cjson/cJSON.h>

#include "admin/swWebServerCtl.h"
#include "core/cmdRow.h"
#include "core/jsonPrint.h"

namespace {

CmdTable l_cmds;

// Builds the one reply format that both handlers share. "success" is true even for a refused
// change, so the outcome has to be read from errCode.
void webServerCtlHttpReply(ZuxEnv *env, int result, bool relogin, const WebServerCtl &c) {
    cJSON *root = cJSON_CreateObject();
    cJSON_AddBoolToObject(root, "success", true);
    cJSON_AddNumberToObject(root, "errCode", result);
    cJSON *data = cJSON_AddObjectToObject(root, "data");
    cJSON_AddBoolToObject(data, "relogin", relogin);
    // The page gets a port to go to only when it must log in again: with reloginOnHttps set and
    // httpsPort 8443, newport is 8443, otherwise it is the HTTP port.
    if (relogin) cJSON_AddNumberToObject(data, "newport", c.reloginOnHttps ? c.httpsPort : c.httpPort);
    cJSON_AddBoolToObject(data, "secureConnEnable", c.httpsEnable != 0);
    cJSON_AddNumberToObject(data, "secureServerPort", c.httpsPort);
    cJSON_AddNumberToObject(data, "serverPort", c.httpPort);
    cJSON_AddNumberToObject(data, "sessionTimeout", c.sessionTimeout);
    httpJsonPrint(env, root);
    // Deleting root frees data as well, because data was attached to it.
    cJSON_Delete(root);
}

}  // namespace

int zux_HttpWebServerCtlSet(ZuxEnv *env, ZuxParams *args) {
    // Both records start zeroed, as the result of the read below is not looked at and stored may
    // still go into a reply.
    WebServerCtl cfg{}, stored{};
    ucWebServerCtlGet(&stored);
    // Its two flags take 0 or 1: another value would be stored as "on".
    if (zux_param_get(args, "webserverCtl", &cfg) != 0 || (cfg.httpsEnable != 0 && cfg.httpsEnable != 1) ||
        cfg.reloginOnHttps > 1) {
        webServerCtlHttpReply(env, -1, false, stored);
        return 17893;
    }
    int relogin = 0;
    const int rc = swWebServerCtlConfig(env, &cfg, &relogin);
    if (rc == 0) {
        // The new settings are stored before the reply reports them. The refusal branches answer
        // with the stored record instead, so the page shows what is still in force.
        ucWebServerCtlSet(&cfg);
        webServerCtlHttpReply(env, 0, relogin != 0, cfg);
    } else {
        webServerCtlHttpReply(env, rc, false, stored);
    }
    return 17893;
}
ZUX_HANDLER_DOC(l_cmds, zux_HttpWebServerCtlSet, "webserverCtl:record", "17893 (the reply's result says a malformed webserverCtl, a WebServerCtl of core/events.h, or a refused change)");

int zux_HttpWebServerCtlGet(ZuxEnv *env, ZuxParams *) {
    WebServerCtl c{};
    ucWebServerCtlGet(&c);
    webServerCtlHttpReply(env, 0, false, c);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_HttpWebServerCtlGet, "", "0");

int webServerCtlHttpRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

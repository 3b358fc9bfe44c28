// SSH page handlers.
#include <cjson/cJSON.h>

#include <cstdio>

#include "admin/swSsh.h"
#include "core/cmdRow.h"
#include "core/jsonPrint.h"

namespace {

CmdTable l_cmds;

// Builds the reply that both handlers send and frees it after printing. A null env or c gives -1
// and no reply at all.
int zux_http_ssh_print(ZuxEnv *env, const SshServerCfg *c, uint32_t result) {
    if (!env || !c) {
        std::printf("[%s:%d]parameters error.\r\n", __func__, __LINE__);
        return -1;
    }
    cJSON *root = cJSON_CreateObject();
    // The cast shows a result above 2147483647 as a negative number, so 0xFFFFFFFF is sent as -1.
    cJSON_AddNumberToObject(root, "errCode", static_cast<int32_t>(result));
    cJSON_AddBoolToObject(root, "success", result == 0);
    // root owns data, so the single cJSON_Delete below frees both.
    cJSON *data = cJSON_AddObjectToObject(root, "data");
    cJSON_AddBoolToObject(data, "sshServerEnable", c->enable != 0);
    cJSON_AddBoolToObject(data, "remoteEnable", false);
    cJSON_AddNumberToObject(data, "serverPort", c->port);
    httpJsonPrint(env, root);
    cJSON_Delete(root);
    return 0;
}

}  // namespace

int zux_http_sshSet(ZuxEnv *env, ZuxParams *args) {
    uint32_t enable = 0, port = 0;
    zux_param_get_uint(args, "ssh-enable", &enable);
    zux_param_get_uint(args, "ssh-port", &port);
    // 1024 is refused and 1025 passes. The initial port of 0 is refused too.
    if (!(port == 22 || (port >= 1025 && port <= 65535))) {
        std::printf("[%s:%d]parameters error.\r\n", __func__, __LINE__);
        return -1;
    }
    SshServerCfg c;
    // Starts from the stored settings, so only enable and port differ in what is written back.
    swSshGetConfig(&c);
    c.enable = static_cast<int32_t>(enable);
    c.port = static_cast<int32_t>(port);
    // The write runs before the reply is built, so its result becomes the reply's errCode.
    zux_http_ssh_print(env, &c, swSshConfigSet(&c));
    return 17893;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_sshSet, "ssh-enable:int ssh-port:int", "17893 (the reply's result says whether it was applied); -1 ssh-port neither 22 nor 1025 to 65535");

int zux_http_sshGet(ZuxEnv *env, ZuxParams *) {
    SshServerCfg c;
    const uint32_t rc = swSshGetConfig(&c);
    zux_http_ssh_print(env, &c, rc);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_sshGet, "", "0");

int sshHttpRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

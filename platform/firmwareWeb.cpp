// Web handlers of the firmware upgrade: model, upload and check, progress.
#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>

#include "core/cmdRow.h"
#include "core/jsonPrint.h"
#include "core/logCodes.h"
#include "platform/nmFirmCheck.h"
#include "platform/nmFirmware.h"
#include "platform/nmProductInfo.h"

namespace {

CmdTable l_cmds;

// The caller owns the returned object until it hands it to reply.
cJSON *envelope(bool success) {
    cJSON *root = cJSON_CreateObject();
    cJSON_AddBoolToObject(root, "success", success);
    cJSON_AddBoolToObject(root, "timeout", false);
    return root;
}

// Takes ownership of root: the delete also frees the children attached to it, so neither may be
// used afterwards. The result is 0 whatever the reply says; errors travel inside the JSON.
int reply(ZuxEnv *env, cJSON *root) {
    httpJsonPrint(env, root);
    cJSON_Delete(root);
    return 0;
}

}  // namespace

int zux_HttpCurModelGet(ZuxEnv *env, ZuxParams *) {
    cJSON *root = envelope(true);
    cJSON *data = cJSON_AddObjectToObject(root, "data");
    // cJSON copies the string, so the tree does not depend on the lifetime of the model name.
    cJSON_AddStringToObject(data, "cur_model", nm_getCurModel());
    cJSON_AddNumberToObject(data, "errCode", 0);
    return reply(env, root);
}
ZUX_HANDLER_DOC(l_cmds, zux_HttpCurModelGet, "", "0");

// Stores the upload, checks it and hands over to the upgrade before answering. The reply has
// success true even when the check failed, so a client must look at errCode.
int zux_HttpFirmwareCheck(ZuxEnv *env, ZuxParams *) {
    FirmCheckResult r{};
    // An upload over the largest image is refused before anything is stored.
    if (zux_httpPostDataSaveToFile(env, nm_uploadPath(), kFirmFileMax, 0) != 0) {
        r.errCode = FIRM_CHECK_BAD_FILE;
        // swCheckFirm logs its own failures but is not reached on this path, so the event is
        // logged here. The busy state was not taken either, so there is nothing to clean up.
        logEvent<LOG_FW_FAIL_FIRMWARE_ERROR_CODE>(r.errCode);
    } else {
        swCheckFirm(&r);
        swUpgradeThreadStart(r.errCode);
    }
    cJSON *root = envelope(true);
    cJSON_AddNumberToObject(root, "errCode", r.errCode);
    return reply(env, root);
}
ZUX_HANDLER_DOC(l_cmds, zux_HttpFirmwareCheck, "file:file", "0 (the reply's errCode: 0 checked, the upgrade started; 50001 a bad or too large file; 50002 the same version; 50003 not for this product; 50004 another check or upgrade running; -1 the file unreadable)");

int zux_HttpProgressGet(ZuxEnv *env, ZuxParams *) {
    // A local copy, so the fields below come from one call and not from several moments of a
    // running upgrade.
    const UpgradeProgress p = nm_upgradeProgress();
    cJSON *root = envelope(true);
    cJSON *data = cJSON_AddObjectToObject(root, "data");
    cJSON_AddNumberToObject(data, "cur_state", p.cur_state);
    cJSON_AddNumberToObject(data, "percent", p.percent);
    cJSON_AddNumberToObject(data, "total_num", p.total_num);
    cJSON_AddNumberToObject(data, "succ_num", p.succ_num);
    cJSON_AddBoolToObject(data, "is_vacupg", p.is_vacupg != 0);
    return reply(env, root);
}
ZUX_HANDLER_DOC(l_cmds, zux_HttpProgressGet, "", "0");

int zux_HttpSyncGet(ZuxEnv *env, ZuxParams *) {
    const UpgradeProgress p = nm_upgradeProgress();
    cJSON *root = envelope(true);
    cJSON *data = cJSON_AddObjectToObject(root, "data");
    // Folds the state into two values: cur_state 0 and 1 give 1, others give 0, so 2 gives 0.
    cJSON_AddNumberToObject(data, "sync_state", p.cur_state == 0 || p.cur_state == 1 ? 1 : 0);
    return reply(env, root);
}
ZUX_HANDLER_DOC(l_cmds, zux_HttpSyncGet, "", "0");

int zux_HttpVskUpload(ZuxEnv *env, ZuxParams *args) {
    int32_t status = -1;
    const bool given = zux_param_get_int(args, "status", &status) == 0;
    if (given) std::printf("status:%d \n", status);
    // Success needs a readable status that equals 0: status 0 gives true, while 5 or a missing
    // parameter gives false.
    return reply(env, envelope(given && status == 0));
}
ZUX_HANDLER_DOC(l_cmds, zux_HttpVskUpload, "status:int", "0 (the reply's success says whether status was 0)");

int zux_HttpAPInfoGet(ZuxEnv *env, ZuxParams *args) {
    char model[16] = "";
    zux_param_get_str(args, "ap_model", model);
    std::printf("model:%s \n", model);
    cJSON *root = envelope(true);
    cJSON *data = cJSON_AddArrayToObject(root, "data");
    cJSON *ap = cJSON_CreateObject();
    cJSON_AddStringToObject(ap, "ap_sn", "12345678");
    cJSON_AddStringToObject(ap, "ap_mac", "001122334421");
    cJSON_AddStringToObject(ap, "ap_name", "test1");
    cJSON_AddStringToObject(ap, "ap_model", model);
    cJSON_AddStringToObject(ap, "ap_firm_ver", "V1.0");
    // The array takes over ap here, so the delete in reply frees it along with root.
    cJSON_AddItemToArray(data, ap);
    return reply(env, root);
}
ZUX_HANDLER_DOC(l_cmds, zux_HttpAPInfoGet, "ap_model:text", "0");

int zux_IsSpecialVersion(ZuxEnv *env, ZuxParams *) {
    cJSON *root = envelope(true);
    cJSON_AddBoolToObject(root, "isSpecialVersion", nm_isSpecialVersion() != 0);
    return reply(env, root);
}
ZUX_HANDLER_DOC(l_cmds, zux_IsSpecialVersion, "", "0");

int firmwareWebRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

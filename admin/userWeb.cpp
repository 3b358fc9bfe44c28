// Web account pages and the account change shared with the controller.
#include <cjson/cJSON.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "admin/swUser.h"
#include "admin/frontText.h"
#include "admin/userFront.h"
#include "core/cmdRow.h"
#include "core/jsonPrint.h"
#include "core/logCodes.h"
#include "core/shr_err.h"
#include "pal/pal.h"
#include "pal/product.h"
#include "platform/swSys.h"

namespace {

CmdTable l_cmds;
// One value for the whole process, not one per client. It is atomic because one handler sets it
// and another takes it.
std::atomic<int> g_lastLoginError{0};
PalMutex g_httpUserMutex = nullptr;

using Json = JsonOwner;

int zux_http_UserManageVskHtm(ZuxEnv *, ZuxParams *) { return 2; }
int zux_http_UserInfoVskHtm(ZuxEnv *, ZuxParams *) { return 2; }

int zux_http_LoginDutInfo(ZuxEnv *env, ZuxParams *) {
    SysDescription d{};
    if (shrErrFailed(swSysGetSystemDescri(&d))) return -1;
    // Forces a terminator, so that cJSON cannot read beyond the array if the name fills it.
    d.sysName[sizeof d.sysName - 1] = '\0';
    Json j(cJSON_CreateObject());
    // Reads and clears in one step, so two requests at once cannot both report the same error. It
    // comes after the description read, so a failure there leaves the error waiting for the next
    // request.
    cJSON_AddNumberToObject(j.get(), "error", g_lastLoginError.exchange(0));
    cJSON_AddStringToObject(j.get(), "dutMode", d.sysName);
    httpJsonPrint(env, j.get());
    return 0;
}

int zux_http_setLoginError(ZuxEnv *, ZuxParams *args) {
    // A missing error parameter stores 0 and so clears a waiting error.
    int32_t e = 0;
    zux_param_get_int(args, "error", &e);
    g_lastLoginError = e;
    return 0;
}

int zux_http_getUserAccount(ZuxEnv *env, ZuxParams *) {
    UserAccount a{};
    bool ok = shrErrOk(swUserGetById(0, &a));
    Json j(cJSON_CreateObject());
    cJSON_AddFalseToObject(j.get(), "timeout");
    cJSON_AddBoolToObject(j.get(), "success", ok);
    if (ok) {
        cJSON *data = cJSON_AddObjectToObject(j.get(), "data");
        cJSON_AddStringToObject(data, "curUserName", a.name);
        cJSON_AddStringToObject(data, "curPwd", "");
    }
    std::memset(&a, 0, sizeof a);
    httpJsonPrint(env, j.get());
    return 0;
}

// Builds the reply shared by both change handlers. A null name leaves out the data object
// altogether, and withPwd adds the curPwd key to it.
void l_reply(ZuxEnv *env, bool ok, int errCode, const char *name, bool withPwd) {
    Json j(cJSON_CreateObject());
    cJSON_AddFalseToObject(j.get(), "timeout");
    cJSON_AddBoolToObject(j.get(), "success", ok);
    cJSON_AddNumberToObject(j.get(), "errCode", errCode);
    if (name) {
        cJSON *data = cJSON_AddObjectToObject(j.get(), "data");
        cJSON_AddStringToObject(data, "curUserName", name);
        if (withPwd) cJSON_AddStringToObject(data, "curPwd", "");
    }
    httpJsonPrint(env, j.get());
}

int zux_http_changeUserAccount(ZuxEnv *env, ZuxParams *args) {
    std::string curPwd, curName, newPwd, newName;
    // These three are required before a reply is built: without one of them the handler returns -1
    // and sends no JSON. A missing new name is handled apart, with a normal reply.
    if (!adminPtrText(args, "curPassword", curPwd) || !adminPtrText(args, "curUserName", curName) ||
        !adminPtrText(args, "newPwd", newPwd))
        return -1;
    bool haveNew = adminPtrText(args, "newUserName", newName);
    // Stays -1 when newUserName is missing, because && then skips the call that would set it.
    int errCode = -1;
    bool ok = haveNew && userChangeAccount(curName.c_str(), curPwd.c_str(), newName.c_str(), newPwd.c_str(), &errCode);
    // Wiped before the reply, which needs only the names.
    adminWipe(curPwd);
    adminWipe(newPwd);
    l_reply(env, ok, ok ? 0 : errCode, ok ? newName.c_str() : curName.c_str(), false);
    return ok ? ZUX_HTTP_REPLY_DONE : 0;
}

// The first change of the factory account: it checks no current password, so
// it acts only while account 0 still is the factory account.
int zux_http_forceChpwd(ZuxEnv *env, ZuxParams *args) {
    std::string newName, newPwd, confirm;
    // The order matters: both digests are known to have exactly 32 digits before they are
    // compared. The comparison is exact, so the same digest in different letter case is refused.
    bool ok = adminPtrText(args, "new_username", newName) && adminPtrText(args, "new_password", newPwd) &&
              adminPtrText(args, "confirm_password", confirm) && httpUserNameValid(newName.c_str()) &&
              httpUserDigestValid(newPwd.c_str()) && httpUserDigestValid(confirm.c_str()) &&
              newPwd.compare(0, 32, confirm, 0, 32) == 0;
    UserAccount a{};
    if (ok) ok = shrErrOk(swUserGetById(0, &a));
    if (ok) {
        char factory[41];
        const char *dp = getDefaultLoginPwd();
        // The account stores a digest, so the default password must be digested before the two can
        // be compared.
        swUserPwdMd5Hex(factory, dp, std::strlen(dp));
        // The type is tested first because the field holds a digest only for that type; otherwise
        // it could be plain text or cipher bytes.
        ok = std::strcmp(a.name, getDefaultLoginName()) == 0 && a.pwdType == USER_PWD_CIPHER &&
             swUserDigestEqual(a.password, factory);
    }
    if (ok) {
        UserAccount nw{};
        std::snprintf(nw.name, sizeof nw.name, "%s", newName.c_str());
        // Copies the 32 digits without a terminator; the zeroed record provides it.
        std::memcpy(nw.password, newPwd.data(), 32);
        nw.cipherLen = 32;
        nw.pwdType = USER_PWD_CIPHER;
        nw.encrypted = 1;
        // Level and status are carried over, so this page changes only the name and password.
        nw.level = a.level;
        nw.status = a.status;
        // The password is changed first and the rename follows only if that worked, the reverse of
        // userChangeAccount. a still identifies the account by its old name, so it is cleared only
        // afterwards.
        ok = shrErrOk(swUserModify(&a, &nw, 1));
        if (ok && newName != a.name) ok = swUserRename(a.name, newName.c_str()) == 0;
        std::memset(&nw, 0, sizeof nw);
    }
    std::memset(&a, 0, sizeof a);
    adminWipe(newPwd);
    adminWipe(confirm);
    ok ? logEvent<LOG_USER_CHANGE_ACCOUNT_WEB>() : logEvent<LOG_USER_FAIL_CHANGE_ACCOUNT_WEB>();
    l_reply(env, ok, ok ? 0 : -1, ok ? newName.c_str() : nullptr, true);
    return ok ? ZUX_HTTP_REPLY_DONE : 0;
}

// In the order the web account handlers have always been registered.
ZUX_HANDLER_DOC(l_cmds, zux_http_UserManageVskHtm, "", "2 (the page is served)");
ZUX_HANDLER_DOC(l_cmds, zux_http_UserInfoVskHtm, "", "2 (the page is served)");
ZUX_HANDLER_DOC(l_cmds, zux_http_LoginCheck, "name:text password:text", "1 accepted; 0 refused, also while the source waits after failed logins");
ZUX_HANDLER_DOC(l_cmds, zux_http_LoginDutInfo, "", "0 (the reply's error is the last login error set, then cleared; dutMode the system name); -1 the system description unreadable");
ZUX_HANDLER_DOC(l_cmds, zux_http_setLoginError, "error:int", "0");
ZUX_HANDLER_DOC(l_cmds, zux_http_changeUserAccount, "curUserName:text curPassword:text newUserName:text newPwd:text", "17893 changed; 0 refused, the reply's errCode: 41001 no such current account, 41002 a wrong or malformed current password, 41003 a new name of other characters than letters, digits and _, 41004 a new name too long, -1 no new name, 0 a malformed new password; -1 curUserName, curPassword or newPwd missing");
ZUX_HANDLER_DOC(l_cmds, zux_http_getUserAccount, "", "0 (the reply's success is false when there is no account)");
ZUX_HANDLER_DOC(l_cmds, zux_http_forceChpwd, "new_username:text new_password:text confirm_password:text", "17893 changed; 0 refused (the reply's errCode is -1): a field missing or malformed, the passwords differ, or the first account is no longer the factory account");

}  // namespace

bool httpUserNameValid(const char *text) { return text && ucUserNameValid(text) == 0; }

// The length test comes first, so an empty text is refused. Upper and lower case digits both pass.
bool httpUserDigestValid(const char *text) {
    if (!text || std::strlen(text) != 32) return false;
    // The cast to unsigned char is needed because isxdigit is undefined for negative values, which
    // a plain char above 127 can give.
    for (const char *p = text; *p; p++)
        if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
    return true;
}

// Validates all four texts, checks the current password, renames if needed and then stores the new
// digest. Each step runs only if the earlier ones passed, and errCode must not be null.
bool userChangeAccount(const char *curName, const char *curPwd, const char *newName, const char *newPwd, int *errCode) {
    *errCode = 0;
    // Collected before the chain so that it can be ranked there: a new name that is both too long
    // and has a forbidden character gives 41003, not 41004.
    bool nameChars = true;
    for (const char *p = newName; *p; p++)
        if (!(std::isalnum(static_cast<unsigned char>(*p)) || *p == '_')) nameChars = false;
    UserAccount cur{};
    // The first failing test sets the code, so the order decides what the user is told. A
    // malformed current name and an unknown one both give 41001.
    if (!httpUserNameValid(curName)) *errCode = 41001;
    else if (!*newName) *errCode = -1;
    else if (!nameChars) *errCode = 41003;
    else if (std::strlen(newName) > kUserNameMax) *errCode = 41004;
    else if (!httpUserDigestValid(curPwd)) *errCode = 41002;
    else if (!httpUserDigestValid(newPwd)) *errCode = 0;
    else if (shrErrFailed(swUserGetByName(curName, &cur))) *errCode = 41001;
    // Code 0 alone does not mean success, as a malformed new digest also sets it; the digest is
    // therefore tested again. The name check confirms that the lookup filled cur.
    bool ok = *errCode == 0 && httpUserDigestValid(newPwd) && cur.name[0];
    uint32_t level = 0;
    // Also returns the account's level, which the new record needs further down to keep its
    // privilege.
    if (ok && swUserCheckUserInfo(curName, curPwd, &level) != 1) {
        *errCode = 41002;
        ok = false;
    }
    // The rename is skipped for an unchanged name. It comes before the modify, which is why both
    // records below carry the new name.
    if (ok && std::strcmp(curName, newName) != 0 && swUserRename(curName, newName) != 0) ok = false;
    if (ok) {
        UserAccount old{}, nw{};
        std::snprintf(old.name, sizeof old.name, "%s", newName);
        std::snprintf(old.password, sizeof old.password, "%s", curPwd);
        std::snprintf(nw.name, sizeof nw.name, "%s", newName);
        std::snprintf(nw.password, sizeof nw.password, "%s", newPwd);
        nw.cipherLen = 32;
        nw.pwdType = USER_PWD_CIPHER;
        nw.encrypted = 1;
        nw.level = level;
        nw.status = 0;
        ok = shrErrOk(swUserModify(&old, &nw, 1));
        std::memset(&old, 0, sizeof old);
        std::memset(&nw, 0, sizeof nw);
    }
    std::memset(&cur, 0, sizeof cur);
    // Runs for every outcome, so a request refused by the first checks is logged as a failed
    // change as well.
    ok ? logEvent<LOG_USER_CHANGE_ACCOUNT_WEB>() : logEvent<LOG_USER_FAIL_CHANGE_ACCOUNT_WEB>();
    return ok;
}

int userHttpRegister() {
    cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
    if (!g_httpUserMutex) g_httpUserMutex = pal_mutex_create("httpUser_mutex");
    if (!g_httpUserMutex) logEvent<LOG_USER_INIT_FAIL>();
    return 0;
}

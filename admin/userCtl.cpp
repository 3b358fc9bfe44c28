// Controller account handlers.
#include <cjson/cJSON.h>

#include <cstring>
#include <string>

#include "admin/swUser.h"
#include "admin/frontText.h"
#include "admin/userFront.h"
#include "core/cmdRow.h"
#include "core/jsonPrint.h"
#include "core/shr_err.h"

namespace {

CmdTable l_cmds;

int zux_velacs_getUserAccount(ZuxEnv *env, ZuxParams *) {
    UserAccount a{};
    // The record starts zeroed and the result is not checked, so a reply goes out and 0 is
    // returned whether or not account 0 could be read.
    swUserGetById(0, &a);
    cJSON *j = cJSON_CreateObject();
    cJSON_AddStringToObject(j, "curUserName", a.name);
    cJSON_AddStringToObject(j, "curPassword", "");
    std::memset(&a, 0, sizeof a);
    httpJsonPrint(env, j);
    cJSON_Delete(j);
    return 0;
}

// The && chain stops at the first missing parameter, and the change is tried only with all four
// present. Each kind of failure ends in the same -1.
int zux_velacs_changeUserAccount(ZuxEnv *, ZuxParams *args) {
    std::string curPwd, curName, newPwd, newName;
    bool ok = adminPtrText(args, "curPassword", curPwd) && adminPtrText(args, "curUserName", curName) &&
              adminPtrText(args, "newPwd", newPwd) && adminPtrText(args, "newUserName", newName);
    // userChangeAccount writes through this pointer without a null check, so it must be given even
    // though the code is dropped here.
    int errCode = 0;
    ok = ok && userChangeAccount(curName.c_str(), curPwd.c_str(), newName.c_str(), newPwd.c_str(), &errCode);
    // Both passwords are overwritten on success and failure alike; a string never filled is empty
    // and the fill does nothing.
    std::fill(curPwd.begin(), curPwd.end(), '\0');
    std::fill(newPwd.begin(), newPwd.end(), '\0');
    return ok ? 0 : -1;
}

// In the order the controller's functions have always been registered.
ZUX_HANDLER_DOC(l_cmds, zux_velacs_LoginCheck, "name:text password:text", "0 accepted; -1 refused, also while the source waits after failed logins");
ZUX_HANDLER_DOC(l_cmds, zux_velacs_changeUserAccount, "curUserName:text curPassword:text newUserName:text newPwd:text", "0; -1 a parameter missing, the current account not matched or the new one refused");
ZUX_HANDLER_DOC(l_cmds, zux_velacs_getUserAccount, "", "0");

}  // namespace

int userVelacsRegister() {
    cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
    return 0;
}

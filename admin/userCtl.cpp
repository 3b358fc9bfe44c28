// Controller account handlers.
#include <cjson/cJSON.h>

#include <cstring>
#include <string>

#include "admin/swUser.h"
#include "admin/userFront.h"
#include "core/jsonPrint.h"
#include "core/shr_err.h"

namespace {

bool l_ptrText(ZuxParams *args, const char *name, std::string &out) {
    void *p = nullptr;
    uint16_t len = 0;
    if (zux_param_get_ptr(args, name, &p, &len) != 0 || !p) return false;
    out.assign(static_cast<const char *>(p), strnlen(static_cast<const char *>(p), len));
    return true;
}

int zux_velacs_getUserAccount(ZuxEnv *env, ZuxParams *) {
    UserAccount a{};
    swUserGetById(0, &a);
    cJSON *j = cJSON_CreateObject();
    cJSON_AddStringToObject(j, "curUserName", a.name);
    cJSON_AddStringToObject(j, "curPassword", "");
    std::memset(&a, 0, sizeof a);
    httpJsonPrint(env, j);
    cJSON_Delete(j);
    return 0;
}

int zux_velacs_changeUserAccount(ZuxEnv *, ZuxParams *args) {
    std::string curPwd, curName, newPwd, newName;
    bool ok = l_ptrText(args, "curPassword", curPwd) && l_ptrText(args, "curUserName", curName) &&
              l_ptrText(args, "newPwd", newPwd) && l_ptrText(args, "newUserName", newName);
    int errCode = 0;
    ok = ok && userChangeAccount(curName.c_str(), curPwd.c_str(), newName.c_str(), newPwd.c_str(), &errCode);
    std::fill(curPwd.begin(), curPwd.end(), '\0');
    std::fill(newPwd.begin(), newPwd.end(), '\0');
    return ok ? 0 : -1;
}

}  // namespace

int userVelacsRegister() {
    zux_function_register(1, "zux_velacs_LoginCheck", zux_velacs_LoginCheck);
    zux_function_register(1, "zux_velacs_changeUserAccount", zux_velacs_changeUserAccount);
    zux_function_register(1, "zux_velacs_getUserAccount", zux_velacs_getUserAccount);
    return 0;
}

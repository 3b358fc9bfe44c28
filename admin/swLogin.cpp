// The login checks of the CLI lines, the web and the controller.
#include <cstring>

#include "admin/swCli.h"
#include "admin/swUser.h"
#include "admin/userFront.h"
#include "core/logCodes.h"
#include "core/shr_err.h"

namespace {

enum LoginKind : int32_t { LOGIN_LINE = 0, LOGIN_LOCAL = 1, LOGIN_CONSOLE = 2 };

bool l_linePasswordMatches(const LinePwdEntry &e, const char *typed) {
    // A line without a password admits nobody through this check.
    if (!e.set) return false;
    if (e.encrypted) return swUserCipherMatches(typed, e.password, int(e.cipherLen));
    char stored[sizeof e.password];
    std::memcpy(stored, e.password, sizeof stored);
    stored[sizeof stored - 1] = '\0';
    size_t n = std::strlen(typed);
    bool same = n == std::strlen(stored) && swUserBytesEqual(typed, stored, n);
    std::memset(stored, 0, sizeof stored);
    return same;
}

bool l_localAccountMatches(const char *name, const char *typed) {
    if (!*name || !*typed) return false;
    UserAccount a{};
    bool known = shrErrOk(swUserGetByName(name, &a));
    if (!known) {
        // The same work as for a real account, so the answer's time tells nothing.
        char digest[41];
        swUserPwdMd5Hex(digest, typed, std::strlen(typed));
        swUserDigestEqual(digest, "00000000000000000000000000000000");
        return false;
    }
    bool match = swUserTypedMatches(a, typed);
    std::memset(a.password, 0, sizeof a.password);
    return match && a.status == 0 && a.level == USER_LEVEL_ADMIN;
}

// Name and password of a web or controller login, refused when longer than
// the fields (never cut down to something that might match).
bool l_webCredentials(ZuxParams *args, char (&name)[65], char (&password)[33]) {
    char n[256] = "", p[256] = "";
    zux_param_get_str(args, "name", n);
    zux_param_get_str(args, "password", p);
    bool ok = std::strlen(n) <= 64 && std::strlen(p) <= 32;
    std::memcpy(name, n, sizeof name);
    std::memcpy(password, p, sizeof password);
    name[64] = password[32] = '\0';
    std::memset(p, 0, sizeof p);
    return ok;
}

bool l_webCheck(ZuxParams *args, bool logSuccess) {
    char name[65], password[33];
    uint32_t level = 0;
    bool ok = l_webCredentials(args, name, password);
    ok = swUserCheckUserInfo(name, password, &level) == 1 && ok;
    std::memset(password, 0, sizeof password);
    if (!ok)
        logEvent<LOG_USER_FAIL_LOGIN_WEB>();
    else if (logSuccess)
        logEvent<LOG_USER_LOGIN_WEB>();
    return ok;
}

}  // namespace

int swLoginAuthentication(ZuxEnv *, ZuxParams *args) {
    LoginAuthStruct a{};
    if (zux_param_get(args, "authstruct", &a) != 0) return -1;  // a record of another length too
    a.name[64] = '\0';
    a.password[32] = '\0';
    bool ok = false;
    if (a.kind == LOGIN_LINE || a.kind == LOGIN_CONSOLE) {
        // vty line 0 and the console line 0 are two lines with two passwords.
        LinePwdEntry e{};
        int rc = 1;
        if (a.kind == LOGIN_CONSOLE)
            rc = a.lineNumber == 0 ? swCliConsoleLinkPwdGet(&e, 0) : 1;
        else if (a.lineNumber >= 0 && a.lineNumber < MAX_VTY)
            rc = swCliTelnetLinkPwdGet(&e, a.lineNumber);
        ok = rc == 0 && l_linePasswordMatches(e, a.password);
        std::memset(&e, 0, sizeof e);
    } else if (a.kind == LOGIN_LOCAL) {
        ok = l_localAccountMatches(a.name, a.password);
    }
    std::memset(a.password, 0, sizeof a.password);
    ok ? logEvent<LOG_USER_LOGIN_CLI>() : logEvent<LOG_USER_FAIL_LOGIN_CLI>();
    return ok ? 0 : -1;
}

int zux_http_LoginCheck(ZuxEnv *, ZuxParams *args) { return l_webCheck(args, true) ? 1 : 0; }

// The controller logs in with every request: only failures are logged.
int zux_velacs_LoginCheck(ZuxEnv *, ZuxParams *args) { return l_webCheck(args, false) ? 0 : -1; }

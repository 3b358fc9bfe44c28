// The login checks of the CLI lines, SSH, the web and the controller, and
// the throttle of failed logins that all of them share.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "admin/swCli.h"
#include "admin/swUser.h"
#include "admin/userFront.h"
#include "core/logCodes.h"
#include "core/shr_err.h"
#include "pal/clock.h"
#include "ssh/ipssh.h"

namespace {

// ---- Failed logins, per source address ----
// Each failure delays that source's next attempt: half a second, doubling up
// to four seconds; a success forgets the source. The account named plays no
// part, so known and unknown accounts meet the same delays. On the web and
// the controller, whose workers all requests share, a source waits with one
// attempt at a time: another that comes meanwhile fails at once. A telnet or
// SSH attempt waits on its own session's thread. The console (no address) is
// not throttled.
constexpr size_t kSources = 64;
constexpr int64_t kFirstDelayMs = 500, kMaxDelayMs = 4000;

struct FailedSource {
    std::string address;
    uint32_t failures = 0;
    int64_t lastMs = 0;  // monotonic, of the last failure
    int waiting = 0;  // attempts waiting out the delay
};

std::mutex g_throttleLock;
std::vector<FailedSource> g_failed;  // at most kSources

int64_t l_nowMs() {
    timespec ts{};
    plat_clock_monotonic(&ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t l_delayMs(uint32_t failures) {
    int64_t d = kFirstDelayMs;
    for (uint32_t i = 1; i < failures && d < kMaxDelayMs; i++) d *= 2;
    return d < kMaxDelayMs ? d : kMaxDelayMs;
}

// Under g_throttleLock.
FailedSource *l_failedSource(const std::string &address) {
    for (auto &f : g_failed)
        if (f.address == address) return &f;
    return nullptr;
}

// Waits out what is left of the source's delay; false when the attempt would
// hold a shared worker while another attempt of that source waits already.
bool l_throttleEnter(const std::string &address, bool sharedWorker) {
    if (address.empty()) return true;
    int64_t waitMs;
    {
        std::lock_guard lk(g_throttleLock);
        FailedSource *f = l_failedSource(address);
        if (!f) return true;
        if (sharedWorker && f->waiting) return false;
        waitMs = f->lastMs + l_delayMs(f->failures) - l_nowMs();
        if (waitMs <= 0) return true;
        f->waiting++;
    }
    plat_usleep(static_cast<unsigned>(waitMs * 1000));
    std::lock_guard lk(g_throttleLock);
    if (FailedSource *f = l_failedSource(address)) f->waiting--;
    return true;
}

void l_throttleResult(const std::string &address, bool ok) {
    if (address.empty()) return;
    std::lock_guard lk(g_throttleLock);
    FailedSource *f = l_failedSource(address);
    if (ok) {
        if (f) g_failed.erase(g_failed.begin() + (f - g_failed.data()));
        return;
    }
    if (!f) {
        if (g_failed.size() >= kSources) {
            // The source that failed longest ago makes room.
            auto oldest = g_failed.begin();
            for (auto it = g_failed.begin(); it != g_failed.end(); ++it)
                if (it->waiting == 0 && it->lastMs < oldest->lastMs) oldest = it;
            g_failed.erase(oldest);
        }
        g_failed.push_back(FailedSource{address});
        f = &g_failed.back();
    }
    f->failures++;
    f->lastMs = l_nowMs();
}

// How a log line names the source.
const char *l_sourceText(const std::string &address) { return address.empty() ? "local" : address.c_str(); }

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

bool l_webCheck(ZuxEnv *env, ZuxParams *args, bool logSuccess) {
    const std::string source = zux_env_peer(env);
    char name[65], password[33];
    uint32_t level = 0;
    bool ok = l_webCredentials(args, name, password);
    if (l_throttleEnter(source, true)) {
        ok = swUserCheckUserInfo(name, password, &level) == 1 && ok;
        l_throttleResult(source, ok);
    } else {
        ok = false;
    }
    std::memset(password, 0, sizeof password);
    if (!ok)
        logEvent<LOG_USER_FAIL_LOGIN_WEB>(l_sourceText(source));
    else if (logSuccess)
        logEvent<LOG_USER_LOGIN_WEB>();
    return ok;
}

}  // namespace

int swLoginAuthentication(ZuxEnv *ptr_env, ZuxParams *args) {
    LoginAuthStruct a{};
    if (zux_param_get(args, "authstruct", &a) != 0) return -1;  // a record of another length too
    a.name[64] = '\0';
    a.password[32] = '\0';
    const std::string source = zux_env_peer(ptr_env);
    const bool entered = l_throttleEnter(source, false);
    bool ok = false;
    if (!entered) {
        ok = false;
    } else if (a.kind == LOGIN_LINE || a.kind == LOGIN_CONSOLE) {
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
    if (entered) l_throttleResult(source, ok);
    if (!ok) {
        logEvent<LOG_USER_FAIL_LOGIN_CLI>(l_sourceText(source));
        return -1;
    }
    logEvent<LOG_USER_LOGIN_CLI>();
    return 0;
}

int zux_http_LoginCheck(ZuxEnv *ptr_env, ZuxParams *args) { return l_webCheck(ptr_env, args, true) ? 1 : 0; }

// The controller logs in with every request: only failures are logged.
int zux_velacs_LoginCheck(ZuxEnv *ptr_env, ZuxParams *args) { return l_webCheck(ptr_env, args, false) ? 0 : -1; }

// SSH: the password check runs for unknown accounts too (the same work and
// time), then whether the account may have the CLI.
int swSshLoginFrom(const char *name, const char *password, const char *peer) {
    const std::string source = peer ? peer : "";
    bool ok = false;
    if (l_throttleEnter(source, false)) {
        ok = swSshLogin(name, password) == 0;
        ok = swSshCheckUser(name) == 0 && ok;
        l_throttleResult(source, ok);
    }
    if (!ok) logEvent<LOG_USER_FAIL_LOGIN_CLI>(l_sourceText(source));
    return ok ? 0 : -1;
}

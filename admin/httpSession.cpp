#include "admin/httpSession.h"

#include <cstring>
#include <mutex>

#include "admin/swUser.h"
#include "core/cmdRow.h"
#include "core/events.h"
#include "core/shr_err.h"
#include "engine/engine_host.h"
#include "pal/clock.h"
#include "pal/notify.h"

namespace {

// More than one entry: the engine adds a session for every request that
// comes without a cookie, so a single entry would let any probe of the web
// port end the administrator's session.
constexpr int kSessions = 16;
constexpr uint32_t kFactoryTimeoutMinutes = 15;

CmdTable l_cmds;
std::mutex g_lock;
HttpSessionEntry g_table[kSessions];
uint32_t g_timeoutMinutes = kFactoryTimeoutMinutes;

uint32_t l_now() {
    timespec ts{};
    plat_clock_monotonic(&ts);
    return static_cast<uint32_t>(ts.tv_sec);
}

bool l_cookie(ZuxParams *args, char (&out)[sizeof HttpSessionEntry::cookie]) {
    char buf[128] = "";
    if (zux_param_get_str(args, "cookie", buf) != 0 || !buf[0] || std::strlen(buf) >= sizeof out) return false;
    std::memcpy(out, buf, sizeof out);
    return true;
}

// The entry of that cookie, in use or not. Under g_lock.
HttpSessionEntry *l_find(const char *cookie) {
    if (!cookie || !cookie[0]) return nullptr;
    for (auto &s : g_table)
        if (std::strncmp(s.cookie, cookie, sizeof s.cookie) == 0) return &s;
    return nullptr;
}

// An entry still counted as live past the idle limit becomes expired and
// free; the cookie stays so that a login can take it up again. Under g_lock.
bool l_expired(HttpSessionEntry *s, uint32_t now) {
    if (s->state != HTTP_SESSION_ADDED && s->state != HTTP_SESSION_IN) return false;
    if (now - s->lastAccess <= g_timeoutMinutes * 60u) return false;
    s->state = HTTP_SESSION_EXPIRED;
    s->inUse = 0;
    return true;
}

bool l_loggedIn(const HttpSessionEntry &s) { return s.inUse && s.state == HTTP_SESSION_IN; }

// The entry a new session takes: a free one, else the one idle longest that
// never logged in, else the guest idle longest. An administrator's session
// is ended only for another administrator's login (the one idle longest):
// null when all are administrators' and forAdmin is false. Under g_lock.
HttpSessionEntry *l_pick(uint32_t now, bool forAdmin = false) {
    HttpSessionEntry *out = nullptr, *guest = nullptr, *admin = nullptr;
    auto older = [](HttpSessionEntry *&best, HttpSessionEntry &s) {
        if (!best || s.lastAccess < best->lastAccess) best = &s;
    };
    for (auto &s : g_table) {
        if (!s.inUse || l_expired(&s, now)) return &s;
        if (!l_loggedIn(s))
            older(out, s);
        else if (s.level != USER_LEVEL_ADMIN)
            older(guest, s);
        else
            older(admin, s);
    }
    if (out || guest) return out ? out : guest;
    return forAdmin ? admin : nullptr;
}

int zux_http_SessionStateGet(ZuxEnv *, ZuxParams *args) {
    char c[sizeof HttpSessionEntry::cookie];
    return l_cookie(args, c) ? static_cast<int>(httpSessionGetState(c)) : 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_SessionStateGet, "cookie:text", "the session's state: 0 not logged in, unknown or no cookie; 1 added; 2 logged in; 3 expired (the web server's own call about a session, never a browser's)");

int zux_http_SessionAdd(ZuxEnv *, ZuxParams *args) {
    char c[sizeof HttpSessionEntry::cookie];
    return l_cookie(args, c) ? httpSessionAdd(c) : 1;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_SessionAdd, "cookie:text", "0 added; 63 already there; 1 no cookie, or every entry is an administrator's session (the web server's own call about a session, never a browser's)");

int zux_http_SessionDel(ZuxEnv *, ZuxParams *args) {
    char c[sizeof HttpSessionEntry::cookie];
    return l_cookie(args, c) ? httpSessionDel(c) : 1;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_SessionDel, "cookie:text", "0 (an unknown cookie too); 1 no cookie (the web server's own call about a session, never a browser's)");

// After a successful login check: the account's level goes with the session.
int zux_http_SessionStateLogin(ZuxEnv *, ZuxParams *args) {
    char c[sizeof HttpSessionEntry::cookie], name[80] = "";
    if (!l_cookie(args, c)) return 1;
    zux_param_get_str(args, "name", name);
    uint32_t level = USER_LEVEL_GUEST;
    if (shrErrFailed(swUserGetUserLevel(name, &level))) level = USER_LEVEL_GUEST;
    return httpSessionLogin(c, level);
}
ZUX_HANDLER_DOC(l_cmds, zux_http_SessionStateLogin, "cookie:text name:text", "0 (the session takes the account's level, an unknown account a guest's); 1 no cookie (the web server's own call about a session, never a browser's)");

int zux_http_SessionStateLogOut(ZuxEnv *, ZuxParams *args) {
    char c[sizeof HttpSessionEntry::cookie];
    return l_cookie(args, c) ? httpSessionLogout(c) : 1;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_SessionStateLogOut, "cookie:text", "0; 1 no cookie (the web server's own call about a session, never a browser's)");

int l_rights(int kind, const char *key, const char *handler) {
    uint32_t level = USER_LEVEL_GUEST;
    bool known = kind == WEB_RIGHTS_SESSION ? httpSessionLevel(key, &level) == 0
                                            : shrErrOk(swUserGetUserLevel(key, &level));
    if (!known) return -1;
    return level == USER_LEVEL_ADMIN || httpHandlerAllowsGuest(handler) ? 0 : -1;
}

}  // namespace

// Every query counts as use of the session.
uint32_t httpSessionGetState(const char *cookie) {
    const uint32_t now = l_now();
    std::lock_guard lk(g_lock);
    HttpSessionEntry *s = l_find(cookie);
    if (!s || (s->state != HTTP_SESSION_ADDED && s->state != HTTP_SESSION_IN)) return HTTP_SESSION_OUT;
    if (l_expired(s, now)) return HTTP_SESSION_EXPIRED;
    s->lastAccess = now;
    return s->state;
}

int httpSessionAdd(const char *cookie) {
    if (!cookie || !cookie[0]) return 1;
    const uint32_t now = l_now();
    std::lock_guard lk(g_lock);
    if (HttpSessionEntry *s = l_find(cookie)) {
        s->lastAccess = now;
        return kHttpSessionKnown;
    }
    HttpSessionEntry *s = l_pick(now);
    if (!s) return 1;  // every entry an administrator's session
    *s = HttpSessionEntry{};
    std::memcpy(s->cookie, cookie, strnlen(cookie, sizeof s->cookie - 1));
    s->inUse = 1;
    s->lastAccess = now;
    s->state = HTTP_SESSION_ADDED;
    return 0;
}

int httpSessionDel(const char *cookie) {
    if (!cookie || !cookie[0]) return 1;
    std::lock_guard lk(g_lock);
    if (HttpSessionEntry *s = l_find(cookie)) *s = HttpSessionEntry{};
    return 0;
}

int httpSessionLogin(const char *cookie, uint32_t level) {
    if (!cookie || !cookie[0]) return 1;
    const uint32_t now = l_now();
    std::lock_guard lk(g_lock);
    HttpSessionEntry *s = l_find(cookie);
    if (!s && level == USER_LEVEL_ADMIN && !l_pick(now)) {
        // The add found every entry an administrator's: this administrator's
        // login takes the place of the one idle longest.
        if ((s = l_pick(now, true))) {
            *s = HttpSessionEntry{};
            std::memcpy(s->cookie, cookie, strnlen(cookie, sizeof s->cookie - 1));
        }
    }
    if (s) {
        s->state = HTTP_SESSION_IN;
        s->inUse = 1;
        s->level = level;
        s->lastAccess = now;
    }
    return 0;
}

int httpSessionLogout(const char *cookie) {
    if (!cookie || !cookie[0]) return 1;
    std::lock_guard lk(g_lock);
    if (HttpSessionEntry *s = l_find(cookie)) {
        s->state = HTTP_SESSION_OUT;
        s->level = USER_LEVEL_GUEST;
    }
    return 0;
}

void httpSessionRecvTimeoutNotify(void *payload) {
    if (!payload) return;
    WebServerCtl ctl;
    std::memcpy(&ctl, payload, sizeof ctl);
    std::lock_guard lk(g_lock);
    g_timeoutMinutes = ctl.sessionTimeout;
}

int httpSessionLevel(const char *cookie, uint32_t *level) {
    if (!cookie || !level) return -1;
    const uint32_t now = l_now();
    std::lock_guard lk(g_lock);
    HttpSessionEntry *s = l_find(cookie);
    if (!s || l_expired(s, now) || s->state != HTTP_SESSION_IN) return -1;
    *level = s->level;
    return 0;
}

bool httpHandlerAllowsGuest(const char *name) {
    return name && (std::strstr(name, "Get") || std::strstr(name, "_get"));
}

void httpSessionInit() {
    {
        std::lock_guard lk(g_lock);
        for (auto &s : g_table) s = HttpSessionEntry{};
    }
    cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
    notify_reg(NOTIFY_WEB_SERVER_CTL, httpSessionRecvTimeoutNotify, 10);
    web_set_rights_check(l_rights);
}

namespace httpSession_test {
void clear() {
    std::lock_guard lk(g_lock);
    for (auto &s : g_table) s = HttpSessionEntry{};
    g_timeoutMinutes = kFactoryTimeoutMinutes;
}
}  // namespace httpSession_test

#include "admin/httpSession.h"

#include <time.h>

#include <cstring>
#include <mutex>

#include "admin/swUser.h"
#include "core/shr_err.h"
#include "engine/engine_host.h"

namespace {

constexpr int kSessions = 16;
constexpr int64_t kIdleSeconds = 15 * 60;

std::mutex g_lock;
HttpSessionRecord g_table[kSessions];
int64_t g_skew = 0;

int64_t l_now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + g_skew;
}

bool l_cookie(ZuxParams *args, char (&out)[57]) {
    char buf[128] = "";
    if (zux_param_get_str(args, "cookie", buf) != 0 || !buf[0] || std::strlen(buf) > 55) return false;
    std::memcpy(out, buf, sizeof out);
    out[56] = '\0';
    return true;
}

HttpSessionRecord *l_find(const char *cookie) {
    for (auto &s : g_table)
        if (s.cookie[0] && std::strcmp(s.cookie, cookie) == 0) return &s;
    return nullptr;
}

void l_expire(HttpSessionRecord *s) {
    if (s->state == HTTP_SESSION_IN && l_now() - s->lastAccess > kIdleSeconds) s->state = HTTP_SESSION_EXPIRED;
}

int zux_http_SessionStateGet(ZuxEnv *, ZuxParams *args) {
    char c[57];
    if (!l_cookie(args, c)) return HTTP_SESSION_OUT;
    std::lock_guard lk(g_lock);
    HttpSessionRecord *s = l_find(c);
    if (!s) return HTTP_SESSION_OUT;
    l_expire(s);
    if (s->state == HTTP_SESSION_IN) s->lastAccess = l_now();
    return int(s->state);
}

// A new cookie takes a free record, else the one idle longest.
int zux_http_SessionAdd(ZuxEnv *, ZuxParams *args) {
    char c[57];
    if (!l_cookie(args, c)) return -1;
    std::lock_guard lk(g_lock);
    if (l_find(c)) return 0;
    HttpSessionRecord *pick = &g_table[0];
    for (auto &s : g_table) {
        if (!s.cookie[0]) {
            pick = &s;
            break;
        }
        if (s.lastAccess < pick->lastAccess) pick = &s;
    }
    *pick = HttpSessionRecord{};
    std::memcpy(pick->cookie, c, sizeof c);
    pick->state = HTTP_SESSION_ADDED;
    pick->lastAccess = l_now();
    return 0;
}

// After a successful login check: the account's level goes with the session.
int zux_http_SessionStateLogin(ZuxEnv *, ZuxParams *args) {
    char c[57], name[80] = "";
    if (!l_cookie(args, c)) return -1;
    zux_param_get_str(args, "name", name);
    uint32_t level = USER_LEVEL_GUEST;
    if (shrErrFailed(swUserGetUserLevel(name, &level))) level = USER_LEVEL_GUEST;
    std::lock_guard lk(g_lock);
    HttpSessionRecord *s = l_find(c);
    if (!s) return -1;
    s->state = HTTP_SESSION_IN;
    s->level = level;
    s->lastAccess = l_now();
    return 0;
}

int zux_http_SessionStateLogOut(ZuxEnv *, ZuxParams *args) {
    char c[57];
    if (!l_cookie(args, c)) return -1;
    std::lock_guard lk(g_lock);
    HttpSessionRecord *s = l_find(c);
    if (!s) return -1;
    *s = HttpSessionRecord{};
    return 0;
}

int l_rights(int kind, const char *key, const char *handler) {
    uint32_t level = USER_LEVEL_GUEST;
    bool known = kind == WEB_RIGHTS_SESSION ? httpSessionLevel(key, &level) == 0
                                            : shrErrOk(swUserGetUserLevel(key, &level));
    if (!known) return -1;
    return level == USER_LEVEL_ADMIN || httpHandlerAllowsGuest(handler) ? 0 : -1;
}

}  // namespace

int httpSessionLevel(const char *cookie, uint32_t *level) {
    if (!cookie || !level) return -1;
    std::lock_guard lk(g_lock);
    HttpSessionRecord *s = l_find(cookie);
    if (!s) return -1;
    l_expire(s);
    if (s->state != HTTP_SESSION_IN) return -1;
    *level = s->level;
    return 0;
}

bool httpHandlerAllowsGuest(const char *name) {
    return name && (std::strstr(name, "Get") || std::strstr(name, "_get"));
}

void httpSessionInit() {
    zux_function_register(1, "zux_http_SessionStateGet", zux_http_SessionStateGet);
    zux_function_register(1, "zux_http_SessionAdd", zux_http_SessionAdd);
    zux_function_register(1, "zux_http_SessionStateLogin", zux_http_SessionStateLogin);
    zux_function_register(1, "zux_http_SessionStateLogOut", zux_http_SessionStateLogOut);
    web_set_rights_check(l_rights);
}

namespace httpSession_test {
void clear() {
    std::lock_guard lk(g_lock);
    for (auto &s : g_table) s = HttpSessionRecord{};
    g_skew = 0;
}
void advance(int seconds) {
    std::lock_guard lk(g_lock);
    g_skew += seconds;
}
}  // namespace httpSession_test

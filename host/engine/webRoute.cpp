// Web server routing: which handler a request reaches, the browser's
// session around it (cookie, login, rights) and the controller's requests
// with their login on every request.
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "engine/controller.h"
#include "engine/engine_host.h"
#include "engine/web_internal.h"

using zux_web::jsonError;
using zux_web::jsonEscape;
using zux_web::kCookie;
using zux_web::send;

namespace {

constexpr int kResultChange = 17893;
// Reachable before a browser session has logged in: the login page's calls.
const std::set<std::string> kLoginHandlers = {"zux_http_LoginCheck", "zux_http_LoginDutInfo", "zux_http_setLoginError"};
// The engine's own calls about a session: never reachable by a browser, which
// could otherwise log its cookie in by name.
const std::set<std::string> kSessionHandlers = {"zux_http_SessionStateGet", "zux_http_SessionAdd",
                                                "zux_http_SessionDel", "zux_http_SessionStateLogin",
                                                "zux_http_SessionStateLogOut"};

std::mutex g_lock;
std::set<std::string> g_public = {"zux_http_PortalEntryVskHtm", "zux_http_PortalEntryVskHtmGet",
                                  "zux_http_PortalEntryVskHtmLogin", "zux_http_PortalAuthVskHtmLogin"};
int (*g_sessionCheck)(ZuxEnv *, const char *) = nullptr;
int (*g_rightsCheck)(int, const char *, const char *) = nullptr;

MHD_Result l_reply(WebRequest *r, int rc, const std::string &out) {
    std::map<std::string, std::string> h{{"X-Zux-Result", std::to_string(rc)}, {"Cache-Control", "no-store"}};
    if (r->hasReply) {
        if (!r->replyName.empty()) h["Content-Disposition"] = "attachment; filename=\"" + r->replyName + "\"";
        return send(r, MHD_HTTP_OK, r->replyBody, r->replyType.c_str(), h);
    }
    if (out.empty() && rc != 0 && rc != kResultChange && rc != ZUX_HTTP_FILE_SENT) {
        std::string body = "{\"error\":\"request failed\",\"result\":" + std::to_string(rc) + "}";
        return send(r, MHD_HTTP_INTERNAL_SERVER_ERROR, body, "application/json", h);
    }
    size_t b = out.find_first_not_of(" \t\r\n");
    bool json = b != std::string::npos && (out[b] == '{' || out[b] == '[');
    return send(r, MHD_HTTP_OK, out, json ? "application/json" : "text/html; charset=utf-8", h);
}

int l_sessionCall(const char *name, const std::string &cookie, const char *account = nullptr) {
    ZuxParamsHolder p;
    zux_param_set_str(p, "cookie", cookie.c_str());
    if (account) zux_param_set_str(p, "name", account);
    ZuxEnvScope quiet(ZUX_ENV_CALL, 0);
    bool found = false;
    int rc = zux_engine::dispatch(quiet.env(), name, p, &found);
    return found ? rc : -1;
}

bool l_sessionsExist() {
    return zux_engine::lookup("zux_http_SessionStateGet") && zux_engine::lookup("zux_http_LoginCheck");
}

// A session id: 128 bits from the kernel's generator, the session's only secret.
bool l_freshId(std::string &id) {
    uint8_t raw[16];
    ssize_t n;
    do n = getrandom(raw, sizeof raw, 0);
    while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof raw)) return false;
    char hex[33];
    for (int i = 0; i < 16; i++) std::snprintf(hex + 2 * i, 3, "%02x", raw[i]);
    id = hex;
    return true;
}

// A fresh id added to the session table and set with the reply; false when
// the table takes no more sessions.
bool l_issue(WebRequest *r) {
    std::string id;
    if (!l_freshId(id) || l_sessionCall("zux_http_SessionAdd", id) != 0) return false;
    r->cookie = id;
    r->newCookie = true;
    return true;
}

// The browser's session, known to the session handlers. Only ids the engine
// issued are kept: a cookie the table does not hold as added or logged in
// (unknown, planted, logged out) is replaced by a fresh one. True when the
// session has logged in.
bool l_session(WebRequest *r) {
    const char *c = MHD_lookup_connection_value(r->conn, MHD_COOKIE_KIND, kCookie);
    std::string cookie = c ? c : "";
    bool wellFormed = !cookie.empty() && cookie.size() <= 55 &&
                      cookie.find_first_not_of("0123456789abcdef") == std::string::npos;
    // Asked before the refresh: idle time counts.
    int state = wellFormed ? l_sessionCall("zux_http_SessionStateGet", cookie) : 0;
    if (state == 0) {
        l_issue(r);
        return false;
    }
    r->cookie = cookie;
    l_sessionCall("zux_http_SessionAdd", cookie);
    return state == 2;
}

// A successful login check: the session goes on under a fresh id, so an id
// another party knew before the login is worth nothing after it.
bool l_logIn(WebRequest *r, const char *account) {
    if (!r->cookie.empty()) l_sessionCall("zux_http_SessionDel", r->cookie);
    std::string id;
    if (!l_freshId(id)) return false;
    // The add fails when every entry is an administrator's; an
    // administrator's login then still takes one.
    l_sessionCall("zux_http_SessionAdd", id);
    r->cookie = id;
    r->newCookie = true;
    l_sessionCall("zux_http_SessionStateLogin", r->cookie, account);
    if (l_sessionCall("zux_http_SessionStateGet", r->cookie) != 2) {
        r->newCookie = false;
        return false;
    }
    zux_web::markLoggedIn(r);
    return true;
}

// The handler's name and the peer's right to it are checked before its
// parameters are read.
MHD_Result l_webHandler(WebRequest *r, const std::string &name) {
    if (!web_name_allowed(name) || kSessionHandlers.count(name))
        return jsonError(r, MHD_HTTP_NOT_FOUND, "not a web handler");
    if (!zux_engine::lookup(name.c_str()))
        return jsonError(r, MHD_HTTP_NOT_FOUND, "unknown handler", ",\"name\":\"" + jsonEscape(name) + "\"");
    ZuxParamsHolder p;
    ZuxEnvScope scope(ZUX_ENV_WEB, zux_engine::nextSequence());
    scope.sink().web = r;
    scope.sink().peer = zux_web::peerText(r);
    int (*check)(ZuxEnv *, const char *);
    int (*rights)(int, const char *, const char *);
    bool open;
    {
        std::lock_guard lk(g_lock);
        open = g_public.count(name) > 0;
        check = g_sessionCheck;
        rights = g_rightsCheck;
    }
    bool sessions = !check && l_sessionsExist();
    if (sessions) {
        bool in = l_session(r);
        if (!in && !open && !kLoginHandlers.count(name))
            return jsonError(r, MHD_HTTP_UNAUTHORIZED, "login required");
        if (in) zux_web::markLoggedIn(r);
        if (in && !open && !kLoginHandlers.count(name) && rights &&
            rights(WEB_RIGHTS_SESSION, r->cookie.c_str(), name.c_str()) != 0)
            return jsonError(r, MHD_HTTP_FORBIDDEN, "not allowed for this account");
    } else if (!open) {
        if (!check && !zux_web::isLocal(r)) return jsonError(r, MHD_HTTP_FORBIDDEN, "no web login is configured yet");
        if (!check) zux_web::markLoggedIn(r);  // no login exists: the device's own peer is in
    } else {
        check = nullptr;
    }
    if (check && check(scope.env(), name.c_str()) != 0) {
        if (!scope.sink().out.empty() || r->hasReply) return l_reply(r, -1, scope.sink().out);
        return jsonError(r, MHD_HTTP_FORBIDDEN, "login required");
    }
    if (check) zux_web::markLoggedIn(r);
    if (!zux_web::requestParams(r, p)) return MHD_YES;
    bool found = false;
    int rc = zux_engine::dispatch(scope.env(), name.c_str(), p, &found);
    if (sessions && name == "zux_http_LoginCheck") {
        // The check writes no reply: the browser learns the outcome from the status.
        char account[256] = "";
        zux_param_get_str(p, "name", account);
        std::map<std::string, std::string> h{{"X-Zux-Result", std::to_string(rc)}, {"Cache-Control", "no-store"}};
        if (rc == 1 && !l_logIn(r, account))
            return jsonError(r, MHD_HTTP_SERVICE_UNAVAILABLE,
                             "no room for another session: every one is an administrator's");
        return send(r, rc == 1 ? MHD_HTTP_OK : MHD_HTTP_UNAUTHORIZED,
                    rc == 1 ? "{\"success\":true}" : "{\"success\":false}", "application/json", h);
    }
    return l_reply(r, rc, scope.sink().out);
}

MHD_Result l_logout(WebRequest *r) {
    if (l_sessionsExist()) {
        l_session(r);
        l_sessionCall("zux_http_SessionStateLogOut", r->cookie);
    }
    return send(r, MHD_HTTP_OK, "{\"result\":0}", "application/json");
}

MHD_Result l_controller(WebRequest *r) {
    if (r->method != "POST") return jsonError(r, MHD_HTTP_METHOD_NOT_ALLOWED, "POST a JSON request");
    ZuxParamsHolder p;
    std::string func, err;
    ControllerRequestPtr req = controller_parse(r->body.data(), r->body.size(), func, err);
    if (!req) return jsonError(r, MHD_HTTP_BAD_REQUEST, err);
    if (!controller_name_allowed(func))
        return jsonError(r, MHD_HTTP_FORBIDDEN, "not a controller function",
                         ",\"func\":\"" + jsonEscape(func) + "\"");
    ZuxEnvScope scope(ZUX_ENV_CONTROLLER, zux_engine::nextSequence());
    scope.sink().web = r;
    scope.sink().peer = zux_web::peerText(r);
    int (*check)(ZuxEnv *, const char *);
    {
        std::lock_guard lk(g_lock);
        check = g_sessionCheck;
    }
    if (!check && zux_engine::lookup("zux_velacs_LoginCheck")) {
        // The controller logs in with every request (HTTP basic authentication).
        if (func != "zux_velacs_LoginCheck") {
            char *pass = nullptr;
            char *user = MHD_basic_auth_get_username_password(r->conn, &pass);
            ZuxParamsHolder lp;
            zux_param_set_str(lp, "name", user ? user : "");
            zux_param_set_str(lp, "password", pass ? pass : "");
            bool ok = user && pass;
            if (user) MHD_free(user);
            if (pass) {
                std::memset(pass, 0, std::strlen(pass));
                MHD_free(pass);
            }
            ZuxEnvScope quiet(ZUX_ENV_CALL, 0);
            quiet.sink().peer = scope.sink().peer;  // the login check throttles and logs by source
            bool f = false;
            int (*rights)(int, const char *, const char *);
            {
                std::lock_guard lk(g_lock);
                rights = g_rightsCheck;
            }
            if (ok && zux_engine::dispatch(quiet.env(), "zux_velacs_LoginCheck", lp, &f) == 0) {
                char account[80] = "";
                zux_param_get_str(lp, "name", account);
                zux_web::markLoggedIn(r);
                if (rights && rights(WEB_RIGHTS_ACCOUNT, account, func.c_str()) != 0)
                    return jsonError(r, MHD_HTTP_FORBIDDEN, "not allowed for this account");
                r->account = account;
            } else {
                jsonError(r, MHD_HTTP_UNAUTHORIZED, "login required");
                r->reply.basicAuthFail = true;
                return MHD_YES;
            }
        }
    } else if (!check && !zux_web::isLocal(r)) {
        return jsonError(r, MHD_HTTP_FORBIDDEN, "no login is configured yet");
    } else if (!check) {
        zux_web::markLoggedIn(r);  // no login exists: the device's own peer is in
    }
    if (check && check(scope.env(), func.c_str()) != 0) return jsonError(r, MHD_HTTP_FORBIDDEN, "login required");
    if (check) zux_web::markLoggedIn(r);
    if (!zux_engine::lookup(func.c_str()))
        return jsonError(r, MHD_HTTP_NOT_FOUND, "unknown function", ",\"func\":\"" + jsonEscape(func) + "\"");
    if (controller_params(req.get(), p, err) != 0) return jsonError(r, MHD_HTTP_BAD_REQUEST, err);
    req.reset();
    bool found = false;
    int rc = zux_engine::dispatch(scope.env(), func.c_str(), p, &found);
    if (!found)
        return jsonError(r, MHD_HTTP_NOT_FOUND, "unknown function", ",\"func\":\"" + jsonEscape(func) + "\"");
    std::map<std::string, std::string> h{{"X-Zux-Result", std::to_string(rc)}, {"Cache-Control", "no-store"}};
    const std::string &out = scope.sink().out;
    size_t b = out.find_first_not_of(" \t\r\n");
    bool json = b != std::string::npos && (out[b] == '{' || out[b] == '[');
    return send(r, MHD_HTTP_OK, out, json ? "application/json" : "text/plain; charset=utf-8", h);
}

}  // namespace

namespace zux_web {

void route(WebRequest *r) {
    if (r->url.rfind("/zux/", 0) == 0)
        l_webHandler(r, r->url.substr(5));
    else if (r->url == "/controller")
        l_controller(r);
    else
        l_logout(r);
}

// A web handler that only reads the stores' records (under their short
// locks, never an apply's) by its name: "...Get...", "..._get...", and the
// monitoring pages' "...Read" and "...Load". The login page's calls (a login
// may wait out the throttle) and the captive pages (a RADIUS login) wait.
// The controller's requests all go to the workers.
bool mayBlock(const WebRequest *r) {
    if (r->url == "/logout") return false;
    if (r->url.rfind("/zux/", 0) != 0) return true;
    const std::string name = r->url.substr(5);
    if (kLoginHandlers.count(name) || isPublic(name)) return true;
    auto endsWith = [&name](const char *tail) {
        const size_t n = std::strlen(tail);
        return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
    };
    const bool reads = name.find("Get") != std::string::npos || name.find("_get") != std::string::npos ||
                       endsWith("Read") || endsWith("Load");
    return !reads;
}

bool headerLogin(WebRequest *r) {
    {
        std::lock_guard lk(g_lock);
        if (g_sessionCheck) return false;
    }
    if (r->url.rfind("/zux/", 0) != 0 || !l_sessionsExist()) return false;
    const char *c = MHD_lookup_connection_value(r->conn, MHD_COOKIE_KIND, kCookie);
    const std::string cookie = c ? c : "";
    if (cookie.empty() || cookie.size() > 55 || cookie.find_first_not_of("0123456789abcdef") != std::string::npos)
        return false;
    return l_sessionCall("zux_http_SessionStateGet", cookie) == 2;
}

bool isPublic(const std::string &name) {
    std::lock_guard lk(g_lock);
    return g_public.count(name) > 0;
}

}  // namespace zux_web

void web_add_public_handler(const char *name) {
    std::lock_guard lk(g_lock);
    if (name) g_public.insert(name);
}

void web_set_session_check(int (*check)(ZuxEnv *, const char *)) {
    std::lock_guard lk(g_lock);
    g_sessionCheck = check;
}

void web_set_rights_check(int (*check)(int, const char *, const char *)) {
    std::lock_guard lk(g_lock);
    g_rightsCheck = check;
}

bool zux_env_allows(const ZuxEnv *env, const char *name) {
    if (!env || env->magic != kZuxEnvMagic || !env->sink || !env->sink->web || !name) return true;
    const WebRequest *r = env->sink->web;
    int (*rights)(int, const char *, const char *);
    bool ownCheck;
    {
        std::lock_guard lk(g_lock);
        rights = g_rightsCheck;
        ownCheck = g_sessionCheck != nullptr;
    }
    if (!rights || ownCheck) return true;
    if (env->kind == ZUX_ENV_CONTROLLER)
        return r->account.empty() || rights(WEB_RIGHTS_ACCOUNT, r->account.c_str(), name) == 0;
    return !l_sessionsExist() || rights(WEB_RIGHTS_SESSION, r->cookie.c_str(), name) == 0;
}

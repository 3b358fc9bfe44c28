// Web server (libmicrohttpd, HTTPS through its GnuTLS support): web
// handlers under /zux/<name>, the controller under /controller, static pages
// from the page folder.
#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "engine/controller.h"
#include "engine/engine_host.h"
#include "engine/engine_internal.h"

struct WebRequest {
    MHD_Connection *conn = nullptr;
    std::string method, url, contentType;
    std::string body;
    bool tooLarge = false;
    bool answered = false;
    std::string upload;  // the file part of a multipart form, or the raw body
    bool hasReply = false;
    std::string replyBody, replyType, replyName;
    std::string cookie;     // the browser session's cookie
    bool newCookie = false; // set with the reply
    bool tls = false;
};

namespace {

constexpr int kResultChange = 17893;
constexpr const char *kCookie = "ZUXSID";
// Reachable before a browser session has logged in: the login page's calls.
const std::set<std::string> kLoginHandlers = {"zux_http_LoginCheck", "zux_http_LoginDutInfo", "zux_http_setLoginError"};

std::mutex g_lock;
MHD_Daemon *g_http = nullptr, *g_https = nullptr;
int g_httpPort = -1, g_httpsPort = -1;
std::string g_cert, g_key;  // kept alive while the HTTPS daemon runs
std::vector<std::thread> g_stoppers;
std::set<std::string> g_public = {"zux_http_PortalEntryVskHtm", "zux_http_PortalEntryVskHtmGet",
                                  "zux_http_PortalEntryVskHtmLogin", "zux_http_PortalAuthVskHtmLogin"};
int (*g_sessionCheck)(ZuxEnv *, const char *) = nullptr;

std::string l_jsonEscape(const std::string &s) {
    std::string o;
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            o += '\\';
            o += static_cast<char>(c);
        } else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            o += b;
        } else {
            o += static_cast<char>(c);
        }
    }
    return o;
}

thread_local WebRequest *t_req = nullptr;  // the request being answered on this thread

MHD_Result l_send(MHD_Connection *c, unsigned status, const std::string &body, const char *type,
                  const std::map<std::string, std::string> &headers = {}) {
    MHD_Response *r = MHD_create_response_from_buffer(body.size(), const_cast<char *>(body.data()),
                                                      MHD_RESPMEM_MUST_COPY);
    if (!r) return MHD_NO;
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
    for (auto &[k, v] : headers) MHD_add_response_header(r, k.c_str(), v.c_str());
    if (t_req && t_req->newCookie) {
        std::string cookie = std::string(kCookie) + "=" + t_req->cookie + "; Path=/; HttpOnly; SameSite=Strict";
        if (t_req->tls) cookie += "; Secure";
        MHD_add_response_header(r, MHD_HTTP_HEADER_SET_COOKIE, cookie.c_str());
    }
    MHD_Result ok = MHD_queue_response(c, status, r);
    MHD_destroy_response(r);
    return ok;
}

MHD_Result l_jsonError(MHD_Connection *c, unsigned status, const std::string &msg, const std::string &extra = "") {
    std::string body = "{\"error\":\"" + l_jsonEscape(msg) + "\"" + extra + "}";
    return l_send(c, status, body, "application/json");
}

std::string l_urlDecode(const std::string &s) {
    std::string o;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '+') {
            o += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            o += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            o += s[i];
        }
    }
    return o;
}

void l_parseUrlEncoded(const std::string &body, ZuxParams *p) {
    size_t b = 0;
    while (b < body.size()) {
        size_t e = body.find('&', b);
        if (e == std::string::npos) e = body.size();
        std::string kv = body.substr(b, e - b);
        size_t eq = kv.find('=');
        std::string k = l_urlDecode(kv.substr(0, eq));
        std::string v = eq == std::string::npos ? "" : l_urlDecode(kv.substr(eq + 1));
        if (!k.empty()) zux_param_set_jumbo_str(p, k.c_str(), v.c_str());
        b = e + 1;
    }
}

std::string l_attr(const std::string &header, const char *name) {
    std::string key = std::string(name) + "=";
    size_t p = header.find(key);
    while (p != std::string::npos && p > 0 && header[p - 1] != ' ' && header[p - 1] != ';') p = header.find(key, p + 1);
    if (p == std::string::npos) return "";
    p += key.size();
    if (p < header.size() && header[p] == '"') {
        size_t e = header.find('"', p + 1);
        return header.substr(p + 1, e == std::string::npos ? std::string::npos : e - p - 1);
    }
    size_t e = header.find(';', p);
    return header.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

// Fields of a multipart form become parameters; the first file part is the upload.
void l_parseMultipart(WebRequest *r, ZuxParams *p) {
    std::string boundary = l_attr(r->contentType, "boundary");
    if (boundary.empty()) return;
    std::string delim = "--" + boundary;
    size_t pos = r->body.find(delim);
    bool haveFile = false;
    while (pos != std::string::npos) {
        pos += delim.size();
        if (r->body.compare(pos, 2, "--") == 0) break;
        if (r->body.compare(pos, 2, "\r\n") == 0) pos += 2;
        size_t hend = r->body.find("\r\n\r\n", pos);
        if (hend == std::string::npos) break;
        std::string headers = r->body.substr(pos, hend - pos);
        size_t next = r->body.find("\r\n" + delim, hend + 4);
        if (next == std::string::npos) break;
        std::string content = r->body.substr(hend + 4, next - hend - 4);
        std::string disp;
        std::istringstream hs(headers);
        for (std::string line; std::getline(hs, line);)
            if (strncasecmp(line.c_str(), "content-disposition:", 20) == 0) disp = line;
        std::string name = l_attr(disp, "name"), file = l_attr(disp, "filename");
        if (disp.find("filename=") != std::string::npos) {
            if (!haveFile) {
                r->upload = content;
                haveFile = true;
            }
            if (!name.empty()) zux_param_set_str(p, name.c_str(), file.c_str());
        } else if (!name.empty()) {
            zux_param_set_jumbo_str(p, name.c_str(), content.c_str());
        }
        pos = next + 2;
    }
}

MHD_Result l_queryArg(void *cls, MHD_ValueKind, const char *key, const char *value) {
    if (key && *key) zux_param_set_jumbo_str(static_cast<ZuxParams *>(cls), key, value ? value : "");
    return MHD_YES;
}

const char *l_mime(const std::string &path) {
    static const std::pair<const char *, const char *> types[] = {
        {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"}, {".css", "text/css"},
        {".js", "application/javascript"},     {".json", "application/json"},       {".png", "image/png"},
        {".jpg", "image/jpeg"},                {".gif", "image/gif"},                {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},              {".txt", "text/plain; charset=utf-8"}, {".xml", "application/xml"},
    };
    for (auto &[ext, type] : types) {
        size_t n = std::strlen(ext);
        if (path.size() >= n && strcasecmp(path.c_str() + path.size() - n, ext) == 0) return type;
    }
    return "application/octet-stream";
}

// A page of the page folder; false when the path leaves it or is missing.
bool l_readPage(const std::string &page, std::string &out) {
    if (page.find('\0') != std::string::npos) return false;
    std::string root = engine_config().webRoot;
    char realRoot[PATH_MAX], realFile[PATH_MAX];
    if (!realpath(root.c_str(), realRoot)) return false;
    std::string path = root + (page.empty() || page[0] != '/' ? "/" : "") + page;
    if (!realpath(path.c_str(), realFile)) return false;
    size_t n = std::strlen(realRoot);
    if (std::strncmp(realFile, realRoot, n) != 0 || (realFile[n] != '/' && realFile[n] != '\0')) return false;
    struct stat st {};
    if (stat(realFile, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream f(realFile, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

WebRequest *l_req(ZuxEnv *env) {
    return env && env->magic == kZuxEnvMagic && env->sink ? env->sink->web : nullptr;
}

MHD_Result l_reply(WebRequest *r, int rc, const std::string &out) {
    std::map<std::string, std::string> h{{"X-Zux-Result", std::to_string(rc)}, {"Cache-Control", "no-store"}};
    if (r->hasReply) {
        if (!r->replyName.empty()) h["Content-Disposition"] = "attachment; filename=\"" + r->replyName + "\"";
        return l_send(r->conn, MHD_HTTP_OK, r->replyBody, r->replyType.c_str(), h);
    }
    if (out.empty() && rc != 0 && rc != kResultChange && rc != ZUX_HTTP_FILE_SENT) {
        std::string body = "{\"error\":\"request failed\",\"result\":" + std::to_string(rc) + "}";
        return l_send(r->conn, MHD_HTTP_INTERNAL_SERVER_ERROR, body, "application/json", h);
    }
    size_t b = out.find_first_not_of(" \t\r\n");
    bool json = b != std::string::npos && (out[b] == '{' || out[b] == '[');
    return l_send(r->conn, MHD_HTTP_OK, out, json ? "application/json" : "text/html; charset=utf-8", h);
}

bool l_local(WebRequest *r) {
    const MHD_ConnectionInfo *ci = MHD_get_connection_info(r->conn, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    return ci && zux_engine::isLoopbackPeer(ci->client_addr);
}

int l_sessionCall(const char *name, const std::string &cookie) {
    ZuxParamsHolder p;
    zux_param_set_str(p, "cookie", cookie.c_str());
    ZuxEnvScope quiet(ZUX_ENV_CALL, 0);
    bool found = false;
    int rc = zux_engine::dispatch(quiet.env(), name, p, &found);
    return found ? rc : -1;
}

bool l_sessionsExist() {
    return zux_engine::lookup("zux_http_SessionStateGet") && zux_engine::lookup("zux_http_LoginCheck");
}

// The browser's session: its cookie (a new one when it has none), known to
// the session handlers. True when it has logged in.
bool l_session(WebRequest *r) {
    const char *c = MHD_lookup_connection_value(r->conn, MHD_COOKIE_KIND, kCookie);
    std::string cookie = c ? c : "";
    bool valid = !cookie.empty() && cookie.size() <= 55 &&
                 cookie.find_first_not_of("0123456789abcdef") == std::string::npos;
    if (!valid) {
        uint8_t raw[16];
        std::ifstream rnd("/dev/urandom", std::ios::binary);
        rnd.read(reinterpret_cast<char *>(raw), sizeof raw);
        char hex[33];
        for (int i = 0; i < 16; i++) std::snprintf(hex + 2 * i, 3, "%02x", raw[i]);
        cookie = hex;
        r->newCookie = true;
    }
    r->cookie = cookie;
    int state = l_sessionCall("zux_http_SessionStateGet", cookie);  // before the refresh: idle time counts
    l_sessionCall("zux_http_SessionAdd", cookie);
    return state == 2;
}

MHD_Result l_webHandler(WebRequest *r, const std::string &name) {
    if (!web_name_allowed(name)) return l_jsonError(r->conn, MHD_HTTP_NOT_FOUND, "not a web handler");
    if (!zux_engine::lookup(name.c_str()))
        return l_jsonError(r->conn, MHD_HTTP_NOT_FOUND, "unknown handler", ",\"name\":\"" + l_jsonEscape(name) + "\"");
    ZuxParamsHolder p;
    MHD_get_connection_values(r->conn, MHD_GET_ARGUMENT_KIND, l_queryArg, p.p);
    if (r->method == "POST") {
        if (strncasecmp(r->contentType.c_str(), "application/x-www-form-urlencoded", 33) == 0)
            l_parseUrlEncoded(r->body, p);
        else if (strncasecmp(r->contentType.c_str(), "multipart/form-data", 19) == 0)
            l_parseMultipart(r, p);
        else
            r->upload = r->body;
    }
    ZuxEnvScope scope(ZUX_ENV_WEB, zux_engine::nextSequence());
    scope.sink().web = r;
    int (*check)(ZuxEnv *, const char *);
    bool open;
    {
        std::lock_guard lk(g_lock);
        open = g_public.count(name) > 0;
        check = g_sessionCheck;
    }
    bool sessions = !check && l_sessionsExist();
    if (sessions) {
        bool in = l_session(r);
        if (!in && !open && !kLoginHandlers.count(name))
            return l_jsonError(r->conn, MHD_HTTP_UNAUTHORIZED, "login required");
    } else if (!open) {
        if (!check && !l_local(r)) return l_jsonError(r->conn, MHD_HTTP_FORBIDDEN, "no web login is configured yet");
    } else {
        check = nullptr;
    }
    if (check && check(scope.env(), name.c_str()) != 0) {
        if (!scope.sink().out.empty() || r->hasReply) return l_reply(r, -1, scope.sink().out);
        return l_jsonError(r->conn, MHD_HTTP_FORBIDDEN, "login required");
    }
    bool found = false;
    int rc = zux_engine::dispatch(scope.env(), name.c_str(), p, &found);
    if (sessions && name == "zux_http_LoginCheck" && rc == 1) l_sessionCall("zux_http_SessionStateLogin", r->cookie);
    return l_reply(r, rc, scope.sink().out);
}

MHD_Result l_logout(WebRequest *r) {
    if (l_sessionsExist()) {
        l_session(r);
        l_sessionCall("zux_http_SessionStateLogOut", r->cookie);
    }
    return l_send(r->conn, MHD_HTTP_OK, "{\"result\":0}", "application/json");
}

MHD_Result l_controller(WebRequest *r) {
    if (r->method != "POST") return l_jsonError(r->conn, MHD_HTTP_METHOD_NOT_ALLOWED, "POST a JSON request");
    ZuxParamsHolder p;
    std::string func, err;
    if (controller_decode(r->body.data(), r->body.size(), func, p, err) != 0)
        return l_jsonError(r->conn, MHD_HTTP_BAD_REQUEST, err);
    if (!controller_name_allowed(func))
        return l_jsonError(r->conn, MHD_HTTP_FORBIDDEN, "not a controller function",
                           ",\"func\":\"" + l_jsonEscape(func) + "\"");
    ZuxEnvScope scope(ZUX_ENV_CONTROLLER, zux_engine::nextSequence());
    scope.sink().web = r;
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
            bool f = false;
            if (!ok || zux_engine::dispatch(quiet.env(), "zux_velacs_LoginCheck", lp, &f) != 0) {
                std::string body = "{\"error\":\"login required\"}";
                MHD_Response *resp = MHD_create_response_from_buffer(body.size(), const_cast<char *>(body.data()),
                                                                     MHD_RESPMEM_MUST_COPY);
                MHD_add_response_header(resp, MHD_HTTP_HEADER_CONTENT_TYPE, "application/json");
                MHD_Result q = MHD_queue_basic_auth_fail_response(r->conn, "controller", resp);
                MHD_destroy_response(resp);
                return q;
            }
        }
    } else if (!check && !l_local(r)) {
        return l_jsonError(r->conn, MHD_HTTP_FORBIDDEN, "no login is configured yet");
    }
    if (check && check(scope.env(), func.c_str()) != 0) return l_jsonError(r->conn, MHD_HTTP_FORBIDDEN, "login required");
    bool found = false;
    int rc = zux_engine::dispatch(scope.env(), func.c_str(), p, &found);
    if (!found)
        return l_jsonError(r->conn, MHD_HTTP_NOT_FOUND, "unknown function", ",\"func\":\"" + l_jsonEscape(func) + "\"");
    std::map<std::string, std::string> h{{"X-Zux-Result", std::to_string(rc)}, {"Cache-Control", "no-store"}};
    const std::string &out = scope.sink().out;
    size_t b = out.find_first_not_of(" \t\r\n");
    bool json = b != std::string::npos && (out[b] == '{' || out[b] == '[');
    return l_send(r->conn, MHD_HTTP_OK, out, json ? "application/json" : "text/plain; charset=utf-8", h);
}

MHD_Result l_access(void *tlsFlag, MHD_Connection *c, const char *url, const char *method, const char *, const char *data,
                    size_t *size, void **cls) {
    auto *r = static_cast<WebRequest *>(*cls);
    const EngineConfig &cfg = engine_config();
    if (!r) {
        r = new WebRequest();
        r->conn = c;
        r->tls = tlsFlag != nullptr;
        r->method = method ? method : "";
        r->url = url ? url : "";
        const char *ct = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
        r->contentType = ct ? ct : "";
        *cls = r;
        if (!zux_system_ready()) {
            r->answered = true;
            return l_send(c, MHD_HTTP_SERVICE_UNAVAILABLE, "{\"error\":\"system is starting\"}", "application/json",
                          {{"Retry-After", "1"}});
        }
        const char *len = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (len && std::strtoull(len, nullptr, 10) > cfg.maxBody) {
            r->answered = true;
            return l_jsonError(c, MHD_HTTP_CONTENT_TOO_LARGE, "request body too large");
        }
        return MHD_YES;
    }
    if (*size) {
        if (!r->answered) {
            if (r->body.size() + *size > cfg.maxBody)
                r->tooLarge = true;
            else
                r->body.append(data, *size);
        }
        *size = 0;
        return MHD_YES;
    }
    if (r->answered) return MHD_YES;
    r->answered = true;
    if (r->tooLarge) return l_jsonError(c, MHD_HTTP_CONTENT_TOO_LARGE, "request body too large");
    struct Current {
        explicit Current(WebRequest *r) { t_req = r; }
        ~Current() { t_req = nullptr; }
    } current(r);
    if (r->url.rfind("/zux/", 0) == 0) return l_webHandler(r, r->url.substr(5));
    if (r->url == "/controller") return l_controller(r);
    if (r->url == "/logout") return l_logout(r);
    if (r->method != "GET" && r->method != "HEAD") return l_jsonError(c, MHD_HTTP_METHOD_NOT_ALLOWED, "method not allowed");
    std::string page = r->url == "/" ? "/index.html" : r->url, text;
    if (!l_readPage(page, text)) return l_jsonError(c, MHD_HTTP_NOT_FOUND, "no such page");
    return l_send(c, MHD_HTTP_OK, text, l_mime(page));
}

void l_completed(void *, MHD_Connection *, void **cls, MHD_RequestTerminationCode) {
    delete static_cast<WebRequest *>(*cls);
    *cls = nullptr;
}

bool l_readFile(const std::string &path, std::string &out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

MHD_Daemon *l_start(bool tls, int port, int *bound) {
    const EngineConfig &cfg = engine_config();
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, cfg.bindAddress.c_str(), &a.sin_addr) != 1) return nullptr;
    unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_ERROR_LOG | MHD_USE_ITC;
    MHD_Daemon *d;
    if (tls) {
        if (!MHD_is_feature_supported(MHD_FEATURE_TLS)) {
            std::fprintf(stderr, "web: this libmicrohttpd has no TLS\n");
            return nullptr;
        }
        struct stat st {};
        if (stat(cfg.tlsCert.c_str(), &st) != 0 && stat(cfg.tlsKey.c_str(), &st) != 0 &&
            web_tls_make_certificate(cfg.tlsCert, cfg.tlsKey, "access-point") != 0)
            std::fprintf(stderr, "web: cannot make a certificate at %s\n", cfg.tlsCert.c_str());
        if (!l_readFile(cfg.tlsCert, g_cert) || !l_readFile(cfg.tlsKey, g_key)) {
            std::fprintf(stderr, "web: HTTPS needs a certificate and key (AP_TLS_CERT, AP_TLS_KEY)\n");
            return nullptr;
        }
        static int tlsMark;
        d = MHD_start_daemon(flags | MHD_USE_TLS, 0, nullptr, nullptr, l_access, &tlsMark, MHD_OPTION_SOCK_ADDR, &a,
                             MHD_OPTION_NOTIFY_COMPLETED, l_completed, nullptr, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
                             cfg.maxHeaderBytes, MHD_OPTION_CONNECTION_TIMEOUT, 30u, MHD_OPTION_HTTPS_MEM_KEY,
                             g_key.c_str(), MHD_OPTION_HTTPS_MEM_CERT, g_cert.c_str(), MHD_OPTION_END);
    } else {
        d = MHD_start_daemon(flags, 0, nullptr, nullptr, l_access, nullptr, MHD_OPTION_SOCK_ADDR, &a,
                             MHD_OPTION_NOTIFY_COMPLETED, l_completed, nullptr, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
                             cfg.maxHeaderBytes, MHD_OPTION_CONNECTION_TIMEOUT, 30u, MHD_OPTION_END);
    }
    if (!d) {
        std::fprintf(stderr, "web: cannot listen on %s:%d\n", cfg.bindAddress.c_str(), port);
        return nullptr;
    }
    const MHD_DaemonInfo *info = MHD_get_daemon_info(d, MHD_DAEMON_INFO_LISTEN_FD);
    sockaddr_in b{};
    socklen_t len = sizeof b;
    *bound = info && getsockname(info->listen_fd, reinterpret_cast<sockaddr *>(&b), &len) == 0 ? ntohs(b.sin_port)
                                                                                              : port;
    return d;
}

// Stops a daemon off the request's thread (a handler may move the server
// it is answering on): no new connections at once, the requests in
// progress get their replies first.
void l_stopLater(MHD_Daemon *d) {
    if (!d) return;
    MHD_socket fd = MHD_quiesce_daemon(d);
    if (fd != MHD_INVALID_SOCKET) ::close(fd);
    g_stoppers.emplace_back([d] {
        for (int i = 0; i < 250; i++) {
            const MHD_DaemonInfo *info = MHD_get_daemon_info(d, MHD_DAEMON_INFO_CURRENT_CONNECTIONS);
            if (!info || info->num_connections == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        MHD_stop_daemon(d);
    });
}

int l_restart(bool tls, int port) {
    MHD_Daemon *&d = tls ? g_https : g_http;
    int &bound = tls ? g_httpsPort : g_httpPort;
    int nb = -1;
    MHD_Daemon *nd = l_start(tls, port, &nb);
    if (!nd) return -1;
    l_stopLater(d);
    d = nd;
    bound = nb;
    engine_ports_note(tls ? "https" : "web", nb);
    return 0;
}

}  // namespace

int web_server_start() {
    std::lock_guard lk(g_lock);
    EngineConfig &cfg = engine_config();
    if (!g_http && l_restart(false, cfg.httpPort) != 0) return -1;
    if (cfg.httpsEnabled && !g_https && l_restart(true, cfg.httpsPort) != 0) return -1;
    return 0;
}

void web_server_stop() {
    std::vector<std::thread> stoppers;
    {
        std::lock_guard lk(g_lock);
        l_stopLater(g_http);
        l_stopLater(g_https);
        g_http = g_https = nullptr;
        g_httpPort = g_httpsPort = -1;
        engine_ports_note("web", -1);
        engine_ports_note("https", -1);
        stoppers.swap(g_stoppers);
    }
    for (auto &t : stoppers) t.join();
}

int web_http_port() {
    std::lock_guard lk(g_lock);
    return g_httpPort;
}

int web_https_port() {
    std::lock_guard lk(g_lock);
    return g_httpsPort;
}

void web_add_public_handler(const char *name) {
    std::lock_guard lk(g_lock);
    if (name) g_public.insert(name);
}

void web_set_session_check(int (*check)(ZuxEnv *, const char *)) {
    std::lock_guard lk(g_lock);
    g_sessionCheck = check;
}

int zux_httpWebV4HeadInit() { return web_server_start(); }

int zux_httpChangeWebPort(ZuxEnv *, int port) {
    if (port <= 0 || port > 65535) return -1;
    std::lock_guard lk(g_lock);
    EngineConfig &cfg = engine_config();
    if (g_http && port != g_httpPort && l_restart(false, port) != 0) return -1;
    cfg.httpPort = port;
    return 0;
}

int zux_httpChangeSSLPort(ZuxEnv *, int port) {
    if (port <= 0 || port > 65535) return -1;
    std::lock_guard lk(g_lock);
    EngineConfig &cfg = engine_config();
    if (g_https && port != g_httpsPort && l_restart(true, port) != 0) return -1;
    cfg.httpsPort = port;
    return 0;
}

int zux_httpSSLEnable(ZuxEnv *, int enable) {
    std::lock_guard lk(g_lock);
    EngineConfig &cfg = engine_config();
    if (enable && !g_https && g_http && l_restart(true, cfg.httpsPort) != 0) return -1;
    if (!enable && g_https) {
        l_stopLater(g_https);
        g_https = nullptr;
        g_httpsPort = -1;
        engine_ports_note("https", -1);
    }
    cfg.httpsEnabled = enable != 0;
    return 0;
}

int zux_httpVskFsA(ZuxEnv *ptr_env, const char *page) {
    WebRequest *r = l_req(ptr_env);
    std::string text;
    if (!r || !page || !l_readPage(page, text)) return -1;
    r->hasReply = true;
    r->replyBody = std::move(text);
    r->replyType = l_mime(page);
    r->replyName.clear();
    return 0;
}

int zux_httpBlockPutFileContent(ZuxEnv *ptr_env, const char *path) {
    WebRequest *r = l_req(ptr_env);
    std::string text;
    // Read now: callers remove the file as soon as the call returns.
    if (!r || !path || !l_readFile(path, text)) return -1;
    r->hasReply = true;
    r->replyBody = std::move(text);
    r->replyType = "application/octet-stream";
    const char *slash = std::strrchr(path, '/');
    r->replyName = slash ? slash + 1 : path;
    return 0;
}

int zux_httpPostDataSaveToFile(ZuxEnv *ptr_env, const char *path, long limit, int) {
    WebRequest *r = l_req(ptr_env);
    if (!r || !path || limit < 0) return -1;
    const std::string &data = r->upload;
    if (data.size() > static_cast<size_t>(limit)) return -1;  // never store a cut file
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return -1;
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    f.close();
    return f ? 0 : -1;
}

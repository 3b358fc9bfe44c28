// Web server plumbing (libmicrohttpd, HTTPS through its GnuTLS support): web
// handlers under /zux/<name>, the controller under /controller, static pages
// from the page folder.
//
// One epoll thread per server reads requests; handlers run on a fixed pool
// of workers fed by a queue of fixed depth (a request finding every worker
// busy and the queue full is answered 503), the connection suspended
// meanwhile. Connections are limited overall and
// per client address at accept, and a request's headers and body must
// arrive within a set time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/engine_host.h"
#include "engine/web_internal.h"

using zux_web::jsonError;
using zux_web::kCookie;
using zux_web::send;

namespace {

std::mutex g_lock;
WebServer *g_http = nullptr, *g_https = nullptr;
int g_httpPort = -1, g_httpsPort = -1;
std::string g_cert, g_key;  // kept alive while the HTTPS daemon runs
std::vector<std::thread> g_stoppers;
bool (*g_sourceCheck)(const sockaddr *, const char *, bool) = nullptr;

// On the server's thread: the reply goes out.
MHD_Result l_queue(WebRequest *r) {
    WebReply &rep = r->reply;
    MHD_Response *resp;
    if (rep.fd >= 0) {
        // A file goes out from its descriptor (sendfile on plain HTTP), never copied.
        resp = MHD_create_response_from_fd64(rep.fileSize, rep.fd);
        if (!resp) ::close(rep.fd);
        rep.fd = -1;  // the response's now
    } else {
        resp = MHD_create_response_from_buffer(rep.body.size(), const_cast<char *>(rep.body.data()),
                                               MHD_RESPMEM_MUST_COPY);
    }
    if (!resp) return MHD_NO;
    MHD_add_response_header(resp, MHD_HTTP_HEADER_CONTENT_TYPE, rep.type.c_str());
    MHD_add_response_header(resp, "X-Content-Type-Options", "nosniff");
    for (auto &[k, v] : rep.headers) MHD_add_response_header(resp, k.c_str(), v.c_str());
    if (r->newCookie) {
        std::string cookie = std::string(kCookie) + "=" + r->cookie + "; Path=/; HttpOnly; SameSite=Strict";
        if (r->tls) cookie += "; Secure";
        MHD_add_response_header(resp, MHD_HTTP_HEADER_SET_COOKIE, cookie.c_str());
    }
    MHD_Result ok = rep.basicAuthFail ? MHD_queue_basic_auth_fail_response(r->conn, "controller", resp)
                                      : MHD_queue_response(r->conn, rep.status, resp);
    MHD_destroy_response(resp);
    return ok;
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

// Parameter names are texts: a name holding a NUL could not be asked for.
bool l_nameOk(const std::string &k) { return !k.empty() && k.find('\0') == std::string::npos; }

// false when the form holds more than kMaxRequestParams fields.
bool l_parseUrlEncoded(const std::string &body, ZuxParams *p) {
    size_t b = 0, count = 0;
    while (b < body.size()) {
        size_t e = body.find('&', b);
        if (e == std::string::npos) e = body.size();
        std::string kv = body.substr(b, e - b);
        size_t eq = kv.find('=');
        std::string k = l_urlDecode(kv.substr(0, eq));
        std::string v = eq == std::string::npos ? "" : l_urlDecode(kv.substr(eq + 1));
        if (l_nameOk(k)) {
            if (++count > zux_engine::kMaxRequestParams) return false;
            zux_engine::setText(p, k, v);
        }
        b = e + 1;
    }
    return true;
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

MHD_Result l_queryArg(void *cls, MHD_ValueKind, const char *key, size_t keyLen, const char *value, size_t valueLen) {
    if (key && keyLen && std::memchr(key, 0, keyLen) == nullptr)
        zux_engine::setText(static_cast<ZuxParams *>(cls), std::string_view(key, keyLen),
                            value ? std::string_view(value, valueLen) : std::string_view());
    return MHD_YES;
}

}  // namespace

namespace zux_web {

std::string jsonEscape(const std::string &s) {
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

MHD_Result send(WebRequest *r, unsigned status, const std::string &body, const char *type,
                const std::map<std::string, std::string> &headers) {
    r->reply.status = status;
    r->reply.body = body;
    r->reply.type = type;
    r->reply.headers = headers;
    return MHD_YES;
}

MHD_Result jsonError(WebRequest *r, unsigned status, const std::string &msg, const std::string &extra) {
    std::string body = "{\"error\":\"" + jsonEscape(msg) + "\"" + extra + "}";
    return send(r, status, body, "application/json");
}

bool requestParams(WebRequest *r, ZuxParams *p) {
    int n = MHD_get_connection_values(r->conn, MHD_GET_ARGUMENT_KIND, nullptr, nullptr);
    bool ok = n >= 0 && static_cast<size_t>(n) <= zux_engine::kMaxRequestParams;
    if (ok) MHD_get_connection_values_n(r->conn, MHD_GET_ARGUMENT_KIND, l_queryArg, p);
    if (ok && r->method == "POST") {
        if (strncasecmp(r->contentType.c_str(), "application/x-www-form-urlencoded", 33) == 0)
            ok = l_parseUrlEncoded(r->body, p);
        else if (strncasecmp(r->contentType.c_str(), "multipart/form-data", 19) == 0)
            ok = zux_engine::parseMultipart(r->contentType, r->body, p, r->upload);
        else
            r->upload = r->body;
    }
    if (!ok)
        jsonError(r, MHD_HTTP_CONTENT_TOO_LARGE,
                  "too many parameters (at most " + std::to_string(zux_engine::kMaxRequestParams) + ")");
    return ok;
}

std::string peerText(WebRequest *r) {
    const MHD_ConnectionInfo *ci = MHD_get_connection_info(r->conn, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    return ci ? zux_engine::addressText(ci->client_addr) : "";
}

bool isLocal(WebRequest *r) {
    const MHD_ConnectionInfo *ci = MHD_get_connection_info(r->conn, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    return ci && zux_engine::isLoopbackPeer(ci->client_addr);
}

}  // namespace zux_web

namespace zux_engine {

bool parseForm(const std::string &body, ZuxParams *p) { return l_parseUrlEncoded(body, p); }

// Fields of a multipart form become parameters; the first file part is the
// upload. false when it holds more than kMaxRequestParams fields.
bool parseMultipart(const std::string &contentType, const std::string &body, ZuxParams *p, std::string &upload) {
    std::string boundary = l_attr(contentType, "boundary");
    if (boundary.empty()) return true;
    std::string delim = "--" + boundary;
    size_t pos = body.find(delim);
    bool haveFile = false;
    size_t count = 0;
    while (pos != std::string::npos) {
        if (++count > zux_engine::kMaxRequestParams) return false;
        pos += delim.size();
        if (body.compare(pos, 2, "--") == 0) break;
        if (body.compare(pos, 2, "\r\n") == 0) pos += 2;
        size_t hend = body.find("\r\n\r\n", pos);
        if (hend == std::string::npos) break;
        std::string headers = body.substr(pos, hend - pos);
        size_t next = body.find("\r\n" + delim, hend + 4);
        if (next == std::string::npos) break;
        std::string content = body.substr(hend + 4, next - hend - 4);
        std::string disp;
        std::istringstream hs(headers);
        for (std::string line; std::getline(hs, line);)
            if (strncasecmp(line.c_str(), "content-disposition:", 20) == 0) disp = line;
        std::string name = l_attr(disp, "name"), file = l_attr(disp, "filename");
        if (disp.find("filename=") != std::string::npos) {
            if (!haveFile) {
                upload = content;
                haveFile = true;
            }
            if (l_nameOk(name)) zux_param_set_str(p, name.c_str(), file.c_str());
        } else if (l_nameOk(name)) {
            zux_engine::setText(p, name, content);
        }
        pos = next + 2;
    }
    return true;
}

}  // namespace zux_engine

namespace {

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
// A page of the page folder, open for reading, and its size; -1 when the
// path leaves the folder or is no regular file.
int l_openPage(const std::string &page, uint64_t &size) {
    if (page.find('\0') != std::string::npos) return -1;
    std::string root = engine_config().webRoot;
    char realRoot[PATH_MAX], realFile[PATH_MAX];
    if (!realpath(root.c_str(), realRoot)) return -1;
    std::string path = root + (page.empty() || page[0] != '/' ? "/" : "") + page;
    if (!realpath(path.c_str(), realFile)) return -1;
    size_t n = std::strlen(realRoot);
    if (std::strncmp(realFile, realRoot, n) != 0 || (realFile[n] != '/' && realFile[n] != '\0')) return -1;
    int fd = ::open(realFile, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    size = fd >= 0 ? static_cast<uint64_t>(st.st_size) : 0;
    return fd;
}

bool l_readPage(const std::string &page, std::string &out) {
    uint64_t size = 0;
    int fd = l_openPage(page, size);
    if (fd < 0) return false;
    out.clear();
    char buf[16384];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return n == 0;
}

WebRequest *l_req(ZuxEnv *env) {
    return env && env->magic == kZuxEnvMagic && env->sink ? env->sink->web : nullptr;
}




// ---- servers, connections and workers ----

using Clock = std::chrono::steady_clock;

constexpr int kSelfRoom = 64;  // connections the server takes beyond the LAN's

// Per TCP connection: its client address and the time by which the request
// being received must be complete. Until a request on it carries a login the
// connection has one deadline for everything it sends (loginBy); activity
// does not move it.
struct WebConn {
    int fd = -1;
    std::string address;  // empty for the device itself (127.0.0.1, ::1)
    bool armed = false;
    Clock::time_point deadline;
    bool loggedIn = false;
    bool evicted = false;  // shut to make room; closing
    Clock::time_point loginBy;
};

// Never destroyed: workers and the sweeper outlive static destruction.
struct Shared {
    std::mutex lock;
    std::condition_variable cv;
    std::deque<WebRequest *> queue;
    std::vector<std::thread> workers;
    int busy = 0;  // workers running a request
    unsigned generation = 0;  // a worker of an older one leaves once the queue is empty
    std::set<WebConn *> conns;
    std::map<std::string, int> perAddress;
    int lan = 0;  // connections from other addresses than the device's, not evicted
    bool sweeper = false;
    std::condition_variable sweepCv;
    Clock::time_point sweepAt = Clock::time_point::max();  // when the sweeper next looks
};
Shared &g_shared = *new Shared;

// Under g_shared.lock. The sweeper is woken only when this deadline comes
// before the one it sleeps towards: once per timeout under load, never idle.
void l_armLocked(WebConn *wc) {
    wc->armed = true;
    const auto request = Clock::now() + std::chrono::seconds(engine_config().webRequestTimeout);
    wc->deadline = wc->loggedIn ? request : std::min(wc->loginBy, request);
    if (wc->deadline < g_shared.sweepAt) {
        g_shared.sweepAt = wc->deadline;
        g_shared.sweepCv.notify_one();
    }
}

void l_arm(WebConn *wc) {
    if (!wc) return;
    std::lock_guard lk(g_shared.lock);
    l_armLocked(wc);
}

void l_disarm(WebConn *wc) {
    if (!wc) return;
    std::lock_guard lk(g_shared.lock);
    wc->armed = false;
}

WebConn *l_conn(MHD_Connection *c) {
    const MHD_ConnectionInfo *ci = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return ci ? static_cast<WebConn *>(ci->socket_context) : nullptr;
}

// Closes connections whose request did not arrive in time (a client sending
// its headers a byte at a time holds no slot for long).
void l_sweep() {
    std::unique_lock lk(g_shared.lock);
    for (;;) {
        if (g_shared.sweepAt == Clock::time_point::max())
            g_shared.sweepCv.wait(lk);
        else
            g_shared.sweepCv.wait_until(lk, g_shared.sweepAt);
        auto now = Clock::now();
        auto next = Clock::time_point::max();
        for (WebConn *wc : g_shared.conns) {
            if (!wc->armed) continue;
            if (now >= wc->deadline) {
                wc->armed = false;
                ::shutdown(wc->fd, SHUT_RDWR);  // the server's thread closes it
            } else {
                next = std::min(next, wc->deadline);
            }
        }
        g_shared.sweepAt = next;
    }
}

// Under g_shared.lock: the connection that has waited longest without a
// login is shut to make room; false when every one has logged in.
bool l_evictLocked() {
    WebConn *oldest = nullptr;
    for (WebConn *wc : g_shared.conns)
        if (!wc->address.empty() && !wc->loggedIn && !wc->evicted && (!oldest || wc->loginBy < oldest->loginBy))
            oldest = wc;
    if (!oldest) return false;
    oldest->evicted = true;
    g_shared.lan--;
    ::shutdown(oldest->fd, SHUT_RDWR);  // the server's thread closes it
    return true;
}

// The device's own address is never refused here (the server's hard limit
// leaves it room above the LAN's). A LAN peer gets its share per address;
// with the LAN's connections full, a connection that has not logged in
// gives way, so no number of peers that never log in keeps a login out.
MHD_Result l_acceptPolicy(void *, const sockaddr *addr, socklen_t) {
    if (zux_engine::isSelfPeer(addr)) return MHD_YES;
    const EngineConfig &cfg = engine_config();
    std::lock_guard lk(g_shared.lock);
    auto it = g_shared.perAddress.find(zux_engine::addressText(addr));
    if (it != g_shared.perAddress.end() && it->second >= cfg.webMaxPerAddress) return MHD_NO;
    return g_shared.lan < cfg.webMaxConnections || l_evictLocked() ? MHD_YES : MHD_NO;
}

void l_notifyConnection(void *, MHD_Connection *c, void **socketContext, MHD_ConnectionNotificationCode code) {
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto *wc = new WebConn;
        const MHD_ConnectionInfo *fd = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
        const MHD_ConnectionInfo *ca = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        wc->fd = fd ? fd->connect_fd : -1;
        if (ca && !zux_engine::isSelfPeer(ca->client_addr)) wc->address = zux_engine::addressText(ca->client_addr);
        wc->loginBy = Clock::now() + std::chrono::seconds(engine_config().webLoginTimeout);
        *socketContext = wc;
        std::lock_guard lk(g_shared.lock);
        g_shared.conns.insert(wc);
        if (!wc->address.empty()) {
            g_shared.perAddress[wc->address]++;
            g_shared.lan++;
        }
        l_armLocked(wc);
        return;
    }
    auto *wc = static_cast<WebConn *>(*socketContext);
    if (!wc) return;
    {
        std::lock_guard lk(g_shared.lock);
        g_shared.conns.erase(wc);
        if (!wc->address.empty()) {
            if (--g_shared.perAddress[wc->address] <= 0) g_shared.perAddress.erase(wc->address);
            if (!wc->evicted) g_shared.lan--;
        }
    }
    delete wc;
    *socketContext = nullptr;
}

// A client that left while its request waited: its work is not done.
bool l_clientGone(WebRequest *r) {
    const MHD_ConnectionInfo *ci = MHD_get_connection_info(r->conn, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!ci) return true;
    pollfd p{ci->connect_fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}


void l_worker(unsigned generation) {
    for (;;) {
        WebRequest *r;
        {
            std::unique_lock lk(g_shared.lock);
            g_shared.cv.wait(lk, [generation] { return !g_shared.queue.empty() || g_shared.generation != generation; });
            if (g_shared.queue.empty()) return;
            r = g_shared.queue.front();
            g_shared.queue.pop_front();
            g_shared.busy++;
        }
        if (l_clientGone(r))
            jsonError(r, MHD_HTTP_SERVICE_UNAVAILABLE, "the client left");
        else
            zux_web::route(r);
        r->done = true;
        {
            // Free before its client has the reply, so the client's next request finds it so.
            std::lock_guard lk(g_shared.lock);
            g_shared.busy--;
        }
        WebServer *srv = r->server;
        MHD_resume_connection(r->conn);
        srv->inflight--;
    }
}

// Starts the workers the configuration names (up to them while servers
// run) and the sweeper the first time.
bool l_startPool() {
    std::lock_guard lk(g_shared.lock);
    try {
        while (g_shared.workers.size() < static_cast<size_t>(std::max(1, engine_config().webWorkers)))
            g_shared.workers.emplace_back(l_worker, g_shared.generation);
        if (!g_shared.sweeper) {
            std::thread(l_sweep).detach();
            g_shared.sweeper = true;
        }
    } catch (const std::system_error &) {
        return !g_shared.workers.empty() && g_shared.sweeper;
    }
    return true;
}

// With every server stopped: the workers end, so the next start has the
// pool its own configuration names.
void l_stopPool() {
    std::vector<std::thread> old;
    {
        std::lock_guard lk(g_shared.lock);
        g_shared.generation++;
        old.swap(g_shared.workers);
    }
    g_shared.cv.notify_all();
    for (auto &t : old) t.join();
}

// false: every worker is busy and the queue is full. Requests handed to
// workers that have not woken yet count against those workers, not the queue.
bool l_enqueue(WebRequest *r) {
    {
        std::lock_guard lk(g_shared.lock);
        const int idle = static_cast<int>(g_shared.workers.size()) - g_shared.busy;
        if (static_cast<int>(g_shared.queue.size()) >= idle + engine_config().webQueueDepth) return false;
        g_shared.queue.push_back(r);
        r->server->inflight++;
    }
    // Woken after the unlock, the worker does not at once sleep again on the lock.
    g_shared.cv.notify_one();
    return true;
}

// A file upload (a multipart form) may carry the largest upload plus its
// form; every other body is held to maxBody.
size_t l_bodyLimit(const WebRequest *r) {
    const EngineConfig &cfg = engine_config();
    if (strncasecmp(r->contentType.c_str(), "multipart/form-data", 19) == 0)
        return std::max(cfg.maxBody, cfg.maxUpload + 65536);
    return cfg.maxBody;
}

// Decided on the path alone: a query or a header cannot make a page a portal page.
bool l_sourceAllowed(WebRequest *r) {
    bool (*check)(const sockaddr *, const char *, bool);
    {
        std::lock_guard lk(g_lock);
        check = g_sourceCheck;
    }
    if (!check) return true;
    bool portal = r->url.rfind("/zux/", 0) == 0 && zux_web::isPublic(r->url.substr(5));
    const MHD_ConnectionInfo *ci = MHD_get_connection_info(r->conn, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    return check(ci ? ci->client_addr : nullptr, r->url.c_str(), portal);
}

MHD_Result l_access(void *cls, MHD_Connection *c, const char *url, const char *method, const char *, const char *data,
                    size_t *size, void **reqCls) {
    auto *srv = static_cast<WebServer *>(cls);
    auto *r = static_cast<WebRequest *>(*reqCls);
    if (!r) {
        r = new WebRequest();
        r->conn = c;
        r->server = srv;
        r->tls = srv->tls;
        r->method = method ? method : "";
        r->url = url ? url : "";
        const char *ct = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
        r->contentType = ct ? ct : "";
        *reqCls = r;
        if (!zux_system_ready()) {
            r->answered = true;
            send(r, MHD_HTTP_SERVICE_UNAVAILABLE, "{\"error\":\"system is starting\"}", "application/json",
                 {{"Retry-After", "1"}});
            return l_queue(r);
        }
        if (!l_sourceAllowed(r)) {
            r->answered = true;
            jsonError(r, MHD_HTTP_FORBIDDEN, "this host may not reach the web management");
            return l_queue(r);
        }
        if (zux_web::headerLogin(r)) {
            zux_web::markLoggedIn(r);
            l_arm(l_conn(c));  // the request timeout from now on
        }
        const char *len = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (len && std::strtoull(len, nullptr, 10) > l_bodyLimit(r)) {
            r->answered = true;
            jsonError(r, MHD_HTTP_CONTENT_TOO_LARGE, "request body too large");
            return l_queue(r);
        }
        return MHD_YES;
    }
    if (*size) {
        if (!r->answered) {
            if (r->body.size() + *size > l_bodyLimit(r))
                r->tooLarge = true;
            else
                r->body.append(data, *size);
        }
        *size = 0;
        return MHD_YES;
    }
    if (r->done) {  // back from the worker
        r->done = false;
        return l_queue(r);
    }
    if (r->answered) return MHD_YES;
    r->answered = true;
    l_disarm(l_conn(c));  // the whole request is in
    if (r->tooLarge) {
        jsonError(r, MHD_HTTP_CONTENT_TOO_LARGE, "request body too large");
        return l_queue(r);
    }
    if (r->url.rfind("/zux/", 0) == 0 || r->url == "/controller" || r->url == "/logout") {
        if (!zux_web::mayBlock(r)) {
            // A read: answered here, never behind the work that waits.
            zux_web::route(r);
            return l_queue(r);
        }
        if (!l_enqueue(r)) {
            send(r, MHD_HTTP_SERVICE_UNAVAILABLE, "{\"error\":\"busy: too many requests at once\"}",
                 "application/json", {{"Retry-After", "1"}});
            return l_queue(r);
        }
        MHD_suspend_connection(c);
        return MHD_YES;
    }
    if (r->method != "GET" && r->method != "HEAD") {
        jsonError(r, MHD_HTTP_METHOD_NOT_ALLOWED, "method not allowed");
        return l_queue(r);
    }
    std::string page = r->url == "/" ? "/index.html" : r->url;
    uint64_t fileSize = 0;
    int fd = l_openPage(page, fileSize);
    if (fd < 0) {
        jsonError(r, MHD_HTTP_NOT_FOUND, "no such page");
        return l_queue(r);
    }
    send(r, MHD_HTTP_OK, "", l_mime(page));
    r->reply.fd = fd;
    r->reply.fileSize = fileSize;
    return l_queue(r);
}

void l_completed(void *, MHD_Connection *c, void **reqCls, MHD_RequestTerminationCode) {
    delete static_cast<WebRequest *>(*reqCls);
    *reqCls = nullptr;
    l_arm(l_conn(c));  // the next request on a kept connection
}

bool l_readFile(const std::string &path, std::string &out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

WebServer *l_start(bool tls, int port, int *bound) {
    const EngineConfig &cfg = engine_config();
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, cfg.bindAddress.c_str(), &a.sin_addr) != 1) return nullptr;
    if (!l_startPool()) return nullptr;
    unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG | MHD_USE_TURBO;
    auto *srv = new WebServer;
    srv->tls = tls;
    // The LAN's share is kept by the accept policy; above it the device's own
    // address has room, and connections shut to make room are still closing.
    const unsigned limit = static_cast<unsigned>(std::max(1, cfg.webMaxConnections) + kSelfRoom);
    const unsigned timeout = static_cast<unsigned>(std::max(1, cfg.webRequestTimeout));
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
        d = MHD_start_daemon(flags | MHD_USE_TLS, 0, l_acceptPolicy, nullptr, l_access, srv, MHD_OPTION_SOCK_ADDR, &a,
                             MHD_OPTION_NOTIFY_COMPLETED, l_completed, nullptr, MHD_OPTION_NOTIFY_CONNECTION,
                             l_notifyConnection, nullptr, MHD_OPTION_CONNECTION_LIMIT, limit,
                             MHD_OPTION_CONNECTION_MEMORY_LIMIT, cfg.maxHeaderBytes, MHD_OPTION_CONNECTION_TIMEOUT,
                             timeout, MHD_OPTION_LISTEN_BACKLOG_SIZE, 128u, MHD_OPTION_HTTPS_MEM_KEY, g_key.c_str(),
                             MHD_OPTION_HTTPS_MEM_CERT, g_cert.c_str(), MHD_OPTION_END);
    } else {
        d = MHD_start_daemon(flags, 0, l_acceptPolicy, nullptr, l_access, srv, MHD_OPTION_SOCK_ADDR, &a,
                             MHD_OPTION_NOTIFY_COMPLETED, l_completed, nullptr, MHD_OPTION_NOTIFY_CONNECTION,
                             l_notifyConnection, nullptr, MHD_OPTION_CONNECTION_LIMIT, limit,
                             MHD_OPTION_CONNECTION_MEMORY_LIMIT, cfg.maxHeaderBytes, MHD_OPTION_CONNECTION_TIMEOUT,
                             timeout, MHD_OPTION_LISTEN_BACKLOG_SIZE, 128u, MHD_OPTION_END);
    }
    if (!d) {
        std::fprintf(stderr, "web: cannot listen on %s:%d\n", cfg.bindAddress.c_str(), port);
        delete srv;
        return nullptr;
    }
    srv->daemon = d;
    const MHD_DaemonInfo *info = MHD_get_daemon_info(d, MHD_DAEMON_INFO_LISTEN_FD);
    sockaddr_in b{};
    socklen_t len = sizeof b;
    *bound = info && getsockname(info->listen_fd, reinterpret_cast<sockaddr *>(&b), &len) == 0 ? ntohs(b.sin_port)
                                                                                              : port;
    return srv;
}

// Stops a daemon off the request's thread (a handler may move the server
// it is answering on): no new connections at once, the requests in
// progress get their replies first.
void l_stopLater(WebServer *srv) {
    if (!srv) return;
    MHD_Daemon *d = srv->daemon;
    MHD_socket fd = MHD_quiesce_daemon(d);
    if (fd != MHD_INVALID_SOCKET) ::close(fd);
    g_stoppers.emplace_back([srv, d] {
        for (int i = 0; i < 250; i++) {
            const MHD_DaemonInfo *info = MHD_get_daemon_info(d, MHD_DAEMON_INFO_CURRENT_CONNECTIONS);
            if (!info || info->num_connections == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Suspended connections must be back before the server goes.
        while (srv->inflight > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        MHD_stop_daemon(d);
        delete srv;
    });
}

int l_restart(bool tls, int port) {
    WebServer *&d = tls ? g_https : g_http;
    int &bound = tls ? g_httpsPort : g_httpPort;
    int nb = -1;
    WebServer *nd = l_start(tls, port, &nb);
    if (!nd) return -1;
    l_stopLater(d);
    d = nd;
    bound = nb;
    engine_ports_note(tls ? "https" : "web", nb);
    return 0;
}

}  // namespace

namespace zux_web {

void markLoggedIn(WebRequest *r) {
    const MHD_ConnectionInfo *ci = MHD_get_connection_info(r->conn, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    auto *wc = ci ? static_cast<WebConn *>(ci->socket_context) : nullptr;
    if (!wc) return;
    std::lock_guard lk(g_shared.lock);
    wc->loggedIn = true;
}

}  // namespace zux_web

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
    l_stopPool();
}

int web_http_port() {
    std::lock_guard lk(g_lock);
    return g_httpPort;
}

int web_https_port() {
    std::lock_guard lk(g_lock);
    return g_httpsPort;
}


void web_set_source_check(bool (*allowed)(const sockaddr *, const char *, bool)) {
    std::lock_guard lk(g_lock);
    g_sourceCheck = allowed;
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

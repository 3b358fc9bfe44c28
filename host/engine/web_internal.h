// Inside of the web server, shared by its HTTP plumbing (web.cpp) and its
// routing of handlers, sessions and the controller (webRoute.cpp).
#pragma once
#include <microhttpd.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>

#include "engine/engine_internal.h"

struct WebServer {
    MHD_Daemon *daemon = nullptr;
    bool tls = false;
    std::atomic<int> inflight{0};  // requests suspended for a worker
};

// What is sent back, made on a worker and queued on the server's thread.
struct WebReply {
    unsigned status = 0;
    std::string body, type;
    std::map<std::string, std::string> headers;
    bool basicAuthFail = false;  // a 401 asking for the controller's login
    int fd = -1;                 // a file sent instead of body (the reply owns it)
    uint64_t fileSize = 0;
    WebReply() = default;
    WebReply(const WebReply &) = delete;
    WebReply &operator=(const WebReply &) = delete;
    ~WebReply() {
        if (fd >= 0) ::close(fd);
    }
};

struct WebRequest {
    MHD_Connection *conn = nullptr;
    WebServer *server = nullptr;
    bool done = false;   // the worker made the reply; queue it
    WebReply reply;
    std::string method, url, contentType;
    std::string body;
    bool tooLarge = false;
    bool answered = false;
    std::string upload;  // the file part of a multipart form, or the raw body
    bool hasReply = false;
    std::string replyBody, replyType, replyName;
    std::string cookie;     // the browser session's cookie
    std::string account;    // the controller's account, once logged in
    bool newCookie = false; // set with the reply
    bool tls = false;
};

namespace zux_web {

inline constexpr const char *kCookie = "ZUXSID";  // the browser session's cookie

// The reply of a request, queued once the request is back on its server's thread.
MHD_Result send(WebRequest *r, unsigned status, const std::string &body, const char *type,
                const std::map<std::string, std::string> &headers = {});
MHD_Result jsonError(WebRequest *r, unsigned status, const std::string &msg, const std::string &extra = "");
std::string jsonEscape(const std::string &s);
// The query's and the body's parameters, bounded. false: too many (answered).
bool requestParams(WebRequest *r, ZuxParams *p);
// A request on this connection carried a login: its connection keeps no
// login deadline and never gives way to a newcomer.
void markLoggedIn(WebRequest *r);
// The address of the request's peer.
std::string peerText(WebRequest *r);
// The peer of the request is the device itself.
bool isLocal(WebRequest *r);

// webRoute.cpp: runs the request's handler (web, controller or logout) and
// makes its reply.
void route(WebRequest *r);
// Whether the request's handler may wait (an apply, a login, a transfer):
// such requests run on the workers, the rest on the server's thread.
bool mayBlock(const WebRequest *r);
// The request's headers carry a logged-in browser session (its body, an
// upload say, may then take the request timeout, not the login deadline).
bool headerLogin(WebRequest *r);
// A handler a client reaches without a session (the captive portal's pages).
bool isPublic(const std::string &name);

}  // namespace zux_web

// Web sessions: one entry per browser cookie, logged in or not, with the
// level of the account that logged in. The engine asks the handlers below on
// every request and the rights check before a handler runs. A session idle
// longer than the web server's session timeout (event 38) expires.
#pragma once
#include <cstdint>

#include "engine/zux.h"

enum HttpSessionState : uint32_t {
    HTTP_SESSION_OUT = 0,
    HTTP_SESSION_ADDED = 1,
    HTTP_SESSION_IN = 2,
    HTTP_SESSION_EXPIRED = 3,
};

struct HttpSessionEntry {
    char cookie[56];      // as received (at most 55 characters and the end)
    uint32_t inUse;
    uint32_t lastAccess;  // monotonic seconds
    uint32_t state;
    uint32_t level;       // of the account that logged in
};

inline constexpr int kHttpSessionKnown = 63;  // httpSessionAdd: the cookie was there

// The cookie is a zero-terminated text; a missing one gives 1 (0 for the
// state). Each call is one short step under the module's lock.
uint32_t httpSessionGetState(const char *cookie);
int httpSessionAdd(const char *cookie);
int httpSessionDel(const char *cookie);
int httpSessionLogin(const char *cookie, uint32_t level);
int httpSessionLogout(const char *cookie);
void httpSessionRecvTimeoutNotify(void *payload);  // event 38
void httpSessionInit();

// The level of a logged-in session; -1 when the cookie is not logged in.
int httpSessionLevel(const char *cookie, uint32_t *level);
// Guests reach only handlers that read ("...Get", "..._get..."): every other
// one changes something or hands out the configuration.
bool httpHandlerAllowsGuest(const char *name);

namespace httpSession_test {
void clear();  // the table empty, the factory timeout
}

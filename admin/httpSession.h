// Web sessions: one record per browser cookie, logged in or not, with the
// level of the account that logged in. The engine asks the handlers below on
// every request and the rights check before a handler runs.
#pragma once
#include <cstdint>

#include "engine/zux.h"

enum HttpSessionState : uint32_t {
    HTTP_SESSION_OUT = 0,
    HTTP_SESSION_ADDED = 1,
    HTTP_SESSION_IN = 2,
    HTTP_SESSION_EXPIRED = 3,
};

struct HttpSessionRecord {
    char cookie[57];
    uint32_t state;
    uint32_t level;      // of the account that logged in
    int64_t lastAccess;  // monotonic seconds
};

void httpSessionInit();
// The level of a logged-in session; -1 when the cookie is not logged in.
int httpSessionLevel(const char *cookie, uint32_t *level);
// Guests reach only handlers that read ("...Get", "..._get..."): every other
// one changes something or hands out the configuration.
bool httpHandlerAllowsGuest(const char *name);

namespace httpSession_test {
void clear();
void advance(int seconds);  // the idle clock
}

/*
 * Keeps one web server settings record in memory, starting from factory values; reads and writes
 * copy the whole record under one mutex, so no reader gets a half-written mix, and a null pointer
 * returns -1.
 */
#include <cstring>
#include <mutex>

#include "admin/swWebServerCtl.h"

namespace {
std::mutex l_lock;
constexpr WebServerCtl kFactory{1, 443, 80, 15, 0};
WebServerCtl l_ctl = kFactory;
}  // namespace

namespace web_server_ctl_test {
void reset() {
    std::lock_guard lk(l_lock);
    l_ctl = kFactory;
}
}  // namespace web_server_ctl_test

int ucWebServerCtlGet(WebServerCtl *out) {
    if (!out) return -1;
    std::lock_guard lk(l_lock);
    *out = l_ctl;
    return 0;
}

int ucWebServerCtlSet(const WebServerCtl *in) {
    if (!in) return -1;
    std::lock_guard lk(l_lock);
    l_ctl = *in;
    return 0;
}

int swWebServerCtlGet(WebServerCtl *out) { return ucWebServerCtlGet(out); }
int swWebServerCtlSet(const WebServerCtl *in) { return ucWebServerCtlSet(in); }

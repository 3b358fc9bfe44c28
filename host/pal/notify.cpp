// Event service: handlers run on the publisher's thread, in subscription
// order. The list is copied before delivery so a handler may publish or
// subscribe again without deadlock.
#include "pal/notify.h"

#include <mutex>

#include "device/journal.h"

namespace {

struct Registry {
    std::mutex lock;
    std::vector<notify_test::Subscription> subs;
};
Registry &registry() {
    static Registry *r = new Registry;
    return *r;
}

}  // namespace

int notify_init() {
    registry();
    return 0;
}

int notify_reg(int event, NotifyHandler handler, int priority) {
    if (!handler) return -1;
    Registry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.subs.push_back({event, handler, priority});
    return 0;
}

int notify_call(int event, void *payload, int length) {
    journal::recordf(journal::Kind::Event, "notify %d len %d", event, length);
    std::vector<NotifyHandler> handlers;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> g(r.lock);
        for (const auto &s : r.subs)
            if (s.event == event) handlers.push_back(s.handler);
    }
    for (NotifyHandler h : handlers) h(payload);
    return 0;
}

namespace notify_test {

std::vector<Subscription> subscriptions() {
    Registry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    return r.subs;
}

void reset() {
    Registry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.subs.clear();
}

}  // namespace notify_test

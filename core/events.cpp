/*
 * Sends events at once, or holds them per thread while an EventDefer lives and delivers them in
 * publishing order when the outermost one ends.
 */
#include "core/events.h"

#include <cstring>
#include <vector>

#include "pal/notify.h"

namespace {

struct Pending {
    int event;
    std::vector<uint8_t> payload;
};
struct Deferred {
    int depth = 0;
    std::vector<Pending> queue;
};
thread_local Deferred t_deferred;

}  // namespace

int eventPublish(int event, const void *payload, size_t length) {
    if (t_deferred.depth > 0) {
        const auto *p = static_cast<const uint8_t *>(payload);
        // A null payload is held as empty bytes and goes out again as null with length 0.
        t_deferred.queue.push_back({event, std::vector<uint8_t>(p, p + (p ? length : 0))});
        return 0;
    }
    return notify_call(event, const_cast<void *>(payload), int(length));
}

EventDefer::EventDefer() { t_deferred.depth++; }

EventDefer::~EventDefer() {
    if (--t_deferred.depth > 0) return;
    // A subscriber may publish again (and defer again): take the queue first.
    while (!t_deferred.queue.empty()) {
        // The swap keeps the loop below valid when a subscriber queues more.
        std::vector<Pending> out;
        out.swap(t_deferred.queue);
        for (auto &e : out) notify_call(e.event, e.payload.empty() ? nullptr : e.payload.data(), int(e.payload.size()));
    }
}

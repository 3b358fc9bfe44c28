/*
 * Records socket readers and timeouts in one process-wide registry; handlers are stored here but
 * not called. Every public function takes the registry's lock, and the l_ helpers rely on that.
 * Timeouts get an absolute due time when added and sit in a linked list sorted by it. The time
 * comes from the monotonic clock or, in tests, from a virtual one that moves only when stepped.
 */
#include "portal/eloop.h"

#include <ctime>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Owned by the list and deleted on removal; ctx stays the caller's and is never freed here.
struct TimeoutEntry {
    TimeoutEntry *next;
    EloopTime due;
    EloopTimeoutHandler handler;
    void *ctx;
    int arg;
};

struct Registry {
    std::mutex lock;
    std::vector<eloop_test::Reader> readers;
    // Highest socket ever added; removing a reader doesn't lower it, only reset does.
    int maxSock = -1;
    TimeoutEntry *timeouts = nullptr;
    int terminated = 0;
    bool virtualClock = false;
    EloopTime virtualNow{0, 0};
};

Registry &reg() {
    static Registry *r = new Registry;  // outlives the RADIUS task at exit
    return *r;
}

bool l_before(const EloopTime &a, const EloopTime &b) {
    return a.sec < b.sec || (a.sec == b.sec && a.usec < b.usec);
}

// Carries whole seconds over: 3 s and 1500000 us become 4 s and 500000 us. Expects usec to be zero
// or more.
void l_normalise(EloopTime &t) {
    t.sec += t.usec / 1000000;
    t.usec %= 1000000;
}

void l_now(Registry &r, EloopTime *now) {
    if (r.virtualClock) {
        *now = r.virtualNow;
        return;
    }
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    now->sec = ts.tv_sec;
    now->usec = ts.tv_nsec / 1000;
}

}  // namespace

int eloop_add_reader(int sock, EloopSockHandler handler, void *ctx, int arg) {
    Registry &r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    try {
        // Duplicates are not checked: a socket added twice has two entries, and
        // eloop_remove_reader drops the earlier one only.
        r.readers.push_back({sock, handler, ctx, arg});
    } catch (const std::bad_alloc &) {
        return -1;
    }
    if (sock > r.maxSock) r.maxSock = sock;
    return 0;
}

void eloop_remove_reader(int sock) {
    Registry &r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    for (auto it = r.readers.begin(); it != r.readers.end(); ++it) {
        if (it->sock == sock) {
            r.readers.erase(it);
            return;
        }
    }
}

int eloop_add_timeout(long secs, long usecs, EloopTimeoutHandler handler, void *ctx, int arg) {
    auto *t = new (std::nothrow) TimeoutEntry{nullptr, {}, handler, ctx, arg};
    if (!t) return -1;
    Registry &r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    l_now(r, &t->due);
    t->due.sec += secs;
    t->due.usec += usecs;
    l_normalise(t->due);
    // After every entry due at the same time or earlier.
    TimeoutEntry **at = &r.timeouts;
    while (*at && !l_before(t->due, (*at)->due)) at = &(*at)->next;
    // The search passes entries with an equal due time, so timeouts due together keep the order in
    // which they were added.
    t->next = *at;
    *at = t;
    return 0;
}

int eloop_remove_timeout(EloopTimeoutHandler handler, void *ctx, int arg) {
    Registry &r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    int removed = 0;
    // Walks the links rather than the entries, so the head needs no special case. After a removal
    // the link already points to the next entry, so it advances only past entries that are kept.
    for (TimeoutEntry **at = &r.timeouts; *at;) {
        TimeoutEntry *t = *at;
        if (t->handler == handler && (ctx == ELOOP_ALL_CTX || t->ctx == ctx) && (arg == ELOOP_ALL_ARG || t->arg == arg)) {
            *at = t->next;
            delete t;
            ++removed;
        } else {
            at = &t->next;
        }
    }
    return removed;
}

int eloop_is_terminated() {
    Registry &r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    return r.terminated;
}

void eloop_get_time(EloopTime *now) {
    Registry &r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    l_now(r, now);
}

namespace eloop_test {

size_t readerCount() {
    std::lock_guard<std::mutex> g(reg().lock);
    return reg().readers.size();
}

Reader readerAt(size_t i) {
    std::lock_guard<std::mutex> g(reg().lock);
    return reg().readers.at(i);
}

int maxSock() {
    std::lock_guard<std::mutex> g(reg().lock);
    return reg().maxSock;
}

size_t timeoutCount() {
    std::lock_guard<std::mutex> g(reg().lock);
    size_t n = 0;
    for (TimeoutEntry *t = reg().timeouts; t; t = t->next) ++n;
    return n;
}

Timeout timeoutAt(size_t i) {
    std::lock_guard<std::mutex> g(reg().lock);
    TimeoutEntry *t = reg().timeouts;
    while (t && i--) t = t->next;
    // Past the end the result is all zero and null, whereas readerAt throws std::out_of_range.
    if (!t) return {};
    return {t->due, t->handler, t->ctx, t->arg};
}

void useVirtualClock(bool on) {
    Registry &r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    // The virtual clock starts from the current monotonic time, so due times already in the list
    // stay comparable. Switching on again while on keeps the stepped time.
    if (on && !r.virtualClock) {
        r.virtualClock = false;
        l_now(r, &r.virtualNow);
    }
    r.virtualClock = on;
}

// Moves the time only: due entries stay listed and no handler runs.
void step(long secs, long usecs) {
    Registry &r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    r.virtualNow.sec += secs;
    r.virtualNow.usec += usecs;
    l_normalise(r.virtualNow);
}

// Leaves the clock mode and the virtual time as they are.
void reset() {
    Registry &r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    r.readers.clear();
    r.maxSock = -1;
    while (r.timeouts) {
        TimeoutEntry *t = r.timeouts;
        r.timeouts = t->next;
        delete t;
    }
}

}  // namespace eloop_test

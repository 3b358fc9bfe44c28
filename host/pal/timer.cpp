// Timer service. Every timer has its own worker thread, so a callback that
// blocks delays only its own timer. Times are milliseconds on one timebase:
// the monotonic clock, or a virtual clock that only tests move.
#include "pal/timer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "device/journal.h"

namespace {

struct Timer {
    int id;
    int64_t periodMs;
    TimerHandler handler;
    void *arg;
    int remaining;  // -1 for ever
    int64_t due;
    bool cancelled = false;
    bool running = false;
    bool go = false;  // virtual time: released by advance, never by itself
    std::condition_variable cv;
};

struct Service {
    std::mutex lock;
    std::condition_variable settled;  // a callback finished
    std::map<int, std::shared_ptr<Timer>> timers;
    int lastId = 0;
    bool virtualTime = false;
    int64_t virtualNow = 0;
    int settleLimitMs = 5000;
};
Service &svc() {
    static Service *s = new Service;  // outlives the detached workers at exit
    return *s;
}

int64_t monotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t nowLocked(const Service &s) {
    return s.virtualTime ? s.virtualNow : monotonicMs();
}

void worker(std::shared_ptr<Timer> t) {
    Service &s = svc();
    std::unique_lock<std::mutex> g(s.lock);
    while (!t->cancelled) {
        if (s.virtualTime) {
            if (!t->go) {
                t->cv.wait(g);
                continue;
            }
            t->go = false;
        } else {
            int64_t now = monotonicMs();
            if (now < t->due) {
                t->cv.wait_for(g, std::chrono::milliseconds(t->due - now));
                continue;
            }
        }
        t->running = true;
        g.unlock();
        t->handler(t->arg);
        g.lock();
        t->running = false;
        if (t->remaining > 0 && --t->remaining == 0) {
            t->cancelled = true;
            s.timers.erase(t->id);
        } else {
            // A late timer skips the periods it missed instead of firing in a burst.
            t->due += t->periodMs;
            int64_t after = nowLocked(s);
            if (t->due <= after) t->due = after + t->periodMs;
        }
        s.settled.notify_all();
    }
}

void wakeAll(Service &s) {
    for (auto &kv : s.timers) kv.second->cv.notify_all();
}

}  // namespace

int timer_init() {
    svc();
    return 0;
}

int add_timer(const TimerInterval *interval, TimerHandler handler, void *arg, int count) {
    if (!interval || !handler || count == 0 || count < -1) return -1;
    int64_t period = int64_t(interval->seconds) * 1000;
    if (period == 0 && count != 1) return -1;  // a zero period would spin
    auto t = std::make_shared<Timer>();
    t->periodMs = period;
    t->handler = handler;
    t->arg = arg;
    t->remaining = count;
    Service &s = svc();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.lastId == INT32_MAX) return -1;  // ids are never reused
    t->id = ++s.lastId;
    t->due = nowLocked(s) + period;
    s.timers.emplace(t->id, t);
    try {
        std::thread(worker, t).detach();
    } catch (...) {
        s.timers.erase(t->id);
        return -1;
    }
    if (count == -1)
        journal::recordf(journal::Kind::Note, "timer %d: every %u s", t->id, interval->seconds);
    else
        journal::recordf(journal::Kind::Note, "timer %d: %u s, %d time(s)", t->id, interval->seconds, count);
    return t->id;
}

int del_timer(int id) {
    Service &s = svc();
    std::lock_guard<std::mutex> g(s.lock);
    if (id <= 0 || id > s.lastId) return -1;
    auto it = s.timers.find(id);
    if (it == s.timers.end()) return 0;  // expired or deleted before
    it->second->cancelled = true;
    it->second->cv.notify_all();
    s.timers.erase(it);
    journal::recordf(journal::Kind::Note, "timer %d: deleted", id);
    return 0;
}

namespace timer_test {

void useVirtualTime(bool on) {
    Service &s = svc();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.virtualTime == on) return;
    int64_t before = nowLocked(s);
    s.virtualTime = on;
    int64_t after = nowLocked(s);
    for (auto &kv : s.timers) {
        kv.second->due += after - before;
        kv.second->go = false;
    }
    wakeAll(s);
}

void advance(uint32_t seconds) {
    Service &s = svc();
    std::unique_lock<std::mutex> g(s.lock);
    if (!s.virtualTime) return;
    const int64_t target = s.virtualNow + int64_t(seconds) * 1000;
    // One callback at a time, earliest first (ties by id), so tests see a
    // fixed order; busy timers are left alone.
    while (true) {
        std::shared_ptr<Timer> next;
        for (auto &kv : s.timers) {
            Timer &t = *kv.second;
            if (t.running || t.due > target) continue;
            if (!next || t.due < next->due) next = kv.second;
        }
        if (!next) break;
        s.virtualNow = std::max(s.virtualNow, next->due);
        const int64_t at = s.virtualNow;
        next->go = true;
        next->cv.notify_all();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(s.settleLimitMs);
        s.settled.wait_until(g, deadline,
                             [&] { return !next->running && !next->go && (next->cancelled || next->due > at); });
        // Still running: blocked, skipped from now on. Not started at all: its
        // turn is lost rather than tried for ever.
        if (!next->running && !next->cancelled && next->due <= at) {
            next->go = false;
            next->due = at + std::max<int64_t>(next->periodMs, 1000);
        }
    }
    s.virtualNow = target;
}

int activeCount() {
    Service &s = svc();
    std::lock_guard<std::mutex> g(s.lock);
    return int(s.timers.size());
}

void setSettleLimit(int milliseconds) {
    Service &s = svc();
    std::lock_guard<std::mutex> g(s.lock);
    s.settleLimitMs = milliseconds;
}

void reset() {
    Service &s = svc();
    std::lock_guard<std::mutex> g(s.lock);
    for (auto &kv : s.timers) kv.second->cancelled = true;
    wakeAll(s);
    s.timers.clear();
}

}  // namespace timer_test

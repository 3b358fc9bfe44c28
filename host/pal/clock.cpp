// Clock seam: the daemon's realtime view is the host's CLOCK_REALTIME plus an
// offset of this process. Setting the time moves the offset only, so a
// daemon running as root never changes the host clock.
#include "pal/clock.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "device/journal.h"

namespace {

// Time reads, sets and sleeps work on one mutex-guarded state. A read returns host time plus an
// offset, or a stored instant while frozen; setting and stepping change only those stored fields.
// Realtime and monotonic time have separate offsets, so setting the clock leaves monotonic time
// alone. Sleeps copy their hook or scale under the lock and wait after releasing it.
constexpr int64_t kNs = 1000000000;

struct ClockState {
    std::mutex lock;
    int64_t offsetNs = 0;
    bool frozen = false;
    int64_t frozenNs = 0;
    int64_t monoOffsetNs = 0;  // kept by thaw: monotonic time never goes back
    int64_t monoFrozenNs = 0;
    double sleepScale = 1.0;
    std::shared_ptr<const std::function<bool(unsigned)>> sleepHook;
};
// Allocated on first use and never deleted, so a thread still running while the process exits
// finds a live mutex.
ClockState &state() {
    static ClockState *s = new ClockState;
    return *s;
}

int64_t hostNowNs() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * kNs + ts.tv_nsec;
}

int64_t hostMonoNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * kNs + ts.tv_nsec;
}

// Division truncates toward zero, so a negative time leaves a negative remainder; borrowing a
// second keeps tv_nsec in 0 to 999999999. For example, -1 ns becomes -1 s and 999999999 ns.
void toTimespec(int64_t ns, timespec *ts) {
    int64_t sec = ns / kNs, rest = ns % kNs;
    if (rest < 0) {
        rest += kNs;
        --sec;
    }
    ts->tv_sec = time_t(sec);
    ts->tv_nsec = long(rest);
}

// Takes the state's lock itself. The mutex is not recursive, so a caller must not already hold it.
int64_t viewNowNs() {
    ClockState &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return s.frozen ? s.frozenNs : hostNowNs() + s.offsetNs;
}

void scaledWait(double seconds) {
    double factor;
    {
        // The scope ends before the sleep; holding the lock through it would stall other clock
        // reads.
        std::lock_guard<std::mutex> g(state().lock);
        factor = state().sleepScale;
    }
    double wait = seconds * factor;
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

}  // namespace

int plat_clock_gettime(struct timespec *ts) {
    if (!ts) {
        errno = EFAULT;
        return -1;
    }
    toTimespec(viewNowNs(), ts);
    return 0;
}

int plat_clock_monotonic(struct timespec *ts) {
    if (!ts) {
        errno = EFAULT;
        return -1;
    }
    ClockState &s = state();
    int64_t now;
    {
        std::lock_guard<std::mutex> g(s.lock);
        now = s.frozen ? s.monoFrozenNs : hostMonoNs() + s.monoOffsetNs;
    }
    toTimespec(now, ts);
    return 0;
}

int plat_clock_settime(const struct timespec *ts) {
    if (!ts || ts->tv_nsec < 0 || ts->tv_nsec >= kNs || ts->tv_sec < 0) {
        errno = EINVAL;
        return -1;
    }
    int64_t target = int64_t(ts->tv_sec) * kNs + ts->tv_nsec;
    ClockState &s = state();
    {
        std::lock_guard<std::mutex> g(s.lock);
        // A frozen clock just moves its instant. A running one stores the distance to the host:
        // set to 1500 s at host 1000 s, the offset is 500 s, and at host 1010 s the view reads
        // 1510 s.
        if (s.frozen)
            s.frozenNs = target;
        else
            s.offsetNs = target - hostNowNs();
    }
    journal::recordf(journal::Kind::Note, "clock set %lld", static_cast<long long>(ts->tv_sec));
    return 0;
}

time_t plat_time(time_t *out) {
    timespec ts;
    plat_clock_gettime(&ts);
    if (out) *out = ts.tv_sec;
    return ts.tv_sec;
}

int plat_gettimeofday(struct timeval *tv) {
    if (!tv) {
        errno = EFAULT;
        return -1;
    }
    timespec ts;
    plat_clock_gettime(&ts);
    tv->tv_sec = ts.tv_sec;
    tv->tv_usec = ts.tv_nsec / 1000;
    return 0;
}

void plat_sleep(unsigned seconds) {
    std::shared_ptr<const std::function<bool(unsigned)>> hook;
    {
        ClockState &s = state();
        std::lock_guard<std::mutex> g(s.lock);
        // The shared copy keeps the hook alive while it runs unlocked, so it can be replaced
        // meanwhile and can itself use the clock.
        hook = s.sleepHook;
    }
    if (hook && (*hook)(seconds)) return;
    journal::recordf(journal::Kind::Sleep, "sleep %u", seconds);
    scaledWait(seconds);
}

void plat_usleep(unsigned microseconds) {
    journal::recordf(journal::Kind::Sleep, "usleep %u", microseconds);
    scaledWait(microseconds / 1e6);
}

bool plat_wait_until(const std::function<bool()> &done, unsigned timeoutMs, unsigned stepMs) {
    // A zero step would never advance the count below, and the wait would not time out.
    if (stepMs == 0) stepMs = 1;
    // The condition is asked before the timeout, so a timeout of 0 still asks once. With 50 and a
    // step of 20 it is asked at 0, 20, 40 and 60. Time spent inside done() is not counted.
    for (unsigned waited = 0;; waited += stepMs) {
        if (done()) return true;
        if (waited >= timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
}

namespace clock_test {

void setSleepHook(std::function<bool(unsigned seconds)> hook) {
    ClockState &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.sleepHook = hook ? std::make_shared<const std::function<bool(unsigned)>>(std::move(hook)) : nullptr;
}

void freeze(time_t at) {
    ClockState &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    // Freezing again keeps the monotonic instant; taking it anew from the host would lose forward
    // steps made while frozen.
    if (!s.frozen) s.monoFrozenNs = hostMonoNs() + s.monoOffsetNs;
    s.frozen = true;
    s.frozenNs = int64_t(at) * kNs;
}

void step(int seconds) {
    ClockState &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    const int64_t by = int64_t(seconds) * kNs;
    if (s.frozen) {
        s.frozenNs += by;
        if (by > 0) s.monoFrozenNs += by;
    } else {
        s.offsetNs += by;
        if (by > 0) s.monoOffsetNs += by;
    }
}

void thaw() {
    ClockState &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    // Picks the offset that resumes monotonic time where it stood: frozen at 100 s and stepped to
    // 130 s, with the host now at 104 s, it becomes 26 s. This must precede clearing the flag.
    if (s.frozen) s.monoOffsetNs = s.monoFrozenNs - hostMonoNs();
    s.frozen = false;
    s.offsetNs = 0;
}

void setSleepScale(double factor) {
    std::lock_guard<std::mutex> g(state().lock);
    state().sleepScale = factor < 0 ? 0 : factor;
}

}  // namespace clock_test

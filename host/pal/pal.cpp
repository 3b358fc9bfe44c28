// Threads, recursive mutexes, semaphores and tagged memory over POSIX.
#include "pal/pal.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>

namespace {

// The device's stacks (4 KiB) are below what glibc accepts on a 64-bit host.
constexpr uint32_t kMinStackBytes = 256 * 1024;

// The lock guards the names, the records and failNext. nextId is atomic because pal_thread_self
// draws from it without the lock. Entries are never removed, so name pointers handed out in
// records stay good.
struct ThreadTable {
    std::mutex lock;
    std::deque<std::string> names;  // deque: c_str() of older names stays valid
    std::deque<pal_test::ThreadRecord> records;
    std::atomic<long> nextId{1};
    bool failNext = false;
};
ThreadTable &threads() {
    static ThreadTable *t = new ThreadTable;  // outlives detached threads at exit
    return *t;
}

// 0 means no id has been given yet; real ids start at 1.
thread_local long tlThreadId = 0;

struct Start {
    long id;
    PalThreadEntry entry;
    void *arg;
};

// Takes ownership of the heap Start and frees it before running the entry. The id is stored first,
// so pal_thread_self inside the entry returns the same number pal_thread_create gave its caller.
void *threadMain(void *p) {
    Start s = *static_cast<Start *>(p);
    delete static_cast<Start *>(p);
    tlThreadId = s.id;
    return s.entry(s.arg);
}

// std::timed_mutex is not recursive, so owner and depth add that on top: m is locked on the first
// take and unlocked on the last give.
struct Mutex {
    std::timed_mutex m;
    // Other threads read this while the owner writes it, hence the atomic. A thread can find its
    // own id here just when it holds the mutex itself.
    std::atomic<std::thread::id> owner{};
    int depth = 0;  // touched only by the owner
    std::string name;
    const char *lastFile = nullptr;
    int lastLine = 0;
};

struct Sem {
    std::mutex m;
    std::condition_variable cv;
    int count;
    std::string name;
};

struct Block {
    size_t size;
    std::string tag;
};
// pal_free receives nothing but a pointer, so blocks remembers the size and tag needed to lower
// bytesByTag again.
struct MemTable {
    std::mutex lock;
    std::unordered_map<void *, Block> blocks;
    std::map<std::string, size_t> bytesByTag;
    int failIn = 0;  // 0 = no failure pending
};
MemTable &mem() {
    static MemTable *t = new MemTable;
    return *t;
}

std::atomic<bool> failNextMutex{false};

template <typename Wait>
bool waitFor(int timeout, Wait &&wait) {
    // A hundred years stands for "for ever": it still fits a 64-bit nanosecond count when added to
    // the current time, where the largest duration would overflow. The two calls pass different
    // duration types, so the callers' lambdas take auto.
    if (timeout < 0) return wait(std::chrono::hours(24 * 365 * 100));
    return wait(std::chrono::milliseconds(timeout));
}

}  // namespace

long pal_thread_create(const char *name, uint32_t stackBytes, int priority, PalThreadEntry entry, void *arg) {
    ThreadTable &t = threads();
    if (!entry) return -1;
    // A request for 4096 bytes creates a 262144-byte stack, while the record below keeps the 4096
    // that was asked for.
    uint32_t stack = std::max(stackBytes, kMinStackBytes);
    long id;
    {
        std::lock_guard<std::mutex> g(t.lock);
        if (t.failNext) {
            t.failNext = false;
            return -1;
        }
        // The name goes in first because the record points at the stored copy. Both are added
        // before the thread exists and stay even if pthread_create fails.
        t.names.emplace_back(name ? name : "");
        t.records.push_back({t.names.back().c_str(), stackBytes, priority});
        id = t.nextId++;
    }
    // Priorities are recorded only: real-time scheduling on a shared host
    // would starve everything else.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Allocated on the heap because this function may return before the new thread reads it.
    // threadMain deletes it; when no thread was started, the failure branch does.
    auto *s = new Start{id, entry, arg};
    pthread_t th;
    int rc = pthread_create(&th, &attr, threadMain, s);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete s;
        return -1;
    }
    // Linux thread names hold 15 characters plus the terminator, and longer ones are refused, so
    // the name is cut. The zeroed array keeps it terminated.
    char shortName[16] = {};
    if (name) std::strncpy(shortName, name, sizeof shortName - 1);
    pthread_setname_np(th, shortName);
    return id;
}

long pal_thread_self() {
    // A thread not started by pal_thread_create gets a number from the same counter on its first
    // call and keeps it.
    if (tlThreadId == 0) tlThreadId = threads().nextId++;
    return tlThreadId;
}

PalMutex pal_mutex_create(const char *name) {
    // exchange reads and clears the flag in one step, so a single create fails even when several
    // threads race.
    if (failNextMutex.exchange(false)) return nullptr;
    auto *m = new (std::nothrow) Mutex;
    if (!m) return nullptr;
    m->name = name ? name : "";
    return m;
}

int pal_mutex_take_qn_debug(PalMutex handle, int timeout, const char *file, int line) {
    auto *m = static_cast<Mutex *>(handle);
    if (!m) return -1;
    std::thread::id self = std::this_thread::get_id();
    // Ownership is tested before locking, because trying to lock a std::timed_mutex the thread
    // already holds is undefined.
    if (m->owner.load() == self) {
        ++m->depth;
    } else {
        bool got = waitFor(timeout, [&](auto d) { return m->m.try_lock_for(d); });
        if (!got) return -1;
        m->owner.store(self);
        m->depth = 1;
    }
    // Written while the mutex is held, and also on nested takes, so the pair names the latest
    // take.
    m->lastFile = file;
    m->lastLine = line;
    return 0;
}

int pal_mutex_give_qn_debug(PalMutex handle, const char *file, int line) {
    auto *m = static_cast<Mutex *>(handle);
    if (!m || m->owner.load() != std::this_thread::get_id()) return -1;
    // After two takes the first give just lowers depth to 1. On the last give the owner is cleared
    // before unlock; done afterwards, it could wipe the id of the next taker.
    if (--m->depth == 0) {
        m->owner.store(std::thread::id());
        m->m.unlock();
    }
    return 0;
}

// No thread may hold the mutex or wait on it at this point.
int pal_mutex_destroy(PalMutex handle) {
    if (!handle) return -1;
    delete static_cast<Mutex *>(handle);
    return 0;
}

// flags has no effect here.
PalSem pal_sem_create(const char *name, int flags, int initial) {
    if (initial < 0) return nullptr;
    auto *s = new (std::nothrow) Sem;
    if (!s) return nullptr;
    s->count = initial;
    s->name = name ? name : "";
    return s;
}

int pal_sem_take(PalSem handle, int timeout) {
    auto *s = static_cast<Sem *>(handle);
    if (!s) return -1;
    std::unique_lock<std::mutex> g(s->m);
    // The count is tested before sleeping and after each wakeup. A timeout of 0 thus succeeds when
    // a token is there, and spurious wakeups do not end the wait. The lock is held again on
    // return, so the decrement below cannot race.
    bool got = waitFor(timeout, [&](auto d) { return s->cv.wait_for(g, d, [&] { return s->count > 0; }); });
    if (!got) return -1;
    --s->count;
    return 0;
}

int pal_sem_give(PalSem handle) {
    auto *s = static_cast<Sem *>(handle);
    if (!s) return -1;
    {
        std::lock_guard<std::mutex> g(s->m);
        ++s->count;
    }
    s->cv.notify_one();
    return 0;
}

int pal_sem_destroy(PalSem handle) {
    if (!handle) return -1;
    delete static_cast<Sem *>(handle);
    return 0;
}

static void *allocate(size_t size, const char *tag, bool zero) {
    MemTable &t = mem();
    std::lock_guard<std::mutex> g(t.lock);
    // With failIn at 3, two calls pass and lower it to 1; the third brings it to 0 and fails. 0
    // then means disarmed.
    if (t.failIn > 0 && --t.failIn == 0) return nullptr;
    // A size of 0 still allocates one byte, so success is never a null pointer. The accounting
    // records the requested 0.
    void *p = zero ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
    if (!p) return nullptr;
    std::string owner = tag ? tag : "";
    t.bytesByTag[owner] += size;
    t.blocks.emplace(p, Block{size, std::move(owner)});
    return p;
}

void *pal_alloc(size_t size, const char *tag) {
    return allocate(size, tag, false);
}

void *pal_calloc(size_t count, size_t size, const char *tag) {
    // The product would wrap if count exceeded SIZE_MAX / size; testing size first avoids dividing
    // by zero.
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    return allocate(count * size, tag, true);
}

void pal_free(void *p) {
    if (!p) return;
    MemTable &t = mem();
    {
        // The entry is removed before the memory is released. In the other order, another thread
        // could receive the same address while the old entry was still there, and its emplace
        // would be ignored. A pointer missing from the table is freed without accounting.
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.blocks.find(p);
        if (it != t.blocks.end()) {
            t.bytesByTag[it->second.tag] -= it->second.size;
            t.blocks.erase(it);
        }
    }
    std::free(p);
}

namespace pal_test {

size_t threadCount() {
    std::lock_guard<std::mutex> g(threads().lock);
    return threads().records.size();
}

ThreadRecord threadAt(size_t i) {
    std::lock_guard<std::mutex> g(threads().lock);
    // An index past the end gives a record with a null name.
    return i < threads().records.size() ? threads().records[i] : ThreadRecord{nullptr, 0, 0};
}

void failAllocation(int nth) {
    std::lock_guard<std::mutex> g(mem().lock);
    // The countdown starts anew with each call, and 0 cancels a pending failure.
    mem().failIn = nth;
}

void failNextMutexCreate() {
    failNextMutex = true;
}

void failNextThreadCreate() {
    std::lock_guard<std::mutex> g(threads().lock);
    threads().failNext = true;
}

size_t bytesInUse(const char *tag) {
    std::lock_guard<std::mutex> g(mem().lock);
    // find is used so that asking about an unknown tag does not add it to the map.
    auto it = mem().bytesByTag.find(tag ? tag : "");
    return it == mem().bytesByTag.end() ? 0 : it->second;
}

MutexInfo mutexInfo(PalMutex handle) {
    auto *m = static_cast<Mutex *>(handle);
    if (!m) return {};
    // The name pointer refers to the string inside the mutex and is good until pal_mutex_destroy.
    // lastFile is null before the first take.
    return {m->name.c_str(), m->lastFile, m->lastLine};
}

}  // namespace pal_test

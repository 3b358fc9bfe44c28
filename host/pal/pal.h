// Platform abstraction library: threads, recursive mutexes, semaphores and
// tagged memory, as the device's closed library offers them.
#pragma once
#include <cstddef>
#include <cstdint>

using PalThreadEntry = void *(*)(void *arg);
using PalMutex = void *;  // 0 is "no mutex"
using PalSem = void *;    // 0 is "no semaphore"

// Named thread; the stack is raised to what the host accepts. -1 on failure.
long pal_thread_create(const char *name, uint32_t stackBytes, int priority, PalThreadEntry entry, void *arg);
long pal_thread_self();

PalMutex pal_mutex_create(const char *name);
// timeout in milliseconds, -1 waits for ever. 0 when taken; -1 on a null
// handle or timeout. A thread may take a mutex it holds; each take needs a give.
int pal_mutex_take_qn_debug(PalMutex m, int timeout, const char *file, int line);
// -1 on a null handle or when the caller does not hold the mutex.
int pal_mutex_give_qn_debug(PalMutex m, const char *file, int line);
int pal_mutex_destroy(PalMutex m);

#define PAL_MUTEX_TAKE(m) pal_mutex_take_qn_debug((m), -1, __FILE__, __LINE__)
#define PAL_MUTEX_GIVE(m) pal_mutex_give_qn_debug((m), __FILE__, __LINE__)

// A counting semaphore holding initial tokens (1: starts free); timeouts in
// milliseconds, -1 waits for ever.
PalSem pal_sem_create(const char *name, int flags, int initial);
int pal_sem_take(PalSem s, int timeout);
int pal_sem_give(PalSem s);
int pal_sem_destroy(PalSem s);

void *pal_alloc(size_t size, const char *tag);
void *pal_calloc(size_t count, size_t size, const char *tag);
void pal_free(void *p);

// Test interface.
namespace pal_test {
struct ThreadRecord {
    const char *name;  // static copy kept by the library
    uint32_t stackBytes;
    int priority;
};
// Records of every pal_thread_create so far, oldest first.
size_t threadCount();
ThreadRecord threadAt(size_t i);
// The next n-th allocation (1 = the next one) through pal_alloc/pal_calloc fails.
void failAllocation(int nth);
// The next pal_mutex_create / pal_thread_create fails.
void failNextMutexCreate();
void failNextThreadCreate();
// Bytes currently allocated under a tag (allocations minus frees).
size_t bytesInUse(const char *tag);
// Name and last taker of a mutex; read it while no thread uses the mutex.
struct MutexInfo {
    const char *name;
    const char *lastFile;
    int lastLine;
};
MutexInfo mutexInfo(PalMutex m);
}  // namespace pal_test

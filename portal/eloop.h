// Event-loop registry of the RADIUS client: its socket with a read handler
// and its next retransmission as a timeout. No dispatcher runs over it here;
// the RADIUS task's one-second tick does the reading and retransmitting.
#pragma once
#include <cstddef>

struct EloopTime {
    long sec;
    long usec;  // below 1 000 000
};

using EloopSockHandler = void (*)(int sock, void *ctx, int arg);
using EloopTimeoutHandler = void (*)(void *ctx, int arg);

// -1 as context or argument of eloop_remove_timeout matches any.
inline void *const ELOOP_ALL_CTX = reinterpret_cast<void *>(-1);
inline constexpr int ELOOP_ALL_ARG = -1;

int eloop_add_reader(int sock, EloopSockHandler handler, void *ctx, int arg);
void eloop_remove_reader(int sock);
int eloop_add_timeout(long secs, long usecs, EloopTimeoutHandler handler, void *ctx, int arg);
int eloop_remove_timeout(EloopTimeoutHandler handler, void *ctx, int arg);
int eloop_is_terminated();

// Monotonic seconds and microseconds: wall-clock steps (SNTP, a manual set)
// must not stall or bunch retransmissions.
void eloop_get_time(EloopTime *now);

namespace eloop_test {
struct Reader {
    int sock;
    EloopSockHandler handler;
    void *ctx;
    int arg;
};
struct Timeout {
    EloopTime due;
    EloopTimeoutHandler handler;
    void *ctx;
    int arg;
};
size_t readerCount();
Reader readerAt(size_t i);
int maxSock();
size_t timeoutCount();
Timeout timeoutAt(size_t i);  // in due order
// The clock stands still until stepped; off gives the monotonic clock back.
void useVirtualClock(bool on);
void step(long secs, long usecs = 0);
void reset();  // empty registry
}  // namespace eloop_test

// The RADIUS task running in the test process: its own IPC namespace (the
// queue key is fixed), the portal store behind it, and virtual time for the
// one-second tick.
#pragma once
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "pal/clock.h"
#include "pal/timer.h"
#include "portal/eloop.h"
#include "portal/radiusTask.h"
#include "portal/ucPortal.h"

namespace radius_fixture {

struct Started {
    std::string why;     // empty when running
    int leftOverQueue;   // the queue of key 43 that was there before the task
};

// Once per process: the task's thread and its timer live for the process.
inline const Started &start(bool namespaceDone = false) {
    static Started s = [namespaceDone] {
        Started r{"", -1};
        if (geteuid() != 0) return Started{"the queue's permission bits 0 need root", -1};
        if (!namespaceDone && unshare(CLONE_NEWIPC) != 0) return Started{"no IPC namespace here", -1};
        r.leftOverQueue = msgget(RADIUS_QUEUE_KEY, IPC_CREAT | 0600);
        timer_test::useVirtualTime(true);
        eloop_test::useVirtualClock(true);
        // The queue loop's half-second pause after each message, in 5 ms.
        clock_test::setSleepScale(0.01);
        ucPortalInit();
        radius_task_init();
        for (int i = 0; i < 500 && radius_test::queueId() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (radius_test::queueId() < 0) r.why = "the task made no queue";
        // The thread has added its tick once it has read the server settings.
        for (int i = 0; i < 500 && timer_test::activeCount() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return r;
    }();
    return s;
}

// Waits (real time) until the task has taken n messages; false on timeout.
inline bool waitHandled(int n, int milliseconds = 5000) {
    for (int waited = 0; radius_test::handledCount() < n; waited += 10) {
        if (waited >= milliseconds) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// One second of the tick's life.
inline void tick(int seconds = 1) {
    for (int i = 0; i < seconds; ++i) {
        eloop_test::step(1);
        timer_test::advance(1);
    }
}

// Stores a RADIUS portal configuration; the task applies it from its queue.
inline void useServer(const char *address, uint16_t port, const char *secret) {
    PortalEntry e{};
    ucGetPortalEntry(&e);
    e.authType = PORTAL_AUTH_RADIUS;
    e.radiusServer = ntohl(inet_addr(address));
    e.radiusPort = port;
    std::memset(e.radiusSecret, 0, sizeof e.radiusSecret);
    std::strncpy(e.radiusSecret, secret, sizeof e.radiusSecret - 1);
    const int before = radius_test::handledCount();
    ASSERT_EQ(ucSetPortalEntry(&e), 0);
    ASSERT_TRUE(waitHandled(before + 1));
}

// Queues a login and waits for the task to send it.
inline void login(const uint8_t mac[6], const char *user, const char *password) {
    const int before = radius_test::handledCount();
    ASSERT_EQ(radius_api_send_access_request(mac, user, password), 0);
    ASSERT_TRUE(waitHandled(before + 1));
}

// The outcome after ticks, at most the given number (a reply needs one
// tick to be read); -100 when the MAC has no row.
inline int outcome(const uint8_t mac[6], int ticks = 3) {
    int result = -100;
    for (int i = 0; i < ticks; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the server's answer on its way
        tick();
        if (radius_api_get_access_result(mac, &result) != 0) return -100;
        if (result != RADIUS_RESULT_PENDING) return result;
    }
    return result;
}

}  // namespace radius_fixture

#define RADIUS_TASK_OR_SKIP(...)                                                   \
    do {                                                                           \
        const auto &started_ = radius_fixture::start(__VA_ARGS__);                 \
        if (!started_.why.empty()) GTEST_SKIP() << started_.why;                   \
    } while (0)

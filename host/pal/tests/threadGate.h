// A module thread held at its sleeps through the clock seam's sleep hook: it
// rests there until the test lets it run one round. Only the thread of the
// given name is held; every other sleep goes on as usual.
#pragma once
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "pal/clock.h"

struct ThreadGate {
    explicit ThreadGate(std::string threadName) : thread(std::move(threadName)) {}

    const std::string thread;
    std::mutex m;
    std::condition_variable cv;
    int permits = 0;
    long rests = 0;
    unsigned lastSleep = 0;

    // The hook's body: true when this sleep was the gate's.
    bool sleep(unsigned seconds) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        if (thread != name) return false;
        std::unique_lock<std::mutex> lk(m);
        lastSleep = seconds;
        ++rests;
        cv.notify_all();
        cv.wait(lk, [this] { return permits > 0; });
        --permits;
        return true;
    }
    // Makes this gate the clock seam's hook. A gate a thread may rest in for
    // good is never freed.
    void install() {
        clock_test::setSleepHook([this](unsigned seconds) { return sleep(seconds); });
    }
    bool waitRests(std::unique_lock<std::mutex> &lk, long n) {
        return cv.wait_for(lk, std::chrono::seconds(30), [&] { return rests >= n; });
    }
    bool waitRests(long n) {
        std::unique_lock<std::mutex> lk(m);
        return waitRests(lk, n);
    }
    // One round of the thread; false when it did not come back to its sleep.
    bool round() {
        std::unique_lock<std::mutex> lk(m);
        const long before = rests;
        ++permits;
        cv.notify_all();
        return waitRests(lk, before + 1);
    }
};

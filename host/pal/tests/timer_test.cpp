/*
 * Runs timers mostly under virtual time, where a test moves the clock by whole seconds and then
 * compares which callbacks fired. Callbacks add their text to a shared list under a lock, and take
 * hands the list over and empties it, so each check sees what fired since the last one. The
 * fixture drops leftover timers and texts before each test. One test uses real time instead.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pal/timer.h"

namespace {

std::mutex lock;
std::vector<std::string> fired;

void note(void *arg) {
    std::lock_guard<std::mutex> g(lock);
    fired.push_back(static_cast<const char *>(arg));
}

std::vector<std::string> take() {
    std::lock_guard<std::mutex> g(lock);
    auto out = fired;
    fired.clear();
    return out;
}

class Timers : public ::testing::Test {
protected:
    void SetUp() override {
        timer_init();
        timer_test::reset();
        timer_test::useVirtualTime(true);
        take();
    }
    void TearDown() override {
        // Also undoes the shorter settle limit that one test sets.
        timer_test::reset();
        timer_test::setSettleLimit(5000);
    }
};

TEST_F(Timers, OneShotAndRepeatingUnderVirtualTime) {
    TimerInterval one{1, 0}, three{3, 0};
    int rep = add_timer(&one, note, (void *)"tick", -1);
    int once = add_timer(&three, note, (void *)"once", 1);
    ASSERT_GT(rep, 0);
    ASSERT_GT(once, rep);
    timer_test::advance(2);
    EXPECT_EQ(take(), (std::vector<std::string>{"tick", "tick"}));
    timer_test::advance(2);
    // These are seconds 3 and 4. Both timers are due at 3 and fire in the order they were added;
    // the one-shot is then gone, which leaves one active.
    EXPECT_EQ(take(), (std::vector<std::string>{"tick", "once", "tick"}));
    EXPECT_EQ(timer_test::activeCount(), 1);
    timer_test::advance(3600);
    EXPECT_EQ(take().size(), 3600u);
    EXPECT_EQ(del_timer(rep), 0);
    timer_test::advance(10);
    EXPECT_TRUE(take().empty());
}

TEST_F(Timers, IdsAreNeverReusedAndStaleDeletesAreNoOps) {
    TimerInterval one{1, 0}, sixty{60, 0};
    int retry = add_timer(&one, note, (void *)"retry", 1);
    timer_test::advance(1);  // expires
    int other = add_timer(&sixty, note, (void *)"other", -1);
    EXPECT_NE(other, retry);
    // An id that was once given out returns 0 even after its timer has expired; an id never given
    // out returns -1 further down.
    EXPECT_EQ(del_timer(retry), 0);  // the stale id must not cancel the other timer
    EXPECT_EQ(del_timer(retry), 0);
    timer_test::advance(60);
    EXPECT_EQ(take(), (std::vector<std::string>{"retry", "other"}));
    EXPECT_EQ(del_timer(other), 0);
    int again = add_timer(&one, note, (void *)"x", 1);
    EXPECT_GT(again, other);
    EXPECT_EQ(del_timer(again + 1000), -1);
    EXPECT_EQ(del_timer(-1), -1);
}

TEST_F(Timers, BadArgumentsAreRefused) {
    TimerInterval zero{0, 0}, one{1, 0};
    EXPECT_EQ(add_timer(nullptr, note, nullptr, 1), -1);
    EXPECT_EQ(add_timer(&one, nullptr, nullptr, 1), -1);
    EXPECT_EQ(add_timer(&one, note, nullptr, 0), -1);
    EXPECT_EQ(add_timer(&zero, note, nullptr, -1), -1);
}

std::atomic<bool> release{false};
std::atomic<int> blockedCalls{0};
void block(void *) {
    // Counts the call before waiting, so the test can see that it started while it is still held.
    ++blockedCalls;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(Timers, BlockedCallbackDoesNotHoldUpOthers) {
    timer_test::setSettleLimit(50);
    release = false;
    blockedCalls = 0;
    TimerInterval one{1, 0};
    int stuck = add_timer(&one, block, nullptr, -1);
    add_timer(&one, note, (void *)"tick", -1);
    timer_test::advance(5);
    EXPECT_EQ(take().size(), 5u);
    // The timer repeats each second, but its callback is not started again while the first call is
    // still running. The other timer fires in all five seconds.
    EXPECT_EQ(blockedCalls, 1);
    // Lets the held callback return; without this it would loop for good.
    release = true;
    del_timer(stuck);
}

// A global because the callback needs the id that add_timer returns after the callback has been
// passed in. It is set in time, as virtual time moves only with advance.
int selfId = 0;
void deleteSelf(void *) {
    note((void *)"self");
    del_timer(selfId);
}

TEST_F(Timers, CallbackMayDeleteItsOwnTimer) {
    TimerInterval one{1, 0};
    selfId = add_timer(&one, deleteSelf, nullptr, -1);
    // Three seconds pass but the text appears once: the delete made inside the first call stops
    // the later ones.
    timer_test::advance(3);
    EXPECT_EQ(take(), (std::vector<std::string>{"self"}));
    EXPECT_EQ(timer_test::activeCount(), 0);
}

TEST_F(Timers, RealTimeUsesTheMonotonicClock) {
    timer_test::useVirtualTime(false);
    TimerInterval one{1, 0};
    add_timer(&one, note, (void *)"real", 1);
    // The deadline turns a timer that never fires into a failed check instead of an endless wait.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (timer_test::activeCount() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(take(), (std::vector<std::string>{"real"}));
}

}  // namespace

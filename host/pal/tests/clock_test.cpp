/*
 * Checks that the settable wall clock, the monotonic clock and the sleep calls move only when they
 * should, and that the host's own clock stays as it was. The clock's offset, its frozen state and
 * the sleep scale outlast a single test, so the fixture's teardown thaws the clock and restores
 * scale 1 before the next one runs.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "device/journal.h"
#include "pal/clock.h"

namespace {

class Clock : public ::testing::Test {
protected:
    void TearDown() override {
        clock_test::thaw();
        clock_test::setSleepScale(1);
    }
};

// Reads the host clock directly, past the plat_ layer, as the reference that a plat_clock_settime
// must leave alone.
time_t hostNow() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
}

TEST_F(Clock, SettingMovesOnlyTheOffset) {
    const time_t y2014 = 1388534400;  // 2014-01-01 00:00:00 UTC
    timespec set{y2014, 0};
    ASSERT_EQ(plat_clock_settime(&set), 0);
    EXPECT_NEAR(double(plat_time(nullptr)), double(y2014), 2);
    EXPECT_NEAR(double(hostNow()), double(std::time(nullptr)), 2);
    EXPECT_GT(hostNow(), y2014 + 365 * 86400);  // the host clock is untouched
    timeval tv;
    ASSERT_EQ(plat_gettimeofday(&tv), 0);
    EXPECT_NEAR(double(tv.tv_sec), double(y2014), 2);
    // One above the largest valid nanosecond count, 999999999.
    timespec bad{0, 1000000000};
    EXPECT_EQ(plat_clock_settime(&bad), -1);
    // Nothing is frozen here: thaw also drops the offset, which brings plat_time back to the
    // host's time.
    clock_test::thaw();
    EXPECT_NEAR(double(plat_time(nullptr)), double(hostNow()), 2);
}

TEST_F(Clock, FreezeStepAndSetWhileFrozen) {
    clock_test::freeze(1000000);
    time_t t;
    EXPECT_EQ(plat_time(&t), 1000000);
    EXPECT_EQ(t, 1000000);
    clock_test::step(43200);
    EXPECT_EQ(plat_time(nullptr), 1000000 + 43200);
    timespec set{2000000, 0};
    // Setting a frozen clock moves the instant it is frozen at; it does not start it running.
    plat_clock_settime(&set);
    EXPECT_EQ(plat_time(nullptr), 2000000);
    timespec now;
    plat_clock_gettime(&now);
    EXPECT_EQ(now.tv_nsec, 0);
}

// Idle limits count monotonic time: setting the clock moves none of it, a
// test steps it, and it never goes back.
TEST_F(Clock, MonotonicTimeStepsWithTheTestsOnly) {
    auto mono = [] {
        timespec ts;
        EXPECT_EQ(plat_clock_monotonic(&ts), 0);
        return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    };
    clock_test::freeze(1000000);
    const int64_t at = mono();
    EXPECT_EQ(mono(), at) << "frozen";
    clock_test::step(901);
    EXPECT_EQ(mono(), at + int64_t(901) * 1000000000);
    timespec set{5, 0};
    plat_clock_settime(&set);
    clock_test::step(-600);
    EXPECT_EQ(mono(), at + int64_t(901) * 1000000000) << "neither a set nor a step back moves it";
    clock_test::thaw();
    // Real time passes again after the thaw, so only a lower bound can be checked.
    EXPECT_GE(mono(), at + int64_t(901) * 1000000000) << "running again from where it stood";
    EXPECT_EQ(plat_clock_monotonic(nullptr), -1);
}

TEST_F(Clock, SleepsAreJournaledAndScaled) {
    clock_test::setSleepScale(0);
    journal::clear();
    auto start = std::chrono::steady_clock::now();
    plat_sleep(4);
    plat_usleep(500000);
    // 4.5 seconds were asked for; at scale 0 they must take next to none, while the journal keeps
    // the unscaled figures.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(journal::texts(journal::Kind::Sleep), (std::vector<std::string>{"sleep 4", "usleep 500000"}));
}

// A wait on something outside: the real time it takes, whatever the scale,
// and nothing in the journal.
TEST_F(Clock, OutsideWaitsAreRealTimeAndUnrecorded) {
    clock_test::setSleepScale(0);
    journal::clear();
    int asked = 0;
    const auto start = std::chrono::steady_clock::now();
    // The condition holds on the fourth call, after three pauses of 10 ms, hence the 30 ms minimum
    // below.
    EXPECT_TRUE(plat_wait_until([&] { return ++asked == 4; }, 1000, 10));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_EQ(asked, 4);
    EXPECT_FALSE(plat_wait_until([] { return false; }, 30, 10));
    EXPECT_TRUE(journal::texts(journal::Kind::Sleep).empty());
}

}  // namespace

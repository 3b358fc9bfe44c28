// The event-loop registry: readers in registration order, timeouts in due order.
#include <gtest/gtest.h>

#include "portal/eloop.h"

namespace {

// Checks how the event loop's registry orders, matches and removes its entries, reading it back
// through eloop_test; the tests run no handler. The empty h1 and h2 serve as two different
// handlers to match on, and arg tells entries apart. The fixture empties the registry and uses a
// virtual clock.
void h1(void *, int) {}
void h2(void *, int) {}
void r1(int, void *, int) {}

class Eloop : public ::testing::Test {
protected:
    void SetUp() override {
        eloop_test::reset();
        eloop_test::useVirtualClock(true);
    }
    void TearDown() override {
        eloop_test::reset();
        eloop_test::useVirtualClock(false);
    }
};

TEST_F(Eloop, TimeoutsKeepDueOrderAndAddOrderOnTies) {
    int a, b;
    EloopTime now{};
    eloop_get_time(&now);
    ASSERT_EQ(eloop_add_timeout(2, 0, h1, &a, 1), 0);
    ASSERT_EQ(eloop_add_timeout(0, 1500000, h1, &a, 2), 0);  // 1.5 s
    ASSERT_EQ(eloop_add_timeout(2, 0, h2, &b, 3), 0);
    ASSERT_EQ(eloop_add_timeout(1, 500000, h2, &b, 4), 0);  // ties with the 1.5 s one
    ASSERT_EQ(eloop_test::timeoutCount(), 4u);
    // Args 2 and 4 are both due after 1.5 s, 1 and 3 after 2 s, so each pair must keep the order
    // it was added in.
    const int order[] = {2, 4, 1, 3};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(eloop_test::timeoutAt(i).arg, order[i]);
    EloopTime due = eloop_test::timeoutAt(0).due;
    EXPECT_EQ(due.sec * 1000000 + due.usec, (now.sec + 1) * 1000000 + now.usec + 500000);
    EXPECT_LT(due.usec, 1000000);
}

TEST_F(Eloop, RemovingTimeoutsWithWildcards) {
    int a, b;
    eloop_add_timeout(1, 0, h1, &a, 1);
    eloop_add_timeout(1, 0, h1, &b, 1);
    eloop_add_timeout(1, 0, h1, &b, 2);
    eloop_add_timeout(1, 0, h2, &a, 1);
    EXPECT_EQ(eloop_remove_timeout(h1, &b, 2), 1);
    // Arg 1 matches entries of both a and b; arg 2 went before, so the next call finds nothing and
    // h2's entry stays.
    EXPECT_EQ(eloop_remove_timeout(h1, ELOOP_ALL_CTX, 1), 2);  // every client's
    EXPECT_EQ(eloop_remove_timeout(h1, ELOOP_ALL_CTX, ELOOP_ALL_ARG), 0);
    ASSERT_EQ(eloop_test::timeoutCount(), 1u);
    EXPECT_EQ(eloop_test::timeoutAt(0).handler, h2);
}

TEST_F(Eloop, ReadersInOrderWithTheHighestSocket) {
    EXPECT_EQ(eloop_add_reader(7, r1, nullptr, 0), 0);
    EXPECT_EQ(eloop_add_reader(3, r1, nullptr, 1), 0);
    EXPECT_EQ(eloop_add_reader(7, r1, nullptr, 2), 0);
    EXPECT_EQ(eloop_test::maxSock(), 7);
    eloop_remove_reader(7);  // the first entry only
    ASSERT_EQ(eloop_test::readerCount(), 2u);
    EXPECT_EQ(eloop_test::readerAt(0).sock, 3);
    EXPECT_EQ(eloop_test::readerAt(1).arg, 2);
    EXPECT_EQ(eloop_is_terminated(), 0);
}

}  // namespace

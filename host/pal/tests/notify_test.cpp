/*
 * Subscribes handlers to numbered events, publishes values and checks who was called, in what
 * order and on which thread. The handlers append to one shared vector, which each test compares
 * with the expected sequence. The fixture clears the subscriptions and the vector and notes the
 * test's own thread, which one handler compares with the thread it runs on.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "device/journal.h"
#include "pal/notify.h"

namespace {

std::vector<std::string> seen;
std::thread::id publisher;

void first(void *p) {
    seen.push_back("first " + std::to_string(*static_cast<int *>(p)));
    EXPECT_EQ(std::this_thread::get_id(), publisher);
}
void second(void *p) {
    seen.push_back("second " + std::to_string(*static_cast<int *>(p)));
}
void republish(void *p) {
    int v = *static_cast<int *>(p);
    seen.push_back("re " + std::to_string(v));
    int next = v + 1;  // on this frame: delivery ends before the call returns
    notify_call(42, &next, sizeof next);
    notify_reg(43, second, 10);  // subscribing from a handler is fine too
}

class Notify : public ::testing::Test {
protected:
    void SetUp() override {
        notify_test::reset();
        notify_init();
        seen.clear();
        publisher = std::this_thread::get_id();
    }
};

TEST_F(Notify, DeliversInSubscriptionOrderOnThePublisherThread) {
    notify_reg(41, second, 10);
    notify_reg(40, first, 10);
    // Priority 0 differs from the 10 above, yet this handler still runs second: here the order of
    // subscription decides.
    notify_reg(41, first, 0);
    int v = 7;
    EXPECT_EQ(notify_call(41, &v, sizeof v), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"second 7", "first 7"}));
    auto subs = notify_test::subscriptions();
    ASSERT_EQ(subs.size(), 3u);
    EXPECT_EQ(subs[0].event, 41);
    EXPECT_EQ(subs[2].handler, &first);
    EXPECT_EQ(subs[2].priority, 0);
}

TEST_F(Notify, HandlerMayPublishAgain) {
    notify_reg(41, republish, 10);
    notify_reg(42, first, 10);
    // Subscribed after republish, so it sees value 1 only once the nested event 42 has been
    // delivered in full.
    notify_reg(41, second, 10);
    journal::clear();
    int v = 1;
    // The journal repeats the length as passed, 120, though the handlers read just an int.
    notify_call(41, &v, 120);
    EXPECT_EQ(seen, (std::vector<std::string>{"re 1", "first 2", "second 1"}));
    EXPECT_EQ(journal::texts(journal::Kind::Event), (std::vector<std::string>{"notify 41 len 120", "notify 42 len 4"}));
    EXPECT_EQ(notify_reg(44, nullptr, 10), -1);
}

TEST_F(Notify, EventWithoutSubscribersIsFine) {
    int v = 0;
    EXPECT_EQ(notify_call(99, &v, sizeof v), 0);
    EXPECT_TRUE(seen.empty());
}

}  // namespace

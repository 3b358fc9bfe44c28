/*
 * Exercises the platform layer's threads, mutexes, semaphores and tagged memory against real
 * threads. Besides return codes, the tests read the records the layer keeps, such as thread
 * entries, the last mutex caller and bytes per tag. Failures are injected through hooks armed just
 * before the call meant to fail. Counts are compared with a value read at the start, so what
 * earlier tests left behind does not matter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "pal/pal.h"

namespace {

std::atomic<long> childId{0};
void *entry(void *arg) {
    childId = pal_thread_self();
    static_cast<std::atomic<bool> *>(arg)->store(true);
    return nullptr;
}

TEST(Pal, ThreadsAreRecordedWithAUsableStack) {
    std::atomic<bool> ran{false};
    size_t before = pal_test::threadCount();
    long id = pal_thread_create("sysTimeTask", 4096, 220, entry, &ran);
    ASSERT_GT(id, 0);
    while (!ran) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(childId, id);
    EXPECT_NE(pal_thread_self(), id);
    ASSERT_EQ(pal_test::threadCount(), before + 1);
    auto r = pal_test::threadAt(before);
    EXPECT_STREQ(r.name, "sysTimeTask");
    EXPECT_EQ(r.stackBytes, 4096u);
    EXPECT_EQ(r.priority, 220);

    pal_test::failNextThreadCreate();
    // A failed create leaves no record: the count stays at the one thread made above.
    EXPECT_EQ(pal_thread_create("rvmp", 4096, 220, entry, &ran), -1);
    EXPECT_EQ(pal_test::threadCount(), before + 1);
}

TEST(Pal, MutexIsRecursiveAndExclusive) {
    PalMutex m = pal_mutex_create("ucQos_mutex");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(PAL_MUTEX_TAKE(m), 0);
    // The lastLine check below counts back two lines to this take, so no line may be put in
    // between.
    EXPECT_EQ(PAL_MUTEX_TAKE(m), 0);  // a holder may take it again
    EXPECT_STREQ(pal_test::mutexInfo(m).name, "ucQos_mutex");
    EXPECT_EQ(pal_test::mutexInfo(m).lastLine, __LINE__ - 2);
    int other = 0;
    // The second thread is needed because the mutex is recursive: a further take from this thread
    // would succeed.
    std::thread([&] { other = pal_mutex_take_qn_debug(m, 20, __FILE__, __LINE__); }).join();
    EXPECT_EQ(other, -1);  // held: times out
    EXPECT_EQ(PAL_MUTEX_GIVE(m), 0);
    std::thread([&] { other = pal_mutex_take_qn_debug(m, 20, __FILE__, __LINE__); }).join();
    EXPECT_EQ(other, -1);  // still held once
    EXPECT_EQ(PAL_MUTEX_GIVE(m), 0);
    // Two takes needed two gives; now another thread gets it. That thread also gives it back, so
    // the give after the join finds it not held.
    std::thread([&] {
        other = pal_mutex_take_qn_debug(m, 20, __FILE__, __LINE__);
        pal_mutex_give_qn_debug(m, __FILE__, __LINE__);
    }).join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(PAL_MUTEX_GIVE(m), -1);  // not held
    EXPECT_EQ(pal_mutex_destroy(m), 0);
}

TEST(Pal, NullHandlesFailCleanly) {
    EXPECT_EQ(PAL_MUTEX_TAKE(nullptr), -1);
    EXPECT_EQ(PAL_MUTEX_GIVE(nullptr), -1);
    EXPECT_EQ(pal_mutex_destroy(nullptr), -1);
    EXPECT_EQ(pal_sem_take(nullptr, -1), -1);
    EXPECT_EQ(pal_sem_give(nullptr), -1);
    // The injected failure is used up by one create, and the same name works straight afterwards.
    pal_test::failNextMutexCreate();
    EXPECT_EQ(pal_mutex_create("cfg"), nullptr);
    PalMutex m = pal_mutex_create("cfg");
    EXPECT_NE(m, nullptr);
    pal_mutex_destroy(m);
}

TEST(Pal, SemaphoreStartsFree) {
    PalSem s = pal_sem_create("dhcpc", 0, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(pal_sem_take(s, -1), 0);
    EXPECT_EQ(pal_sem_take(s, 10), -1);
    // A semaphore has no owner: a give from another thread frees the one taken here.
    std::thread([&] { pal_sem_give(s); }).join();
    EXPECT_EQ(pal_sem_take(s, 1000), 0);
    pal_sem_give(s);
    EXPECT_EQ(pal_sem_destroy(s), 0);
}

TEST(Pal, MemoryTagsAndInjectedFailure) {
    size_t before = pal_test::bytesInUse("qos");
    void *a = pal_calloc(4, 25, "qos");
    ASSERT_NE(a, nullptr);
    // 4 items of 25 bytes make 100, so index 99 is the last zeroed byte.
    EXPECT_EQ(static_cast<unsigned char *>(a)[99], 0);
    EXPECT_EQ(pal_test::bytesInUse("qos"), before + 100);
    // Counts allocations from here: the first succeeds, the second fails, and the third succeeds
    // again.
    pal_test::failAllocation(2);
    void *b = pal_alloc(8, "wlan");
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(pal_alloc(8, "wlan"), nullptr);
    void *c = pal_alloc(8, "wlan");
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(pal_calloc(SIZE_MAX / 2, 4, "qos"), nullptr);  // overflow
    pal_free(a);
    pal_free(b);
    pal_free(c);
    pal_free(nullptr);
    EXPECT_EQ(pal_test::bytesInUse("qos"), before);
}

}  // namespace

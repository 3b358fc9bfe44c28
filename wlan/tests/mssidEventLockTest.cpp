// The SSID module publishes its events at their places in a sequence, but
// without its lock: a subscriber that waits for another thread which needs
// the SSID lock (access control holding its own lock while it publishes
// event 44, say) does not deadlock.
#include <chrono>
#include <future>

#include "mssidTestUtil.h"

namespace mssidtest {
namespace {

bool g_otherThreadGotTheLock = false;

void l_waitsForAnotherThread(void *) {
    auto other = std::async(std::launch::async, [] { return swMssidRunLocked([] { return 0; }); });
    // A held lock would keep the other thread waiting until this returns.
    g_otherThreadGotTheLock = other.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

TEST_F(MssidTest, SubscribersRunWithoutTheSsidLock) {
    notify_reg(NOTIFY_WLAN_SSID, l_waitsForAnotherThread, 10);
    g_otherThreadGotTheLock = false;
    add(0x20, "alpha");
    EXPECT_TRUE(g_otherThreadGotTheLock);
    g_otherThreadGotTheLock = false;
    EXPECT_EQ(set(0x20, "alpha", [](MssidConfig &c) { std::strcpy(c.essid, "beta"); }), 0);
    EXPECT_TRUE(g_otherThreadGotTheLock) << "rename: event 41 inside the set sequence";
    EXPECT_EQ(swMssidRunLocked([] { return 7; }), 7);
}

}  // namespace
}  // namespace mssidtest

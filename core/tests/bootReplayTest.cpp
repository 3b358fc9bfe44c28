// The boot replay's deferred applies: outside the replay an apply runs at
// once; inside it waits for the next settle point and runs once however
// often it was asked for, in the order first asked; done ends the waiting.
#include <gtest/gtest.h>

#include <string>

#include "core/bootReplay.h"

namespace {

std::string g_ran;
void applyA() { g_ran += "a"; }
void applyB() { g_ran += "b"; }

TEST(BootReplayDefer, AppliesWaitForTheSettlePointAndRunOnceInTheOrderAsked) {
    g_ran.clear();
    EXPECT_FALSE(bootReplayDefer(applyA)) << "outside the replay the caller applies";
    bootReplayBegin();
    EXPECT_TRUE(bootReplayDefer(applyB));
    EXPECT_TRUE(bootReplayDefer(applyA));
    EXPECT_TRUE(bootReplayDefer(applyB));
    EXPECT_FALSE(bootReplayDefer(nullptr));
    EXPECT_EQ(g_ran, "");
    bootReplaySettle();
    EXPECT_EQ(g_ran, "ba");
    bootReplaySettle();
    EXPECT_EQ(g_ran, "ba") << "nothing asked for since";
    EXPECT_TRUE(bootReplayDefer(applyA));
    bootReplayDone();
    EXPECT_EQ(g_ran, "baa");
    EXPECT_FALSE(bootReplayDefer(applyB));
    bootReplaySettle();
    EXPECT_EQ(g_ran, "baa");
}

}  // namespace

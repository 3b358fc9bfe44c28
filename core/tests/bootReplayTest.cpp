// The boot replay's deferred applies: outside the replay an apply runs at
// once; inside it waits for the next settle point and runs once however
// often it was asked for, in the order first asked; done ends the waiting.
// A module saving one block per record waits past its own blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bootReplay.h"

namespace {

std::string g_ran;
void applyA() { g_ran += "a"; }
void applyB() { g_ran += "b"; }
void applyS() { g_ran += "s"; }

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

TEST(BootReplayDefer, ABlockModulesApplyWaitsPastItsOwnBlocksOnly) {
    struct Case {
        const char *name;
        std::vector<const char *> next;  // "#" ends a block, nullptr ends the replay
        std::string ranBeforeLast;       // what ran before the last entry
    };
    const Case cases[] = {
        {"the next block is another record of the module", {"ssid b dot11radio 1/0/1", "status enable"}, ""},
        {"another module's line follows", {"snmp enable"}, "s"},
        {"an empty block follows", {"#"}, "s"},
        {"a word that only begins like the head", {"ssids x"}, "s"},
        {"the replay ends", {nullptr}, "s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_ran.clear();
        EXPECT_FALSE(bootReplayDeferBlocks(applyS, "ssid")) << "outside the replay the caller applies";
        bootReplayBegin();
        bootReplayLine("ssid a dot11radio 1/0/1");
        EXPECT_TRUE(bootReplayDeferBlocks(applyS, "ssid"));
        EXPECT_TRUE(bootReplayDefer(applyA));
        bootReplaySettle();
        EXPECT_EQ(g_ran, "a") << "the plain apply runs at the settle point";
        g_ran.clear();
        for (const char *line : c.next) {
            if (!line)
                bootReplayDone();
            else if (*line == '#')
                bootReplaySettle();
            else
                bootReplayLine(line);
        }
        EXPECT_EQ(g_ran, c.ranBeforeLast);
        bootReplayDone();
        EXPECT_EQ(g_ran, "s") << "once, at the latest when the replay ends";
    }
}

TEST(BootReplayDefer, ABlockModuleAskingAgainInItsNextBlockWaitsForThatBlocksEnd) {
    g_ran.clear();
    bootReplayBegin();
    bootReplayLine("ssid a dot11radio 1/0/1");
    bootReplayDeferBlocks(applyS, "ssid");
    bootReplaySettle();
    bootReplayLine("ssid b dot11radio 1/1/1");
    bootReplayLine("status enable");
    bootReplayDeferBlocks(applyS, "ssid");
    bootReplayDefer(applyB);
    bootReplaySettle();
    EXPECT_EQ(g_ran, "b");
    bootReplayLine("snmp enable");
    EXPECT_EQ(g_ran, "bs") << "before the next module's first line";
    bootReplaySettle();
    bootReplayDone();
    EXPECT_EQ(g_ran, "bs");
}

}  // namespace

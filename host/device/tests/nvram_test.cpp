/*
 * Checks the nvram store in two settings: in memory, and shared through files with the separate
 * nvram tool. The memory tests cover values, refusals, journalling and commits. The file tests let
 * this process and the tool change the same store and check what the other side sees. Tool calls
 * made through the runner get a sync before and after; those made with std::system or popen do
 * not, so they test what the store does by itself.
 */
#include "device/journal.h"
#include "device/nvram.h"
#include "device/runner.h"
#include "testdir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>

using journal::Kind;

namespace {

// Gives a test the memory store and an empty journal, with no journal file.
class NvramMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("AP_JOURNAL");
        nvram_test::useMemoryStore();
        journal::clear();
    }
};

TEST_F(NvramMemoryTest, SetGetUnset) {
    EXPECT_EQ(nvram_get("wl0_ssid"), nullptr);
    EXPECT_STREQ(nvram_safe_get("wl0_ssid"), "");
    EXPECT_EQ(nvram_set("wl0_ssid", "home"), 0);
    EXPECT_STREQ(nvram_get("wl0_ssid"), "home");
    EXPECT_EQ(nvram_set("wl0_ssid", ""), 0);
    EXPECT_STREQ(nvram_get("wl0_ssid"), "");  // empty is present, not absent
    EXPECT_EQ(nvram_unset("wl0_ssid"), 0);
    EXPECT_EQ(nvram_get("wl0_ssid"), nullptr);
    EXPECT_EQ(nvram_get(nullptr), nullptr);
}

TEST_F(NvramMemoryTest, RefusesWhatTheStoreCannotHold) {
    // Names that are null, empty or contain = or a newline are refused, as is a null value. The
    // checks below also require that a refusal leaves no entry and no journal line.
    struct Case { const char *name, *value; } cases[] = {
        {nullptr, "v"}, {"", "v"}, {"a=b", "v"}, {"a\nb", "v"}, {"k", nullptr},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(nvram_set(c.name, c.value), -1) << (c.name ? c.name : "(null)");
    }
    EXPECT_EQ(nvram_unset(nullptr), -1);
    EXPECT_TRUE(nvram_entries().empty());
    EXPECT_TRUE(journal::entries().empty());
}

TEST_F(NvramMemoryTest, JournalsWritesAndCountsUnsetsOfAbsentKeys) {
    nvram_set("wl0_radio", "1");
    // Unsetting an absent key is counted but not journalled, which is why four calls leave three
    // entries.
    nvram_unset("wl5_ssid");  // absent
    nvram_unset("wl0_radio");
    nvram_commit();
    auto all = journal::entries();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].kind, Kind::NvramSet);
    EXPECT_EQ(all[0].text, "wl0_radio=1");
    EXPECT_EQ(all[1].kind, Kind::NvramUnset);
    EXPECT_EQ(all[1].text, "wl0_radio");
    EXPECT_EQ(all[2].kind, Kind::NvramCommit);
    EXPECT_EQ(nvram_test::absentUnsets(), 1u);
}

TEST_F(NvramMemoryTest, RestartKeepsOnlyWhatWasCommitted) {
    nvram_set("rftestflag", "1");
    nvram_commit();
    nvram_set("rftestflag", "0");
    nvram_set("wl0_ssid", "x");
    // The reset stands for a restart: the flag goes back from 0 to the committed 1, and wl0_ssid,
    // set after the commit, is gone.
    nvram_test::reset();
    EXPECT_STREQ(nvram_get("rftestflag"), "1");
    EXPECT_EQ(nvram_get("wl0_ssid"), nullptr);
}

TEST_F(NvramMemoryTest, ValueStaysValidWhileOtherKeysChange) {
    nvram_set("et0macaddr", "00:11:22:33:44:55");
    // The pointer is kept across 5000 new keys, so growth of the store must not move or free the
    // value of an unchanged key.
    const char *mac = nvram_get("et0macaddr");
    for (int i = 0; i < 5000; ++i) nvram_set(std::to_string(i).append("_k").c_str(), "v");
    EXPECT_STREQ(mac, "00:11:22:33:44:55");
}

TEST_F(NvramMemoryTest, FailingStoreChangesNothing) {
    nvram_set("a", "1");
    // While the store fails, set, unset and commit must report -1, and the old value must still be
    // there afterwards.
    nvram_test::setFailing(true);
    EXPECT_EQ(nvram_set("a", "2"), -1);
    EXPECT_EQ(nvram_unset("a"), -1);
    EXPECT_EQ(nvram_commit(), -1);
    nvram_test::setFailing(false);
    EXPECT_STREQ(nvram_get("a"), "1");
}

// The store shared through files, as in the device sandbox.
class NvramFileTest : public ::testing::Test {
protected:
    TestDir dir;
    void SetUp() override {
        // The variables are set before useEnvironmentStore selects the store they describe.
        setenv("AP_NVRAM_DIR", (dir / "live").c_str(), 1);
        setenv("AP_NVRAM_COMMITTED", (dir / "quolnet/nvram.committed").c_str(), 1);
        setenv("AP_JOURNAL", (dir / "journal.log").c_str(), 1);
        nvram_test::useEnvironmentStore();
        // Also drops a handler left by another test, so the tool really runs.
        runner_test::setDryRun(false);
        journal::clear();
    }
    void TearDown() override {
        // The store is taken off the files before the variables that name them are removed.
        nvram_test::useMemoryStore();
        unsetenv("AP_NVRAM_DIR");
        unsetenv("AP_NVRAM_COMMITTED");
        unsetenv("AP_JOURNAL");
    }
    // A reboot: a fresh /tmp and a fresh daemon process.
    void reboot() {
        // Removes the live directory only. The committed file lies under quolnet and is what the
        // next load finds.
        std::filesystem::remove_all(dir / "live");
        nvram_test::reset();
    }
    std::string tool(const std::string &args) {
        std::string out;
        // The exit status is dropped; callers compare the output, which is empty when the tool
        // prints nothing.
        dev_popen_read((toolPath("nvram") + " " + args).c_str(), out);
        return out;
    }
};

TEST_F(NvramFileTest, CommittedStateSurvivesReboot) {
    nvram_set("rftestflag", "1");
    // The file holds one name=value per line, so a newline, a backslash and an = in a value have
    // to survive being written and read back.
    nvram_set("odd", "two\nlines \\ and = sign");
    ASSERT_EQ(nvram_commit(), 0);
    nvram_set("wl0_ssid", "uncommitted");
    nvram_unset("rftestflag");
    // Puts the uncommitted changes into the live file, so the test shows that they are lost with
    // it and have not leaked into the committed one.
    nvram_sync();
    reboot();
    EXPECT_STREQ(nvram_get("rftestflag"), "1");
    EXPECT_STREQ(nvram_get("odd"), "two\nlines \\ and = sign");
    EXPECT_EQ(nvram_get("wl0_ssid"), nullptr);
    // It holds the radios' keys: readable by the owner only.
    for (const char *f : {"quolnet/nvram.committed", "live/nvram.live"}) {
        auto perms = std::filesystem::status(dir / f).permissions();
        // The comparison covers all permission bits, so the mode must be exactly 0600.
        EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write) << f;
    }
}

TEST_F(NvramFileTest, SeededCommittedFileIsLoadedAtFirstUse) {
    std::filesystem::create_directories(dir / "quolnet");
    // Written after SetUp has selected the store, so the values are found only if loading happens
    // later than that.
    std::ofstream(dir / "quolnet/nvram.committed") << "rftestflag=1\nboardflags=0x100\n";
    EXPECT_STREQ(nvram_get("boardflags"), "0x100");
    EXPECT_STREQ(nvram_get("rftestflag"), "1");
}

TEST_F(NvramFileTest, ToolSeesUnwrittenSetsAndDaemonSeesToolSets) {
    nvram_set("wl0_ssid", "from daemon");
    // No explicit sync is needed: the runner syncs before it starts the tool.
    EXPECT_EQ(tool("get wl0_ssid"), "from daemon\n");

    // The argument-vector form uses no shell, so the value with a space stays one word.
    EXPECT_EQ(dev_run_argv({toolPath("nvram"), "set", "wl1_ssid=from tool"}), 0);
    EXPECT_STREQ(nvram_get("wl1_ssid"), "from tool");
    EXPECT_EQ(dev_system((toolPath("nvram") + " unset wl0_ssid").c_str()), 0);
    EXPECT_EQ(nvram_get("wl0_ssid"), nullptr);

    EXPECT_EQ(tool("show"), "wl1_ssid=from tool\n");
}

TEST_F(NvramFileTest, ToolRefusesMalformedCommandsAndChangesNothing) {
    for (const char *args : {"", "set novalue", "set =v", "frob", "get"}) {
        int rc = dev_system((toolPath("nvram") + " " + args + " 2>/dev/null").c_str());
        // dev_system returns the raw wait status, so the exit code has to be extracted before it
        // is compared with 1.
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << args;
    }
    EXPECT_EQ(tool("show 2>/dev/null"), "");
}

TEST_F(NvramFileTest, ToolCommitIsWhatTheNextBootLoads) {
    nvram_set("rftestflag", "1");
    nvram_commit();
    // The factory protocol's erase runs these through the shell.
    dev_system((toolPath("nvram") + " set rftestflag=0").c_str());
    dev_system((toolPath("nvram") + " commit").c_str());
    reboot();
    EXPECT_STREQ(nvram_get("rftestflag"), "0");
}

TEST_F(NvramFileTest, JournalFileInterleavesDaemonAndToolInOrder) {
    nvram_set("a", "1");
    dev_system((toolPath("nvram") + " set b=2").c_str());
    nvram_set("c", "3");
    std::string log = readJournalUntimed(dir / "journal.log");
    std::string tl = toolPath("nvram");
    // The command is journalled before it runs, so it gets 2 and the tool's own set gets 3. The
    // daemon goes on with 4, which shows that both processes draw numbers from one sequence.
    EXPECT_EQ(log, "1 NvramSet a=1\n2 Command " + tl + " set b=2\n3 NvramSet b=2\n4 NvramSet c=3\n");
}

TEST_F(NvramFileTest, SecretsAreMaskedInTheJournalFile) {
    nvram_set("wl0.1_wpa_psk", "hunter22");
    EXPECT_EQ(readJournalUntimed(dir / "journal.log"), "1 NvramSet wl0.1_wpa_psk=***\n");
    EXPECT_EQ(journal::texts(Kind::NvramSet).at(0), "wl0.1_wpa_psk=hunter22");
}

TEST_F(NvramFileTest, IdleSetsReachTheLiveStoreWithoutACommand) {
    nvram_set("late", "yes");
    // Nothing here calls sync, and popen below bypasses the runner, so the set must reach the live
    // file by itself within this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A process the runner did not start (a test peer entering the sandbox).
    FILE *p = popen((toolPath("nvram") + " get late").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[64] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    EXPECT_EQ(std::string(buf, n), "yes\n");
}

TEST_F(NvramFileTest, OutsideChangesArePickedUpWhileIdle) {
    nvram_set("x", "1");
    // Puts x=1 into the file first. Otherwise the set would still be pending and could win over
    // the tool's x=2.
    nvram_sync();
    ASSERT_EQ(std::system((toolPath("nvram") + " set x=2 set y=3").c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_STREQ(nvram_get("x"), "2");
    EXPECT_STREQ(nvram_get("y"), "3");
}

TEST_F(NvramFileTest, UnwrittenSetWinsOverAConcurrentOutsideChange) {
    nvram_set("shared", "old");
    nvram_sync();
    ASSERT_EQ(std::system((toolPath("nvram") + " set shared=outside set other=1").c_str()), 0);
    // Both sides have now changed the same key. The sync must merge: the pending set wins for
    // shared, while other, which only the tool touched, is taken over.
    nvram_set("shared", "mine");  // before this process has looked at the file again
    nvram_sync();
    EXPECT_STREQ(nvram_get("shared"), "mine");
    EXPECT_STREQ(nvram_get("other"), "1");
    EXPECT_EQ(tool("get shared"), "mine\n");
}

}  // namespace

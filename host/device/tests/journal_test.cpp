/*
 * Checks the journal's in-memory entries and the file that AP_JOURNAL names. The tests record
 * entries, then read them back through entries and texts or from the file, and compare order,
 * numbering and masking. The variable has to be set before the record call whose line is expected
 * in the file. Journal state outlives a test, so the fixture resets it first and a test that
 * changes the ring size puts it back.
 */
#include "device/journal.h"
#include "testdir.h"

#include <gtest/gtest.h>
#include <ctime>
#include <regex>
#include <thread>

using journal::Kind;

namespace {

// Starts a test with no journal file, muting off and no entries, whatever an earlier test left
// behind.
class JournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("AP_JOURNAL");
        journal::setMuted(false);
        journal::clear();
    }
    void TearDown() override { unsetenv("AP_JOURNAL"); }
};

TEST_F(JournalTest, KeepsOneOrderAcrossKindsAndFiltersByKind) {
    journal::record(Kind::NvramSet, "wl0_ssid=a");
    journal::recordf(Kind::Command, "wlconf %s up", "eth1");
    journal::record(Kind::NvramSet, "wl0_ssid=b");
    auto all = journal::entries();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].kind, Kind::Command);
    EXPECT_EQ(all[1].text, "wlconf eth1 up");
    EXPECT_LT(all[0].seq, all[1].seq);
    EXPECT_LT(all[1].seq, all[2].seq);
    EXPECT_EQ(journal::texts(Kind::NvramSet), (std::vector<std::string>{"wl0_ssid=a", "wl0_ssid=b"}));

    journal::clear();
    EXPECT_TRUE(journal::entries().empty());
}

TEST_F(JournalTest, LongFormattedTextIsKeptWhole) {
    // The expected text is 1002 characters long, so formatting into a short fixed buffer would
    // show as a cut.
    std::string big(1000, 'x');
    journal::recordf(Kind::Note, "%s-%d", big.c_str(), 7);
    EXPECT_EQ(journal::texts(Kind::Note).at(0), big + "-7");
}

TEST_F(JournalTest, MutedEntriesAreDropped) {
    journal::setMuted(true);
    journal::record(Kind::NvramUnset, "wl9_ssid");
    journal::setMuted(false);
    journal::record(Kind::Note, "after");
    EXPECT_EQ(journal::entries().size(), 1u);
}

TEST_F(JournalTest, FileGetsOneLinePerEntryWithMaskedText) {
    TestDir dir;
    setenv("AP_JOURNAL", (dir / "journal.log").c_str(), 1);
    // The newline must reach the file as a backslash and an n, or one entry would take two lines.
    journal::record(Kind::Command, "echo a\necho b");
    // The second argument is the real text, which memory keeps; the third is what goes to the
    // file.
    journal::recordMasked(Kind::NvramSet, "wl0.1_wpa_psk=secret", "wl0.1_wpa_psk=***");
    EXPECT_EQ(readJournalUntimed(dir / "journal.log"),
              "1 Command echo a\\necho b\n2 NvramSet wl0.1_wpa_psk=***\n");
    EXPECT_EQ(journal::texts(Kind::NvramSet).at(0), "wl0.1_wpa_psk=secret");

    // Another journal file (another device) starts its own sequence.
    setenv("AP_JOURNAL", (dir / "other.log").c_str(), 1);
    journal::record(Kind::Note, "x");
    EXPECT_EQ(readJournalUntimed(dir / "other.log"), "1 Note x\n");
}

// Each file line carries the host's UTC time of its entry, to the millisecond.
TEST_F(JournalTest, FileLinesCarryTheirTimeInUtc) {
    TestDir dir;
    setenv("AP_JOURNAL", (dir / "journal.log").c_str(), 1);
    // These are whole seconds, and the pattern captures the stamp without its milliseconds. All
    // three are thus cut to the second and can be compared with no tolerance.
    const time_t before = time(nullptr);
    journal::record(Kind::Note, "stamped");
    const time_t after = time(nullptr);
    std::smatch m;
    const std::string line = readText(dir / "journal.log");
    ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(1 (\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)\.\d{3}Z Note stamped\n)")))
        << line;
    tm utc{};
    ASSERT_NE(strptime(m[1].str().c_str(), "%Y-%m-%dT%H:%M:%S", &utc), nullptr);
    // timegm reads the fields as UTC; mktime would shift them by the local time zone.
    const time_t stamped = timegm(&utc);
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
}

TEST_F(JournalTest, MemoryKeepsTheLatestEntriesAndTheFileKeepsAll) {
    TestDir dir;
    setenv("AP_JOURNAL", (dir / "journal.log").c_str(), 1);
    // With room for three, five entries leave n3 to n5 in memory, while the file has all five.
    journal::setRingSize(3);
    for (int i = 1; i <= 5; i++) journal::recordf(Kind::Note, "n%d", i);
    std::vector<std::string> kept;
    for (const auto &e : journal::entries()) kept.push_back(e.text);
    EXPECT_EQ(kept, (std::vector<std::string>{"n3", "n4", "n5"}));
    EXPECT_EQ(readJournalUntimed(dir / "journal.log"), "1 Note n1\n2 Note n2\n3 Note n3\n4 Note n4\n5 Note n5\n");
    // SetUp does not reset the ring size, and the concurrency test needs 800 entries kept.
    journal::setRingSize(0);
}

TEST_F(JournalTest, ConcurrentRecordsGetDistinctIncreasingNumbers) {
    TestDir dir;
    setenv("AP_JOURNAL", (dir / "journal.log").c_str(), 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) journal::recordf(Kind::Note, "t%d %d", t, i);
        });
    for (auto &th : threads) th.join();
    auto all = journal::entries();
    ASSERT_EQ(all.size(), 800u);
    // Differences of exactly 1 rule out duplicates, gaps and entries stored out of number order.
    for (size_t i = 1; i < all.size(); ++i) EXPECT_EQ(all[i].seq, all[i - 1].seq + 1);
    std::istringstream lines(readText(dir / "journal.log"));
    std::string line;
    // stoull stops at the space after the number. Lines must come in number order, so 800 of them
    // leave expect at 801.
    uint64_t expect = 1;
    while (std::getline(lines, line)) EXPECT_EQ(std::stoull(line), expect++);
    EXPECT_EQ(expect, 801u);
}

}  // namespace

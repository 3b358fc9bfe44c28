/*
 * Checks how log codes and argument words become text, and where that text goes. A lookup finds
 * the format for a code, rendering fills it from six words, and syslogAdd passes the result to the
 * records, the journal and a log file. The fixture swaps in a small table for each test and puts
 * the daemon's table back afterwards.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "pal/tests/scratch_dir.h"
#include "device/journal.h"
#include "pal/syslog.h"

namespace {

// The formats cover the conversions that are filled in and those that are not. One code appears
// twice to show that the first entry wins, and the entry 0xFFFFFFFF closes the table.
const LogRelatedEntry kTable[] = {
    {0x10000001, "Add access control entry %s."},
    {0x10000002, "Radio %d channel %d, mask 0x%x, 100%%."},
    {0x10000003, "%s %s %s %s %s %s %s %s"},
    {0x10000004, "Odd %q and %5.2f and %d"},
    {0x10000005, "Width [%5s] [%-4d] [%02x] [%X] [%u]"},
    {0x10000001, "Second entry of a code, never shown."},
    {0xFFFFFFFF, ""},
};

class Syslog : public ::testing::Test {
protected:
    void SetUp() override {
        syslog_test::useTable(kTable);
        syslog_test::clear();
    }
    void TearDown() override { syslog_test::useDaemonTable(); }
};

// Takes at most six arguments, as w has six places; places not filled stay 0.
std::string render(uint32_t code, std::initializer_list<LogWord> args) {
    LogWord w[6] = {};
    int i = 0;
    for (LogWord a : args) w[i++] = a;
    return syslogRender(code, w);
}

TEST_F(Syslog, RendersOnlySafeConversions) {
    const char *lab = "lab";
    // Conversions that are not supported are copied as they stand and use up no word, so in the
    // Odd case 7 goes to %d. A word counts as 32 bits: 0x1FFFFFFFF keeps its low half, all ones,
    // and prints as -1.
    struct Case {
        uint32_t code;
        std::vector<LogWord> words;
        std::string text;
    } cases[] = {
        {0x10000001, {toLogWord(lab)}, "Add access control entry lab."},
        {0x10000001, {}, "Add access control entry (null)."},  // fewer arguments: words are 0
        {0x10000002, {1, -3, 0xbeef}, "Radio 1 channel -3, mask 0xbeef, 100%."},
        {0x10000002, {toLogWord(0x1FFFFFFFFLL)}, "Radio -1 channel 0, mask 0x0, 100%."},  // 32-bit words
        {0x10000003, {toLogWord(lab), toLogWord(lab), toLogWord(lab), toLogWord(lab), toLogWord(lab), toLogWord(lab)},
         "lab lab lab lab lab lab %s %s"},  // nothing read past six words
        {0x10000004, {7}, "Odd %q and %5.2f and 7"},
        {0x10000005, {toLogWord("ab"), 3, 10, 255, -1}, "Width [   ab] [3   ] [0a] [FF] [4294967295]"},
        {0x7FFFFFFF, {1, 2}, "code 0x7FFFFFFF 0x1 0x2 0x0 0x0 0x0 0x0"},
    };
    for (const auto &c : cases) {
        LogWord w[6] = {};
        for (size_t i = 0; i < c.words.size(); ++i) w[i] = c.words[i];
        EXPECT_EQ(syslogRender(c.code, w), c.text) << std::hex << c.code;
    }
}

TEST_F(Syslog, FirstMatchInTableOrder) {
    EXPECT_STREQ(syslogLookup(0x10000001), "Add access control entry %s.");
    EXPECT_EQ(syslogLookup(0x12345678), nullptr);
    // Without a table a code still gives a line: the code and all six words in hexadecimal.
    syslog_test::useTable(nullptr);
    EXPECT_EQ(render(0x10000001, {5}), "code 0x10000001 0x5 0x0 0x0 0x0 0x0 0x0");
}

TEST_F(Syslog, AddKeepsRecordJournalAndFile) {
    std::string path = testScratchDir() + "/syslog.log";
    // A file left under this name would put old lines ahead of the two read back below.
    std::remove(path.c_str());
    syslog_test::useLogFile(path.c_str());
    journal::clear();
    syslogAdd(0x10000002, 2, 36, 0x10);
    syslogAdd(0x10000001, "portal");
    auto recs = syslog_test::records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].code, 0x10000002u);
    EXPECT_EQ(recs[0].words[1], 36);
    EXPECT_EQ(recs[0].text, "Radio 2 channel 36, mask 0x10, 100%.");
    EXPECT_EQ(recs[1].text, "Add access control entry portal.");
    auto logs = journal::texts(journal::Kind::Log);
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[1], "log 0x10000001 Add access control entry portal.");

    std::ifstream in(path);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    // The search starts at the space before the code, so whatever the line holds ahead of it is
    // not compared.
    EXPECT_NE(first.find(" 0x10000002 Radio 2 channel 36, mask 0x10, 100%."), std::string::npos) << first;
    EXPECT_NE(second.find(" 0x10000001 Add access control entry portal."), std::string::npos) << second;
    // Logging to the file is switched off before the file is removed, so later tests do not write
    // to it.
    syslog_test::useLogFile(nullptr);
    std::remove(path.c_str());
}

TEST_F(Syslog, DebugInfoOnlyWithTheSwitch) {
    testing::internal::CaptureStdout();
    // The second argument is the switch: with 0 nothing is printed, so the captured text holds the
    // second call's line alone.
    debugInfo(0x6D600001, 0, "%s:%d,v=%X\n", "f", 1, 2);
    debugInfo(0x6D600001, 1, "%s:%d,v=%X\n", "sysTime", 42, 0xAB);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "sysTime:42,v=AB\n");
}

}  // namespace

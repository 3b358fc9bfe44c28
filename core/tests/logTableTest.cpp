/*
 * Pins down the log text table as data (size, byte layout, chosen texts, one duplicated code,
 * placeholders) and then the helpers that read it. The table is walked in two ways: lookup runs
 * until the end record, while the loops by index rely on the 307 records before it that the first
 * test counts. The last test goes through logEvent, which takes the code as a template argument,
 * and reads the rendered text back from the syslog test records.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <regex>
#include <string>

#include "core/logCodes.h"
#include "pal/syslog.h"

namespace {

// The log service's rule: the first record whose code matches, up to the end.
const LogRelatedEntry *lookup(uint32_t code) {
    // Stops on the end code and not on a count, so the table must keep its end record. Asking for
    // LOG_TABLE_END itself gives null, because the loop ends before comparing it.
    for (const LogRelatedEntry *e = logRelatedTbl_en; e->code != LOG_TABLE_END; ++e)
        if (e->code == code) return e;
    return nullptr;
}

TEST(LogTable, LayoutAndEndRecord) {
    EXPECT_EQ(logRelatedTblCount(), 308);
    // n counts the records before the end one, 307, so the total with it is 308.
    int n = 0;
    while (logRelatedTbl_en[n].code != LOG_TABLE_END) ++n;
    EXPECT_EQ(n + 1, 308);
    EXPECT_EQ(logRelatedTbl_en[307].text[0], '\0');
    // 67760 / 308 is 220 bytes for one record, the stride used below to reach record 307.
    EXPECT_EQ(sizeof(LogRelatedEntry) * 308, 67760u);
    // Code little-endian first, then the text at offset 4.
    const auto *bytes = reinterpret_cast<const unsigned char *>(logRelatedTbl_en);
    // Read little-endian, the first four bytes are the code 0x3A001001.
    const unsigned char first[] = {0x01, 0x10, 0x00, 0x3A, 'F', 'a', 'i', 'l'};
    EXPECT_EQ(std::memcmp(bytes, first, sizeof first), 0);
    EXPECT_EQ(std::memcmp(bytes + 220 * 307, "\xFF\xFF\xFF\xFF", 4), 0);
}

TEST(LogTable, TextsAreTerminatedAndPaddedWithNul) {
    for (int i = 0; i < 308; ++i) {
        const LogRelatedEntry &e = logRelatedTbl_en[i];
        // strnlen returns the whole field size when it finds no NUL, so the length check below is
        // what proves that the text is terminated.
        size_t len = strnlen(e.text, sizeof e.text);
        ASSERT_LT(len, sizeof e.text) << std::hex << e.code;
        for (size_t k = len; k < sizeof e.text; ++k) ASSERT_EQ(e.text[k], '\0') << std::hex << e.code;
    }
}

TEST(LogTable, ExactTextsTyposIncluded) {
    // The misspellings belong to the expected texts: correcting one in the table alone fails this
    // test.
    const std::pair<uint32_t, const char *> cases[] = {
        {0x61000001, "Enable access Mac addresses management."},  // first of two records
        {0x70800001, "System Time initialization OK."},
        {0x20501009, "Fialed to creat RVMP thread."},
        {0x6A040016, "Set log mail config succefully."},
        {0x60400006, "Removed port %s form Vlan %d."},
        {0x20701007, "Failed to save the system cofig file."},
        {0x6061000B, "Set portal auth sesstion timeout %s."},
        {0x40D10028, "Ssid number has reached maxinum of radio 0x%08x."},
        {0x60E20008, "Delet Mac address %s from Mac list %s."},
        {0x21610002, "Set trunk contrl disable."},
        {0x70501006, "Responsed RVMP content OK."},
        {0x60D20018, "Binded ssid %s to vlan %d."},
        {0x60200007, "Start rogue ap start scanning ."},
        {0x50A10001,
         "CPU rising threshold: last second cpu utilization is %d%%, continue %d seconds over threshold."},
        {0x60D50025, "Set ssid %s wpa version %s, cipher suit %s, radius server %s:%d, gtk rekey %d."},
    };
    for (const auto &[code, text] : cases) {
        const LogRelatedEntry *e = lookup(code);
        ASSERT_NE(e, nullptr) << std::hex << code;
        EXPECT_STREQ(e->text, text);
    }
    EXPECT_EQ(lookup(0x6A100003), nullptr);  // raised by SSH without a record
    EXPECT_EQ(lookup(LOG_TABLE_END), nullptr);
}

TEST(LogTable, DuplicateCodeKeepsBothRecordsFirstWins) {
    std::map<uint32_t, int> seen;
    for (int i = 0; i < 307; ++i) ++seen[logRelatedTbl_en[i].code];
    // 307 records with 306 distinct codes leave room for exactly one code that occurs twice; the
    // next check names it.
    EXPECT_EQ(seen.size(), 306u);
    EXPECT_EQ(seen[0x61000001], 2);
    int second = -1;
    // Searching from the back finds the later record, which lookup from the front does not reach.
    for (int i = 306; i >= 0; --i)
        if (logRelatedTbl_en[i].code == 0x61000001) { second = i; break; }
    EXPECT_STREQ(logRelatedTbl_en[second].text, "Access control initialization OK.");
    EXPECT_STREQ(logCodeText(0x61000001), "Enable access Mac addresses management.");
}

TEST(LogTable, PlaceholdersAreOnlyTheRenderedOnes) {
    const std::regex allowed("%(s|d|x|08x|%)");
    for (int i = 0; i < 307; ++i) {
        std::string t = logRelatedTbl_en[i].text;
        // match_continuous ties the match to this very %, so a stray one cannot be excused by a
        // valid placeholder further on. p then skips the whole match; otherwise the second half of
        // %% would be taken for a new placeholder.
        for (size_t p = t.find('%'); p != std::string::npos; p = t.find('%', p)) {
            std::smatch m;
            std::string rest = t.substr(p);
            ASSERT_TRUE(std::regex_search(rest, m, allowed, std::regex_constants::match_continuous))
                << std::hex << logRelatedTbl_en[i].code << ": " << t;
            p += m.length();
        }
    }
}

// The argument field (bits 16-19) counts the placeholders except in 42 records
// (two of them the login failures, which name the source address the code's
// field does not count); a record copied with the wrong text or code changes
// that count.
TEST(LogTable, ArgumentFieldMismatchesAreTheKnownFortyTwo) {
    int mismatches = 0;
    for (int i = 0; i < 307; ++i) {
        const LogRelatedEntry &e = logRelatedTbl_en[i];
        // The shift binds tighter than the mask, so this reads bits 16 to 19. For 0x50A10001 the
        // field is 1, but its text has two placeholders (%% is not counted), which makes it one of
        // the mismatches.
        if ((e.code >> 16 & 0xF) != logcodes::placeholderCount(e.text)) ++mismatches;
    }
    EXPECT_EQ(mismatches, 42);
}

TEST(LogCodes, NamesAndTextsAgreeWithTheTable) {
    EXPECT_EQ(LOG_RADIO_INIT_OK, 0x70C00001u);
    EXPECT_EQ(LOG_TIME_GET_NTP_SERVER, 0x60800004u);
    // Two names stand for the duplicated code, so raising LOG_ACL_INIT_OK renders the first
    // record's text, as the last test shows.
    EXPECT_EQ(LOG_ACL_INIT_OK, LOG_MGMT_ENABLE_ACCESS_MAC_ADDR);
    for (int i = 0; i < 307; ++i) EXPECT_STREQ(logCodeText(logRelatedTbl_en[i].code), lookup(logRelatedTbl_en[i].code)->text);
    EXPECT_EQ(logCodeText(0x12345678), nullptr);
}

TEST(LogCodes, PlaceholderKindsDriveTheCompileTimeCheck) {
    // A wrong result here stops the build. The index counts placeholders from zero; the kind is
    // 'n' for %d and %08x and 's' for %s.
    static_assert(logcodes::placeholderCount("Radio initialization OK.") == 0);
    static_assert(logcodes::placeholderCount("%d%%, continue %d") == 2);
    static_assert(logcodes::placeholderKind("Changed transmit power to %d on radio interface %s.", 0) == 'n');
    static_assert(logcodes::placeholderKind("Changed transmit power to %d on radio interface %s.", 1) == 's');
    static_assert(logcodes::placeholderKind("vap id 0x%08x.", 0) == 'n');
    constexpr const char *t = logCodeText(LOG_RADIO_CHANGE_TRANSMIT_POWER_IF);
    // The same two types fit in one order only: this text takes the number first and then the
    // string.
    static_assert(logcodes::argsFit<int, const char *>(t, std::index_sequence_for<int, const char *>{}));
    static_assert(!logcodes::argsFit<const char *, int>(t, std::index_sequence_for<const char *, int>{}));
    SUCCEED();
}

}  // namespace

namespace {

// The log service renders the daemon's table; logEvent checks the arguments
// against the same text at compile time.
TEST(LogCodes, RaisedEventsRenderFromTheTable) {
    // Drops records of earlier events, so that indexes 0 to 2 are the three raised here.
    syslog_test::clear();
    ASSERT_EQ(logEvent<LOG_RADIO_CHANGE_TRANSMIT_POWER_IF>(17, "wl0"), 0);
    ASSERT_EQ(logEvent<LOG_ACL_INIT_OK>(), 0);
    ASSERT_EQ(logEvent<LOG_ALARM_CPU_RISING_THR_LAST>(91, 5), 0);
    auto recs = syslog_test::records();
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].code, 0x60C20014u);
    EXPECT_EQ(recs[0].text, "Changed transmit power to 17 on radio interface wl0.");
    EXPECT_EQ(recs[1].text, "Enable access Mac addresses management.");
    EXPECT_EQ(recs[2].text,
              "CPU rising threshold: last second cpu utilization is 91%, continue 5 seconds over threshold.");
}

}  // namespace

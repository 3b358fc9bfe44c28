/*
 * Checks the 16-bit channel value code: text to value and back, the questions asked of a value
 * (control channel, 40 MHz part, malformed, valid), building one from a channel number, and
 * channel to frequency. The functions are called directly with fixed values, so the tests share no
 * state and run in any order. Parsing answers 0 and frequency lookups answer -1 on failure, while
 * formatting answers null and otherwise the caller's buffer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/chanspec.h"

namespace {

// A value doesn't remember how it was spelled: 6 and 6/20 both give 0x1006 and are written back as
// 6, so back holds the one spelling the formatter uses.
struct TextCase {
    const char *text;
    chanspec_t cs;
    const char *back;  // text form of cs; null: same as text
};

// The low byte is the centre channel, not the control channel: 36l gives 0x26 = 38, and 44/80
// gives 0x2A = 42.
constexpr TextCase kTextCases[] = {
    {"6", 0x1006, nullptr},         {"36", 0xD024, nullptr},      {"36l", 0xD826, nullptr},
    {"40u", 0xD926, nullptr},       {"44/80", 0xE22A, nullptr},   {"6u", 0x1904, nullptr},
    {"2g14", 0x100E, "14"},         {"165", 0xD0A5, nullptr},     {"44/40", 0xD82E, "44l"},
    {"44/160", 0xEA32, nullptr},    {"36/80+80/42-106", 0xF020, nullptr},
    {"6/20", 0x1006, "6"},          {"6/40u", 0x1904, "6u"},      {"36L", 0xD826, "36l"},
    {"5g6", 0xD006, nullptr},       {"11 ", 0x100B, "11"},
};

TEST(Chanspec, TextParsesAndFormatsBack) {
    for (const TextCase &c : kTextCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(chanspecFromText(c.text), c.cs);
        char buf[kChanspecTextLen];
        // Has to be an ASSERT: after null the comparison below would read a buffer that was never
        // filled.
        ASSERT_NE(chanspecToText(c.cs, buf), nullptr);
        EXPECT_STREQ(buf, c.back ? c.back : c.text);
        EXPECT_EQ(chanspecFromText(buf), c.cs);
    }
}

TEST(Chanspec, BadTextGivesZero) {
    // Near misses: 3g is no band, 58-42 has its centres in falling order, and 107 is no 80 MHz
    // centre.
    for (const char *text : {"", "3g6", "x", "36x", "36/30", "106/80+80/42-58", "36/80+80/58-42", "36/80+81/42-106",
                             "6 7", "g6", "36/80+80/42-107"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(chanspecFromText(text), 0);
    }
    EXPECT_EQ(chanspecFromText(nullptr), 0);
}

TEST(Chanspec, ControlChannelAndFormOfKnownSpecs) {
    EXPECT_EQ(chanspecCtlChannel(0xE22A), 44);
    EXPECT_EQ(chanspecCtlChannel(0xD926), 40);
    EXPECT_EQ(chanspecCtlChannel(0xD826), 36);
    EXPECT_EQ(chanspecCtlChannel(0xF020), 36);
    EXPECT_EQ(chanspecCtlChannel(0xEA32), 44);
    char buf[kChanspecTextLen];
    // The prefix stays because a bare 36 would parse as 5 GHz, 0xD024.
    EXPECT_STREQ(chanspecToText(0x1024, buf), "2g36");
    EXPECT_STREQ(chanspecToText(0xD926, buf), "40u");
    EXPECT_EQ(chanspecCtlChanspec(0xE22A), 0xD02C);
    EXPECT_EQ(chanspecCtlChanspec(0x1006), 0x1006);
    EXPECT_EQ(chanspecTo40(0xE22A), 0xD82E);  // 44 is the lower half of 46
    EXPECT_EQ(chanspecTo40(0xE32A), 0xD92E);
    EXPECT_EQ(chanspecTo40(0xE02A), 0xD826);
    EXPECT_EQ(chanspecTo40(0x1006), 0x1006);
}

// Malformed means the fields contradict each other; a well-formed value can still be invalid, as
// 0x100F (channel 15) is. Text parsing doesn't test validity: 165 parses to 0xD0A5, which is
// invalid here.
TEST(Chanspec, MalformedAndValid) {
    struct {
        chanspec_t cs;
        int malformed, valid;
    } cases[] = {
        {0x1006, 0, 1}, {0x100F, 0, 0}, {0x1803, 0, 1}, {0x180C, 0, 0}, {0x2006, 1, 0},  // 2.4 GHz 80: malformed
        {0x1106, 1, 0},                                                                    // sideband on 20 MHz
        {0xD0A5, 0, 0},                                                                    // 165 next to no centre
        {0xD095, 0, 1}, {0xD022, 0, 1}, {0xD826, 0, 1}, {0xD828, 0, 0}, {0xE22A, 0, 1}, {0xE42A, 1, 0},
        {0xEF32, 0, 1}, {0xF020, 0, 1}, {0xF002, 1, 0}, {0xF010, 0, 0}, {0xF060, 1, 0},  // 80+80 order and index
        {0x4006, 1, 0}, {0xD0E1, 1, 0}, {0xD806 | 0x0200, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cs);
        EXPECT_EQ(chanspecMalformed(c.cs), c.malformed);
        EXPECT_EQ(chanspecValid(c.cs), c.valid);
    }
    char buf[kChanspecTextLen];
    EXPECT_EQ(chanspecToText(0xF002, buf), nullptr);
}

TEST(Chanspec, FromChannel) {
    EXPECT_EQ(chanspecFromChannel(6, kChanspecBw20), 0x1006);
    EXPECT_EQ(chanspecFromChannel(44, kChanspecBw80), 0xE22A);
    EXPECT_EQ(chanspecFromChannel(40, kChanspecBw40), 0xD926);
    // 165 has no 40 MHz partner, and one channel can't name the two centres of 80+80.
    EXPECT_EQ(chanspecFromChannel(165, kChanspecBw40), 0);
    EXPECT_EQ(chanspecFromChannel(36, kChanspecBw8080), 0);
}

TEST(Chanspec, Frequencies) {
    EXPECT_EQ(chanspecChannelToMhz(14, kChanspecStart2g), 2484);
    EXPECT_EQ(chanspecChannelToMhz(1, kChanspecStart2g), 2412);
    EXPECT_EQ(chanspecChannelToMhz(15, kChanspecStart2g), -1);
    EXPECT_EQ(chanspecChannelToMhz(0, kChanspecStart2g), -1);
    EXPECT_EQ(chanspecChannelToMhz(36, kChanspecStart5g), 5180);
    EXPECT_EQ(chanspecChannelToMhz(201, kChanspecStart5g), -1);
    // With 0 as start the band follows from the frequency. Channel 14 lies off the 5 MHz steps, 12
    // MHz above 13.
    EXPECT_EQ(chanspecMhzToChannel(2484, 0), 14);
    EXPECT_EQ(chanspecMhzToChannel(2472, 0), 13);
    EXPECT_EQ(chanspecMhzToChannel(5180, 0), 36);
    EXPECT_EQ(chanspecMhzToChannel(5183, 0), -1);
    EXPECT_EQ(chanspecMhzToChannel(2477, kChanspecStart2g), -1);  // would be 14 by the formula
    EXPECT_EQ(chanspecMhzToChannel(7000, 0), -1);
}

TEST(Chanspec, ReadUintMovesBehindTheDigits) {
    const char *text = "149u";
    const char *p = text;
    EXPECT_EQ(chanspecReadUint(&p), 149u);
    EXPECT_STREQ(p, "u");
    // Without digits the result is 0 and the pointer stays, so only the pointer tells a missing
    // number from a real 0.
    EXPECT_EQ(chanspecReadUint(&p), 0u);
    EXPECT_STREQ(p, "u");
}

}  // namespace

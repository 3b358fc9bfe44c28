/*
 * Checks the conversions between GBK, UCS-2 and UTF-8 against fixed vectors, edge inputs and the
 * whole two-byte GBK range. The GBK tests go through a helper that fills the target with a marker
 * value first, so they see how many units were written as well as the result. The converters
 * return the number of units, or -1 on failure, and the GBK to UCS-2 one writes no terminator. For
 * that reason the tests zero-fill a buffer before feeding it to the next conversion.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/charset.h"

namespace {

std::vector<uint16_t> gbk(const char *text, int count, int *result, int order = 0) {
    // Two units more than count: one for the extra unit an overlong input writes, one that must
    // keep 0xAAAA.
    std::vector<uint16_t> out(count + 2, 0xAAAA);
    *result = charsetGbkToUcs2(text, out.data(), count, order);
    return out;
}

TEST(Charset, GbkVectors) {
    int n;
    auto u = gbk("\xB0\xA1", 32, &n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(u[0], 0x554A);
    EXPECT_EQ(u[1], 0xAAAA);  // no terminator written
    u = gbk("\xC4\xE3\xBA\xC3", 32, &n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(u[0], 0x4F60);
    EXPECT_EQ(u[1], 0x597D);
    // 0x80 is no lead byte: it stands alone and becomes the unit 0x80.
    u = gbk("ab\x80", 32, &n);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(u[0], 'a');
    EXPECT_EQ(u[2], 0x80);
    u = gbk("\xA3\xC4", 32, &n, 1);  // swapped: the code is 0xC4A3
    ASSERT_EQ(n, 1);
    EXPECT_EQ(u[0], charsetGbkCodeToUcs2(0xC4A3));
}

TEST(Charset, GbkEdges) {
    int n;
    auto u = gbk("a\xB0", 32, &n);  // lead byte before the end
    EXPECT_EQ(n, 1);
    // The literal is split because "\x7Fb" would read as one hex escape. The bad pair still uses
    // up both bytes, so "b" becomes the second unit.
    u = gbk("\x81\x7F" "b", 32, &n);  // invalid trail byte maps to 0
    ASSERT_EQ(n, 2);
    EXPECT_EQ(u[0], 0);
    EXPECT_EQ(u[1], 'b');
    u = gbk("\xFE\xA1", 32, &n);  // outside the table: the code itself
    ASSERT_EQ(n, 1);
    EXPECT_EQ(u[0], 0xFEA1);
    // On overflow the unit past count is written before -1 comes back, so a caller's buffer needs
    // count + 1 units.
    std::string s33(33, 'x');
    u = gbk(s33.c_str(), 32, &n);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(u[32], 'x');     // 33 units written
    EXPECT_EQ(u[33], 0xAAAA);  // and no more
    std::string s32(32, 'x');
    gbk(s32.c_str(), 32, &n);
    EXPECT_EQ(n, 32);
    uint16_t one[2];
    EXPECT_EQ(charsetGbkToUcs2(nullptr, one, 1, 0), -1);
    EXPECT_EQ(charsetGbkToUcs2("a", nullptr, 1, 0), -1);
}

TEST(Charset, GbkTableSpotChecks) {
    const std::pair<uint16_t, uint16_t> cases[] = {
        {0x8140, 0x4E02}, {0xA1A1, 0x3000}, {0xA1A4, 0x00B7}, {0xA1AA, 0x2014}, {0xA2E3, 0x20AC},
        {0xA3A1, 0xFF01}, {0xAAA1, 0xE000}, {0xA140, 0xE4C6}, {0xD7FA, 0xE810}, {0xFE50, 0x2E81},
        {0xFE9F, 0x4DAE}, {0x8180, 0x4E90}, {0x81FF, 0}, {0x8240, 0x4FA4},
    };
    for (auto [code, unit] : cases) EXPECT_EQ(charsetGbkCodeToUcs2(code), unit) << std::hex << code;
}

// Every valid code maps to a unit of its own and converts back to itself.
TEST(Charset, WholeTableRoundTrip) {
    std::set<uint16_t> units;
    int valid = 0;
    for (unsigned code = 0x8140; code <= 0xFE9F; ++code) {
        unsigned trail = code & 0xFF;
        bool validTrail = trail >= 0x40 && trail != 0x7F && trail != 0xFF;
        uint16_t u = charsetGbkCodeToUcs2(static_cast<uint16_t>(code));
        ASSERT_EQ(u != 0, validTrail) << std::hex << code;
        if (!u) continue;
        ++valid;
        // Units up to 0x80 are left to the single bytes; a pair landing there could not convert
        // back to two bytes.
        ASSERT_GT(u, 0x80);
        ASSERT_TRUE(units.insert(u).second) << std::hex << code;
        char in[3] = {static_cast<char>(code >> 8), static_cast<char>(trail), 0};
        // The second unit stays 0 and ends the text for the two conversions back.
        uint16_t wide[2] = {0, 0};
        ASSERT_EQ(charsetGbkToUcs2(in, wide, 1, 0), 1);
        char back[4] = {};
        ASSERT_EQ(charsetUcs2ToGbk(wide, back, 1, 0), 1) << std::hex << code;
        ASSERT_EQ(std::memcmp(back, in, 3), 0) << std::hex << code;
        char utf8[4] = {};
        ASSERT_EQ(charsetUcs2ToUtf8(wide, utf8, 1, 0), 1);
        uint16_t again[2] = {0, 0};
        ASSERT_EQ(charsetUtf8ToUcs2(utf8, again, 1, 0), 1);
        ASSERT_EQ(again[0], u);
    }
    // Leads 0x81 to 0xFD take 190 trails (0x40 to 0xFE without 0x7F); lead 0xFE stops at 0x9F and
    // takes 95, 23845 codes in all.
    EXPECT_EQ(valid, 125 * 190 + 95);
}

TEST(Charset, Utf8Vectors) {
    const struct {
        std::vector<uint16_t> units;
        std::string utf8;
    } cases[] = {
        {{0x554A, 0}, "\xE5\x95\x8A"},
        {{0x00E9, 0}, "\xC3\xA9"},
        {{'A', 0x07FF, 0x0800, 0xFFFF, 0}, "A\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {{0}, ""},
    };
    for (const auto &c : cases) {
        char out[16] = {};
        int n = charsetUcs2ToUtf8(c.units.data(), out, 15, 0);
        // The result counts units, not bytes: the third case returns 4 for 9 bytes of UTF-8.
        EXPECT_EQ(n, static_cast<int>(c.units.size()) - 1);
        EXPECT_EQ(std::string(out), c.utf8);
        uint16_t back[16] = {};
        EXPECT_EQ(charsetUtf8ToUcs2(c.utf8.c_str(), back, 15, 0), n);
        EXPECT_EQ(std::vector<uint16_t>(back, back + n + 1), c.units);
    }
    const uint16_t swapped[] = {0x4A55, 0};
    char out[8] = {};
    EXPECT_EQ(charsetUcs2ToUtf8(swapped, out, 4, 1), 1);
    EXPECT_STREQ(out, "\xE5\x95\x8A");
}

TEST(Charset, Utf8Limits) {
    // Rogue AP detection: a 32-byte GBK SSID into 33 units, then into a
    // zero-filled 97-byte buffer with count 96; the worst inputs still fit.
    std::string hanzi;
    for (int i = 0; i < 16; ++i) hanzi += "\xB0\xA1";
    // In UTF-8 these take 32 * 2 = 64, 16 * 3 = 48 and 32 bytes, hence the bound of 64 below.
    for (const std::string &ssid : {std::string(32, '\x80'), hanzi, std::string(32, 'z')}) {
        uint16_t units[34] = {};
        int n = charsetGbkToUcs2(ssid.c_str(), units, 32, 0);
        ASSERT_GE(n, 0);
        char out[97] = {};
        EXPECT_EQ(charsetUcs2ToUtf8(units, out, 96, 0), n);
        EXPECT_LE(std::strlen(out), 64u);
    }
    // Three units and no zero against a count of 2: the converter gives up instead of returning a
    // shortened text.
    const uint16_t noEnd[3] = {'a', 'b', 'c'};
    char small[16] = {};
    EXPECT_EQ(charsetUcs2ToUtf8(noEnd, small, 2, 0), -1);
    uint16_t u[8];
    EXPECT_EQ(charsetUtf8ToUcs2("\xE5\x95", u, 7, 0), -1);  // cut sequence
    EXPECT_EQ(charsetUtf8ToUcs2("\xC0\xAF", u, 7, 0), -1);  // overlong
    EXPECT_EQ(charsetUtf8ToUcs2("\xF0\x9F\x98\x80", u, 7, 0), -1);  // beyond the BMP
    const uint16_t noGbk[] = {0x0E01, 0};
    char g[4];
    EXPECT_EQ(charsetUcs2ToGbk(noGbk, g, 2, 0), -1);
}

}  // namespace

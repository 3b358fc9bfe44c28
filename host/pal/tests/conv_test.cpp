/*
 * Pins down the text conversions for IPv4 addresses, MAC addresses and words quoted for the
 * command line. Tables pair inputs with exact results, and refused address texts must also leave
 * the output alone. Command line words are read back through readWord, a small parser kept here,
 * so quoting is judged by what a reader gets and not only by how it looks; expectOneWord joins
 * both steps for the table and the random texts.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <random>
#include <string>

#include "pal/conv.h"

namespace {

uint32_t ip(const char *t) {
    return inet_addr(t);
}

TEST(Conv, IpTextRoundTripsAndStrictness) {
    struct Case {
        const char *text;
        int rc;
    } cases[] = {
        {"192.168.0.254", 0}, {"0.0.0.0", 0},     {"255.255.255.255", 0}, {"10.0.0.1", 0},
        {"256.1.1.1", -1},    {"1.2.3", -1},      {"1.2.3.4.5", -1},      {"1.2.3.", -1},
        {" 1.2.3.4", -1},     {"1.2.3.4 ", -1},   {"01.2.3.4", -1},       {"1..3.4", -1},
        {"a.b.c.d", -1},      {"1.2.3.4x", -1},   {"", -1},               {"1234.1.1.1", -1},
    };
    for (const auto &c : cases) {
        // A recognisable value, so that a partial write by a failing parse shows up below.
        uint32_t a = 0x12345678;
        EXPECT_EQ(IpStr2Int(c.text, &a), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(a, ip(c.text)) << c.text;  // network order
            char back[16];
            EXPECT_STREQ(IpInt2Str(a, back), c.text);
        } else {
            EXPECT_EQ(a, 0x12345678u) << "untouched on failure: " << c.text;
        }
    }
    uint32_t a;
    EXPECT_EQ(IpStr2Int(nullptr, &a), -1);
}

TEST(Conv, LegalAddressWithItsMask) {
    struct Case {
        const char *addr, *mask;
        int legal;
    } cases[] = {
        {"192.168.0.254", "255.255.255.0", 1}, {"10.1.2.3", "255.0.0.0", 1},
        {"172.16.0.1", "255.255.252.0", 1},    {"192.168.0.1", "255.255.255.252", 1},
        {"192.168.0.0", "255.255.255.0", 0},   {"192.168.0.255", "255.255.255.0", 0},
        {"0.0.0.0", "255.255.255.0", 0},       {"0.1.2.3", "255.0.0.0", 0},
        {"127.0.0.1", "255.0.0.0", 0},         {"224.0.0.5", "255.255.255.0", 0},
        {"240.0.0.1", "255.255.255.0", 0},     {"255.255.255.255", "255.255.255.0", 0},
        {"192.168.0.1", "255.0.255.0", 0},     {"192.168.0.1", "0.0.0.0", 0},
        {"192.168.0.1", "255.255.255.255", 0}, {"192.168.0.1", "255.255.255.254", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(chkLegalIpAddr(ip(c.addr), ip(c.mask)), c.legal) << c.addr << "/" << c.mask;
}

TEST(Conv, MacTextBothWays) {
    const uint8_t want[6] = {0x00, 0x1a, 0x2B, 0xcd, 0xEF, 0xff};
    for (const char *t : {"00:1a:2b:cd:ef:ff", "00-1A-2B-CD-EF-FF", "00:1A:2b:Cd:eF:fF"}) {
        uint8_t mac[6] = {};
        ASSERT_EQ(str2ether(t, mac), 0) << t;
        EXPECT_EQ(std::memcmp(mac, want, 6), 0) << t;
    }
    // A text needs six two-digit groups and one kind of separator throughout. "0:1a:2b:cd:ef:ff0"
    // has the right total of 17 characters, so a check of the length alone would let it through.
    for (const char *t : {"", "00:1a:2b:cd:ef", "00:1a:2b:cd:ef:ff:", "00:1a-2b:cd:ef:ff", "00:1a:2b:cd:ef:fg",
                          "001a2bcdefff", "0:1a:2b:cd:ef:ff0", "00.1a.2b.cd.ef.ff"}) {
        uint8_t mac[6] = {9, 9, 9, 9, 9, 9};
        EXPECT_EQ(str2ether(t, mac), -1) << t;
        EXPECT_EQ(mac[0], 9);
    }
    EXPECT_EQ(str2ether(nullptr, nullptr), -1);
    char out[18];
    // The last argument picks the separator, 0 for colons and 1 for dashes; digits come out in
    // lower case.
    EXPECT_STREQ(ether2str(want, out, 0), "00:1a:2b:cd:ef:ff");
    EXPECT_STREQ(ether2str(want, out, 1), "00-1a-2b-cd-ef-ff");
}

// The reader the CLI grammar applies (rule in conv.h): the word and what follows it.
bool readWord(const std::string &line, std::string &word, size_t &end) {
    word.clear();
    size_t i = 0;
    if (line.empty()) return false;
    // A bare word runs to the first blank and its backslashes are kept as they are, so text
    // holding a backslash has to be quoted.
    if (line[0] != '"') {
        end = line.find_first_of(" \t");
        if (end == std::string::npos) end = line.size();
        word = line.substr(0, end);
        return true;
    }
    for (i = 1; i < line.size(); ++i) {
        // A backslash makes the next character literal, which is how a quote gets inside the word
        // without closing it.
        if (line[i] == '\\' && i + 1 < line.size()) {
            word += line[++i];
        } else if (line[i] == '"') {
            // Points just past the closing quote; end is meaningful only when the function returns
            // true.
            end = i + 1;
            return true;
        } else {
            word += line[i];
        }
    }
    return false;  // unterminated
}

void expectOneWord(const std::string &text) {
    char out[256];
    conv2CliStr(text.c_str(), int(text.size()), out, sizeof out);
    // The second word shows that quoting neither swallows what follows nor stops early.
    std::string line = std::string(out) + " next";
    std::string word;
    size_t end = 0;
    ASSERT_TRUE(readWord(line, word, end)) << out;
    EXPECT_EQ(word, text) << out;
    EXPECT_EQ(line.substr(end), " next") << out;
}

TEST(Conv, CliWordReadsBackAsOneWord) {
    struct Case {
        const char *text, *word;
    } cases[] = {
        {"Office", "Office"},
        {"", "\"\""},
        {"my net", "\"my net\""},
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"#1", "\"#1\""},
        {"wow!", "\"wow!\""},
        {"why?", "\"why?\""},
        {"it's", "\"it's\""},
        {"\"", "\"\\\"\""},
        {"a-b_c.d", "a-b_c.d"},
    };
    for (const auto &c : cases) {
        char out[128];
        // Length -1 takes the text up to its NUL; expectOneWord passes the length explicitly, so
        // both forms are covered.
        EXPECT_STREQ(conv2CliStr(c.text, -1, out, sizeof out), c.word);
        expectOneWord(c.text);
    }
    // Awkward SSIDs of up to 32 characters drawn from the characters that matter.
    std::mt19937 rng(7);
    const std::string alphabet = "ab \"\\#!?'\t-x";
    for (int n = 0; n < 500; ++n) {
        std::string s;
        for (int len = int(rng() % 33); len > 0; --len) s += alphabet[rng() % alphabet.size()];
        expectOneWord(s);
    }
}

TEST(Conv, CliWordIsBoundedAndStaysWellFormed) {
    char out[8];
    std::memset(out, 'Z', sizeof out);
    EXPECT_STREQ(conv2CliStr("abcdefghijk", -1, out, sizeof out), "abcdefg");
    // Room for the closing quote and the NUL is held back: quote, five characters, quote and NUL
    // fill the 8 bytes.
    EXPECT_STREQ(conv2CliStr("a b c d e f", -1, out, sizeof out), "\"a b c\"");
    EXPECT_STREQ(conv2CliStr("ab\\\\cd", -1, out, 7), "\"ab\\\\\"");  // never ends on a lone backslash
    // The escaped quote would need 6 bytes in total, so it is left out whole and not cut after its
    // backslash.
    EXPECT_STREQ(conv2CliStr("a\"b", -1, out, 5), "\"a\"");
    // Even an empty quoted word takes 3 bytes, so the result is an empty string and not half a
    // pair of quotes.
    EXPECT_STREQ(conv2CliStr("a b", -1, out, 2), "");
    EXPECT_STREQ(conv2CliStr("abcdef", 3, out, sizeof out), "abc");  // length limits the text
    EXPECT_STREQ(conv2CliStr(nullptr, 0, out, sizeof out), "\"\"");
}

}  // namespace

/*
 * Checks the MD5 functions against published digests and against libcrypto. The digest of one
 * buffer, the digest over a list of parts and the HMAC over parts are compared as lower-case hex
 * through the helpers below. Splitting a message differently must not change its result, because
 * the boundaries between parts are not hashed. The other tests cover the digest check and the
 * number of parts the HMAC accepts.
 */
#include "core/md5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::string hex(const uint8_t d[16]) {
    static const char *x = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 16; ++i) {
        // High half first: the byte 0xd4 becomes "d4".
        s += x[d[i] >> 4];
        s += x[d[i] & 15];
    }
    return s;
}

std::string md5Hex(const std::string &s) {
    uint8_t d[16];
    md5_digest(d, s.data(), s.size());
    return hex(d);
}

// Turns the strings into the parallel address and length arrays that md5_hmac_vector takes. The
// pointers lead into parts, which must stay unchanged until the call returns. Success is expected
// here, so a refused call needs to be tested directly, as the six-part test does.
std::string hmacHex(const std::string &key, const std::vector<std::string> &parts) {
    std::vector<const uint8_t *> addr;
    std::vector<uint32_t> len;
    for (const auto &p : parts) {
        addr.push_back(reinterpret_cast<const uint8_t *>(p.data()));
        len.push_back(uint32_t(p.size()));
    }
    uint8_t d[16];
    EXPECT_EQ(md5_hmac_vector(reinterpret_cast<const uint8_t *>(key.data()), key.size(), parts.size(), addr.data(),
                              len.data(), d),
              0);
    return hex(d);
}

TEST(Md5, Rfc1321Suite) {
    struct Case { const char *in, *out; };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto &c : cases) EXPECT_EQ(md5Hex(c.in), c.out) << c.in;
}

// Lengths around the 56- and 64-byte padding edges, split at every point,
// against libcrypto.
TEST(Md5, MatchesLibcryptoAcrossBlockEdgesAndSplits) {
    // The fixed seed gives the same bytes on every run, so a failing length can be reproduced.
    std::mt19937 rng(7);
    // Padding adds at least one byte and an 8-byte length: 55 bytes still fit one block, 56 need a
    // second. 119 and 120 are the same edge one block later.
    for (size_t n : {0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 4099u}) {
        std::string data(n, '\0');
        for (auto &ch : data) ch = char(rng());
        uint8_t want[16];
        unsigned wl = 0;
        EVP_Digest(data.data(), data.size(), want, &wl, EVP_md5(), nullptr);
        EXPECT_EQ(md5Hex(data), hex(want)) << n;
        // The step grows with n to keep the number of cuts small: for 1000 it is 143, giving the
        // seven cuts 0 to 858. The + 1 keeps the step above zero for short data, so the loop ends
        // even for n = 0.
        for (size_t cut = 0; cut <= n; cut += (n / 7) + 1) {
            const uint8_t *addr[3] = {reinterpret_cast<const uint8_t *>(data.data()),
                                      reinterpret_cast<const uint8_t *>(data.data()) + cut / 2,
                                      reinterpret_cast<const uint8_t *>(data.data()) + cut};
            // The parts end at cut / 2, cut and n: cut 143 of 1000 gives lengths 71, 72 and 857.
            // Cut 0 makes the first two parts empty, so zero-length parts are covered too.
            const uint32_t len[3] = {uint32_t(cut / 2), uint32_t(cut - cut / 2), uint32_t(n - cut)};
            uint8_t got[16];
            md5_digest_vector(3, addr, len, got);
            EXPECT_EQ(hex(got), hex(want)) << n << " cut " << cut;
        }
    }
}

TEST(Md5, VectorOfPartsEqualsWholeMessage) {
    const uint8_t *addr[3] = {reinterpret_cast<const uint8_t *>("a"), reinterpret_cast<const uint8_t *>("b"),
                              reinterpret_cast<const uint8_t *>("c")};
    const uint32_t len[3] = {1, 1, 1};
    uint8_t got[16];
    md5_digest_vector(3, addr, len, got);
    EXPECT_EQ(hex(got), md5Hex("abc"));
}

TEST(Md5, CheckRejectsOneFlippedBit) {
    std::string data = "running configuration";
    uint8_t d[16];
    md5_digest(d, data.data(), data.size());
    EXPECT_EQ(md5_digest_check(d, data.data(), data.size()), 1);
    // Changes the last digest byte, which a comparison that ended early would miss.
    d[15] ^= 0x01;
    EXPECT_EQ(md5_digest_check(d, data.data(), data.size()), 0);
    // The same XOR restores the digest, so the next mismatch can come only from the changed data.
    d[15] ^= 0x01;
    data[3] ^= 0x10;
    EXPECT_EQ(md5_digest_check(d, data.data(), data.size()), 0);
}

// RFC 2104 / RFC 2202 test cases, including the 80-byte keys.
TEST(Md5, HmacRfcCases) {
    struct Case { std::string key, data; const char *out; };
    std::string key25;
    for (int i = 1; i <= 25; ++i) key25 += char(i);
    // An 80-byte key is longer than MD5's 64-byte block, so HMAC uses the key's digest in its
    // place.
    const Case cases[] = {
        {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
        {key25, std::string(50, '\xcd'), "697eaf0aca3a3aea3a75164746ffaa79"},
        {std::string(16, '\x0c'), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "6f630fad67cda0ee1fb1f562db3aa53e"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(hmacHex(c.key, {c.data}), c.out) << c.data;
        // the same message in five parts
        const size_t n = c.data.size();
        std::vector<std::string> parts;
        // Part i runs from i * n / 5 to (i + 1) * n / 5, so rounding leaves no gap or overlap: the
        // 8 bytes of "Hi There" split into 1, 2, 1, 2 and 2.
        for (size_t i = 0; i < 5; ++i) parts.push_back(c.data.substr(i * n / 5, (i + 1) * n / 5 - i * n / 5));
        EXPECT_EQ(hmacHex(c.key, parts), c.out) << c.data;
    }
}

TEST(Md5, HmacWithSixPartsLeavesOutputUntouched) {
    const uint8_t *addr[6];
    uint32_t len[6];
    for (int i = 0; i < 6; ++i) {
        addr[i] = reinterpret_cast<const uint8_t *>("x");
        len[i] = 1;
    }
    uint8_t out[16];
    // Five parts are accepted above and six are refused. The fill makes a write to out visible, so
    // after -1 the buffer holds whatever the caller had there, not a digest.
    std::memset(out, 0xA5, sizeof out);
    EXPECT_EQ(md5_hmac_vector(reinterpret_cast<const uint8_t *>("k"), 1, 6, addr, len, out), -1);
    for (uint8_t b : out) EXPECT_EQ(b, 0xA5);
}

}  // namespace

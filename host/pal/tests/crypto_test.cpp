// Known vectors made once with the openssl command line (OpenSSL 3.0):
//   AES: the text padded to 32 bytes (PKCS#7 style, pad byte = pad length),
//        openssl enc -aes-128-cbc -K <aes_key> -iv 00..00 -nopad
//   DES: openssl enc -des-ecb -provider legacy -provider default
//        -K 133457799BBCDFF1 -nopad
//   RSA: openssl genrsa -out k.pem 1024
//        openssl rsa -in k.pem -pubout -outform MSBLOB -out k.blob; base64 -w0 k.blob
//        printf 'signed image part' > img; openssl dgst -md5 -sign k.pem img
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pal/crypto.h"
#include "pal/product.h"
#include "product_fixture.h"

namespace {

// Takes two digits per byte and drops an odd one at the end, so a vector must have an even number
// of digits.
std::vector<uint8_t> unhex(const std::string &h) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes lower-case digits; the expected strings have to be lower case too, since they are
// compared as text.
std::string hex(const uint8_t *p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

// The AES key comes from the product file, so a default file is loaded before each test. This also
// undoes the other key that AesKeyIsTheProductSetting loads.
class Crypto : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(product::load(writeProductFile({})), ""); }
};

TEST_F(Crypto, Md5KnownVectors) {
    struct Case {
        const char *in, *digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"signed image part", "e576a43a2d7b0cf73f6455d98ae14960"},
    };
    for (const auto &c : cases) {
        uint8_t d[16];
        md5_calc(d, c.in, std::strlen(c.in));
        EXPECT_EQ(hex(d, 16), c.digest) << c.in;
    }
}

TEST_F(Crypto, AesMatchesOpensslAndRoundTrips) {
    // The second text is exactly 32 bytes long and still gains a full block of padding, which is
    // why its cipher is 64 bytes: the padding must always be there for decryption to remove.
    struct Case {
        std::string text, cipher;
    } cases[] = {
        {"admin", "711218956b4e0601787b8e50f0d6c08628a2e53fa161df41a39861d778dff793"},
        {"0123456789abcdef0123456789abcdef",
         "1232b774d29e8a3684459df1fcf1356bc9607d36eba0a2dd5829836c57ef4e79"
         "29fe26bbb3f502c292d4667f448c068312f86cd2701f3f877fc457c966f736a9"},
    };
    for (const auto &c : cases) {
        uint8_t out[128];
        int n = 0;
        ASSERT_EQ(swAesEncrypt(c.text.c_str(), int(c.text.size()), out, &n), 0);
        EXPECT_EQ(hex(out, size_t(n)), c.cipher);
        // Two digits for each of the 128 bytes that out can hold, plus the NUL.
        char text[257];
        ASSERT_EQ(ConvertAesHexToStr(out, n, text), 0);
        EXPECT_EQ(text, c.cipher);
        EXPECT_EQ(AesStrValid(text), 0);
        uint8_t back[128];
        int m = 0;
        ASSERT_EQ(ConvertAesStrToHex(text, int(std::strlen(text)), back, &m), 0);
        ASSERT_EQ(m, n);
        EXPECT_EQ(std::memcmp(back, out, size_t(n)), 0);
        // The decrypted text comes back without its padding, so it must equal the input exactly.
        std::string plain;
        ASSERT_EQ(crypto_test::aesDecrypt(back, m, &plain), 0);
        EXPECT_EQ(plain, c.text);
    }
}

TEST_F(Crypto, AesOutputSizesFitThePasswordFields) {
    // Up to 31 characters fit the 40-byte account field; enable passwords need 32 or 64.
    std::string pw;
    // pw gains one character per round, which keeps its length equal to len.
    for (int len = 0; len <= 63; ++len, pw += 'x') {
        uint8_t out[64];
        int n = 0;
        ASSERT_EQ(swAesEncrypt(pw.c_str(), len, out, &n), 0);
        // Padding adds at least one byte and rounds up to a multiple of 32: 31 characters give 32
        // bytes, 32 give 64, and 63 still give 64, the size of out.
        EXPECT_EQ(n, len < 32 ? 32 : 64) << len;
        EXPECT_EQ(n, swAesCipherLength(len));
    }
    uint8_t big[256];
    int n;
    // 128 characters are refused although big could hold the padded result, so the limit lies in
    // the function and not in the caller's buffer.
    EXPECT_EQ(swAesEncrypt(std::string(128, 'x').c_str(), 128, big, &n), -1);
}

TEST_F(Crypto, AesTextFormRejectsWhatIsNotOne) {
    const std::string good(64, 'a');
    EXPECT_EQ(AesStrValid(good.c_str()), 0);
    EXPECT_EQ(AesStrValid(std::string(64, 'A').c_str()), 0);
    // In turn: empty, an odd number of digits, 32 digits (only 16 bytes, less than one padded
    // block), a character that is not hex, and 320 digits, which is too long even though it is a
    // multiple of 64.
    for (std::string bad : {std::string(), std::string(63, 'a'), std::string(32, 'a'), good.substr(0, 63) + "g",
                            std::string(320, 'a')})
        EXPECT_EQ(AesStrValid(bad.c_str()), -1) << bad;
    uint8_t out[160];
    int n;
    EXPECT_EQ(ConvertAesStrToHex("zz", 2, out, &n), -1);
    EXPECT_EQ(AesStrValid(nullptr), -1);
}

TEST_F(Crypto, AesKeyIsTheProductSetting) {
    uint8_t a[32], b[32];
    int n;
    ASSERT_EQ(swAesEncrypt("admin", 5, a, &n), 0);
    // Loading a second file replaces the key at once; the next encryption must already use it.
    ASSERT_EQ(product::load(writeProductFile({{"aes_key", "00112233445566778899aabbccddeeff"}})), "");
    ASSERT_EQ(swAesEncrypt("admin", 5, b, &n), 0);
    EXPECT_NE(std::memcmp(a, b, 32), 0);
}

TEST_F(Crypto, DesMatchesOpenssl) {
    const uint8_t key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    struct Case {
        std::vector<uint8_t> plain;
        std::string cipher;
    } cases[] = {
        {unhex("0123456789abcdef"), "85e813540f0ab405"},
        // 12 bytes: encryption fills the last block with zeros.
        {std::vector<uint8_t>{'f', 'a', 'c', 't', 'o', 'r', 'y', '-', 't', 'e', 's', 't'}, "a6568d4ab2d5794d2ea749ebd89ef76a"},
    };
    for (const auto &c : cases) {
        uint8_t out[32];
        // The last argument is 1 to encrypt and 0 to decrypt. The return value is the number of
        // bytes written, so 12 bytes of input give 16.
        int n = des_min_do(c.plain.data(), int(c.plain.size()), out, sizeof out, key, 1);
        ASSERT_EQ(n, int(c.cipher.size() / 2));
        EXPECT_EQ(hex(out, size_t(n)), c.cipher);
        uint8_t back[32];
        ASSERT_EQ(des_min_do(out, n, back, sizeof back, key, 0), n);
        // Zero filling leaves no trace of the original length: decryption returns 16 bytes for a
        // 12-byte input, and a caller that needs the length has to keep it elsewhere.
        std::vector<uint8_t> padded = c.plain;
        padded.resize(size_t(n), 0);
        EXPECT_EQ(std::vector<uint8_t>(back, back + n), padded);
    }
}

TEST_F(Crypto, DesRefusesBadLengthsAndSmallOutput) {
    const uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t in[16] = {}, out[16];
    EXPECT_EQ(des_min_do(in, 12, out, sizeof out, key, 0), -1);  // partial block to decrypt
    EXPECT_EQ(des_min_do(in, 9, out, 8, key, 1), -1);           // 16 bytes would not fit
    // Empty input is no error: it returns 0 bytes written, distinct from the -1 of a refusal.
    EXPECT_EQ(des_min_do(in, 0, out, sizeof out, key, 1), 0);
    EXPECT_EQ(des_min_do(in, 8, out, sizeof out, key, 2), -1);
}

const char kKey[] =
    "BgIAAACkAABSU0ExAAQAAAEAAQDRcrTuc3a17c1PiKfMx673uMqkGq9dGSOPF9HOlAT3+UZGEpXHnNSNBu30/+fATPPFkcTEceA3Cmlhj69R"
    "tN0iE23MfAFsDZ+x5zuyvvYjQytyuTapcd99kq3TeatldEYSG9dKrfJd655npyvTSzIEj+Grb3kZy+QVmyNDyR1T3A==";
const char kSig[] =
    "7ed84dd95f482bf49dd947a657121da6cc88701a151ae64a833d68a1bacd3477d3a6453e9c956102c377d1c290392e33a3fe90d45476410b"
    "b5b9bb9d0d8a85a3e75e5076fb0684b7e95e9e67ff43ee5c6e25526d077c5c92d3b75081f0c03d1597632c468956fd3e42cee1c61a2b7e61"
    "05f490f33f50b39a7b052e7138b0ba15";

TEST_F(Crypto, RsaSignatureOfTheImageDigest) {
    // The key is passed with an explicit length that excludes the NUL. 200 base64 characters carry
    // 148 bytes: 20 bytes of blob headers and the 128-byte modulus of a 1024-bit key.
    static_assert(sizeof kKey - 1 == 200);
    std::vector<uint8_t> sig = unhex(kSig);
    // An RSA signature is as long as the modulus, 1024 / 8 = 128 bytes.
    ASSERT_EQ(sig.size(), 128u);
    uint8_t digest[16];
    md5_calc(digest, "signed image part", 17);
    // Here nonzero means the signature matches and 0 means it does not, the reverse of the AES
    // functions, where 0 is success.
    EXPECT_NE(rsaVerifySignByBase64EncodePublicKeyBlob(kKey, 200, digest, 16, sig.data(), 128), 0);

    uint8_t other[16];
    md5_calc(other, "signed image parT", 17);
    EXPECT_EQ(rsaVerifySignByBase64EncodePublicKeyBlob(kKey, 200, other, 16, sig.data(), 128), 0);
    std::vector<uint8_t> bent = sig;
    // A single changed bit in the signature is enough to fail the check.
    bent[60] ^= 1;
    EXPECT_EQ(rsaVerifySignByBase64EncodePublicKeyBlob(kKey, 200, digest, 16, bent.data(), 128), 0);
    std::string badKey = kKey;
    // Character 30 encodes bits of bytes 22 and 23, past the 20 header bytes, so the blob still
    // parses as a key. The conditional makes sure the character really changes.
    badKey[30] = badKey[30] == 'A' ? 'B' : 'A';  // another modulus
    EXPECT_EQ(rsaVerifySignByBase64EncodePublicKeyBlob(badKey.c_str(), 200, digest, 16, sig.data(), 128), 0);
    // Malformed input reports 0 like a wrong signature, so a caller cannot tell the two apart. The
    // next two cases shorten the signature by one byte and the key text by one base64 group.
    EXPECT_EQ(rsaVerifySignByBase64EncodePublicKeyBlob("!!!!", 4, digest, 16, sig.data(), 128), 0);
    EXPECT_EQ(rsaVerifySignByBase64EncodePublicKeyBlob(kKey, 200, digest, 16, sig.data(), 127), 0);
    EXPECT_EQ(rsaVerifySignByBase64EncodePublicKeyBlob(kKey, 196, digest, 16, sig.data(), 128), 0);
}

}  // namespace

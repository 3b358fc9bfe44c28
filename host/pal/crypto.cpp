// Crypto helpers over libcrypto's EVP interface.
#include "pal/crypto.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "pal/product.h"

namespace {

// Passwords: AES-128-CBC with a zero IV, so equal passwords give equal bytes
// (the stores compare ciphertexts). The text is padded PKCS#7-style to a
// multiple of 32 bytes: up to 31 characters give 32 bytes, up to 63 give 64.
constexpr int kAesUnit = 32;
// 127 is the longest text whose padded form still fits 128 bytes: 127 / 32 + 1 = 4 units. That
// also fixes the longest printable form at 256 hex digits, the bound AesStrValid works with.
constexpr int kAesMaxText = 127;

// The key is read from the product facts on each call, so a later product::load changes the key
// for the next encryption. False when the setting does not have exactly 32 characters.
bool aesKey(uint8_t key[16]) {
    std::string hex = product::value("aes_key");
    if (hex.size() != 32) return false;
    for (int i = 0; i < 16; ++i) {
        unsigned v;
        // The width in %2x stops each read after two digits, so pair i starts at offset 2 * i.
        // With text starting "0a1b", i = 1 reads "1b" and stores 27.
        if (std::sscanf(hex.c_str() + 2 * i, "%2x", &v) != 1) return false;
        key[i] = uint8_t(v);
    }
    return true;
}

// One pass of a block cipher without padding; false on any failure.
bool cipherRun(const EVP_CIPHER *cipher, const uint8_t *key, const uint8_t *iv, int encrypt, const uint8_t *in,
               int length, uint8_t *out) {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (!ctx) return false;
    int n = 0, tail = 0;
    // The chain stops at the first step that fails. Padding is switched off after the init that
    // sets up the context and before any data goes in. The final call then fails on a partial
    // block, and the output must be exactly as long as the input, so callers pass whole blocks.
    bool ok = EVP_CipherInit_ex2(ctx, cipher, key, iv, encrypt, nullptr) == 1 && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
              EVP_CipherUpdate(ctx, out, &n, in, length) == 1 && EVP_CipherFinal_ex(ctx, out + n, &tail) == 1 &&
              n + tail == length;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

// Single DES lives in the legacy provider; it is loaded into a context of
// our own so the rest of the process keeps the default algorithms only.
const EVP_CIPHER *desEcb() {
    // The static is initialised once, even with several threads calling. A failure is remembered
    // too: the null pointer stays and each later DES call returns -1. The library context is kept
    // for the life of the process because the fetched cipher depends on it.
    static EVP_CIPHER *cipher = [] {
        OSSL_LIB_CTX *lib = OSSL_LIB_CTX_new();
        // Loading a provider explicitly turns off the automatic fallback to the default one, so
        // both are named here.
        if (!lib || !OSSL_PROVIDER_load(lib, "legacy") || !OSSL_PROVIDER_load(lib, "default")) return (EVP_CIPHER *)nullptr;
        return EVP_CIPHER_fetch(lib, "DES-ECB", nullptr);
    }();
    return cipher;
}

int hexNibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void md5_calc(uint8_t digest[16], const void *data, size_t length) {
    unsigned n = 0;
    // The function has no return value, so a failed digest reaches the caller as 16 zero bytes.
    if (EVP_Digest(data, length, digest, &n, EVP_md5(), nullptr) != 1) std::memset(digest, 0, 16);
}

int swAesCipherLength(int textLength) {
    if (textLength < 0 || textLength > kAesMaxText) return -1;
    // The added unit guarantees at least one padding byte even for a full block: 0 and 31 give 32,
    // 32 gives 64, 127 gives 128.
    return (textLength / kAesUnit + 1) * kAesUnit;
}

int swAesEncrypt(const char *text, int length, uint8_t *out, int *outLength) {
    int total = swAesCipherLength(length);
    uint8_t key[16];
    if (!text || !out || !outLength || total < 0 || !aesKey(key)) return -1;
    // The whole buffer starts as padding and the text then overwrites the front. For 5 characters,
    // total is 32 and the last 27 bytes each hold 27; an empty text gives 32 bytes of value 32.
    std::vector<uint8_t> plain(size_t(total), uint8_t(total - length));
    std::memcpy(plain.data(), text, size_t(length));
    static const uint8_t iv[16] = {};
    if (!cipherRun(EVP_aes_128_cbc(), key, iv, 1, plain.data(), total, out)) return -1;
    *outLength = total;
    return 0;
}

int AesStrValid(const char *text) {
    if (!text) return -1;
    // The scan stops one character past the longest valid form. An overlong string therefore shows
    // up as 257 and is refused without reading further.
    size_t n = strnlen(text, 2 * (kAesMaxText + 1) + 1);
    if (n == 0 || n % (2 * kAesUnit) != 0 || n > 2 * (kAesMaxText + 1)) return -1;
    for (size_t i = 0; i < n; ++i)
        if (hexNibble(text[i]) < 0) return -1;
    return 0;
}

int ConvertAesStrToHex(const char *text, int length, uint8_t *out, int *outLength) {
    if (!text || !out || !outLength || length <= 0) return -1;
    // The text need not be terminated at length: the copy ends there or at an earlier NUL, and
    // supplies the terminator AesStrValid relies on.
    std::string t(text, strnlen(text, size_t(length)));
    if (AesStrValid(t.c_str()) != 0) return -1;
    // AesStrValid has already refused non-hex characters, so hexNibble cannot return -1 here. "4f"
    // becomes 4 << 4 | 15 = 79.
    for (size_t i = 0; i < t.size() / 2; ++i) out[i] = uint8_t(hexNibble(t[2 * i]) << 4 | hexNibble(t[2 * i + 1]));
    *outLength = int(t.size() / 2);
    return 0;
}

int ConvertAesHexToStr(const uint8_t *bytes, int length, char *text) {
    if (!bytes || !text || length < 0) return -1;
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < length; ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 15];
    }
    text[2 * length] = '\0';
    return 0;
}

int des_min_do(const uint8_t *in, int inLength, uint8_t *out, int outCapacity, const uint8_t key[8], int direction) {
    if (!in || !out || !key || inLength < 0 || (direction != 0 && direction != 1)) return -1;
    // Encryption zero-fills the last block; decryption takes whole blocks only.
    if (direction == 0 && inLength % 8 != 0) return -1;
    // Rounds up to whole blocks: 13 bytes become 16, and 16 stay 16. Decryption lengths are
    // already multiples of 8 and do not change.
    int total = (inLength + 7) / 8 * 8;
    if (total > outCapacity) return -1;
    // Empty input succeeds without loading the DES provider.
    if (total == 0) return 0;
    const EVP_CIPHER *des = desEcb();
    if (!des) return -1;
    std::vector<uint8_t> buf(size_t(total), 0);
    // Working from a zero-filled copy supplies the fill bytes and lets in and out be the same
    // buffer. The original length is not stored anywhere, so decrypting returns the fill bytes as
    // well.
    std::memcpy(buf.data(), in, size_t(inLength));
    if (!cipherRun(des, key, nullptr, direction, buf.data(), total, out)) return -1;
    return total;
}

int rsaVerifySignByBase64EncodePublicKeyBlob(const char *keyText, int keyLength, const uint8_t *digest, int digestLength,
                                             const uint8_t *signature, int signatureLength) {
    // Here 0 means "not valid", unlike the functions above where 0 is success. Bad arguments, an
    // unreadable key and a wrong signature all give the same answer.
    if (!keyText || !digest || !signature || keyLength <= 0 || keyLength % 4 != 0 || digestLength != 16 ||
        signatureLength <= 0)
        return 0;
    if (strnlen(keyText, size_t(keyLength)) != size_t(keyLength)) return 0;
    std::vector<uint8_t> blob(size_t(keyLength) / 4 * 3);
    int n = EVP_DecodeBlock(blob.data(), reinterpret_cast<const unsigned char *>(keyText), keyLength);
    if (n < 0) return 0;
    // EVP_DecodeBlock counts each '=' as a decoded zero byte, so those are taken off again. A
    // 148-byte blob is 200 characters ending in "==": 150 decoded bytes minus 2 gives 148.
    for (int i = keyLength - 1; i >= 0 && keyText[i] == '='; --i) --n;
    const unsigned char *p = blob.data();
    EVP_PKEY *key = b2i_PublicKey(&p, n);
    if (!key) return 0;
    int valid = 0;
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key, nullptr);
    // The signature must be as long as the modulus, 128 bytes for a 1024-bit key. Setting MD5 as
    // the signature digest makes the check expect the MD5 identifier inside the padding, while the
    // data passed in is the finished digest and is not hashed again.
    if (ctx && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA && EVP_PKEY_get_size(key) == signatureLength &&
        EVP_PKEY_verify_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_CTX_set_signature_md(ctx, EVP_md5()) == 1)
        valid = EVP_PKEY_verify(ctx, signature, size_t(signatureLength), digest, size_t(digestLength)) == 1;
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
    return valid;
}

namespace crypto_test {

int aesDecrypt(const uint8_t *bytes, int length, std::string *text) {
    uint8_t key[16];
    if (!bytes || !text || length <= 0 || length % kAesUnit != 0 || !aesKey(key)) return -1;
    std::vector<uint8_t> plain(static_cast<size_t>(length));
    static const uint8_t iv[16] = {};
    if (!cipherRun(EVP_aes_128_cbc(), key, iv, 0, bytes, length, plain.data())) return -1;
    // The last byte tells how many bytes to drop, and each of those must hold the same value. With
    // 32 bytes ending in 27 times 27, 5 characters remain; a pad of 32 on a 32-byte input gives an
    // empty text.
    int pad = plain.back();
    if (pad < 1 || pad > kAesUnit) return -1;
    for (int i = 0; i < pad; ++i)
        if (plain[size_t(length - 1 - i)] != pad) return -1;
    text->assign(reinterpret_cast<const char *>(plain.data()), size_t(length - pad));
    return 0;
}

}  // namespace crypto_test

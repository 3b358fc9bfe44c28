#include "core/md5.h"

#include <cstring>

namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr int kShift[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

inline uint32_t l_rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t l_le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void md5_transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) m[i] = l_le32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        switch (i >> 4) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        case 1: f = (d & b) | (~d & c); g = (5 * i + 1) & 15; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) & 15; break;
        default: f = c ^ (b | ~d); g = (7 * i) & 15; break;
        }
        const uint32_t t = d;
        d = c;
        c = b;
        b = b + l_rotl(a + f + kSine[i] + m[g], kShift[(i >> 4) * 4 + (i & 3)]);
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void md5_init(Md5State *ctx) {
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xEFCDAB89;
    ctx->state[2] = 0x98BADCFE;
    ctx->state[3] = 0x10325476;
    ctx->bits = 0;
    std::memset(ctx->block, 0, sizeof ctx->block);
}

void md5_update(Md5State *ctx, const void *data, size_t length) {
    const auto *p = static_cast<const uint8_t *>(data);
    size_t have = (ctx->bits >> 3) & 63;
    ctx->bits += uint64_t(length) << 3;
    if (have) {
        const size_t take = length < 64 - have ? length : 64 - have;
        std::memcpy(ctx->block + have, p, take);
        p += take;
        length -= take;
        have += take;
        if (have < 64) return;
        md5_transform(ctx->state, ctx->block);
    }
    for (; length >= 64; p += 64, length -= 64) md5_transform(ctx->state, p);
    if (length) std::memcpy(ctx->block, p, length);
}

void md5_final(Md5State *ctx, uint8_t digest[16]) {
    uint8_t count[8];
    for (int i = 0; i < 8; ++i) count[i] = uint8_t(ctx->bits >> (8 * i));
    static const uint8_t pad[64] = {0x80};
    const size_t have = (ctx->bits >> 3) & 63;
    md5_update(ctx, pad, have < 56 ? 56 - have : 120 - have);
    md5_update(ctx, count, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = uint8_t(ctx->state[i] >> (8 * j));
    std::memset(ctx, 0, sizeof *ctx);
}

void md5_digest(uint8_t digest[16], const void *data, size_t length) {
    Md5State ctx;
    md5_init(&ctx);
    md5_update(&ctx, data, length);
    md5_final(&ctx, digest);
}

int md5_digest_check(const uint8_t expected[16], const void *data, size_t length) {
    uint8_t got[16];
    md5_digest(got, data, length);
    return std::memcmp(got, expected, 16) == 0 ? 1 : 0;
}

void md5_digest_vector(size_t count, const uint8_t *const addr[], const uint32_t len[], uint8_t digest[16]) {
    Md5State ctx;
    md5_init(&ctx);
    for (size_t i = 0; i < count; ++i) md5_update(&ctx, addr[i], len[i]);
    md5_final(&ctx, digest);
}

int md5_hmac_vector(const uint8_t *key, size_t keyLength, size_t count, const uint8_t *const addr[],
                    const uint32_t len[], uint8_t digest[16]) {
    if (count > 5) return -1;
    uint8_t keyDigest[16];
    if (keyLength > 64) {
        md5_digest(keyDigest, key, keyLength);
        key = keyDigest;
        keyLength = 16;
    }
    uint8_t pad[64] = {};
    if (keyLength) std::memcpy(pad, key, keyLength);
    for (auto &b : pad) b ^= 0x36;

    Md5State ctx;
    md5_init(&ctx);
    md5_update(&ctx, pad, 64);
    for (size_t i = 0; i < count; ++i) md5_update(&ctx, addr[i], len[i]);
    uint8_t inner[16];
    md5_final(&ctx, inner);

    for (auto &b : pad) b ^= 0x36 ^ 0x5C;
    md5_init(&ctx);
    md5_update(&ctx, pad, 64);
    md5_update(&ctx, inner, 16);
    md5_final(&ctx, digest);
    return 0;
}

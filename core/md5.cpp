/*
 * Computes MD5 digests, and HMACs built on them, over data given in one or several pieces. A
 * context goes through md5_init, any number of md5_update calls and md5_final; it carries the four
 * state words, the length in bits and the bytes of an unfinished block. md5_update passes each
 * full 64 bytes to md5_transform, and md5_final pads through md5_update too. The one-shot,
 * checking, vector and HMAC functions run this same sequence on a context of their own.
 */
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

// n must be 1 to 31, since a shift by 32 is undefined; the steps use 4 to 23.
inline uint32_t l_rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Assembles the word byte by byte, so the result does not depend on the host's byte order and p
// needs no alignment.
inline uint32_t l_le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// Four rounds of sixteen steps, unrolled: the save compares up to 1.5 MB and
// firmware checks digest 16 MB.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// Takes the bit of x where z is 1 and of y where z is 0: with z = 1, y ^ (x ^ y) leaves x. MD5_F
// selects in the same way, with x choosing between y and z.
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// Overwrites only a. Callers rotate the four names from step to step instead of moving values, so
// after four steps each variable is back in its first role.
#define MD5_STEP(f, a, b, c, d, x, t, s) (a) = (b) + l_rotl((a) + MD5_##f((b), (c), (d)) + (x) + (t), (s))

// Mixes one 64-byte block into state. The order of the steps matters, since each one uses the
// result of the step before.
void md5_transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) m[i] = l_le32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    MD5_STEP(F, a, b, c, d, m[0], kSine[0], 7);
    MD5_STEP(F, d, a, b, c, m[1], kSine[1], 12);
    MD5_STEP(F, c, d, a, b, m[2], kSine[2], 17);
    MD5_STEP(F, b, c, d, a, m[3], kSine[3], 22);
    MD5_STEP(F, a, b, c, d, m[4], kSine[4], 7);
    MD5_STEP(F, d, a, b, c, m[5], kSine[5], 12);
    MD5_STEP(F, c, d, a, b, m[6], kSine[6], 17);
    MD5_STEP(F, b, c, d, a, m[7], kSine[7], 22);
    MD5_STEP(F, a, b, c, d, m[8], kSine[8], 7);
    MD5_STEP(F, d, a, b, c, m[9], kSine[9], 12);
    MD5_STEP(F, c, d, a, b, m[10], kSine[10], 17);
    MD5_STEP(F, b, c, d, a, m[11], kSine[11], 22);
    MD5_STEP(F, a, b, c, d, m[12], kSine[12], 7);
    MD5_STEP(F, d, a, b, c, m[13], kSine[13], 12);
    MD5_STEP(F, c, d, a, b, m[14], kSine[14], 17);
    MD5_STEP(F, b, c, d, a, m[15], kSine[15], 22);
    // From here the message words are taken in another order: step i of this round reads word (5i
    // + 1) mod 16, giving 1, 6, 11, 0 and so on.
    MD5_STEP(G, a, b, c, d, m[1], kSine[16], 5);
    MD5_STEP(G, d, a, b, c, m[6], kSine[17], 9);
    MD5_STEP(G, c, d, a, b, m[11], kSine[18], 14);
    MD5_STEP(G, b, c, d, a, m[0], kSine[19], 20);
    MD5_STEP(G, a, b, c, d, m[5], kSine[20], 5);
    MD5_STEP(G, d, a, b, c, m[10], kSine[21], 9);
    MD5_STEP(G, c, d, a, b, m[15], kSine[22], 14);
    MD5_STEP(G, b, c, d, a, m[4], kSine[23], 20);
    MD5_STEP(G, a, b, c, d, m[9], kSine[24], 5);
    MD5_STEP(G, d, a, b, c, m[14], kSine[25], 9);
    MD5_STEP(G, c, d, a, b, m[3], kSine[26], 14);
    MD5_STEP(G, b, c, d, a, m[8], kSine[27], 20);
    MD5_STEP(G, a, b, c, d, m[13], kSine[28], 5);
    MD5_STEP(G, d, a, b, c, m[2], kSine[29], 9);
    MD5_STEP(G, c, d, a, b, m[7], kSine[30], 14);
    MD5_STEP(G, b, c, d, a, m[12], kSine[31], 20);
    // This round reads word (3i + 5) mod 16: 5, 8, 11, 14.
    MD5_STEP(H, a, b, c, d, m[5], kSine[32], 4);
    MD5_STEP(H, d, a, b, c, m[8], kSine[33], 11);
    MD5_STEP(H, c, d, a, b, m[11], kSine[34], 16);
    MD5_STEP(H, b, c, d, a, m[14], kSine[35], 23);
    MD5_STEP(H, a, b, c, d, m[1], kSine[36], 4);
    MD5_STEP(H, d, a, b, c, m[4], kSine[37], 11);
    MD5_STEP(H, c, d, a, b, m[7], kSine[38], 16);
    MD5_STEP(H, b, c, d, a, m[10], kSine[39], 23);
    MD5_STEP(H, a, b, c, d, m[13], kSine[40], 4);
    MD5_STEP(H, d, a, b, c, m[0], kSine[41], 11);
    MD5_STEP(H, c, d, a, b, m[3], kSine[42], 16);
    MD5_STEP(H, b, c, d, a, m[6], kSine[43], 23);
    MD5_STEP(H, a, b, c, d, m[9], kSine[44], 4);
    MD5_STEP(H, d, a, b, c, m[12], kSine[45], 11);
    MD5_STEP(H, c, d, a, b, m[15], kSine[46], 16);
    MD5_STEP(H, b, c, d, a, m[2], kSine[47], 23);
    // The last round reads word 7i mod 16: 0, 7, 14, 5.
    MD5_STEP(I, a, b, c, d, m[0], kSine[48], 6);
    MD5_STEP(I, d, a, b, c, m[7], kSine[49], 10);
    MD5_STEP(I, c, d, a, b, m[14], kSine[50], 15);
    MD5_STEP(I, b, c, d, a, m[5], kSine[51], 21);
    MD5_STEP(I, a, b, c, d, m[12], kSine[52], 6);
    MD5_STEP(I, d, a, b, c, m[3], kSine[53], 10);
    MD5_STEP(I, c, d, a, b, m[10], kSine[54], 15);
    MD5_STEP(I, b, c, d, a, m[1], kSine[55], 21);
    MD5_STEP(I, a, b, c, d, m[8], kSine[56], 6);
    MD5_STEP(I, d, a, b, c, m[15], kSine[57], 10);
    MD5_STEP(I, c, d, a, b, m[6], kSine[58], 15);
    MD5_STEP(I, b, c, d, a, m[13], kSine[59], 21);
    MD5_STEP(I, a, b, c, d, m[4], kSine[60], 6);
    MD5_STEP(I, d, a, b, c, m[11], kSine[61], 10);
    MD5_STEP(I, c, d, a, b, m[2], kSine[62], 15);
    MD5_STEP(I, b, c, d, a, m[9], kSine[63], 21);
    // Adding to the old state chains the blocks together.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef MD5_STEP
#undef MD5_I
#undef MD5_H
#undef MD5_G
#undef MD5_F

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
    // The fill of the block is derived from the bit count: after 70 bytes, 560 >> 3 is 70, and 70
    // & 63 is 6. It must be read before the count grows.
    size_t have = (ctx->bits >> 3) & 63;
    ctx->bits += uint64_t(length) << 3;
    if (have) {
        // With 6 bytes held and 100 arriving, 58 complete the block and the other 42 are kept for
        // the next call.
        const size_t take = length < 64 - have ? length : 64 - have;
        std::memcpy(ctx->block + have, p, take);
        p += take;
        length -= take;
        have += take;
        if (have < 64) return;
        md5_transform(ctx->state, ctx->block);
    }
    // Full blocks are digested straight from the caller's data, without a copy through ctx->block.
    for (; length >= 64; p += 64, length -= 64) md5_transform(ctx->state, p);
    if (length) std::memcpy(ctx->block, p, length);
}

void md5_final(Md5State *ctx, uint8_t digest[16]) {
    uint8_t count[8];
    // The length is saved first, low byte first, because the padding below goes through md5_update
    // and raises ctx->bits.
    for (int i = 0; i < 8; ++i) count[i] = uint8_t(ctx->bits >> (8 * i));
    static const uint8_t pad[64] = {0x80};
    const size_t have = (ctx->bits >> 3) & 63;
    // Pads with 0x80 and zeros until 8 bytes are left in a block: 3 held bytes take 53, while 60
    // leave no room for the length and take 60, up to 120. The amount is 1 to 64, so pad always
    // suffices.
    md5_update(ctx, pad, have < 56 ? 56 - have : 120 - have);
    md5_update(ctx, count, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = uint8_t(ctx->state[i] >> (8 * j));
    // The context is all zero afterwards and needs md5_init before another use.
    std::memset(ctx, 0, sizeof *ctx);
}

void md5_digest(uint8_t digest[16], const void *data, size_t length) {
    Md5State ctx;
    md5_init(&ctx);
    md5_update(&ctx, data, length);
    md5_final(&ctx, digest);
}

// Returns 1 on a match and 0 otherwise, the reverse of memcmp's convention.
int md5_digest_check(const uint8_t expected[16], const void *data, size_t length) {
    uint8_t got[16];
    md5_digest(got, data, length);
    return std::memcmp(got, expected, 16) == 0 ? 1 : 0;
}

// Gives the digest of the pieces joined in order; where they are split makes no difference. addr
// and len must both hold count entries.
void md5_digest_vector(size_t count, const uint8_t *const addr[], const uint32_t len[], uint8_t digest[16]) {
    Md5State ctx;
    md5_init(&ctx);
    for (size_t i = 0; i < count; ++i) md5_update(&ctx, addr[i], len[i]);
    md5_final(&ctx, digest);
}

int md5_hmac_vector(const uint8_t *key, size_t keyLength, size_t count, const uint8_t *const addr[],
                    const uint32_t len[], uint8_t digest[16]) {
    // More than five pieces are refused before digest is written.
    if (count > 5) return -1;
    uint8_t keyDigest[16];
    // A key longer than one block is replaced by its 16-byte digest; a key of exactly 64 bytes is
    // used as it is.
    if (keyLength > 64) {
        md5_digest(keyDigest, key, keyLength);
        key = keyDigest;
        keyLength = 16;
    }
    // The zeros fill a short key up to the block size, and an empty key is all zeros.
    uint8_t pad[64] = {};
    if (keyLength) std::memcpy(pad, key, keyLength);
    for (auto &b : pad) b ^= 0x36;

    Md5State ctx;
    md5_init(&ctx);
    md5_update(&ctx, pad, 64);
    for (size_t i = 0; i < count; ++i) md5_update(&ctx, addr[i], len[i]);
    uint8_t inner[16];
    md5_final(&ctx, inner);

    // Turns the inner pad into the outer one without going back to the key: a key byte 0x01 is
    // 0x37 now, and 0x37 ^ 0x6A gives 0x5D, which is 0x01 ^ 0x5C.
    for (auto &b : pad) b ^= 0x36 ^ 0x5C;
    md5_init(&ctx);
    md5_update(&ctx, pad, 64);
    md5_update(&ctx, inner, 16);
    md5_final(&ctx, digest);
    return 0;
}

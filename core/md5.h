// MD5 (RFC 1321) and HMAC-MD5 (RFC 2104): the save's change test, firmware
// checks, the factory protocol and the RADIUS client.
#pragma once
#include <cstddef>
#include <cstdint>

struct Md5State {
    uint32_t state[4];   // chaining words A B C D
    uint64_t bits;       // message length so far, in bits
    uint8_t block[64];   // bytes not yet absorbed
};

void md5_init(Md5State *ctx);
void md5_update(Md5State *ctx, const void *data, size_t length);
void md5_final(Md5State *ctx, uint8_t digest[16]);
void md5_transform(uint32_t state[4], const uint8_t block[64]);

void md5_digest(uint8_t digest[16], const void *data, size_t length);
// 1 when the digest of the data equals the expected 16 bytes, else 0.
int md5_digest_check(const uint8_t expected[16], const void *data, size_t length);
// The parts taken in order as one message.
void md5_digest_vector(size_t count, const uint8_t *const addr[], const uint32_t len[], uint8_t digest[16]);
// At most five parts; with more it returns -1 and leaves the digest untouched.
int md5_hmac_vector(const uint8_t *key, size_t keyLength, size_t count, const uint8_t *const addr[],
                    const uint32_t len[], uint8_t digest[16]);

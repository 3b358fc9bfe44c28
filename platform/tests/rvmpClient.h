// A factory-protocol tool written from the framing alone: version-1 and
// version-2 packets (MD5 digest, DES-ECB data under the first 8 bytes of the
// MD5 of the two credential words), with libcrypto's own DES.
#pragma once
#include <openssl/des.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace rvmpc {

using Bytes = std::vector<uint8_t>;

inline void md5(const uint8_t *data, size_t n, uint8_t out[16]) {
    unsigned int len = 16;
    EVP_Digest(data, n, out, &len, EVP_md5(), nullptr);
}

inline void keyOf(const std::string &words, uint8_t key[8]) {
    uint8_t d[16];
    md5(reinterpret_cast<const uint8_t *>(words.data()), words.size(), d);
    std::memcpy(key, d, 8);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
inline Bytes des(const uint8_t key[8], const Bytes &in, bool encrypt) {
    DES_cblock k;
    std::memcpy(k, key, 8);
    DES_key_schedule ks;
    DES_set_key_unchecked(&k, &ks);
    Bytes out(in.size());
    for (size_t i = 0; i + 8 <= in.size(); i += 8) {
        DES_cblock a, b;
        std::memcpy(a, in.data() + i, 8);
        DES_ecb_encrypt(&a, &b, &ks, encrypt ? DES_ENCRYPT : DES_DECRYPT);
        std::memcpy(out.data() + i, b, 8);
    }
    return out;
}
#pragma GCC diagnostic pop

inline void putLength(uint8_t *h, uint32_t n) {
    for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<uint8_t>(n >> (24 - 8 * i));
}
inline uint32_t length(const Bytes &p) {
    return p.size() < 8 ? 0 : uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7];
}

// Version 1: 12-byte header, then the data; the length field says data.size()
// unless given.
inline Bytes v1(uint8_t type, uint8_t sub, const Bytes &data = {}, int64_t lengthField = -1) {
    Bytes p(12 + data.size(), 0);  // sized at once: an insert into the header warns on the device build
    p[0] = 1;
    p[1] = type;
    p[8] = 0x12;
    p[9] = 0x34;
    p[10] = sub;
    putLength(p.data(), lengthField < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(lengthField));
    std::copy(data.begin(), data.end(), p.begin() + 12);
    return p;
}

// Version 2: 28-byte header with the digest, then the encrypted data padded
// to whole 8-byte blocks.
inline Bytes v2(const uint8_t key[8], uint8_t type, uint8_t sub, Bytes data = {}) {
    data.resize((data.size() + 7) / 8 * 8, 0);
    Bytes h(28, 0);
    h[0] = 2;
    h[1] = type;
    h[8] = 0x56;
    h[9] = 0x78;
    h[10] = sub;
    putLength(h.data(), static_cast<uint32_t>(data.size()));
    Bytes plain = h;
    plain.insert(plain.end(), data.begin(), data.end());
    md5(plain.data(), plain.size(), h.data() + 12);
    Bytes enc = des(key, data, true);
    h.insert(h.end(), enc.begin(), enc.end());
    return h;
}

struct Reply {
    bool ok = false;  // the digest matched
    Bytes header;     // 28 bytes
    Bytes data;
    uint8_t info() const { return header.size() > 3 ? header[3] : 0xFF; }
};

inline Reply open(const uint8_t key[8], const Bytes &p) {
    Reply r;
    if (p.size() < 28) return r;
    r.header.assign(p.begin(), p.begin() + 28);
    const uint32_t n = length(p);
    if (28 + size_t(n) != p.size() || n % 8) return r;
    r.data = des(key, Bytes(p.begin() + 28, p.end()), false);
    Bytes plain(p.begin(), p.begin() + 12);
    plain.resize(28, 0);
    plain.insert(plain.end(), r.data.begin(), r.data.end());
    uint8_t d[16];
    md5(plain.data(), plain.size(), d);
    r.ok = std::memcmp(d, p.data() + 12, 16) == 0;
    return r;
}

inline Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

}  // namespace rvmpc

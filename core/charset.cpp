/*
 * Converts zero-ended text between GBK, UTF-16 units and UTF-8, with the units as the meeting
 * point: going from GBK to UTF-8 takes two calls. GBK codes index a constant table directly; the
 * way back is a binary search in a sorted copy of it. The four converters share one loop shape, a
 * bounded walk that returns at the zero. When one fails midway, what it wrote so far stays in the
 * destination.
 */
#include "core/charset.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

constexpr uint16_t kGbkFirst = 0x8140;
constexpr uint16_t kGbkLast = 0xFE9F;

const uint16_t kGbkToUcs2[kGbkLast - kGbkFirst + 1] = {
#include "core/charsetGbkTable.inc"
};
// 0xFE9F - 0x8140 + 1 = 32096; a table with more entries does not compile.
static_assert(sizeof(kGbkToUcs2) / sizeof(kGbkToUcs2[0]) == 32096);

uint16_t swap16(uint16_t u) {
    return static_cast<uint16_t>(u << 8 | u >> 8);
}

// Units sorted with their codes, for the reverse lookup; built on first use.
using Pair = std::pair<uint16_t, uint16_t>;
// The static is filled once, even when threads race for the first call. Zero entries have no unit
// and are left out. Sorting by unit, then code, puts the lowest code first where several share a
// unit.
const std::vector<Pair> &reverseTable() {
    static const std::vector<Pair> table = [] {
        std::vector<Pair> t;
        for (unsigned i = 0; i < std::size(kGbkToUcs2); ++i)
            if (kGbkToUcs2[i]) t.emplace_back(kGbkToUcs2[i], static_cast<uint16_t>(kGbkFirst + i));
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

}  // namespace

uint16_t charsetGbkCodeToUcs2(uint16_t code) {
    if (code < kGbkFirst || code > kGbkLast) return code;
    return kGbkToUcs2[code - kGbkFirst];
}

int charsetGbkToUcs2(const char *src, uint16_t *dst, int count, int order) {
    if (!src || !dst) return -1;
    const auto *s = reinterpret_cast<const unsigned char *>(src);
    // The bound is inclusive: with count 2, three characters without an end write three units and
    // then give -1. dst therefore needs room for count + 1 units.
    for (int i = 0; i <= count; ++i) {
        unsigned b = *s;
        if (b == 0) return i;
        if (b <= 0x80) {
            dst[i] = static_cast<uint16_t>(b);
            ++s;
            continue;
        }
        unsigned b2 = s[1];
        if (b2 == 0) return i;  // a lead byte without its trail ends the text
        // With order 0 the bytes 0x81 0x40 make 0x8140, the table's first entry.
        auto code = static_cast<uint16_t>(order == 1 ? b2 << 8 | b : b << 8 | b2);
        dst[i] = charsetGbkCodeToUcs2(code);
        s += 2;
    }
    return -1;
}

int charsetUcs2ToUtf8(const uint16_t *src, char *dst, int count, int order) {
    if (!src || !dst) return -1;
    auto *d = reinterpret_cast<unsigned char *>(dst);
    // dst needs up to 3 * (count + 1) bytes. 0x4E2D, for example, becomes E4 B8 AD.
    for (int i = 0; i <= count; ++i) {
        uint16_t u = order == 1 ? swap16(src[i]) : src[i];
        if (u == 0) return i;
        if (u < 0x80) {
            *d++ = static_cast<unsigned char>(u);
        } else if (u < 0x800) {
            *d++ = static_cast<unsigned char>(0xC0 | u >> 6);
            *d++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        } else {
            *d++ = static_cast<unsigned char>(0xE0 | u >> 12);
            *d++ = static_cast<unsigned char>(0x80 | (u >> 6 & 0x3F));
            *d++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        }
    }
    return -1;
}

int charsetUtf8ToUcs2(const char *src, uint16_t *dst, int count, int order) {
    if (!src || !dst) return -1;
    const auto *s = reinterpret_cast<const unsigned char *>(src);
    // The zero at the end is no continuation byte, so the tests below stop there and never read
    // past it.
    auto cont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    for (int i = 0; i <= count; ++i) {
        unsigned b = *s;
        uint16_t u;
        if (b == 0) return i;
        if (b < 0x80) {
            u = static_cast<uint16_t>(b);
            s += 1;
        } else if ((b & 0xE0) == 0xC0 && cont(s[1])) {
            u = static_cast<uint16_t>((b & 0x1F) << 6 | (s[1] & 0x3F));
            // Refuses overlong forms: C1 81 would decode to 0x41, which has a one-byte form.
            if (u < 0x80) return -1;
            s += 2;
        } else if ((b & 0xF0) == 0xE0 && cont(s[1]) && cont(s[2])) {
            u = static_cast<uint16_t>((b & 0x0F) << 12 | (s[1] & 0x3F) << 6 | (s[2] & 0x3F));
            if (u < 0x800) return -1;
            s += 3;
        } else {
            // Also takes four-byte sequences, whose characters do not fit one unit.
            return -1;
        }
        dst[i] = order == 1 ? swap16(u) : u;
    }
    return -1;
}

int charsetUcs2ToGbk(const uint16_t *src, char *dst, int count, int order) {
    if (!src || !dst) return -1;
    const auto &rev = reverseTable();
    auto *d = reinterpret_cast<unsigned char *>(dst);
    for (int i = 0; i <= count; ++i) {
        uint16_t u = src[i];
        if (u == 0) return i;
        if (u <= 0x80) {
            *d++ = static_cast<unsigned char>(u);
            continue;
        }
        // Code 0 sorts before every real code of u, so the search lands on the lowest one.
        auto it = std::lower_bound(rev.begin(), rev.end(), Pair{u, 0});
        if (it == rev.end() || it->first != u) return -1;
        unsigned char hi = static_cast<unsigned char>(it->second >> 8), lo = static_cast<unsigned char>(it->second);
        *d++ = order == 1 ? lo : hi;
        *d++ = order == 1 ? hi : lo;
    }
    return -1;
}

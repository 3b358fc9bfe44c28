// Address, MAC and CLI-word conversions.
#include "pal/conv.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

// Converts IPv4 addresses and MACs between text and bytes, checks host addresses against a mask,
// and quotes CLI words. The functions keep no shared state. Both parsers fill a local array and
// copy it out only once the whole text has passed, so a failure leaves the caller's output
// untouched. Addresses stay in network byte order in memory; only the legality check converts
// them, because it does arithmetic on them.
int IpStr2Int(const char *text, uint32_t *address) {
    if (!text || !address) return -1;
    uint8_t b[4];
    const char *p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && *p++ != '.') return -1;
        int digits = 0, v = 0;
        const char *start = p;
        while (*p >= '0' && *p <= '9' && digits < 4) {
            v = v * 10 + (*p++ - '0');
            ++digits;
        }
        // "010" would be octal to inet_aton and decimal to a person: refuse it.
        if (digits == 0 || digits > 3 || v > 255 || (digits > 1 && *start == '0')) return -1;
        b[i] = uint8_t(v);
    }
    if (*p != '\0') return -1;
    std::memcpy(address, b, 4);
    return 0;
}

char *IpInt2Str(uint32_t address, char *text) {
    if (!text) return text;
    uint8_t b[4];
    std::memcpy(b, &address, 4);
    std::snprintf(text, 16, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

int chkLegalIpAddr(uint32_t address, uint32_t mask) {
    uint32_t a = ntohl(address), m = ntohl(mask);
    // The mask is contiguous and leaves room for a network, a broadcast and hosts.
    if (m == 0 || (~m & (~m + 1)) != 0) return 0;
    // A /30 leaves 3 here and passes; /31 leaves 1 and /32 leaves 0.
    if ((~m) < 3) return 0;
    uint8_t first = uint8_t(a >> 24);
    if (first == 0 || first == 127 || first >= 224) return 0;  // this-network, loopback, multicast, reserved
    uint32_t host = a & ~m;
    if (host == 0 || host == ~m) return 0;  // network or broadcast address of the subnet
    return 1;
}

static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int str2ether(const char *text, uint8_t *mac) {
    // The exact length keeps the fixed offsets read below inside the text.
    if (!text || !mac || std::strlen(text) != 17) return -1;
    char sep = text[2];
    if (sep != ':' && sep != '-') return -1;
    uint8_t out[6];
    for (int i = 0; i < 6; ++i) {
        const char *p = text + i * 3;
        int hi = hexValue(p[0]), lo = hexValue(p[1]);
        if (hi < 0 || lo < 0) return -1;
        if (i < 5 && p[2] != sep) return -1;
        out[i] = uint8_t(hi << 4 | lo);
    }
    std::memcpy(mac, out, 6);
    return 0;
}

char *ether2str(const uint8_t *mac, char *out, int form) {
    if (!out) return out;
    if (!mac) {
        out[0] = '\0';
        return out;
    }
    const char *f = form == 1 ? "%02x-%02x-%02x-%02x-%02x-%02x" : "%02x:%02x:%02x:%02x:%02x:%02x";
    std::snprintf(out, 18, f, mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return out;
}

static bool needsQuotes(const char *text, size_t n) {
    if (n == 0) return true;
    // strchr also matches the terminator of its set, hence the extra test for a NUL character.
    for (size_t i = 0; i < n; ++i)
        if (std::strchr(" \t\"'\\#!?", text[i]) && text[i] != '\0') return true;
    return false;
}

char *conv2CliStr(const char *text, int length, char *out, int size) {
    if (!out || size <= 0) return out;
    if (!text) text = "";
    // With a length given, the text need not be terminated.
    size_t n = length < 0 ? std::strlen(text) : strnlen(text, size_t(length));
    size_t cap = size_t(size) - 1, o = 0;
    if (!needsQuotes(text, n)) {
        size_t k = n < cap ? n : cap;
        std::memcpy(out, text, k);
        out[k] = '\0';
        return out;
    }
    if (cap < 2) {  // not even "" fits: an empty result is the only safe one
        out[0] = '\0';
        return out;
    }
    out[o++] = '"';
    for (size_t i = 0; i < n; ++i) {
        // An escaped character is written whole or not at all. With size 6, the text a"bc yields
        // "a\"" : after the escaped quote four characters are used, and b plus the closing quote
        // would need six where five fit.
        bool esc = text[i] == '"' || text[i] == '\\';
        if (o + (esc ? 2 : 1) + 1 > cap) break;  // keep room for the closing quote
        if (esc) out[o++] = '\\';
        out[o++] = text[i];
    }
    out[o++] = '"';
    out[o] = '\0';
    return out;
}

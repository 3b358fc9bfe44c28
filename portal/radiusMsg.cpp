/*
 * Builds and decodes RADIUS packets in one byte buffer per message, with a side array of pointers
 * to the type byte of each attribute. To build one, create the message, set the request
 * authenticator, add attributes and write the length after the last of them. The authenticator
 * must come before the hidden password, which is derived from it. Decoding copies the received
 * bytes and indexes their attributes by the same layout, so printing works on both kinds. A reply
 * is checked against the request it answers, so that request must be kept, authenticator
 * unchanged, until then.
 */
#include "portal/radiusMsg.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <iterator>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "core/md5.h"

namespace {

constexpr size_t kInitialSize = 1024;
constexpr size_t kInitialAttrs = 16;

enum class AttrFormat : uint8_t { Text, Ip, Int, Opaque, Hex, Ipv6 };

struct AttrDef {
    uint8_t type;
    const char *name;
    AttrFormat format;
};

// Used for printing alone: a type with no row here can still be added and decoded, but prints as
// unknown and without its value.
constexpr AttrDef kAttrDefs[] = {
    {1, "User-Name", AttrFormat::Text},
    {2, "User-Password", AttrFormat::Opaque},
    {4, "NAS-IP-Address", AttrFormat::Ip},
    {5, "NAS-Port", AttrFormat::Int},
    {12, "Framed-MTU", AttrFormat::Int},
    {24, "State", AttrFormat::Opaque},
    {25, "Class", AttrFormat::Opaque},
    {26, "Vendor-Specific", AttrFormat::Opaque},
    {27, "Session-Timeout", AttrFormat::Int},
    {28, "Idle-Timeout", AttrFormat::Int},
    {29, "Termination-Action", AttrFormat::Int},
    {30, "Called-Station-Id", AttrFormat::Text},
    {31, "Calling-Station-Id", AttrFormat::Text},
    {32, "NAS-Identifier", AttrFormat::Text},
    {40, "Acct-Status-Type", AttrFormat::Int},
    {41, "Acct-Delay-Time", AttrFormat::Int},
    {42, "Acct-Input-Octets", AttrFormat::Int},
    {43, "Acct-Output-Octets", AttrFormat::Int},
    {44, "Acct-Session-Id", AttrFormat::Text},
    {45, "Acct-Authentic", AttrFormat::Int},
    {46, "Acct-Session-Time", AttrFormat::Int},
    {47, "Acct-Input-Packets", AttrFormat::Int},
    {48, "Acct-Output-Packets", AttrFormat::Int},
    {49, "Acct-Terminate-Cause", AttrFormat::Int},
    {50, "Acct-Multi-Session-Id", AttrFormat::Text},
    {51, "Acct-Link-Count", AttrFormat::Int},
    {52, "Acct-Input-Gigawords", AttrFormat::Int},
    {53, "Acct-Output-Gigawords", AttrFormat::Int},
    {55, "Event-Timestamp", AttrFormat::Int},
    {61, "NAS-Port-Type", AttrFormat::Int},
    {64, "Tunnel-Type", AttrFormat::Hex},
    {65, "Tunnel-Medium-Type", AttrFormat::Hex},
    {77, "Connect-Info", AttrFormat::Text},
    {79, "EAP-Message", AttrFormat::Opaque},
    {80, "Message-Authenticator", AttrFormat::Opaque},
    {81, "Tunnel-Private-Group-Id", AttrFormat::Hex},
    {85, "Acct-Interim-Interval", AttrFormat::Int},
    {95, "NAS-IPv6-Address", AttrFormat::Ipv6},
};
// Adding or removing a row means changing this number too, or the build stops.
static_assert(std::size(kAttrDefs) == 38);

const AttrDef *l_attrDef(uint8_t type) {
    for (const AttrDef &d : kAttrDefs)
        if (d.type == type) return &d;
    return nullptr;
}

// The bytes widen to int before the shift, so nothing is lost: 01 2C gives 256 + 44 = 300.
uint16_t l_getBe16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }

void l_putBe16(uint8_t *p, size_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// Moves every attribute pointer after the buffer moved.
bool l_growBuffer(RadiusMsg *msg, size_t need) {
    // Doubles until the need fits: from 1024, a need of 1500 gives 2048. A decoded message starts
    // at its exact wire size, so 50 bytes with a need of 120 goes 100, then 200.
    size_t size = msg->size ? msg->size : kInitialSize;
    while (size < need) size *= 2;
    if (size == msg->size) return true;
    // The attributes' places as offsets: the old buffer is gone after realloc.
    std::vector<size_t> at(msg->count);
    for (size_t i = 0; i < msg->count; ++i) at[i] = size_t(msg->attrs[i] - msg->buf);
    auto *buf = static_cast<uint8_t *>(std::realloc(msg->buf, size));
    // A failed realloc leaves the old block in place, and nothing in msg has changed yet, so the
    // message is still whole.
    if (!buf) return false;
    // realloc leaves the added bytes undefined; clearing them keeps the rule that unused buffer
    // space is zero, as after calloc.
    std::memset(buf + msg->size, 0, size - msg->size);
    for (size_t i = 0; i < msg->count; ++i) msg->attrs[i] = buf + at[i];
    msg->buf = buf;
    msg->size = size;
    // The header pointer lies in the buffer too and must move with it. Attribute pointers that
    // callers got earlier are not updated here and are stale after a move.
    msg->hdr = reinterpret_cast<RadiusHdr *>(buf);
    return true;
}

// Grows the pointer array by doubling, 16 to 32 to 64. The capacity changes only once the larger
// array is there, so after a failure the old array and its count still match.
bool l_addAttrPointer(RadiusMsg *msg, uint8_t *attr) {
    if (msg->count == msg->capacity) {
        const size_t capacity = msg->capacity ? msg->capacity * 2 : kInitialAttrs;
        auto *attrs = static_cast<uint8_t **>(std::realloc(msg->attrs, capacity * sizeof(uint8_t *)));
        if (!attrs) return false;
        msg->attrs = attrs;
        msg->capacity = capacity;
    }
    msg->attrs[msg->count++] = attr;
    return true;
}

// The size given must be at least a header's 20 bytes, since hdr is laid over the start of the
// buffer. The used count stays 0 and is left to the caller.
RadiusMsg *l_alloc(size_t bufferSize) {
    auto *msg = static_cast<RadiusMsg *>(std::calloc(1, sizeof(RadiusMsg)));
    if (!msg) return nullptr;
    msg->buf = static_cast<uint8_t *>(std::calloc(1, bufferSize));
    msg->attrs = static_cast<uint8_t **>(std::calloc(kInitialAttrs, sizeof(uint8_t *)));
    // Either allocation may have failed alone. The record came zeroed and its size is still 0, so
    // the normal free copes with this half-built state.
    if (!msg->buf || !msg->attrs) {
        radius_msg_free(msg);
        return nullptr;
    }
    msg->size = bufferSize;
    msg->capacity = kInitialAttrs;
    msg->hdr = reinterpret_cast<RadiusHdr *>(msg->buf);
    return msg;
}

void l_printValue(const AttrDef *def, const uint8_t *value, size_t length) {
    switch (def->format) {
    case AttrFormat::Text:
        std::printf("      Value: '");
        for (size_t i = 0; i < length; ++i) {
            // Bytes outside printable ASCII are shown as hex, so text from a server cannot send
            // control characters to the console: a newline prints as <0a>.
            if (value[i] >= ' ' && value[i] <= '~')
                std::putchar(value[i]);
            else
                std::printf("<%02x>", value[i]);
        }
        std::printf("'\n");
        break;
    case AttrFormat::Ip:
        if (length == 4) {
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, value, text, sizeof text);
            std::printf("      Value: %s\n", text);
        } else {
            std::printf("      Invalid IP address length %d\n", int(length));
        }
        break;
    case AttrFormat::Int:
        // Each byte is made unsigned before shifting, because a top byte of 0x80 or more would
        // overflow a signed int. 00 00 0E 10 prints 3600.
        if (length == 4)
            std::printf("      Value: %u\n", uint32_t(value[0]) << 24 | uint32_t(value[1]) << 16 |
                                                 uint32_t(value[2]) << 8 | value[3]);
        else
            std::printf("      Invalid INT32 length %d\n", int(length));
        break;
    case AttrFormat::Opaque:
    case AttrFormat::Hex:
        std::printf("      Value:");
        for (size_t i = 0; i < length; ++i) std::printf(" %02x", value[i]);
        std::printf("\n");
        break;
    case AttrFormat::Ipv6:
        break;
    }
}

}  // namespace

RadiusMsg *radius_msg_create(uint8_t code, uint8_t identifier) {
    RadiusMsg *msg = l_alloc(kInitialSize);
    if (!msg) return nullptr;
    msg->hdr->code = code;
    msg->hdr->identifier = identifier;
    // The first attribute therefore lands at offset 20, right behind the header. Length and
    // authenticator are still zero at this point.
    msg->used = sizeof(RadiusHdr);
    return msg;
}

void radius_msg_release(RadiusMsg *msg) {
    if (!msg) return;
    if (msg->buf) OPENSSL_cleanse(msg->buf, msg->size);  // it held a hidden password
    std::free(msg->buf);
    std::free(msg->attrs);
    msg->buf = nullptr;
    msg->hdr = nullptr;
    msg->attrs = nullptr;
    // With pointers and counts all cleared, a second release, or a free after a release, finds
    // nothing left to wipe or free twice.
    msg->size = msg->used = msg->capacity = msg->count = 0;
}

void radius_msg_free(RadiusMsg *msg) {
    radius_msg_release(msg);
    std::free(msg);
}

// Appends type, length and value at the end of the used bytes. The returned pointer leads into the
// buffer and holds only until a later add makes the buffer move.
uint8_t *radius_msg_add_attr(RadiusMsg *msg, uint8_t type, const void *data, size_t length) {
    if (!msg) return nullptr;
    if (length > RADIUS_MAX_ATTR_LEN) {
        std::printf("radius_msg_add_attr: too long attribute (%lu bytes)\n", static_cast<unsigned long>(length));
        return nullptr;
    }
    if (msg->used + length + 2 > msg->size && !l_growBuffer(msg, msg->used + length + 2)) return nullptr;
    uint8_t *attr = msg->buf + msg->used;
    attr[0] = type;
    // The length byte counts type and length as well, which is why values stop at 253: 253 + 2 is
    // 255, the most one byte holds. A five-byte name is stored with length 7.
    attr[1] = uint8_t(length + 2);
    // An empty value is allowed, and data may then be null.
    if (length) std::memcpy(attr + 2, data, length);
    msg->used += length + 2;
    if (!l_addAttrPointer(msg, attr)) return nullptr;
    return attr;
}

// Shifts fix the byte order whatever the host's own is: 19 is sent as 00 00 00 13. Returns 1 on
// success and 0 on failure, unlike the authenticator setter with its 0 and -1.
int radius_msg_add_u32(RadiusMsg *msg, uint8_t type, uint32_t value) {
    const uint8_t be[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    return radius_msg_add_attr(msg, type, be, sizeof be) != nullptr;
}

int radius_msg_set_req_auth(RadiusMsg *msg, const uint8_t *, size_t) {
    // Unpredictable, as RFC 2865 asks: a guessable one lets a forger answer
    // requests that have not been sent yet.
    if (!msg || RAND_bytes(msg->hdr->authenticator, sizeof msg->hdr->authenticator) != 1) return -1;
    return 0;
}

uint8_t *radius_msg_add_hidden_password(RadiusMsg *msg, const uint8_t *password, size_t length, const uint8_t *secret,
                                        size_t secretLength) {
    if (!msg || length > RADIUS_MAX_PASSWORD_LEN || (length && !password) || (secretLength && !secret)) return nullptr;
    uint8_t work[RADIUS_MAX_PASSWORD_LEN] = {};
    if (length) std::memcpy(work, password, length);
    // Rounds up to whole 16-byte blocks, with at least one for an empty password: 0 and 5 give 16,
    // 17 gives 32, and 128 stays 128, which just fills work. The zeros already in work are the
    // padding.
    size_t padded = length == 0 ? 16 : (length + 15) / 16 * 16;
    const uint8_t *previous = msg->hdr->authenticator;
    for (size_t off = 0; off < padded; off += 16) {
        // The first block's hash takes the secret and the request authenticator, later ones the
        // secret and the hidden block before. The server must know both to undo the XOR block by
        // block.
        const uint8_t *parts[2] = {secret, previous};
        const uint32_t lengths[2] = {uint32_t(secretLength), 16};
        uint8_t hash[16];
        md5_digest_vector(2, parts, lengths, hash);
        for (size_t i = 0; i < 16; ++i) work[off + i] ^= hash[i];
        // This block is already hidden here, and its hidden form is what the next round must hash.
        previous = work + off;
    }
    uint8_t *attr = radius_msg_add_attr(msg, RADIUS_ATTR_USER_PASSWORD, work, padded);
    OPENSSL_cleanse(work, sizeof work);
    return attr;
}

void radius_msg_set_length(RadiusMsg *msg) {
    // Copies the count as it is now, so an attribute added later needs another call. A header plus
    // a five-byte name is 20 + 7 = 27, stored as 00 1B.
    if (msg) l_putBe16(msg->hdr->length, msg->used);
}

RadiusMsg *radius_msg_decode(const uint8_t *data, size_t length) {
    if (!data || length < sizeof(RadiusHdr)) return nullptr;
    const size_t len = l_getBe16(data + 2);
    // The declared length may be shorter than the datagram but not longer. With 60 bytes received
    // and 44 declared, 44 are kept and 16 ignored; with 70 declared the message is refused.
    if (len < sizeof(RadiusHdr) || len > length) {
        std::printf("Invalid RADIUS message length\n");
        return nullptr;
    }
    if (length > len)
        std::printf("Ignored %lu extra bytes after RADIUS message\n", static_cast<unsigned long>(length - len));
    RadiusMsg *msg = l_alloc(len);
    if (!msg) return nullptr;
    std::memcpy(msg->buf, data, len);
    msg->used = len;
    for (size_t pos = sizeof(RadiusHdr); pos < len;) {
        // An attribute must fit whole inside the message's own length.
        if (len - pos < 2 || msg->buf[pos + 1] < 2 || msg->buf[pos + 1] > len - pos ||
            !l_addAttrPointer(msg, msg->buf + pos)) {
            radius_msg_free(msg);
            return nullptr;
        }
        // Lengths below 2 were refused above, so each round moves forward, and since no attribute
        // may run past len, the walk ends exactly on it.
        pos += msg->buf[pos + 1];
    }
    return msg;
}

int radius_msg_check_resp_auth(const RadiusMsg *reply, const uint8_t *secret, size_t secretLength,
                               const RadiusMsg *request) {
    if (!request) {
        std::printf("No matching Access-Request message found\n");
        return 1;
    }
    if (!reply || reply->used < sizeof(RadiusHdr)) return 1;
    const size_t len = l_getBe16(reply->hdr->length);
    // The length field was written by the sender, so it is used only if it lies within the bytes
    // held. A bare 20-byte reply has no attributes and gives 0.
    const size_t attrLen = len > sizeof(RadiusHdr) && len <= reply->used ? len - sizeof(RadiusHdr) : 0;
    // The hash covers the reply's code, identifier and length, then the request's authenticator
    // where the reply carries its own, then the reply's attributes and the secret. This ties the
    // answer to one request.
    const uint8_t *parts[4] = {reply->buf, request->hdr->authenticator, reply->buf + sizeof(RadiusHdr), secret};
    const uint32_t lengths[4] = {4, 16, uint32_t(attrLen), uint32_t(secretLength)};
    uint8_t hash[16];
    md5_digest_vector(4, parts, lengths, hash);
    // Compares in constant time, so the duration does not tell how many leading bytes matched.
    if (CRYPTO_memcmp(hash, reply->hdr->authenticator, sizeof hash) == 0) return 0;
    std::printf("Response Authenticator invalid!\n");
    return 1;
}

void radius_msg_print(const RadiusMsg *msg) {
    if (!msg || !msg->hdr) return;
    std::printf("RADIUS message: code=%d (%s) identifier=%d length=%d\n", msg->hdr->code,
                radius_msg_code_name(msg->hdr->code), msg->hdr->identifier, l_getBe16(msg->hdr->length));
    for (size_t i = 0; i < msg->count; ++i) {
        const uint8_t *attr = msg->attrs[i];
        const AttrDef *def = l_attrDef(attr[0]);
        std::printf("   Attribute %d (%s) length=%d\n", attr[0], def ? def->name : "?Unknown?", attr[1]);
        // The password attribute is listed without its value to keep even the hidden form out of
        // the log.
        if (!def || attr[0] == RADIUS_ATTR_USER_PASSWORD) continue;
        // Adding and decoding both keep the length byte at 2 or more, so this subtraction cannot
        // wrap.
        l_printValue(def, attr + 2, attr[1] - 2u);
    }
}

const char *radius_msg_code_name(int code) {
    switch (code) {
    case RADIUS_CODE_ACCESS_REQUEST: return "Access-Request";
    case RADIUS_CODE_ACCESS_ACCEPT: return "Access-Accept";
    case RADIUS_CODE_ACCESS_REJECT: return "Access-Reject";
    case RADIUS_CODE_ACCOUNTING_REQUEST: return "Accounting-Request";
    case RADIUS_CODE_ACCOUNTING_RESPONSE: return "Accounting-Response";
    case RADIUS_CODE_ACCESS_CHALLENGE: return "Access-Challenge";
    case RADIUS_CODE_STATUS_SERVER: return "Status-Server";
    case RADIUS_CODE_STATUS_CLIENT: return "Status-Client";
    case RADIUS_CODE_RESERVED: return "Reserved";
    default: return "?Unknown?";
    }
}

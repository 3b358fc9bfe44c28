// RADIUS messages (RFC 2865): building Access-Requests with a hidden
// User-Password, decoding replies and checking their Response Authenticator.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint8_t {
    RADIUS_CODE_ACCESS_REQUEST = 1,
    RADIUS_CODE_ACCESS_ACCEPT = 2,
    RADIUS_CODE_ACCESS_REJECT = 3,
    RADIUS_CODE_ACCOUNTING_REQUEST = 4,
    RADIUS_CODE_ACCOUNTING_RESPONSE = 5,
    RADIUS_CODE_ACCESS_CHALLENGE = 11,
    RADIUS_CODE_STATUS_SERVER = 12,
    RADIUS_CODE_STATUS_CLIENT = 13,
    RADIUS_CODE_RESERVED = 255,
};

enum : uint8_t {
    RADIUS_ATTR_USER_NAME = 1,
    RADIUS_ATTR_USER_PASSWORD = 2,
    RADIUS_ATTR_NAS_IP_ADDRESS = 4,
    RADIUS_ATTR_CALLING_STATION_ID = 31,
    RADIUS_ATTR_NAS_PORT_TYPE = 61,
};

inline constexpr uint32_t RADIUS_NAS_PORT_TYPE_WIRELESS = 19;  // IEEE 802.11
inline constexpr size_t RADIUS_MAX_ATTR_LEN = 253;
inline constexpr size_t RADIUS_MAX_PASSWORD_LEN = 128;

struct RadiusHdr {
    uint8_t code;
    uint8_t identifier;
    uint8_t length[2];  // big-endian, the whole message
    uint8_t authenticator[16];
};
static_assert(sizeof(RadiusHdr) == 20 && offsetof(RadiusHdr, authenticator) == 4);

struct RadiusAttrHdr {
    uint8_t type;
    uint8_t length;  // counts these two bytes
};
static_assert(sizeof(RadiusAttrHdr) == 2);

struct RadiusMsg {
    uint8_t *buf;
    size_t size;  // bytes allocated
    size_t used;  // bytes on the wire
    RadiusHdr *hdr;
    uint8_t **attrs;  // each points at an attribute's type byte in buf
    size_t capacity;
    size_t count;
};

RadiusMsg *radius_msg_create(uint8_t code, uint8_t identifier);
// Frees buffer and attribute array only; the owner frees the record.
void radius_msg_release(RadiusMsg *msg);
// Release and free the record (null is fine).
void radius_msg_free(RadiusMsg *msg);
uint8_t *radius_msg_add_attr(RadiusMsg *msg, uint8_t type, const void *data, size_t length);
int radius_msg_add_u32(RadiusMsg *msg, uint8_t type, uint32_t value);
// 16 random bytes from the system's cryptographic generator; the data (the
// client MAC) does not enter it. 0, or -1 when no random bytes could be had.
int radius_msg_set_req_auth(RadiusMsg *msg, const uint8_t *data, size_t length);
uint8_t *radius_msg_add_hidden_password(RadiusMsg *msg, const uint8_t *password, size_t length, const uint8_t *secret,
                                        size_t secretLength);
void radius_msg_set_length(RadiusMsg *msg);
RadiusMsg *radius_msg_decode(const uint8_t *data, size_t length);
// 0 when the reply's authenticator is right for the request, else 1.
int radius_msg_check_resp_auth(const RadiusMsg *reply, const uint8_t *secret, size_t secretLength,
                               const RadiusMsg *request);
void radius_msg_print(const RadiusMsg *msg);
const char *radius_msg_code_name(int code);

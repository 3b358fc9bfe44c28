// Factory and debug protocol on UDP port 1040: version 1 plain, version 2
// with an MD5 digest over each packet, DES over its data and a session that
// admits one tool at a time.
#pragma once
#include <cstddef>
#include <cstdint>

struct RvmpHeader {
    uint8_t version;
    uint8_t type;
    uint8_t code;
    uint8_t info;      // reply info
    uint8_t length[4]; // u32 big-endian: data bytes after the header
    uint8_t pktId[2];
    uint8_t subType;
    uint8_t reserved;
    uint8_t digest[16];  // version 2 only
};
static_assert(sizeof(RvmpHeader) == 28);
static_assert(offsetof(RvmpHeader, length) == 4 && offsetof(RvmpHeader, pktId) == 8 &&
              offsetof(RvmpHeader, subType) == 10 && offsetof(RvmpHeader, digest) == 12);

constexpr uint16_t kRvmpPort = 1040;
constexpr size_t kRvmpBufSize = 81920;
constexpr size_t kRvmpV1Header = 12;
constexpr size_t kRvmpV2Header = 28;

enum RvmpInfo : uint8_t {
    RVMP_OK = 0, RVMP_FAIL = 2, RVMP_UNKNOWN_SUBTYPE = 3, RVMP_BAD_VERSION = 7, RVMP_OTHER_USER = 8, RVMP_UNDECODABLE = 9,
};

uint32_t rvmpGetLength(const uint8_t *header);
void rvmpSetLength(uint8_t *header, uint32_t length);

int swRvmpdInit();
int createUdpSock();
void *rvmpEntry(void *arg);
// One received datagram of `length` bytes from `sender` (dotted text): the
// reply's length in `reply` (kRvmpBufSize bytes), 0 or less for no reply.
int RvmpPktInterfaceFunction(const uint8_t *request, size_t length, uint8_t *reply, const char *sender);
int rvmp_versionOneOpt(const uint8_t *request, size_t length, uint8_t *reply);
int rvmp_versionTwoOpt(const uint8_t *request, size_t length, uint8_t *reply, const char *sender);
// Decodes into plain (header and decrypted data, NUL after it); 0 or -1.
int rvmp_deCode(const uint8_t *packet, size_t length, uint8_t *plain, size_t capacity);
// Encodes a plain reply (header and data) into out; the packet length or -1.
int rvmp_enCode(uint8_t *plain, uint8_t *out, size_t capacity);
int rvmpCheckClient(const char *sender);
void rvmpClearClient();
int rvmpSetKey();
void rvmpRefreshSession();
void rvmpHexDump(const uint8_t *data, size_t length);
int rvmpGetTestMode();
void rvmpSetTestMode(int mode);
uint64_t rvmpSecondsSinceStart();
void swRvmpdExit();

// Commands (rvmpCmd.cpp). Each fills the reply header and data R (at
// dataOffset) from the request's D; D is zero past what was received.
int specialCmdOpt(const uint8_t *request, uint8_t *reply);
// Whether version-1 commands may change product data: only in calibration
// mode; in normal mode a version-1 tool only reads.
void rvmpSetV1WritesOpen(bool open);
bool rvmpV1WritesOpen();

namespace rvmp_test {
// Seconds of uptime seen by the protocol (null: the monotonic clock).
void setUptime(uint64_t (*fn)());
// A fresh protocol state, as at thread start.
void restart();
// The DES key of the product's credential words.
void key(uint8_t out[8]);
}  // namespace rvmp_test

// Message service to the device's other daemons (LED daemon, system process).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// On the device the envelope is 16 bytes with a 32-bit payload address at
// bytes 8-11. The host keeps every other byte as given and widens the address.
struct QnMsgEnvelope {
    uint8_t b0;
    uint8_t type;       // byte 1: 9
    uint8_t b2, b3;
    uint8_t flag;       // byte 4: 1
    uint8_t b5, b6, b7;
    const void *payload;
    uint32_t length;    // 132
};
static_assert(offsetof(QnMsgEnvelope, type) == 1);
static_assert(offsetof(QnMsgEnvelope, flag) == 4);
static_assert(offsetof(QnMsgEnvelope, payload) == 8);
static_assert(offsetof(QnMsgEnvelope, length) == 8 + sizeof(void *));
static_assert(sizeof(QnMsgEnvelope) == 8 + 2 * sizeof(void *));
#if UINTPTR_MAX == 0xFFFFFFFFu
// The device's own layout: exactly what the other daemons read.
static_assert(sizeof(QnMsgEnvelope) == 16);
static_assert(offsetof(QnMsgEnvelope, length) == 12);
#endif

// Records the envelope's first 8 bytes and a copy of its payload (journal
// Kind::Message, qnmsg_test::sent). A payload whose first u32 is 1 is a reboot
// request. -1 for a missing envelope or payload, or more than 4096 bytes.
int qnmsg_send(const QnMsgEnvelope *envelope);
int appStartUpRsp(const char *name);

// A reboot request ends the daemon with this status one second later (time
// for the web reply); scripts/run starts it again on the same device folder.
constexpr int kRebootExitStatus = 75;

namespace qnmsg_test {
struct Sent {
    uint8_t header[8];
    std::vector<uint8_t> payload;
};
std::vector<Sent> sent();
std::vector<std::string> startUps();
void clear();
// Called instead of exiting when a reboot is requested (tests).
void onReboot(void (*hook)());
}  // namespace qnmsg_test

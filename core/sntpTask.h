// SNTP client and the time task: one thread does every network time query
// and clock setting, driven by messages on a System V queue from the front
// ends, the timers and event 46.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int kSntpQueueKey = 0x4E5450;
inline constexpr uint16_t kSntpServerPort = 123;
inline constexpr int kSntpTimeout = 60;  // every caller's timeout: one second of waiting

enum : long { SNTP_MSG_STOP = 1, SNTP_MSG_SYNC = 2 };

// System V message: the type word, then 8 bytes of body.
struct SntpMsg {
    long type;        // SNTP_MSG_*
    uint32_t sender;  // thread id of the sender; not read by the task
    uint32_t rest;
};
inline constexpr size_t kSntpMsgBody = 8;
static_assert(sizeof(SntpMsg) == sizeof(long) + kSntpMsgBody && offsetof(SntpMsg, sender) == sizeof(long));

enum : int { SNTP_STATUS_RUNNING = 0, SNTP_STATUS_OK = 1, SNTP_STATUS_FAILED = 2 };

// The 48-byte packet of RFC 4330.
struct SntpPacket {
    uint8_t livnmode;  // leap indicator, version, mode
    uint8_t stratum;
    uint8_t poll;
    int8_t precision;
    uint32_t rootDelay;
    uint32_t rootDispersion;
    uint32_t refId;
    uint32_t refSec, refFrac;
    uint32_t origSec, origFrac;  // the request's transmit time, echoed
    uint32_t recvSec, recvFrac;
    uint32_t txSec, txFrac;      // big-endian on the wire
};
static_assert(sizeof(SntpPacket) == 48 && offsetof(SntpPacket, origSec) == 24 && offsetof(SntpPacket, txSec) == 40);

int swSysTimeTaskStart();
uint32_t swSntpSetAutoGetTime();
int swSntpStop(long type);
int swSntpSendMsg(const SntpMsg *msg);
int swSntpGetStatus();
uint32_t swSysTimeSetSntp();
void swSysTimeMgmtIpNotify(void *payload);
void swSntpTimerExpired(void *arg);
// Both servers as dotted text ("0.0.0.0" when unset); each buffer 18 bytes.
uint32_t swSntpGetPreferSrv(char *prefer, char *backup);
int swSntpSyncServer(const char *server, int timeout);
uint32_t swSntpSetSntptimeToSystem(const char *server, int timeout);
int sntpGetTime(const char *server, int timeout, uint32_t *sec, uint32_t *nsec);
// address in network order.
int sntpQueryServer(uint32_t address, int timeout, uint32_t *sec, uint32_t *nsec);

namespace sntp_test {
// Moves the calling thread, and the threads it starts from then on, into an
// IPC namespace of its own so the queue never lands on the host's; false
// without the right to.
bool isolateIpc();
// Timer ids of the task (-1 none); read them while the task is idle.
int periodTimer();
int retryTimer();
// Messages the task has handled so far.
int handledCount();
}  // namespace sntp_test

/*
 * Keeps the system clock set from network time servers on one dedicated thread. Front ends, timers
 * and an event callback only post messages on a System V queue, so requests are handled one at a
 * time in the order they were sent. A sync message makes the thread try the preferred server, then
 * the backup. Success sets the clock and starts the periodic timer, failure starts a retry, and
 * both timers post the same sync message again. The outcome reaches other threads through an
 * atomic status.
 */
#include "core/sntpTask.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/debugSwitch.h"
#include "core/logCodes.h"
#include "core/shr_err.h"
#include "core/sysTime.h"
#include "pal/clock.h"
#include "pal/pal.h"
#include "pal/timer.h"

namespace {

enum : uint32_t { FN_SET_TO_SYSTEM = 11, FN_SET_SNTP = 12, FN_AUTO = 13, FN_PREFER = 15 };

// Seconds from the NTP epoch (1900) to the Unix epoch (1970). The subtraction is done in 32 bits
// and wraps, so NTP seconds that have rolled over in 2036 still convert: 1 - 2208988800 gives
// 2085978497, which is in February 2036.
constexpr uint32_t kNtpToUnix = 2208988800u;
constexpr time_t kStartupClock = 1388534400;  // 2014-01-01 00:00:00 UTC
constexpr uint32_t kRetrySeconds = 60;

// Written by the task, read by the front ends after their wait.
std::atomic<int> g_status{SNTP_STATUS_RUNNING};
std::atomic<int> g_handled{0};

// Owned by the task thread alone.
struct SntpState {
    // Preferred server first, backup second; the longest dotted address takes 16 bytes with its
    // ending zero.
    char server[2][18];
    int periodTimer = -1;
    int retryTimer = -1;
    uint16_t serverPort = 0;  // network order
    uint16_t localPort = 0;
} g_sntp;

uint32_t code(uint32_t fn, uint32_t reason) { return shrErrMake(SHR_LAYER_APPLY, SHR_MOD_TIME, fn, reason); }

// Setting the id back to -1 makes a second call do nothing, so callers need not know whether a
// timer is set.
void deleteTimer(int &id) {
    if (id == -1) return;
    del_timer(id);
    id = -1;
}

int addTimer(uint32_t seconds, int count) {
    TimerInterval iv{seconds, 0};
    return add_timer(&iv, swSntpTimerExpired, nullptr, count);  // the timer service journals it
}

int openQueue(int mode) { return msgget(kSntpQueueKey, IPC_CREAT | mode); }

// Bits 0-2 are the mode and bits 3-5 the version. 0x20 is the version's top bit, so versions 1 to
// 3 pass and 4 to 7 are refused. The echoed times are compared without ntohl because the server
// returns the request's bytes unchanged.
bool replyAcceptable(const SntpPacket &p, uint32_t sentSec, uint32_t sentFrac) {
    const uint8_t vm = p.livnmode & 0x3F;
    const uint8_t version = (p.livnmode >> 3) & 7;
    if (vm == 0 || ntohl(p.txSec) == 0 || version == 0 || (p.livnmode & 0x20)) return false;
    // Only a server's answer to this very request counts.
    if ((p.livnmode & 7) != 4 || p.stratum == 0) return false;
    return p.origSec == sentSec && p.origFrac == sentFrac;
}

void *taskMain(void *) {
    for (;;) {
        int q = openQueue(0777);
        // Without a queue the thread ends. A failed receive goes round instead and opens the queue
        // by its key again, which creates a new one if the old one was removed.
        if (q < 0) return nullptr;
        SntpMsg msg{};
        if (msgrcv(q, &msg, kSntpMsgBody, 0, 0) < 0) continue;
        // Each type other than a sync counts as a stop: with both timers gone, nothing here starts
        // another sync until one is requested. The status keeps its last value.
        if (msg.type != SNTP_MSG_SYNC) {
            deleteTimer(g_sntp.periodTimer);
            deleteTimer(g_sntp.retryTimer);
            g_handled.fetch_add(1);
            continue;
        }
        // The old result must go first, since the test after the two attempts reads this same
        // status to learn whether either succeeded.
        g_status.store(SNTP_STATUS_RUNNING);
        g_sntp.serverPort = htons(kSntpServerPort);
        g_sntp.localPort = 0;
        // swSntpGetPreferSrv writes nothing when it fails; the cleared texts are then empty and
        // swSntpSyncServer refuses them.
        std::memset(g_sntp.server, 0, sizeof g_sntp.server);
        swSntpGetPreferSrv(g_sntp.server[0], g_sntp.server[1]);
        if (swSntpSyncServer(g_sntp.server[0], kSntpTimeout) != 0) swSntpSyncServer(g_sntp.server[1], kSntpTimeout);
        // The periodic timer is left alone on failure, so an earlier schedule goes on beside the
        // retry.
        if (g_status.load() != SNTP_STATUS_OK) {
            g_status.store(SNTP_STATUS_FAILED);
            deleteTimer(g_sntp.retryTimer);
            g_sntp.retryTimer = addTimer(kRetrySeconds, 1);
        }
        // Counted last, so whoever sees the new count also finds the status and timers settled.
        g_handled.fetch_add(1);
    }
}

}  // namespace

int swSysTimeTaskStart() {
    if (openQueue(0660) < 0) {
        logEvent<LOG_TIME_INIT_FAIL>();
        return -1;
    }
    // The clock gets its start value before the thread is created, so it cannot overwrite the time
    // of that thread's first sync.
    struct timespec ts {kStartupClock, 0};
    plat_clock_settime(&ts);
    static std::atomic<bool> s_started{false};
    if (s_started.load()) return 0;
    if (pal_thread_create("sysTimeTask", 4096, 220, taskMain, nullptr) == -1) {
        logEvent<LOG_TIME_FAIL_CREAT_THREAD>();
        return -1;
    }
    s_started.store(true);
    logEvent<LOG_TIME_CREATE_THREAD>();
    return 0;
}

int swSntpSendMsg(const SntpMsg *msg) {
    if (!msg) return -1;
    // Never block a timer or a front end on a full queue whose task has gone.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Opening the queue again on the second attempt covers a queue removed between msgget and
        // msgsnd. The size passed counts only the bytes after the type word, as System V requires.
        int q = openQueue(0777);
        if (q >= 0 && msgsnd(q, msg, kSntpMsgBody, IPC_NOWAIT) == 0) return 0;
    }
    return -1;
}

// Success means only that the request was queued; the result of the sync shows later in
// swSntpGetStatus.
uint32_t swSntpSetAutoGetTime() {
    shrErrEnter(SHR_LAYER_APPLY, SHR_MOD_TIME, FN_AUTO);
    SntpMsg msg{SNTP_MSG_SYNC, static_cast<uint32_t>(pal_thread_self()), 0};
    if (swSntpSendMsg(&msg) != 0) {
        uint32_t rc = code(FN_AUTO, SYSTIME_ERR_PARAM);
        debugInfo(rc, debugSysTime, "%s:%d,v=%X\n", "swSntpSetAutoGetTime", __LINE__, shrErrReason(rc));
        return rc;
    }
    return code(FN_AUTO, 0);
}

// The type must be positive or msgsnd refuses it, and SNTP_MSG_SYNC passed here would start a
// sync.
int swSntpStop(long type) {
    SntpMsg msg{type, static_cast<uint32_t>(pal_thread_self()), 0};
    return swSntpSendMsg(&msg);
}

int swSntpGetStatus() { return g_status.load(); }

uint32_t swSysTimeSetSntp() {
    shrErrEnter(SHR_LAYER_APPLY, SHR_MOD_TIME, FN_SET_SNTP);
    uint32_t rc = swSntpSetAutoGetTime();
    if (shrErrFailed(rc)) {
        debugInfo(rc, debugSysTime, "%s:%d,v=%X\n", "swSysTimeSetSntp", __LINE__, shrErrReason(rc));
        return code(FN_SET_SNTP, shrErrReason(rc));
    }
    // Two servers at one second of waiting each fit into this pause when the task is idle. A
    // status still at RUNNING afterwards is reported as a failure too.
    plat_sleep(4);
    return code(FN_SET_SNTP, g_status.load() == SNTP_STATUS_OK ? 0u : uint32_t(SYSTIME_ERR_SNTP));
}

// The event is delivered on the publisher's thread (at start-up, the one
// that brings the modules up): the task does the sync on its own thread,
// and nobody waits the four seconds a front end's request waits.
void swSysTimeMgmtIpNotify(void *) { swSntpSetAutoGetTime(); }

void swSntpTimerExpired(void *) { swSntpSetAutoGetTime(); }

uint32_t swSntpGetPreferSrv(char *prefer, char *backup) {
    shrErrEnter(SHR_LAYER_APPLY, SHR_MOD_TIME, FN_PREFER);
    SysTimeCfg cfg;
    if (!prefer || !backup || shrErrFailed(ucSysTimeGetConfig(&cfg))) return code(FN_PREFER, SYSTIME_ERR_PARAM);
    // The record holds the addresses in host order, while inet_ntop expects network order.
    struct in_addr a {htonl(cfg.ntpServer)}, b {htonl(cfg.ntpBackup)};
    inet_ntop(AF_INET, &a, prefer, 18);
    inet_ntop(AF_INET, &b, backup, 18);
    return code(FN_PREFER, 0);
}

// Belongs on the task's thread, because it replaces the timer ids in g_sntp without a lock.
int swSntpSyncServer(const char *server, int timeout) {
    if (!server || !*server) return -1;
    if (shrErrFailed(swSntpSetSntptimeToSystem(server, timeout))) return -1;
    g_status.store(SNTP_STATUS_OK);
    deleteTimer(g_sntp.periodTimer);
    deleteTimer(g_sntp.retryTimer);
    int rate = ucSysTimeGetUpdateRate();
    // The rate is in hours: 24 gives a period of 86400 seconds, counted afresh from this sync.
    g_sntp.periodTimer = addTimer(uint32_t(rate) * 3600, -1);
    return 0;
}

uint32_t swSntpSetSntptimeToSystem(const char *server, int timeout) {
    shrErrEnter(SHR_LAYER_APPLY, SHR_MOD_TIME, FN_SET_TO_SYSTEM);
    uint32_t sec = 0, nsec = 0;
    // The low byte of -1 is 0xFF, a non-zero reason, so callers see a failure although no layer or
    // function number was packed.
    if (sntpGetTime(server, timeout, &sec, &nsec) != 0) return uint32_t(-1);
    logEvent<LOG_TIME_GET_NTP_SERVER>();
    struct timespec ts {static_cast<time_t>(sec), static_cast<long>(nsec)};
    if (plat_clock_settime(&ts) != 0) {
        uint32_t rc = code(FN_SET_TO_SYSTEM, SYSTIME_ERR_PARAM);
        debugInfo(rc, debugSysTime, "%s:%d,v=%X\n", "swSntpSetSntptimeToSystem", __LINE__, shrErrReason(rc));
        return rc;
    }
    return code(FN_SET_TO_SYSTEM, 0);
}

int sntpGetTime(const char *server, int timeout, uint32_t *sec, uint32_t *nsec) {
    // No caller reaches the listening branch: an empty text is refused earlier.
    if (!server || !*server) return -1;
    in_addr_t a = inet_addr(server);
    if (a == INADDR_NONE) return -1;
    return sntpQueryServer(a, timeout, sec, nsec);
}

int sntpQueryServer(uint32_t address, int timeout, uint32_t *sec, uint32_t *nsec) {
    if (!sec || !nsec) return -1;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Closes the socket on each return path below.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the system choose a free local port.
    local.sin_port = g_sntp.localPort;
    if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) return -1;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);

    SntpPacket req{};
    req.livnmode = 0x0B;
    // A random transmit time the server must echo: a reply to anything else is not ours.
    uint32_t nonce[2] = {0, 0};
    // A pair of zeros is drawn again, since a reply with empty echo fields would match it.
    while (nonce[0] == 0 && nonce[1] == 0)
        if (getrandom(nonce, sizeof nonce, 0) != sizeof nonce) return -1;
    req.txSec = nonce[0];
    req.txFrac = nonce[1];

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(kSntpServerPort);
    if (sendto(fd, &req, sizeof req, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) != sizeof req) {
        std::printf("sendto error: %d\n", errno);
        std::fflush(stdout);
        return -1;
    }

    using Clock = std::chrono::steady_clock;
    // The division is in whole numbers: 60 gives one second, and less than 60 gives none, so the
    // query fails without polling. The deadline is fixed once, so interrupted polls and ignored
    // datagrams cannot prolong the wait, and the steady clock is not moved by setting the system
    // time.
    const auto deadline = Clock::now() + std::chrono::seconds(timeout / 60);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return -1;
        pollfd pfd{fd, POLLIN, 0};
        int n = poll(&pfd, 1, int(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        SntpPacket rep{};
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        ssize_t got = recvfrom(fd, &rep, sizeof rep, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (got < 0) return -1;
        // Datagrams from anyone but the server asked are not its answer.
        if (from.sin_addr.s_addr != address || from.sin_port != htons(kSntpServerPort) || got < 48) continue;
        if (rep.origSec != req.txSec || rep.origFrac != req.txFrac) continue;
        // The echo has matched by now, so a refusal means the server's own answer is unusable and
        // the query ends instead of waiting on. An accepted fraction counts in units of 1/2^32
        // second: 0x80000000 becomes 500000000 ns.
        if (!replyAcceptable(rep, req.txSec, req.txFrac)) return -1;
        *sec = ntohl(rep.txSec) - kNtpToUnix;
        *nsec = static_cast<uint32_t>((uint64_t(ntohl(rep.txFrac)) * 1000000000u) >> 32);
        return 0;
    }
}

namespace sntp_test {
bool isolateIpc() {
    static bool s_done = false;
    // A failed attempt leaves the flag false, so the next call tries again; after a success the
    // namespace is not changed again.
    if (!s_done) s_done = unshare(CLONE_NEWIPC) == 0;
    return s_done;
}
int periodTimer() { return g_sntp.periodTimer; }
int retryTimer() { return g_sntp.retryTimer; }
int handledCount() { return g_handled.load(); }
}  // namespace sntp_test

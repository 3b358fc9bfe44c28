// SNTP client and time task in a network and IPC namespace of the test's own:
// chronyd as the server, a scripted responder for bad and spoofed replies,
// the queue's messages, the timers under virtual time.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/cli_core.h"
#include "core/shr_err.h"
#include "core/sntpTask.h"
#include "core/sysTime.h"
#include "core/sysTimeCli.h"
#include "coreTestUtil.h"
#include "engine/engine_host.h"
#include "pal/clock.h"
#include "pal/pal.h"
#include "pal/syslog.h"
#include "pal/timer.h"

namespace {

// Answers every request on addr:123 the way the behaviour says.
constexpr const char *kResponder = R"PY(
import socket, struct, sys, os
addr, how = sys.argv[1], sys.argv[2]
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((addr, 123))
def sock(a, p):
    x = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    x.bind((a, p))
    return x
others = {"spoof": [sock("127.0.0.9", 123), sock(addr, 1234)]}
print("ready", os.getpid(), flush=True)
while True:
    req, peer = s.recvfrom(100)
    def reply(b0=0x0C, stratum=2, orig=req[40:48], tx=3900000000, frac=0x80000000):
        return bytes([b0, stratum, 0, 0]) + bytes(20) + orig + bytes(8) + struct.pack("!II", tx, frac)
    if how == "silent":
        continue
    if how.startswith("byte0="):
        s.sendto(reply(b0=int(how[6:], 16)), peer)
    elif how == "stratum0":
        s.sendto(reply(stratum=0), peer)
    elif how == "txzero":
        s.sendto(reply(tx=0), peer)
    elif how == "wrongorig":
        s.sendto(reply(orig=bytes(8)), peer)
    elif how == "spoof":
        for o in others["spoof"]:
            o.sendto(reply(tx=3800000000), peer)
        s.sendto(reply(orig=bytes(8), tx=3700000000), peer)
        s.sendto(reply(), peer)
    elif how == "spoofonly":
        sock("127.0.0.9", 123).sendto(reply(tx=3800000000), peer)
)PY";

constexpr uint32_t kResponderUnix = 3900000000u - 2208988800u;

int64_t hostNow() {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);  // the host's own clock, to compare with
    return ts.tv_sec;
}

int64_t seamNow() {
    struct timespec ts {};
    plat_clock_gettime(&ts);
    return ts.tv_sec;
}

uint32_t inet(const char *a) { return inet_addr(a); }

// A child process of the test, ended by its id.
struct Child {
    pid_t pid = -1;
    ~Child() { stop(); }
    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// The whole test process in an IPC and a network namespace of its own before
// any test starts a thread: the time task that an earlier test of the same
// process starts (the core start-up's) then shares this suite's queue and
// loopback servers, and nothing lands on the host's.
struct OwnNamespaces : ::testing::Environment {
    void SetUp() override {
        ipc = sntp_test::isolateIpc();
        net = ipc && coretest::ownNetwork();
    }
    static inline bool ipc = false, net = false;
};
[[maybe_unused]] ::testing::Environment *const g_namespaces = ::testing::AddGlobalTestEnvironment(new OwnNamespaces);

bool wait(const std::function<bool()> &cond, int ms = 5000) {
    for (int i = 0; i < ms / 10; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

class Sntp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!OwnNamespaces::ipc) {
            skip_ = "needs an IPC namespace of its own (root)";
            return;
        }
        if (!OwnNamespaces::net) {
            skip_ = "needs a network namespace of its own (root)";
            return;
        }
        dir_ = "/tmp/sntptestXXXXXX";
        if (!mkdtemp(dir_.data())) skip_ = "no temporary folder";
        std::ofstream(dir_ + "/responder.py") << kResponder;
        std::ofstream(dir_ + "/chrony.conf") << "bindaddress 127.0.0.2\nport 123\nlocal stratum 8\nallow\n"
                                                "cmdport 0\npidfile " << dir_ << "/chronyd.pid\n";
    }
    static void TearDownTestSuite() {
        if (!dir_.empty() && dir_.find("XXXXXX") == std::string::npos)
            std::system(("rm -rf " + dir_).c_str());
    }
    void SetUp() override {
        if (!skip_.empty()) GTEST_SKIP() << skip_;
        ASSERT_EQ(ucSysTimeInit(), 0);
        timer_init();
        timer_test::useVirtualTime(true);
        clock_test::setSleepScale(0.5);
        if (coretest::timeTaskRuns()) settleTask();
        syslog_test::clear();
    }
    // A task an earlier test of the process started: what that test left in
    // the queue is dropped and the task's timers are stopped, so the counts
    // and timers this test sees are its own.
    static void settleTask() {
        const int q = msgget(kSntpQueueKey, 0);
        ASSERT_GE(q, 0);
        SntpMsg m{};
        while (msgrcv(q, &m, kSntpMsgBody, 0, IPC_NOWAIT) >= 0) {
        }
        ASSERT_EQ(swSntpStop(SNTP_MSG_STOP), 0);
        // Idle once the stop is taken (after any sync in hand) and the count rests.
        int last = -1;
        ASSERT_TRUE(wait([&] {
            struct msqid_ds ds {};
            const int now = sntp_test::handledCount();
            const bool idle = msgctl(q, IPC_STAT, &ds) == 0 && ds.msg_qnum == 0 && now == last;
            last = now;
            return idle;
        }, 15000)) << "the task did not take the stop";
    }
    void TearDown() override {
        if (!skip_.empty()) return;
        timer_test::reset();
        clock_test::thaw();
        clock_test::setSleepScale(1);
    }
    // chronyd on 127.0.0.2 serving its (the host's) time without touching any clock.
    void startChrony(Child &c) {
        c.pid = fork();
        if (c.pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("chronyd", "chronyd", "-x", "-d", "-u", "root", "-f", (dir_ + "/chrony.conf").c_str(),
                   (char *)nullptr);
            _exit(127);
        }
        uint32_t s, ns;
        ASSERT_TRUE(wait([&] { return sntpQueryServer(inet("127.0.0.2"), 60, &s, &ns) == 0; }))
            << "chronyd did not answer";
    }
    void startResponder(Child &c, const char *addr, const char *how) {
        std::string cmd = "python3 " + dir_ + "/responder.py " + addr + " " + how;
        FILE *f = popen(cmd.c_str(), "r");
        ASSERT_NE(f, nullptr);
        char line[64] = {};
        ASSERT_NE(fgets(line, sizeof line, f), nullptr) << "responder did not start";
        int pid = 0;
        ASSERT_EQ(std::sscanf(line, "ready %d", &pid), 1) << line;
        c.pid = pid;
        responders_.push_back(f);
    }
    void stopResponders(Child &c) {
        c.stop();
        for (FILE *f : responders_) pclose(f);
        responders_.clear();
    }
    static void servers(const char *prefer, const char *backup, int rate = 12) {
        SysTimeCfg c;
        ucSysTimeGetConfig(&c);
        c.ntpServer = prefer ? ntohl(inet(prefer)) : 0;
        c.ntpBackup = backup ? ntohl(inet(backup)) : 0;
        c.updateRate = rate;
        ucSysTimeSetConfig(&c);
    }
    static void startTask() {
        ASSERT_EQ(swSysTimeTaskStart(), 0);
    }
    // Waits until the task has handled n more messages than before.
    static bool handled(int before, int n = 1) {
        return wait([&] { return sntp_test::handledCount() >= before + n; }, 8000);
    }
    static inline std::string skip_, dir_;
    std::vector<FILE *> responders_;
};

TEST_F(Sntp, RepliesAreTakenOnlyFromTheServerAskedForThisRequest) {
    struct Case {
        const char *how;
        int rc;
        uint32_t sec;
    } cases[] = {
        {"byte0=0C", 0, kResponderUnix},  // version 1, server
        {"byte0=14", 0, kResponderUnix},  // version 2
        {"byte0=1C", 0, kResponderUnix},  // version 3
        {"byte0=24", -1, 0},              // version 4 is refused
        {"byte0=00", -1, 0},
        {"byte0=04", -1, 0},   // version 0
        {"byte0=0B", -1, 0},   // a client's packet
        {"byte0=0D", -1, 0},   // broadcast mode
        {"stratum0", -1, 0},   // kiss-o'-death
        {"txzero", -1, 0},
        {"wrongorig", -1, 0},  // not an answer to this request
        {"spoofonly", -1, 0},  // from another address
        {"spoof", 0, kResponderUnix},  // the genuine reply after the forged ones
        {"silent", -1, 0},
    };
    for (const auto &c : cases) {
        Child r;
        startResponder(r, "127.0.0.3", c.how);
        uint32_t sec = 0, ns = 0;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(sntpQueryServer(inet("127.0.0.3"), 60, &sec, &ns), c.rc) << c.how;
        const auto waited = std::chrono::steady_clock::now() - t0;
        EXPECT_LT(waited, std::chrono::milliseconds(1500)) << c.how;
        if (c.rc == 0) {
            EXPECT_EQ(sec, c.sec) << c.how;
            EXPECT_EQ(ns, 500000000u) << c.how;
        }
        stopResponders(r);
    }
    uint32_t s, ns;
    EXPECT_EQ(sntpGetTime("not an address", 60, &s, &ns), -1);
    EXPECT_EQ(sntpGetTime("", 60, &s, &ns), -1);
}

TEST_F(Sntp, QueueMessagesAndTheirLayout) {
    if (coretest::timeTaskRuns()) GTEST_SKIP() << "the task of an earlier test reads the queue";
    int q = msgget(kSntpQueueKey, 0);
    SntpMsg m{};
    if (q >= 0)
        while (msgrcv(q, &m, kSntpMsgBody, 0, IPC_NOWAIT) >= 0) {
        }
    ASSERT_TRUE(shrErrOk(swSntpSetAutoGetTime()));
    ASSERT_EQ(swSntpStop(SNTP_MSG_STOP), 0);
    q = msgget(kSntpQueueKey, 0);
    ASSERT_GE(q, 0);
    ASSERT_EQ(msgrcv(q, &m, kSntpMsgBody, 0, IPC_NOWAIT), ssize_t(kSntpMsgBody));
    EXPECT_EQ(m.type, SNTP_MSG_SYNC);
    EXPECT_EQ(m.sender, uint32_t(pal_thread_self()));
    ASSERT_EQ(msgrcv(q, &m, kSntpMsgBody, 0, IPC_NOWAIT), ssize_t(kSntpMsgBody));
    EXPECT_EQ(m.type, SNTP_MSG_STOP);
    // A queue that is full fails the send after the second try, without blocking.
    SntpMsg fill{SNTP_MSG_STOP, 0, 0};
    int sent = 0;
    while (msgsnd(q, &fill, kSntpMsgBody, IPC_NOWAIT) == 0 && sent < 100000) ++sent;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(shrErrFailed(swSntpSetAutoGetTime()));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    EXPECT_EQ(shrErrReason(swSysTimeSetSntp()), SYSTIME_ERR_PARAM) << "the send's failure, without the wait";
    // The queue goes: the task of a later test makes it as the daemon does.
    msgctl(q, IPC_RMID, nullptr);
}

TEST_F(Sntp, SynchronisesFromChronyAndRefreshesAtTheUpdateRate) {
    Child chrony;
    startChrony(chrony);
    servers("127.0.0.2", "127.0.0.4");
    // A queue a sender of an earlier test made keeps the mode it was made with.
    const bool queueMadeHere = msgget(kSntpQueueKey, 0) < 0;
    startTask();
    struct msqid_ds ds {};
    ASSERT_EQ(msgctl(msgget(kSntpQueueKey, 0), IPC_STAT, &ds), 0);
    if (queueMadeHere) {
        EXPECT_EQ(ds.msg_perm.mode & 0777, 0660u);
    }
    EXPECT_LT(std::llabs(seamNow() - 1388534400), 5) << "start-up sets 2014-01-01";

    const int before = sntp_test::handledCount();
    EXPECT_TRUE(shrErrOk(swSysTimeSetSntp()));
    ASSERT_TRUE(handled(before));
    EXPECT_EQ(swSntpGetStatus(), SNTP_STATUS_OK);
    EXPECT_LE(std::llabs(seamNow() - hostNow()), 2) << "the virtual clock follows the server";
    bool logged = false;
    for (const auto &r : syslog_test::records()) logged |= r.code == 0x60800004 && r.text == "Get time from NTP server OK.";
    EXPECT_TRUE(logged);
    EXPECT_NE(sntp_test::periodTimer(), -1);
    EXPECT_EQ(sntp_test::retryTimer(), -1);

    // The next synchronisation comes one update rate later.
    const int afterFirst = sntp_test::handledCount();
    timer_test::advance(43199);
    EXPECT_EQ(sntp_test::handledCount(), afterFirst);
    timer_test::advance(1);
    EXPECT_TRUE(handled(afterFirst));
    EXPECT_EQ(swSntpGetStatus(), SNTP_STATUS_OK);

    // The source shown is the one that set the clock last.
    zux_test_reset();
    ASSERT_EQ(sysTimeCliRegister(), 0);
    auto source = [] { return zux_test_call(kCoreProcess, "zux_cli_showSysTime").output; };
    EXPECT_NE(source().find("Current time source : NTP Server"), std::string::npos) << source();
    SysTimeDate d{2024, 6, 1, 12, 0, 0};
    const int beforeManual = sntp_test::handledCount();
    ASSERT_TRUE(shrErrOk(swSysTimeSetTimeManual(0, &d)));
    EXPECT_TRUE(handled(beforeManual)) << "the manual setting stops the task";
    EXPECT_NE(source().find("Current time source : Manual"), std::string::npos) << source();
    zux_test_reset();
}

TEST_F(Sntp, FailuresRetryEveryMinuteUntilStopped) {
    Child chrony;
    startChrony(chrony);  // listens on 127.0.0.2 only: 0.0.0.0 gets no answer
    servers(nullptr, nullptr);
    startTask();
    int before = sntp_test::handledCount();
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(shrErrOk(swSntpSetAutoGetTime()));
    ASSERT_TRUE(handled(before));
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(took, std::chrono::milliseconds(1900)) << "one second for each server";
    EXPECT_EQ(swSntpGetStatus(), SNTP_STATUS_FAILED);
    EXPECT_NE(sntp_test::retryTimer(), -1);
    EXPECT_EQ(sntp_test::periodTimer(), -1);

    before = sntp_test::handledCount();
    timer_test::advance(60);
    EXPECT_TRUE(handled(before)) << "the retry";

    // The backup answers when the preferred server is silent.
    servers("127.0.0.3", "127.0.0.2");
    Child silent;
    startResponder(silent, "127.0.0.3", "silent");
    before = sntp_test::handledCount();
    timer_test::advance(60);
    ASSERT_TRUE(handled(before));
    EXPECT_EQ(swSntpGetStatus(), SNTP_STATUS_OK);
    EXPECT_EQ(sntp_test::retryTimer(), -1);
    stopResponders(silent);

    // Failing again, then a manual setting stops the pending retry.
    servers(nullptr, nullptr);
    before = sntp_test::handledCount();
    swSntpSetAutoGetTime();
    ASSERT_TRUE(handled(before));
    EXPECT_NE(sntp_test::retryTimer(), -1);
    SysTimeDate d{2020, 5, 5, 10, 0, 0};
    before = sntp_test::handledCount();
    ASSERT_TRUE(shrErrOk(swSysTimeSetTimeManual(0, &d)));
    ASSERT_TRUE(handled(before));
    EXPECT_EQ(sntp_test::retryTimer(), -1);
    EXPECT_EQ(sntp_test::periodTimer(), -1);
    before = sntp_test::handledCount();
    timer_test::advance(120);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(sntp_test::handledCount(), before) << "no retry after the stop";
    EXPECT_EQ(swSntpGetStatus(), SNTP_STATUS_FAILED) << "a stop leaves the status";
}

TEST_F(Sntp, EventOfTheManagementAddressSynchronises) {
    Child chrony;
    startChrony(chrony);
    servers("127.0.0.2", nullptr);
    startTask();
    const int before = sntp_test::handledCount();
    swSysTimeMgmtIpNotify(nullptr);
    EXPECT_TRUE(handled(before));
    EXPECT_EQ(swSntpGetStatus(), SNTP_STATUS_OK);
}

}  // namespace

/*
 * Tests the DHCP client's management with the client itself replaced: its command lines are
 * recorded, while other commands run for real in the test's namespaces. A test plays the client by
 * passing lease messages to the handler or the message queue, and by editing the shared table. It
 * then compares the lease events, the addresses on br1, the journal of commands and the table
 * entry. Most cases first mark VLAN 1 as running and add its entry, because messages for a VLAN
 * without a started client are dropped.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/journal.h"
#include "device/runner.h"
#include "engine/engine_host.h"
#include "net/netif.h"
#include "net/swDhcpc.h"
#include "net/swNetif.h"
#include "net/sysNetif.h"
#include "netns.h"
#include "pal/clock.h"
#include "pal/notify.h"
#include "pal/syslog.h"

namespace {

uint32_t ip(const char *s) { return ntohl(inet_addr(s)); }

// Guards g_leases and g_clients, but not g_onLease, which a test sets before it triggers an event.
std::mutex g_lock;
std::vector<uint32_t> g_leases;
std::vector<std::string> g_clients;  // client command lines the daemon ran
void (*g_onLease)() = nullptr;

// Records the lease, then lets a test act in the middle of the event. The lock is released first:
// g_onLease may call code that runs commands, and the recorder or leases() would then wait for a
// lock this thread holds.
void on47(void *p) {
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_leases.push_back(*static_cast<uint32_t *>(p));
    }
    if (g_onLease) g_onLease();
}
std::vector<uint32_t> leases() {
    std::lock_guard<std::mutex> g(g_lock);
    return g_leases;
}
std::vector<std::string> clients() {
    std::lock_guard<std::mutex> g(g_lock);
    return g_clients;
}

// Builds a message as the client would send it; op 1 reports a lease, op 2 a lost one. A null
// address becomes 0, and the name stays terminated because the body starts zeroed.
DhcpcIpMsgBody lease(uint8_t op, const char *addr, const char *mask, const char *gw, const char *name = "br1") {
    DhcpcIpMsgBody b{};
    b.ip = addr ? ip(addr) : 0;
    b.mask = mask ? ip(mask) : 0;
    b.gateway = gw ? ip(gw) : 0;
    b.op = op;
    strncpy(b.name, name, sizeof b.name - 1);
    return b;
}

// Attaches the existing table and never creates one: size 0 and no flags make shmget fail if it is
// missing, which gives null here. The caller writes straight into the shared entries and has to
// detach with shmdt.
dhcpIntf *table() {
    int id = shmget(DHCPC_SHM_KEY, 0, 0);
    void *p = id < 0 ? reinterpret_cast<void *>(-1) : shmat(id, nullptr, 0);
    return p == reinterpret_cast<void *>(-1) ? nullptr : static_cast<dhcpIntf *>(p);
}

// Counts journalled commands containing the text, so a test can tell one route change from a
// repeated one.
int routeCommands(const char *what) {
    int n = 0;
    for (auto &t : journal::texts(journal::Kind::Command)) n += t.find(what) != std::string::npos;
    return n;
}

// Gives each test a veth pair, an empty client table and an empty journal. Addresses and routes
// are real, so they can be read back with ip.
class SystemDhcpc : public testing::Test {
protected:
    void SetUp() override {
        NETNS_OR_SKIP();
        netns::clean();
        ASSERT_EQ(netns::sh("ip link add eth0 type veth peer name lan0 && ip link set lan0 up"), 0);
        ASSERT_EQ(netns::product("port_number=1\nmac=02:00:5e:10:20:30"), "");
        clock_test::setSleepScale(0);
        netif_test::reset();
        zux_test_reset();
        notify_test::reset();
        notify_reg(NOTIFY_DHCP_LEASE, on47, 0);
        g_onLease = nullptr;
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_leases.clear();
            g_clients.clear();
        }
        // The client is not run here: its command line is recorded instead.
        runner_test::setHandler([](const std::string &line, std::string &) {
            if (line.rfind("/sbin/udhcpc", 0) == 0) {
                std::lock_guard<std::mutex> g(g_lock);
                g_clients.push_back(line);
                return 0;
            }
            int rc = system(line.c_str());
            return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        });
        testing::internal::CaptureStdout();
        int rc = swNetifInit();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(rc, 0);
        // Only after swNetifInit(), since table() needs the segment to exist. A System V segment
        // outlives its users, so entries of an earlier test are wiped here.
        dhcpIntf *t = table();
        ASSERT_NE(t, nullptr);
        memset(t, 0, DHCPC_SHM_SIZE);
        shmdt(t);
        for (uint32_t v : {1u, 2u, 300u % 257u}) dhcpc_test::setRunning(v, false);
        // Comes last, so that commands run by the setup are not counted by the tests.
        journal::clear();
    }
    void TearDown() override {
        runner_test::setHandler(nullptr);
        // Ends and reaps the sleepers, so none is left as a zombie for the next test.
        for (pid_t p : children) {
            kill(p, SIGKILL);
            waitpid(p, nullptr, 0);
        }
        netif_test::reset();
        sys_test::reset();
    }
    dhcpIntf entry(uint32_t vid) {
        dhcpIntf e{};
        swDhcpcGetIp(vid, &e);
        return e;
    }
    std::string addrs() { return netns::out("ip -o -4 addr show br1"); }
    // Supplies a live pid that is not a DHCP client, for the tests that put a foreign pid into the
    // table.
    pid_t spawnSleeper() {
        pid_t p = fork();
        if (p == 0) {
            execlp("sleep", "sleep", "30", nullptr);
            _exit(1);
        }
        children.push_back(p);
        return p;
    }
    // Works for this process's own children only: waitpid gives 0 while the child runs. A check
    // with kill() would also succeed for a child that has ended but is not yet reaped.
    bool alive(pid_t p) { return waitpid(p, nullptr, WNOHANG) == 0; }
    std::vector<pid_t> children;
};

TEST_F(SystemDhcpc, StartRunsTheClientWithArgumentsAndAnEntry) {
    ASSERT_EQ(swDhcpcEnableV4(1, 0), 0);
    ASSERT_EQ(clients().size(), 1u);
    EXPECT_EQ(clients()[0], "/sbin/udhcpc -i br1 -R -a -x hostname:AP-2000-02-00-5e-10-20-30");
    dhcpIntf e = entry(1);
    EXPECT_EQ(e.vid, 1u);
    EXPECT_STREQ(e.intfname, "br1");
    EXPECT_TRUE(dhcpc_test::running(1));
    // VLAN 300 is out of the client's range: the result is 2, and the count below shows that no
    // command was run.
    EXPECT_EQ(swDhcpcEnableV4(300, 0), 2);
    EXPECT_EQ(clients().size(), 1u);

    // A VLAN beyond the client's range: the interface layer reports the refusal.
    ASSERT_EQ(swNetif_vlan_create(300), 0);
    ASSERT_EQ(swNetif_vlanif_create(300), 0);
    syslog_test::clear();
    EXPECT_EQ(swNetif_vlanif_dhcpc(300, 1), -1);
    for (auto &r : syslog_test::records()) EXPECT_NE(r.code, 0x6040000Du) << "no start logged";
}

TEST_F(SystemDhcpc, LeaseAppliedRenewedAndLost) {
    // These two lines stand for a started client: the running flag and the table entry that the
    // handler fills.
    dhcpc_test::setRunning(1, true);
    swDhcpcProcessShm(1, "br1", DHCPC_OP_SET, nullptr);
    dhcpc_test::handle(lease(1, "192.0.2.77", nullptr, "192.0.2.1"));
    EXPECT_EQ(leases(), std::vector<uint32_t>{ip("192.0.2.77")});
    EXPECT_NE(addrs().find("192.0.2.77/24"), std::string::npos) << "mask 0 is taken as /24";
    dhcpIntf e = entry(1);
    EXPECT_EQ(e.ipChk, 1);
    EXPECT_EQ(e.ip, ip("192.0.2.77"));
    EXPECT_EQ(e.mask, 0xFFFFFF00u);
    EXPECT_EQ(e.gateway, ip("192.0.2.1"));
    EXPECT_EQ(routeCommands("route del default"), 1);
    EXPECT_EQ(routeCommands("route add default gw 192.0.2.1"), 1);
    EXPECT_NE(netns::out("ip route show default").find("via 192.0.2.1"), std::string::npos);

    // The same lease again: event and route, no second address.
    journal::clear();
    dhcpc_test::handle(lease(1, "192.0.2.77", "255.255.255.0", "192.0.2.1"));
    // The event is sent again although the address is unchanged, so listeners hear of every
    // renewal.
    EXPECT_EQ(leases().size(), 2u);
    EXPECT_EQ(routeCommands("route add default gw"), 1);
    EXPECT_EQ(routeCommands("vlandev"), 0);

    // A new address replaces the remembered one.
    dhcpc_test::handle(lease(1, "192.0.2.78", "255.255.255.0", nullptr));
    EXPECT_EQ(addrs().find("192.0.2.77"), std::string::npos);
    EXPECT_NE(addrs().find("192.0.2.78/24"), std::string::npos);
    EXPECT_EQ(netns::out("ip route show default"), "") << "no router: no default route";

    // This loss names no address, so the remembered one stays; the next message names it and
    // removes it.
    dhcpc_test::handle(lease(2, nullptr, nullptr, nullptr));
    EXPECT_NE(addrs().find("192.0.2.78"), std::string::npos) << "a lost lease of 0 changes nothing";
    dhcpc_test::handle(lease(2, "192.0.2.78", "255.255.255.0", nullptr));
    EXPECT_EQ(addrs().find("192.0.2.78"), std::string::npos);
    // Once nothing is remembered, the same address counts as new and is set on the interface
    // again.
    EXPECT_EQ(dhcpc_test::remembered(1), 0u);
    dhcpc_test::handle(lease(1, "192.0.2.78", "255.255.255.0", nullptr));
    EXPECT_NE(addrs().find("192.0.2.78/24"), std::string::npos) << "applied as new again";
}

TEST_F(SystemDhcpc, RefusedAndDroppedOffers) {
    dhcpc_test::setRunning(1, true);
    swDhcpcProcessShm(1, "br1", DHCPC_OP_SET, nullptr);
    struct {
        DhcpcIpMsgBody m;
        const char *why;
    } cases[] = {
        {lease(1, "127.0.0.5", "255.0.0.0", nullptr), "not a legal host address"},
        {lease(1, "192.0.2.255", "255.255.255.0", nullptr), "the subnet's broadcast address"},
    };
    for (auto &c : cases) {
        dhcpc_test::handle(c.m);
        EXPECT_EQ(entry(1).ipChk, 0) << c.why;
    }
    // Puts the address on the interface by hand, so the offer below collides with one that did not
    // come from DHCP.
    ASSERT_EQ(swNetif_vlanif_add_addrv4(1, ip("192.0.2.9"), 24), 0);
    dhcpc_test::handle(lease(1, "192.0.2.9", "255.255.255.0", nullptr));
    EXPECT_EQ(entry(1).ipChk, 0) << "already on the VLAN interface";
    EXPECT_TRUE(leases().empty());

    dhcpc_test::handle(lease(1, "192.0.2.50", "255.255.255.0", nullptr, "eth0"));
    dhcpc_test::setRunning(1, false);
    dhcpc_test::handle(lease(1, "192.0.2.51", "255.255.255.0", nullptr));
    EXPECT_TRUE(leases().empty()) << "not a bridge, or no client started: dropped";
    EXPECT_EQ(addrs().find("192.0.2.5"), std::string::npos);
}

TEST_F(SystemDhcpc, StaleEntriesAndUncheckedPids) {
    pid_t other = spawnSleeper();
    swDhcpcProcessShm(1, "br1", DHCPC_OP_SET, nullptr);
    dhcpIntf *t = table();
    // The table was empty, so the entry just added is the first one. It now names a live process
    // that is no client.
    t[0].pid = other;
    shmdt(t);
    EXPECT_FALSE(dhcpc_test::isClient(other, 1));
    // A pid file that names it, but that no running client holds.
    FILE *pf = fopen("/tmp/udhcpc.br1.pid", "w");
    ASSERT_NE(pf, nullptr);
    fprintf(pf, "%d\n", static_cast<int>(other));
    fclose(pf);
    EXPECT_FALSE(dhcpc_test::isClient(other, 1)) << "a pid file left behind is no running client";
    EXPECT_EQ(swDhcpcRenew(1), 0);
    // Gives a wrongly sent signal time to act: sleep handles none itself and would end.
    usleep(100000);
    EXPECT_TRUE(alive(other)) << "a pid that is no client of br1 is not signalled";
    ASSERT_EQ(swDhcpcEnableV4(1, 0), 0);
    EXPECT_EQ(clients().size(), 1u) << "a stale entry does not count as a running client";
    EXPECT_TRUE(alive(other));
    EXPECT_EQ(entry(1).pid, 0) << "the entry is a fresh one";

    // An entry the client marked ended: no signal, yet the lease and the entry go.
    dhcpc_test::handle(lease(1, "192.0.2.60", "255.255.255.0", nullptr));
    ASSERT_NE(addrs().find("192.0.2.60"), std::string::npos);
    t = table();
    // The foreign pid goes in again to show that the ended status does not lead to a signal
    // either.
    t[0].pid = other;
    t[0].status = DHCPC_STATUS_ENDED;
    shmdt(t);
    ASSERT_EQ(swDhcpcStopV4(1), 0);
    EXPECT_TRUE(alive(other));
    EXPECT_EQ(addrs().find("192.0.2.60"), std::string::npos);
    EXPECT_EQ(entry(1).vid, 0u);
    EXPECT_FALSE(dhcpc_test::running(1));
}

// The entries start at VLAN 10, so VLAN 1 finds neither a free place nor an entry of its own. The
// start returns 1 before any command is run.
TEST_F(SystemDhcpc, FullTableRefusesTheStart) {
    for (uint32_t v = 10; v < 10 + DHCPC_ENTRIES; v++) {
        char name[20];
        snprintf(name, sizeof name, "br%u", v);
        swDhcpcProcessShm(v, name, DHCPC_OP_SET, nullptr);
    }
    EXPECT_EQ(swDhcpcEnableV4(1, 0), 1);
    EXPECT_TRUE(clients().empty()) << "a client without an entry could never be stopped";
    EXPECT_FALSE(dhcpc_test::running(1));
}

TEST_F(SystemDhcpc, StopWhileTheLeaseEventIsOut) {
    dhcpc_test::setRunning(1, true);
    swDhcpcProcessShm(1, "br1", DHCPC_OP_SET, nullptr);
    // Stops the client from inside the lease event, between the arrival of the message and the
    // setting of the address. The handler has to notice this after the event, or it would set an
    // address that nobody removes.
    g_onLease = [] { swDhcpcStopV4(1); };
    dhcpc_test::handle(lease(1, "192.0.2.70", "255.255.255.0", "192.0.2.1"));
    g_onLease = nullptr;
    EXPECT_EQ(leases().size(), 1u);
    EXPECT_EQ(addrs().find("192.0.2.70"), std::string::npos) << "the stop wins: no address after it";
    EXPECT_EQ(routeCommands("route add default gw"), 0);
}

// A receive with a smaller buffer fails and leaves the message at the head of the queue. Unless
// the reader removes it, the valid message behind it would never be reached.
TEST_F(SystemDhcpc, OversizedMessageDoesNotStallTheQueue) {
    dhcpc_test::setRunning(1, true);
    swDhcpcProcessShm(1, "br1", DHCPC_OP_SET, nullptr);
    // Uses the daemon's own key, so both messages travel the real queue instead of going through
    // dhcpc_test::handle().
    int q = msgget(DHCPC_MSG_KEY, IPC_CREAT | 0600);
    ASSERT_GE(q, 0);
    struct {
        long mtype;
        char body[300];
    } big{};
    big.mtype = 1;
    ASSERT_EQ(msgsnd(q, &big, sizeof big.body, 0), 0);
    DhcpcIpMsg m{};
    m.mtype = 1;
    m.body = lease(1, "192.0.2.80", "255.255.255.0", nullptr);
    ASSERT_EQ(msgsnd(q, &m, sizeof m.body, 0), 0);
    // Waits at most 200 times 10 ms, about two seconds, for the background reader.
    for (int i = 0; i < 200 && leases().empty(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Exactly one lease: the oversized message must not have been taken for one.
    EXPECT_EQ(leases(), std::vector<uint32_t>{ip("192.0.2.80")});
}

}  // namespace

// The management address by DHCP against a real server: dnsmasq in a LAN
// namespace behind a veth, the project's client wrapper at /sbin/udhcpc over
// busybox's udhcpc, driven through the LAN settings' CLI.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/cli_server.h"
#include "engine/engine_host.h"
#include "net/netif.h"
#include "net/swDhcpc.h"
#include "net/swLan.h"
#include "net/swNetif.h"
#include "net/swSwitch.h"
#include "net/sysNetif.h"
#include "netns.h"
#include "pal/clock.h"
#include "pal/notify.h"

namespace {

uint32_t ip(const char *s) { return ntohl(inet_addr(s)); }

// Guards g_leases, which the lease event fills while the test polls it through leases().
std::mutex g_lock;
std::vector<uint32_t> g_leases;
// Copies the address out of the event's argument during the call, so the pointer need not outlive
// it.
void on47(void *p) {
    std::lock_guard<std::mutex> g(g_lock);
    g_leases.push_back(*static_cast<uint32_t *>(p));
}
std::vector<uint32_t> leases() {
    std::lock_guard<std::mutex> g(g_lock);
    return g_leases;
}

// Polls f ten times a second and once more at the end, so a condition met during the last sleep
// still counts. The limit covers the sleeps, not the time f itself takes.
bool waitFor(const std::function<bool()> &f, int seconds) {
    for (int i = 0; i < seconds * 10; i++) {
        if (f()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return f();
}

// A file that does not exist yet reads as empty text, which lets waitFor() poll logs before they
// are written.
std::string file(const char *path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds a small LAN for each test: eth0 here, its peer lan0 in the namespace "lan". The server is
// not started by the setup, so a test chooses whether one answers.
class SystemDhcpServer : public testing::Test {
protected:
    void SetUp() override {
        NETNS_OR_SKIP();
        if (netns::sh("command -v dnsmasq >/dev/null && command -v busybox >/dev/null") != 0)
            GTEST_SKIP() << "needs dnsmasq and busybox";
        if (netns::sh("test -x /sbin/udhcpc") != 0) GTEST_SKIP() << "no client wrapper at /sbin/udhcpc";
        netns::clean();
        // The LAN: a second namespace holding the veth's far end and the server.
        ASSERT_EQ(netns::sh("ip netns add lan && ip link add eth0 type veth peer name lan0 && "
                            "ip link set lan0 netns lan && ip -n lan addr add 192.0.2.1/24 dev lan0 && "
                            "ip -n lan link set lan0 up && ip -n lan link set lo up && mkdir -p /tmp/dns"),
                  0);
        // The product comes before the init calls below: it supplies the port count, the MAC and
        // the address that serves as fallback and as static address.
        ASSERT_EQ(netns::product("port_number=1\nmac=02:00:5e:10:20:30\ndefault_ip=198.51.100.254\n"
                                 "default_mask=255.255.255.0\ndefault_gateway=0.0.0.0"),
                  "");
        // Child processes inherit these variables, so they have to be set before anything is
        // started.
        setenv("ET_STATE", "/tmp/et_state", 1);
        setenv("ET_CARRIER_IF", "eth0", 1);
        setenv("UDHCPC_LOG", "/tmp/udhcpc.log", 1);
        unsetenv("ET_LOG");
        clock_test::setSleepScale(0.01);
        netif_test::reset();
        zux_test_reset();
        notify_test::reset();
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_leases.clear();
        }
        testing::internal::CaptureStdout();
        int rc = swNetifInit() | swSwitchInit() | swLanInit();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(rc, 0);
        // Registered before the LAN settings are applied, so that no lease event can pass unseen.
        notify_reg(NOTIFY_DHCP_LEASE, on47, 20);
        ASSERT_EQ(swLanStartupApply(), 0);
        // Static first, as a device that someone is about to put on DHCP.
        ASSERT_EQ(cli({"lan-cfg-set lantype 0"}).failures, 0);
    }
    void TearDown() override {
        // Runs after a skip too. Without the namespaces of its own, the process must not touch
        // interfaces here.
        if (!netns::enter().empty()) return;
        // The watch goes first because it can start a client, which would undo the stop on the
        // next line. The server goes after the client, so it is still there for the client's
        // release.
        lan_test::stopWatch();
        swDhcpcStopV4(1);
        stopServer();
        netif_test::reset();
        sys_test::reset();
        netns::sh("ip netns del lan 2>/dev/null; true");
    }
    void startServer() {
        server_ = fork();
        // The child turns into ip and then into dnsmasq under the same pid, which is why
        // stopServer() can signal server_ directly. The first freopen empties the log of an
        // earlier test, the second appends to the same file.
        if (server_ == 0) {
            freopen("/tmp/dns/log", "w", stdout);
            freopen("/tmp/dns/log", "a", stderr);
            execlp("ip", "ip", "netns", "exec", "lan", "dnsmasq", "--no-daemon", "--no-ping", "--port=0",
                   "--interface=lan0", "--bind-interfaces", "--dhcp-range=192.0.2.100,192.0.2.150,255.255.255.0,2m",
                   "--dhcp-option=3,192.0.2.1", "--dhcp-leasefile=/tmp/dns/leases", "--no-resolv", "--no-hosts",
                   "--log-dhcp", "--dhcp-authoritative", nullptr);
            // Reached only if the exec failed; _exit keeps the child from running the test
            // program's exit handlers.
            _exit(127);
        }
        ASSERT_GT(server_, 0);
    }
    void stopServer() {
        // Makes a second call harmless, and keeps -1 away from kill(), where it would mean every
        // process that can be signalled.
        if (server_ <= 0) return;
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
        server_ = -1;
    }
    CliTestRun cli(const std::vector<std::string> &lines) { return cli_test_run(lines, CliMode::Config); }
    std::string addrs() { return netns::out("ip -o -4 addr show br1"); }
    pid_t server_ = -1;
};

// Follows one lease through its life: fallback, lease, renewal, release, static address. Each
// stage starts from the state the one before it left.
TEST_F(SystemDhcpServer, LeaseOnBr1RenewAndRelease) {
    startServer();
    auto run = cli({"lan-cfg-set lantype 1"});
    ASSERT_EQ(run.failures, 0) << run.output;
    EXPECT_NE(addrs().find("198.51.100.254/24"), std::string::npos) << "the fallback holds until the lease";

    ASSERT_TRUE(waitFor([&] { return !leases().empty(); }, 30)) << file("/tmp/udhcpc.log") << file("/tmp/dns/log");
    const uint32_t got = leases().front();
    EXPECT_GE(got, ip("192.0.2.100"));
    EXPECT_LE(got, ip("192.0.2.150"));
    char dotted[32];
    snprintf(dotted, sizeof dotted, "%u.%u.%u.%u/24", got >> 24, (got >> 16) & 255, (got >> 8) & 255, got & 255);
    // The lease event goes out before the address is set, so the address has to be waited for.
    ASSERT_TRUE(waitFor([&] { return addrs().find(dotted) != std::string::npos; }, 5)) << addrs();
    EXPECT_EQ(addrs().find("198.51.100.254"), std::string::npos) << "the lease replaced the fallback";
    EXPECT_TRUE(waitFor([] { return netns::out("ip route show default").find("via 192.0.2.1") != std::string::npos; }, 5));
    std::string leaseFile = file("/tmp/dns/leases");
    EXPECT_NE(leaseFile.find("AP-2000-02-00-5e-10-20-30"), std::string::npos) << leaseFile;
    EXPECT_NE(leaseFile.find("02:00:5e:10:20:30"), std::string::npos) << "the device MAC on br1";
    // Keeps a copy of the entry: its pid is needed after the stop, when the table no longer holds
    // it.
    dhcpIntf e{};
    swDhcpcGetIp(1, &e);
    EXPECT_EQ(e.ip, got);
    EXPECT_TRUE(dhcpc_test::isClient(e.pid, 1)) << "the client wrote its pid";

    // Renew: the running client is asked again (the CLI's dhcpc on a running client).
    run = cli({"interface vlan-interface 1 dhcpc"});
    ASSERT_EQ(run.failures, 0) << run.output;
    EXPECT_TRUE(waitFor([] { return file("/tmp/udhcpc.log").find("event renew") != std::string::npos; }, 15))
        << file("/tmp/udhcpc.log");
    // The renewal must not have brought a different address.
    EXPECT_EQ(leases().back(), got);

    // Back to static: the client releases its lease at the server and ends.
    run = cli({"lan-cfg-set lantype 0"});
    ASSERT_EQ(run.failures, 0) << run.output;
    EXPECT_TRUE(waitFor([] { return file("/tmp/dns/log").find("DHCPRELEASE") != std::string::npos; }, 10))
        << file("/tmp/dns/log");
    EXPECT_TRUE(waitFor([&] { return addrs().find(dotted) == std::string::npos; }, 5)) << addrs();
    EXPECT_NE(addrs().find("198.51.100.254/24"), std::string::npos) << "the static address";
    EXPECT_TRUE(waitFor([&] { return !dhcpc_test::isClient(e.pid, 1); }, 5)) << "the client has ended";
    dhcpIntf after{};
    swDhcpcGetIp(1, &after);
    EXPECT_EQ(after.vid, 0u) << "its entry is free";
}

TEST_F(SystemDhcpServer, NoServerTheFallbackStays) {
    auto run = cli({"lan-cfg-set lantype 1"});
    ASSERT_EQ(run.failures, 0) << run.output;
    // The start happens in the background, so the entry is polled until it holds a pid.
    ASSERT_TRUE(waitFor([] {
        dhcpIntf e{};
        swDhcpcGetIp(1, &e);
        return e.pid != 0;
    }, 10)) << "the link watch starts the client";
    // That no lease arrives can only be seen by giving the client real time to ask; this sleep is
    // not scaled.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    EXPECT_TRUE(leases().empty());
    EXPECT_NE(addrs().find("198.51.100.254/24"), std::string::npos) << addrs();
    // Shows that the client did run, so the missing lease is not due to a client that never
    // started.
    EXPECT_NE(file("/tmp/udhcpc.log").find("command"), std::string::npos);
}

}  // namespace

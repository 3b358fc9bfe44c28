/*
 * Exercises the LAN address settings from several entrances: CLI lines, the web and controller
 * handlers, direct calls and injected DHCP messages. Results are read from two sides, the LanCfg
 * record and the address and default route the kernel really has on br1. No DHCP client is
 * started; the runner handler set in SetUp answers for it, while other commands run for real.
 * SetUp initialises the modules but does not apply the LAN settings, so a test that wants the
 * start-up state calls swLanStartupApply itself.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/wait.h>

#include <cstring>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "device/journal.h"
#include "device/runner.h"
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
#include "pal/syslog.h"

namespace {

uint32_t ip(const char *s) { return ntohl(inet_addr(s)); }

// Guards g_clients, which is written by the runner handler and cleared by SetUp.
std::mutex g_lock;
std::vector<std::string> g_clients;

class SystemLan : public testing::Test {
protected:
    void SetUp() override {
        NETNS_OR_SKIP();
        netns::clean();
        // A veth end has carrier only while its peer is up, so lan0 is raised to let eth0 see a
        // link.
        ASSERT_EQ(netns::sh("ip link add eth0 type veth peer name lan0 && ip link set lan0 up"), 0);
        ASSERT_EQ(netns::product("port_number=1\nmac=02:00:5e:10:20:30\ndefault_ip=198.51.100.254\n"
                                 "default_mask=255.255.255.0\ndefault_gateway=0.0.0.0"),
                  "");
        setenv("ET_STATE", "/tmp/et_state", 1);
        unsetenv("ET_LOG");
        clock_test::setSleepScale(0);
        netif_test::reset();
        zux_test_reset();
        notify_test::reset();
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_clients.clear();
        }
        // Command lines that begin with /sbin/udhcpc are recorded and reported as successful
        // without running. The rest go to the shell, so address and route commands change the
        // kernel state that the tests then read.
        runner_test::setHandler([](const std::string &line, std::string &) {
            if (line.rfind("/sbin/udhcpc", 0) == 0) {
                std::lock_guard<std::mutex> g(g_lock);
                g_clients.push_back(line);
                return 0;
            }
            int rc = system(line.c_str());
            // system returns a wait status, not an exit code: a command that exits with 1 gives
            // 256, which is unpacked to 1 here. One killed by a signal counts as -1.
            return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        });
        testing::internal::CaptureStdout();
        // A non-zero result from any of the three survives the bitwise or, so the single check
        // below covers them all.
        int rc = swNetifInit() | swSwitchInit() | swLanInit();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(rc, 0);
        for (uint32_t v : {1u}) dhcpc_test::setRunning(v, false);
        // Drops the records written during initialisation, so a later search finds only what the
        // test itself caused.
        syslog_test::clear();
    }
    // The link watch is stopped first, before the command handler and the interface records are
    // taken away.
    void TearDown() override {
        lan_test::stopWatch();
        runner_test::setHandler(nullptr);
        netif_test::reset();
        sys_test::reset();
    }
    std::string addrs() { return netns::out("ip -o -4 addr show br1"); }
    std::string route() { return netns::out("ip route show default"); }
    CliTestRun cli(const std::vector<std::string> &lines) { return cli_test_run(lines, CliMode::Config); }
    // Returns a copy, so a record saved before a step can be compared with the one after it.
    LanCfg cfg() {
        LanCfg c{};
        swLanGetCfg(&c);
        return c;
    }
};

TEST_F(SystemLan, FactoryStartUpPutsTheFallbackAndWatches) {
    ASSERT_EQ(swLanStartupApply(), 0);
    EXPECT_NE(addrs().find("198.51.100.254/24"), std::string::npos);
    EXPECT_TRUE(lan_test::watchRunning());
}

TEST_F(SystemLan, LeaseReplacesTheFallbackAndALostLeaseBringsItBack) {
    ASSERT_EQ(swLanStartupApply(), 0);
    // With the watch stopped, only the messages injected below can change the address.
    lan_test::stopWatch();
    dhcpc_test::setRunning(1, true);
    swDhcpcProcessShm(1, "br1", DHCPC_OP_SET, nullptr);
    // The test plays the DHCP client: as the checks below show, op 1 reports a lease and op 2 its
    // loss. The same message is reused, with only op changed.
    DhcpcIpMsgBody m{};
    m.ip = ip("192.0.2.120");
    m.mask = ip("255.255.255.0");
    m.gateway = ip("192.0.2.1");
    m.op = 1;
    strcpy(m.name, "br1");
    dhcpc_test::handle(m);
    uint32_t leased = 0;
    EXPECT_TRUE(lan_test::leased(&leased));
    EXPECT_EQ(leased, m.ip);
    EXPECT_EQ(addrs().find("198.51.100.254"), std::string::npos) << "the first lease removes the fallback";
    EXPECT_NE(addrs().find("192.0.2.120/24"), std::string::npos);
    EXPECT_NE(route().find("via 192.0.2.1"), std::string::npos);

    m.op = 2;
    dhcpc_test::handle(m);
    EXPECT_FALSE(lan_test::leased());
    EXPECT_EQ(addrs().find("192.0.2.120"), std::string::npos);
    EXPECT_NE(addrs().find("198.51.100.254/24"), std::string::npos) << "no lease: the fallback holds again";

    // The second lease shows that the exchange can be repeated: .254 gave way to .120, came back
    // when the lease was lost, and gives way again here.
    m.op = 1;
    dhcpc_test::handle(m);
    EXPECT_EQ(addrs().find("198.51.100.254"), std::string::npos);
    EXPECT_NE(addrs().find("192.0.2.120/24"), std::string::npos);
}

// A subscriber of event 46 may take its time and call back into both modules:
// the publisher holds neither "lan" nor "netif" while it is delivered.
std::atomic<int> g_free46{0}, g_held46{0};
// The calls are made from a second thread because on the publisher's own thread a recursive lock
// would let them through and hide the fault.
void on46Probe(void *) {
    // Shared ownership keeps the promise alive for a thread that finishes after this function has
    // given up waiting.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> f = done->get_future();
    // Detached: a probe stuck on a held lock must not hang the test as well.
    std::thread([done] {
        LanCfg c{};
        swLanGetCfg(&c);
        swNetif_netif_IP_check("br1", 1, 1);
        done->set_value();
    }).detach();
    // A free lock lets the probe finish well inside two seconds; a timeout is counted as a held
    // lock, and delivery carries on either way.
    if (f.wait_for(std::chrono::seconds(2)) == std::future_status::ready) g_free46++;
    else g_held46++;
}

TEST_F(SystemLan, Event46IsPublishedWithoutTheLocks) {
    // Registered in the test body because SetUp resets the notifications.
    notify_reg(NOTIFY_MGMT_IP_CHANGE, on46Probe, 0);
    g_free46 = g_held46 = 0;
    ASSERT_EQ(swLanStartupApply(), 0);  // fallback address: the primary changes
    auto run = cli({"lan-cfg-set lantype 0", "lan-cfg-set ip 192.0.2.5"});
    ASSERT_EQ(run.failures, 0) << run.output;
    // One event for the fallback and one for the static address make the minimum of two; further
    // events do no harm, as long as none finds a lock held.
    EXPECT_GE(g_free46.load(), 2);
    EXPECT_EQ(g_held46.load(), 0);
}

TEST_F(SystemLan, StaticThroughTheCliAndRoutes) {
    ASSERT_EQ(swLanStartupApply(), 0);
    auto run = cli({"lan-cfg-set lantype 0"});
    ASSERT_EQ(run.failures, 0) << run.output;
    EXPECT_FALSE(lan_test::watchRunning()) << "static stops the link watch";
    // The static address still has the product default, which equals the fallback, so the switch
    // of mode alone leaves br1 with the same address.
    EXPECT_NE(addrs().find("198.51.100.254/24"), std::string::npos);
    bool logged = false;
    for (auto &r : syslog_test::records()) logged = logged || r.code == 0x50100003u;
    EXPECT_TRUE(logged) << "Changed ip mode to static.";

    run = cli({"lan-cfg-set ip 192.0.2.5", "lan-cfg-set gateway 192.0.2.1"});
    ASSERT_EQ(run.failures, 0) << run.output;
    EXPECT_EQ(addrs().find("198.51.100.254"), std::string::npos);
    EXPECT_NE(addrs().find("192.0.2.5/24"), std::string::npos);
    EXPECT_NE(route().find("via 192.0.2.1"), std::string::npos);
    EXPECT_EQ(cfg().fallbackIp, ip("192.0.2.5")) << "a static record's fallback follows it";

    // Emptied so that the commands of the earlier settings are not counted against the repeated
    // record.
    journal::clear();
    LanCfg same = cfg();
    ASSERT_EQ(swSetLanCfg(&same), 0);
    EXPECT_TRUE(journal::texts(journal::Kind::Command).empty()) << "an equal record does nothing";

}

TEST_F(SystemLan, WebChecksCliAndControllerDoNot) {
    LanCfg bad{};
    bad.connType = 0;
    bad.ipAddress = ip("192.0.2.5");
    bad.netMask = ip("255.255.255.0");
    bad.gateWay = ip("198.51.100.1");
    ZuxParamsHolder p;
    zux_param_set_mem(p, "lan_cfg", &bad, sizeof bad);
    testing::internal::CaptureStdout();
    auto r = zux_test_call(ZUX_PROCESS_DAEMON, "zux_Http_set_lan_date", p);
    testing::internal::GetCapturedStdout();
    // The return code says only that a reply was written; the refusal itself is in the body, as
    // error -1 and success false.
    EXPECT_EQ(r.rc, ZUX_HTTP_REPLY_DONE);
    // The body echoes the refused record, with the fallback fields, left at zero above, filled in
    // from the static ones.
    EXPECT_EQ(r.output,
              R"({"error":-1,"success":false,"data":{"connType":"static","ipAddress":"192.0.2.5","netMask":"255.255.255.0",)"
              R"("isUseFallback":true,"fallbackIp":"192.0.2.5","fallbackMask":"255.255.255.0","fallbackGateway":"198.51.100.1",)"
              R"("gateWay":"198.51.100.1"}})");
    EXPECT_EQ(cfg().connType, 1u) << "refused: nothing changed";

    ZuxParamsHolder c;
    // Carries the same values the web handler has just refused. The key is spelt CONNTYPE and is
    // still taken: connType goes from 1 to 0.
    zux_param_set_jumbo_str(c, "lanConfig", R"({"CONNTYPE":0,"ipAddr":"192.0.2.5","netmask":"255.255.255.0","gateway":"198.51.100.1"})");
    EXPECT_EQ(zux_test_call(ZUX_PROCESS_DAEMON, "zux_velacs_LanCfgSet", c).rc, 0);
    EXPECT_EQ(cfg().connType, 0u);
    EXPECT_EQ(cfg().gateWay, ip("198.51.100.1"));
    EXPECT_EQ(cfg().fallbackIp, ip("192.0.2.5"));

    r = zux_test_call(ZUX_PROCESS_DAEMON, "zux_velacs_LanCfgGet");
    EXPECT_NE(r.output.find("\"ipAddr\":\t\"192.0.2.5\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\"gateway\":\t\"198.51.100.1\""), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("fallbackGateway"), std::string::npos) << "absent while 0";

    ZuxParamsHolder none;
    zux_param_set_jumbo_str(none, "lanConfig", R"({"ipAddr":"192.0.2.6"})");
    testing::internal::CaptureStdout();
    EXPECT_EQ(zux_test_call(ZUX_PROCESS_DAEMON, "zux_velacs_LanCfgSet", none).rc, -1) << "connType is required";
    testing::internal::GetCapturedStdout();
}

TEST_F(SystemLan, RunningConfigurationReplaysToTheSameState) {
    ASSERT_EQ(swLanStartupApply(), 0);
    auto run = cli({"lan-cfg-set lantype 0", "lan-cfg-set ip 192.0.2.5", "lan-cfg-set mask 255.255.255.128",
                    "lan-cfg-set gateway 192.0.2.1", "interface vlan-interface 1 ip address 203.0.113.9 24"});
    ASSERT_EQ(run.failures, 0) << run.output;
    ZuxParamsHolder p;
    zux_param_set_int(p, "config_type", 1);
    auto r = zux_test_call(ZUX_PROCESS_DAEMON, "zux_lan_config_get", p);
    EXPECT_EQ(r.rc, 1);
    const std::vector<std::string> lines = {"lan-cfg-set lantype 0", "lan-cfg-set ip 192.0.2.5",
                                            "lan-cfg-set mask 255.255.255.128", "lan-cfg-set gateway 192.0.2.1"};
    // The handler writes its lines one after the other without a separator, so the expected text
    // is joined the same way. The vlan-interface address is not among them.
    std::string joined;
    for (auto &l : lines) joined += l;
    EXPECT_EQ(r.output, joined);
    const LanCfg before = cfg();
    // Column four is the address with its prefix. The rest of the line is dropped because it
    // starts with the interface index, which may differ once br1 has been built again.
    const std::string kernelBefore = netns::out("ip -o -4 addr show br1 | awk '{print $4}'"), routeBefore = route();

    // A restart: fresh objects and kernel state, then the saved lines.
    TearDown();
    SetUp();
    std::vector<std::string> replay = lines;
    // Added by hand, since the saved LAN lines do not carry it and the kernel state could not
    // match without it.
    replay.push_back("interface vlan-interface 1 ip address 203.0.113.9 24");
    run = cli(replay);
    ASSERT_EQ(run.failures, 0) << run.output;
    // Applied after the lines this time, whereas the first half applied before them; both orders
    // must end in the same record, addresses and route.
    ASSERT_EQ(swLanStartupApply(), 0);
    LanCfg after = cfg();
    EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(netns::out("ip -o -4 addr show br1 | awk '{print $4}'"), kernelBefore);
    EXPECT_EQ(route(), routeBefore);

    ZuxParamsHolder pass0;
    zux_param_set_int(pass0, "config_type", 0);
    // Type 1 returned the lines and rc 1; type 0 yields -1.
    EXPECT_EQ(zux_test_call(ZUX_PROCESS_DAEMON, "zux_lan_config_get", pass0).rc, -1);
}

// Lines the record would not keep in the LAN's mode fail and say why; the
// record stays as it was. An address given to a VLAN interface is applied
// and the session is told it is not kept.
TEST_F(SystemLan, SettingsNotKeptAreRefusedOrTold) {
    const std::string dhcpOnly = "% The LAN gets its address by DHCP (lantype 1): ip, mask and gateway are kept only with lantype 0.";
    const std::string fallbackOnly = "% The fallback address is kept only with lantype 1 and fallback 1.";
    // told must appear in the output, and failures is the number of failed lines expected. The
    // last case has a message but no failure, because the address is applied although it is not
    // kept.
    const struct {
        std::vector<std::string> before;  // lines that set the mode first
        std::string line, told;
        int failures;
    } cases[] = {
        {{}, "lan-cfg-set ip 192.0.2.9", dhcpOnly, 1},
        {{}, "lan-cfg-set mask 255.255.0.0", dhcpOnly, 1},
        {{}, "lan-cfg-set gateway 192.0.2.1", dhcpOnly, 1},
        {{"lan-cfg-set fallback 0"}, "lan-cfg-set fallback_ip 198.51.100.7", fallbackOnly, 1},
        {{"lan-cfg-set fallback 0"}, "lan-cfg-set fallback_gateway 198.51.100.1", fallbackOnly, 1},
        {{"lan-cfg-set lantype 0"}, "lan-cfg-set fallback_mask 255.255.0.0", fallbackOnly, 1},
        {{"lan-cfg-set lantype 0"}, "lan-cfg-set fallback 1", "% The fallback applies only with DHCP: set lantype 1 first.", 1},
        {{}, "interface vlan-interface 1 ip address 203.0.113.9 24",
         "% This address is not kept: it is gone after a restart. lan-cfg-set ip keeps the LAN address.", 0},
    };
    for (const auto &c : cases) {
        // Back to DHCP with the fallback on before each case, so no case depends on the mode its
        // predecessor left.
        ASSERT_EQ(cli({"lan-cfg-set lantype 1", "lan-cfg-set fallback 1"}).failures, 0);
        ASSERT_EQ(cli(c.before).failures, 0) << c.line;
        // Taken after the mode lines, so the comparison covers the tested line alone.
        const LanCfg before = cfg();
        const auto run = cli({c.line});
        EXPECT_EQ(run.failures, c.failures) << c.line << "\n" << run.output;
        EXPECT_NE(run.output.find(c.told), std::string::npos) << c.line << "\n" << run.output;
        const LanCfg after = cfg();
        EXPECT_EQ(memcmp(&before, &after, sizeof before), 0) << c.line;
    }
}

TEST_F(SystemLan, DhcpModeLinesAndTheirConditions) {
    // swLanStartupApply has not been called here, so the address and route found below come from
    // these lines alone.
    auto run = cli({"lan-cfg-set fallback_ip 198.51.100.200", "lan-cfg-set fallback_gateway 198.51.100.1"});
    ASSERT_EQ(run.failures, 0) << run.output;
    EXPECT_EQ(cfg().ipAddress, ip("198.51.100.254")) << "the static address is for static mode only";
    EXPECT_EQ(cfg().fallbackIp, ip("198.51.100.200"));
    EXPECT_NE(addrs().find("198.51.100.200/24"), std::string::npos);
    EXPECT_NE(route().find("via 198.51.100.1"), std::string::npos);
    ZuxParamsHolder p;
    zux_param_set_int(p, "config_type", 1);
    auto r = zux_test_call(ZUX_PROCESS_DAEMON, "zux_lan_config_get", p);
    // Only what differs from the defaults is written: lantype 1, fallback 1 and the unchanged mask
    // produce no line.
    EXPECT_EQ(r.output, "lan-cfg-set fallback_ip 198.51.100.200lan-cfg-set fallback_gateway 198.51.100.1");
    run = cli({"lan-cfg-set fallback 0"});
    r = zux_test_call(ZUX_PROCESS_DAEMON, "zux_lan_config_get", p);
    EXPECT_EQ(r.output, "lan-cfg-set fallback 0");
    // Switching the fallback off also zeroes its address, and the fallback_ip and fallback_gateway
    // lines vanish from the output.
    EXPECT_EQ(cfg().fallbackIp, 0u);
}

}  // namespace

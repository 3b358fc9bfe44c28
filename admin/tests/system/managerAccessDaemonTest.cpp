// Management access in the virtual access point: the firewall chains as the
// real iptables holds them inside the device, a LAN host that is listed
// reaching the web server and one that is not being dropped, save for the
// captive portal's pages (a query or a header naming a portal word reaches
// no administration handler), and the lines after a save and a restart.
// Needs root or user namespaces.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "device/tests/system/daemonFixture.h"

namespace {

namespace fs = std::filesystem;

class ManagerAccessDaemon : public sandbox_test::DaemonTest {
protected:
    void SetUp() override {
        DaemonTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (sandbox_test::run("command -v iptables || test -x /usr/sbin/iptables").status != 0)
            GTEST_SKIP() << "iptables missing (scripts/setup installs it)";
    }
    void start() {
        DaemonTest::start();
        lan("ip addr add 192.168.0.10/24 dev lan0 2>/dev/null; ip link set lan0 up");
    }
    void restart() {
        stop();
        start();
    }
    std::string lan(const std::string &cmd) { return sandbox_test::runOutput(sandbox_ + " --lan -- sh -c '" + cmd + "'"); }
    // "STATUS" of a request from the LAN host, or "dropped" when nothing came back.
    std::string lanGet(const std::string &path, const std::string &header = "") {
        const std::string out =
            lan("curl -s -o /dev/null -m 3 -w %{http_code} " + (header.empty() ? "" : "-H \"" + header + "\" ") +
                "\"http://192.168.0.254:80" + path + "\"; echo \" $?\"");
        return out.find(" 28") != std::string::npos ? "dropped" : out.substr(0, 3);
    }
    std::string lanBody(const std::string &path) {
        return lan("curl -s -m 3 \"http://192.168.0.254:80" + path + "\"");
    }
    sandbox_test::Result cli(const std::string &lines) { return cliRun(lines); }
    std::string config(const std::string &lines) {
        const sandbox_test::Result r = cli("-c \"configure terminal\" " + lines + " -c end");
        EXPECT_EQ(r.status, 0) << r.out;
        return r.out;
    }
};

// PORTAL_URL as the kernel holds it: segments without data for each TCP
// header length, the captive request lines, the way back.
void expectPortalChain(const std::string &chain) {
    auto count = [&](const std::string &what) {
        size_t n = 0;
        for (size_t at = chain.find(what); at != std::string::npos; at = chain.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("-A PORTAL_URL -p tcp -m u32 --u32 \"0x0>>0x18=0x45&&0x0&0xffff="), 11u) << chain;
    EXPECT_EQ(count("-j CONNMARK --set-xmark 0x10000/0x10000"), 10u) << chain;
    EXPECT_EQ(count("-m connmark --mark 0x10000/0x10000 -j ACCEPT"), 2u) << chain;
    EXPECT_EQ(count("-m string"), 0u) << chain;
    EXPECT_NE(chain.find("-A PORTAL_URL -j RETURN\n"), std::string::npos) << chain;
}

TEST_F(ManagerAccessDaemon, OnlyListedHostsReachTheWebAndOthersOnlyThePortal) {
    start();
    EXPECT_EQ(inside("iptables -S INPUT | grep -c INPUT_LAN_HTTP_CLIENT"), "1\n");
    EXPECT_EQ(inside("iptables -S INPUT_LAN_HTTP_CLIENT"),
              "-N INPUT_LAN_HTTP_CLIENT\n"
              "-A INPUT_LAN_HTTP_CLIENT -p tcp -m tcp --dport 80 -j INPUT_MAC\n"
              "-A INPUT_LAN_HTTP_CLIENT -p tcp -m tcp --dport 443 -j INPUT_MAC\n");
    EXPECT_EQ(inside("iptables -S INPUT_MAC"), "-N INPUT_MAC\n");
    expectPortalChain(inside("iptables -S PORTAL_URL"));
    EXPECT_NE(lanGet("/"), "dropped");  // list off

    // On with no address: only the portal's way through.
    config("-c \"access-mac enable\"");
    EXPECT_EQ(inside("iptables -S INPUT_MAC"), "-N INPUT_MAC\n-A INPUT_MAC -j PORTAL_URL\n-A INPUT_MAC -j DROP\n");
    EXPECT_EQ(lanGet("/"), "dropped");
    EXPECT_EQ(lanGet("/zux/zux_http_snmpGet"), "dropped");
    // A portal word elsewhere than the request's path opens nothing; the
    // captive paths, exactly as routed, are reached.
    EXPECT_EQ(lanGet("/zux/zux_http_snmpGet?portal"), "dropped");
    EXPECT_EQ(lanGet("/zux/zux_http_snmpGet", "X-Note: operation"), "dropped");
    EXPECT_EQ(lanGet("/index.html?favicon.ico"), "dropped");
    EXPECT_EQ(lanGet("/zux/zux_http_portalEntryVskHtm"), "dropped");
    EXPECT_EQ(lanGet("/zux/zux_http_PortalEntryVskHtmX"), "dropped");
    EXPECT_EQ(lanGet("/zux/zux_http_PortalEntryVskHtm?clientMAC=02:00:00:00:00:01"), "200");
    EXPECT_EQ(lanGet("/pages/uservsk/portal_login.html?clientMAC=02:00:00:00:00:01"), "200");
    EXPECT_EQ(lanGet("/zux/zux_http_PortalEntryVskHtmGet"), "200");
    // The rest of a captive connection passes the firewall; the web server
    // still refuses an administration request on it.
    EXPECT_EQ(lan("curl -s -o /dev/null -o /dev/null -m 3 -w \"%{http_code} \" http://192.168.0.254/zux/zux_http_PortalEntryVskHtmGet "
                  "http://192.168.0.254/zux/zux_http_snmpGet"),
              "200 403 ");

    // Two addresses, the LAN host's among them, then four.
    const std::string link = lan("ip -br link show lan0");  // "lan0@if2 UP 02:..:.. <...>"
    const size_t at = link.find(':', link.find(' ')) - 2;
    ASSERT_LT(at, link.size()) << link;
    const std::string mac = link.substr(at, 17);
    config("-c \"access-mac mac-addr 02:00:00:00:aa:01\" -c \"access-mac mac-addr " + mac + "\"");
    EXPECT_EQ(inside("iptables -S INPUT_MAC"), "-N INPUT_MAC\n"
                                               "-A INPUT_MAC -m mac --mac-source " + mac + " -j ACCEPT\n"
                                               "-A INPUT_MAC -m mac --mac-source 02:00:00:00:aa:01 -j ACCEPT\n"
                                               "-A INPUT_MAC -j PORTAL_URL\n-A INPUT_MAC -j DROP\n");
    EXPECT_NE(lanGet("/"), "dropped");
    EXPECT_NE(lanGet("/"), "403");
    EXPECT_EQ(lanBody("/zux/zux_http_snmpGet").find("may not reach the web management"), std::string::npos);
    config("-c \"access-mac mac-addr 02:00:00:00:aa:03\" -c \"access-mac mac-addr 02:00:00:00:aa:04\"");
    EXPECT_EQ(inside("iptables -S INPUT_MAC"), "-N INPUT_MAC\n"
                                               "-A INPUT_MAC -m mac --mac-source 02:00:00:00:aa:04 -j ACCEPT\n"
                                               "-A INPUT_MAC -m mac --mac-source 02:00:00:00:aa:03 -j ACCEPT\n"
                                               "-A INPUT_MAC -m mac --mac-source " + mac + " -j ACCEPT\n"
                                               "-A INPUT_MAC -m mac --mac-source 02:00:00:00:aa:01 -j ACCEPT\n"
                                               "-A INPUT_MAC -j PORTAL_URL\n-A INPUT_MAC -j DROP\n");
    const std::string show = cli("-c \"show access-mac\"").out;
    EXPECT_NE(show.find("\taccess mac1 : " + mac), std::string::npos) << show;

    // Saved and restarted: the same lines and the same chain.
    const std::string chain = inside("iptables -S INPUT_MAC");
    ASSERT_EQ(cli("-c \"write memory\"").status, 0);
    const std::string lines = cli("-c \"show running-config\"").out;
    EXPECT_NE(lines.find("access-mac enable\r\naccess-mac mac-addr 02:00:00:00:aa:01\r\naccess-mac mac-addr " + mac),
              std::string::npos)
        << lines;
    restart();
    EXPECT_EQ(cli("-c \"show running-config\"").out, lines);
    EXPECT_EQ(inside("iptables -S INPUT_MAC"), chain);
    expectPortalChain(inside("iptables -S PORTAL_URL"));
    EXPECT_EQ(inside("iptables -S INPUT | grep -c INPUT_LAN_HTTP_CLIENT"), "1\n");

    // Off: one RETURN, everyone reaches the web again.
    config("-c \"no access-mac enable\"");
    EXPECT_EQ(inside("iptables -S INPUT_MAC"), "-N INPUT_MAC\n-A INPUT_MAC -j RETURN\n");
    EXPECT_NE(lanGet("/"), "dropped");
}

// A LAN host that is not listed claims, in ARP replies, that its address is
// at the listed host's MAC (its frames keep its own source), as the device's
// entry on another interface also says: neither the firewall nor the web
// server takes the claim. A wireless station that is not listed still gets
// the captive pages.
TEST_F(ManagerAccessDaemon, AnArpClaimOfAListedMacOpensNothingAndStationsStillReachTheCaptivePages) {
    start();
    // The MAC of "ip -o link show" output.
    auto macOf = [](const std::string &link) {
        const size_t at = link.find("link/ether ");
        return at == std::string::npos ? std::string() : link.substr(at + 11, 17);
    };
    const std::string listed = macOf(lan("ip -o link show dev lan0"));
    const std::string device = macOf(inside("ip -o link show dev br1"));
    ASSERT_EQ(listed.size(), 17u);
    ASSERT_EQ(device.size(), 17u);
    config("-c \"access-mac enable\" -c \"access-mac mac-addr " + listed + "\"");

    // The other host: a namespace of the test's own on the LAN's wire.
    const std::string pidFile = (dir_ / "intruder.pid").string();
    ASSERT_EQ(sandbox_test::run("unshare -n sh -c 'echo $$ >" + pidFile + "; exec sleep 600' </dev/null >/dev/null 2>&1 & "
                                "for i in $(seq 50); do [ -s " + pidFile + " ] && break; sleep 0.1; done")
                  .status,
              0);
    const std::string pid = sandbox_test::runOutput("cat " + pidFile).substr(0, sandbox_test::runOutput("cat " + pidFile).find('\n'));
    ASSERT_FALSE(pid.empty());
    auto intruder = [&](const std::string &cmd) { return sandbox_test::runOutput("nsenter -t " + pid + " -n sh -c '" + cmd + "'"); };
    lan("ip link add atk0 link lan0 type macvlan mode bridge && ip link set atk0 netns " + pid);
    intruder("ip link set lo up; ip addr add 192.168.0.30/24 dev atk0; ip link set atk0 up");
    const std::string own = macOf(intruder("ip -o link show dev atk0"));
    ASSERT_NE(own, listed);
    auto intruderGet = [&](const std::string &path) {
        const std::string out = intruder("curl -s -o /dev/null -m 3 -w %{http_code} \"http://192.168.0.254" + path + "\"; echo \" $?\"");
        return out.find(" 28") != std::string::npos ? "dropped" : out.substr(0, 3);
    };
    EXPECT_EQ(intruderGet("/zux/zux_http_PortalEntryVskHtmGet"), "200");  // the device knows it now

    // Three ARP replies: 192.168.0.30 is at the listed MAC, from its own MAC.
    auto hex = [](const std::string &mac) {
        std::string h;
        for (char c : mac)
            if (c != ':') h += c;
        return h;
    };
    const std::string frame = hex(device) + hex(own) + "0806" + "0001080006040002" + hex(listed) + "c0a8001e" + hex(device) + "c0a800fe";
    intruder("python3 -c \"import socket,time\ns=socket.socket(socket.AF_PACKET,socket.SOCK_RAW)\ns.bind((\\\"atk0\\\",0))\n"
             "for i in range(3):\n  s.send(bytes.fromhex(\\\"" + frame + "\\\")); time.sleep(0.1)\"");
    // And the device's entry on another interface says the same.
    inside("ip link add br21 type bridge && ip addr add 10.21.0.1/24 dev br21 && ip link set br21 up && "
           "ip neigh replace 192.168.0.30 lladdr " + listed + " dev br21 nud permanent");
    const std::string arp = inside("cat /proc/net/arp");
    EXPECT_NE(arp.find(listed + "     *        br21"), std::string::npos) << arp;
    for (const char *path : {"/zux/zux_http_snmpGet?portal", "/zux/zux_http_sshGet?operation", "/?portal"}) {
        const std::string got = intruderGet(path);
        EXPECT_TRUE(got == "dropped" || got == "403") << path << ": " << got;
    }
    // Keep-alive behind a captive request: the web server looks the peer up
    // where its connection is, and that says it is not listed.
    inside("ip neigh replace 192.168.0.30 lladdr " + own + " dev br1");
    const std::string pair = intruder("curl -s -o /dev/null -o /dev/null -m 3 -w \"%{http_code} \" http://192.168.0.254/zux/zux_http_PortalEntryVskHtmGet "
                                      "\"http://192.168.0.254/zux/zux_http_snmpGet?portal\"");
    EXPECT_EQ(pair, "200 403 ");
    sandbox_test::run("kill " + pid);

    // A station that is not listed: the captive entry and the login page.
    const std::string guest = "02:00:00:00:00:b7";
    const sandbox_test::Result joined = sta("join " + guest + " QUOLNET_2.4G_000100");
    ASSERT_EQ(joined.status, 0) << joined.out;
    ASSERT_EQ(sta("exec " + guest + " -- ip addr add 192.168.0.57/24 dev wlan0").status, 0);
    for (const std::string &path : {"/zux/zux_http_PortalEntryVskHtm?clientMAC=" + guest, "/pages/uservsk/portal_login.html?clientMAC=" + guest}) {
        const sandbox_test::Result r = sta("exec " + guest + " -- curl -s -o /dev/null -m 5 -w %{http_code} \"http://192.168.0.254" + path + "\"");
        EXPECT_EQ(r.out, "200") << path;
    }
    EXPECT_EQ(sta("exec " + guest + " -- curl -s -o /dev/null -m 3 -w %{http_code} http://192.168.0.254/zux/zux_http_snmpGet").out,
              "000");
}

}  // namespace

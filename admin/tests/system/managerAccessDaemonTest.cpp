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

const char *kPortalChain =
    "-N PORTAL_URL\n"
    "-A PORTAL_URL -p tcp -m tcp --tcp-flags FIN,SYN,RST,PSH,ACK,URG ACK -j ACCEPT\n"
    "-A PORTAL_URL -p tcp -m tcp --tcp-flags FIN,SYN,RST,PSH,ACK,URG SYN -j ACCEPT\n"
    "-A PORTAL_URL -p tcp -m tcp --tcp-flags FIN,SYN,RST,PSH,ACK,URG SYN,ACK -j ACCEPT\n"
    "-A PORTAL_URL -p tcp -m tcp --tcp-flags FIN,SYN,RST,PSH,ACK,URG FIN -j ACCEPT\n"
    "-A PORTAL_URL -p tcp -m tcp --tcp-flags FIN,SYN,RST,PSH,ACK,URG FIN,ACK -j ACCEPT\n"
    "-A PORTAL_URL -m string --string \"portal\" --algo bm -j ACCEPT\n"
    "-A PORTAL_URL -m string --string \"icons-01\" --algo bm -j ACCEPT\n"
    "-A PORTAL_URL -m string --string \"favicon.ico\" --algo bm -j ACCEPT\n"
    "-A PORTAL_URL -m string --string \"operation\" --algo bm -j ACCEPT\n"
    "-A PORTAL_URL -j RETURN\n";

TEST_F(ManagerAccessDaemon, OnlyListedHostsReachTheWebAndOthersOnlyThePortal) {
    start();
    EXPECT_EQ(inside("iptables -S INPUT | grep -c INPUT_LAN_HTTP_CLIENT"), "1\n");
    EXPECT_EQ(inside("iptables -S INPUT_LAN_HTTP_CLIENT"),
              "-N INPUT_LAN_HTTP_CLIENT\n"
              "-A INPUT_LAN_HTTP_CLIENT -p tcp -m tcp --dport 80 -j INPUT_MAC\n"
              "-A INPUT_LAN_HTTP_CLIENT -p tcp -m tcp --dport 443 -j INPUT_MAC\n");
    EXPECT_EQ(inside("iptables -S INPUT_MAC"), "-N INPUT_MAC\n");
    EXPECT_EQ(inside("iptables -S PORTAL_URL"), kPortalChain);
    EXPECT_NE(lanGet("/"), "dropped");  // list off

    // On with no address: only the portal's way through.
    config("-c \"access-mac enable\"");
    EXPECT_EQ(inside("iptables -S INPUT_MAC"), "-N INPUT_MAC\n-A INPUT_MAC -j PORTAL_URL\n-A INPUT_MAC -j DROP\n");
    EXPECT_EQ(lanGet("/"), "dropped");
    EXPECT_EQ(lanGet("/zux/zux_http_snmpGet"), "dropped");
    // The firewall's words let these through; the web server still refuses
    // an administration handler or page to this host.
    EXPECT_EQ(lanGet("/zux/zux_http_snmpGet?portal"), "403");
    EXPECT_NE(lanBody("/zux/zux_http_snmpGet?portal").find("may not reach the web management"), std::string::npos);
    EXPECT_EQ(lanGet("/zux/zux_http_snmpGet", "X-Note: operation"), "403");
    EXPECT_EQ(lanGet("/index.html?favicon.ico"), "403");
    EXPECT_EQ(lanGet("/portal/none.html"), "404");  // a portal page: reached (there is none)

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
    EXPECT_EQ(inside("iptables -S PORTAL_URL"), kPortalChain);
    EXPECT_EQ(inside("iptables -S INPUT | grep -c INPUT_LAN_HTTP_CLIENT"), "1\n");

    // Off: one RETURN, everyone reaches the web again.
    config("-c \"no access-mac enable\"");
    EXPECT_EQ(inside("iptables -S INPUT_MAC"), "-N INPUT_MAC\n-A INPUT_MAC -j RETURN\n");
    EXPECT_NE(lanGet("/"), "dropped");
}

}  // namespace

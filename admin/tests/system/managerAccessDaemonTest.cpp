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

#include "device/tests/system/sandboxRun.h"

namespace {

namespace fs = std::filesystem;

class ManagerAccessDaemon : public ::testing::Test {
protected:
    void SetUp() override {
        const char *src = std::getenv("AP_SOURCE_DIR");
        const char *bin = std::getenv("AP_BINARY_DIR");
        src_ = src ? src : ".";
        bin_ = bin ? bin : ".";
        int status = 0;
        const std::string check = sandbox_test::runOutput(src_ + "/scripts/sandbox --check", &status);
        if (status != 0) GTEST_SKIP() << "no device sandbox here: " << check;
        if (sandbox_test::run("command -v iptables || test -x /usr/sbin/iptables").status != 0)
            GTEST_SKIP() << "iptables missing (scripts/setup installs it)";
        char tmpl[] = "/tmp/mgraccXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        sandbox_ = src_ + "/scripts/sandbox --build " + bin_ + " --device " + (dir_ / "dev").string();
    }
    void TearDown() override {
        if (dir_.empty()) return;
        sandbox_test::runOutput(sandbox_ + " --stop");
        fs::remove_all(dir_);
    }
    void start() {
        int status = -1;
        const std::string out = sandbox_test::runOutput(
            sandbox_ + " --background " + (dir_ / "pid").string() + " -- env AP_CLI_PORT=2325 " + bin_ + "/apd", &status);
        ASSERT_EQ(status, 0) << out;
        ASSERT_TRUE(sandbox_test::waitServing(dir_ / "dev"));
        lan("ip addr add 192.168.0.10/24 dev lan0 2>/dev/null; ip link set lan0 up");
    }
    void restart() {
        sandbox_test::runOutput(sandbox_ + " --stop");
        start();
    }
    std::string inside(const std::string &cmd) { return sandbox_test::runOutput(sandbox_ + " --exec -- sh -c '" + cmd + "'"); }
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
    sandbox_test::Result cli(const std::string &lines) {
        sandbox_test::Result r{2, ""};
        for (int i = 0; i < 100 && r.status == 2; ++i) {
            if (i) std::this_thread::sleep_for(std::chrono::milliseconds(200));
            r = sandbox_test::run(sandbox_ + " --exec -- " + bin_ + "/tools/apcli --console " +
                                  (dir_ / "dev" / "run" / "console.sock").string() + " " + lines);
        }
        return r;
    }
    std::string config(const std::string &lines) {
        const sandbox_test::Result r = cli("-c \"configure terminal\" " + lines + " -c end");
        EXPECT_EQ(r.status, 0) << r.out;
        return r.out;
    }
    std::string src_, bin_, sandbox_;
    fs::path dir_;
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

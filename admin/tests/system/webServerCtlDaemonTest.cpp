// Web server settings in the virtual access point: each port change from the
// CLI or the web page moves the real listener (the old port closes, the
// firewall's port chain follows), a swap and a rotation of both ports land,
// a port another program holds is refused with the old ports still served,
// and the lines come back after a save and a restart.
// Needs root or user namespaces.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "device/tests/system/daemonFixture.h"

namespace {

class WebServerCtlDaemon : public sandbox_test::DaemonTest {
protected:
    void start() {
        DaemonTest::start("", "AP_CLI_PORT=2325");
        if (HasFatalFailure()) return;
        lan("ip addr add 192.168.0.10/24 dev lan0 2>/dev/null; ip link set lan0 up");
    }
    void restart() {
        stop();
        start();
    }
    std::string lan(const std::string &cmd) { return sandbox_test::runOutput(sandbox_ + " --lan -- sh -c '" + cmd + "'"); }
    // Whether the LAN host gets an HTTP answer on this port ("https" for TLS).
    bool serves(int port, bool tls = false) {
        const std::string out = lan(std::string("curl -sk -o /dev/null -m 5 -w %{http_code} ") + (tls ? "https" : "http") +
                                    "://192.168.0.254:" + std::to_string(port) + "/");
        return out.size() == 3 && out != "000";
    }
    sandbox_test::Result config(const std::string &line) {
        return cliRun("-c \"configure terminal\" -c \"" + line + "\" -c end");
    }
    // The page's set: the 16-byte record as the form's bytes.
    std::string webSet(int https, int httpsPort, int httpPort, int timeout) {
        auto b = [](int v) {
            char t[4];
            std::snprintf(t, sizeof t, "%%%02X", v & 0xff);
            return std::string(t);
        };
        const std::string rec = b(https) + b(0) + b(0) + b(0) + b(httpsPort) + b(httpsPort >> 8) + b(httpPort) +
                                b(httpPort >> 8) + b(timeout) + b(0) + b(0) + b(0) + b(0) + b(0) + b(0) + b(0);
        // The administrator's browser, logged in with the factory account.
        const std::string base = "http://127.0.0.1:" + std::to_string(httpNow_) + "/zux/";
        const std::string jar = (dir_ / "admin.jar").string();
        inside("curl -s -m 5 -c " + jar + " -o /dev/null \"" + base +
               "zux_http_LoginCheck?name=admin&password=21232F297A57A5A743894A0E4A801FC3\"");
        return inside("curl -s -m 5 -b " + jar + " " + base + "zux_HttpWebServerCtlSet --data webserverCtl=" + rec);
    }
    std::string portChain() { return inside("iptables -S INPUT_LAN_HTTP_CLIENT"); }
    static std::string chainFor(int http, int https) {
        return "-N INPUT_LAN_HTTP_CLIENT\n-A INPUT_LAN_HTTP_CLIENT -p tcp -m tcp --dport " + std::to_string(http) +
               " -j INPUT_MAC\n-A INPUT_LAN_HTTP_CLIENT -p tcp -m tcp --dport " + std::to_string(https) + " -j INPUT_MAC\n";
    }
    int httpNow_ = 80;
};

TEST_F(WebServerCtlDaemon, PortsMoveAndATakenPortIsRefused) {
    start();
    EXPECT_TRUE(serves(80));
    EXPECT_TRUE(serves(443, true));

    ASSERT_EQ(config("web-control http-port 8080").status, 0);
    EXPECT_TRUE(serves(8080));
    EXPECT_FALSE(serves(80));
    ASSERT_EQ(config("web-control https-port 8443").status, 0);
    EXPECT_TRUE(serves(8443, true));
    EXPECT_FALSE(serves(443, true));
    EXPECT_EQ(portChain(), chainFor(8080, 8443));
    // The host's forwarded ports follow the device's.
    EXPECT_NE(sandbox_test::readFile(dev("run/ports.inner")).find("web 0.0.0.0 8080"), std::string::npos)
        << sandbox_test::readFile(dev("run/ports.inner"));

    // A port another program listens on: refused, told, the old ports serve.
    inside("setsid python3 -c \"import socket,time;s=socket.socket();s.bind((str(),9090));s.listen(1);time.sleep(300)\" "
           "</dev/null >/dev/null 2>&1 &");
    for (int i = 0; i < 50 && inside("ss -ltn | grep -c :9090").rfind("1", 0) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const sandbox_test::Result taken = config("web-control http-port 9090");
    EXPECT_NE(taken.status, 0);
    EXPECT_NE(taken.out.find("refused"), std::string::npos) << taken.out;
    EXPECT_TRUE(serves(8080));
    EXPECT_NE(cli("-c \"show web-control\"").find("http port:\n\t8080"), std::string::npos);
    EXPECT_EQ(portChain(), chainFor(8080, 8443));

    // Swap from the page: both land, through a port neither holds.
    httpNow_ = 8080;
    std::string reply = webSet(1, 8080, 8443, 15);
    EXPECT_NE(reply.find("\"errCode\":\t0"), std::string::npos) << reply;
    EXPECT_TRUE(serves(8443));
    EXPECT_TRUE(serves(8080, true));
    EXPECT_EQ(portChain(), chainFor(8443, 8080));
    // Rotation: the new HTTP port is the current HTTPS port.
    httpNow_ = 8443;
    reply = webSet(1, 2000, 8080, 15);
    EXPECT_NE(reply.find("\"errCode\":\t0"), std::string::npos) << reply;
    EXPECT_TRUE(serves(8080));
    EXPECT_TRUE(serves(2000, true));
    EXPECT_FALSE(serves(8443));
    httpNow_ = 8080;

    // Saved and restarted: the same lines, the same listeners.
    ASSERT_EQ(config("web-control session-time 30").status, 0);
    ASSERT_EQ(config("no web-control https-enable").status, 0);
    EXPECT_FALSE(serves(2000, true));
    ASSERT_EQ(cliRun("-c \"write memory\"").status, 0);
    const std::string lines = cli("-c \"show running-config\"");
    EXPECT_NE(lines.find("no web-control https-enable\r\nweb-control http-port 8080\r\nweb-control https-port 2000\r\n"
                         "web-control session-time 30\r\n"),
              std::string::npos)
        << lines;
    restart();
    EXPECT_EQ(cli("-c \"show running-config\""), lines);
    EXPECT_TRUE(serves(8080));
    EXPECT_FALSE(serves(80));
    EXPECT_EQ(portChain(), chainFor(8080, 2000));
}

}  // namespace

// Guests at the captive portal of the virtual access point: a station joins
// the portal SSID and headless Chromium in the station opens the captive
// page, logs in through the login page and ends on the welcome page; with
// the local password, then with RADIUS against FreeRADIUS in the LAN. And
// the portal's lines come back the same after a save and a restart. Needs
// root or user namespaces.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "freeradiusServer.h"
#include "portalDaemonFixture.h"

namespace {

namespace fs = std::filesystem;

class CaptiveDaemon : public PortalDaemonTest {
protected:
    // Hides the base's start() so that the first start and the restart run the daemon with the
    // same environment.
    void start() { DaemonTest::start("", "AP_CLI_PORT=2327"); }

    // VLAN 1's address: the device address the portal sends guests to.
    std::string deviceAddress() {
        std::smatch m;
        // 200 tries 100 ms apart give the address about 20 s to appear. After that the empty
        // string tells the caller that there is none.
        for (int i = 0; i < 200; ++i) {
            // Needs a name of its own: the match results point into this string, and
            // std::regex_search does not accept a temporary.
            const std::string ip = inside("ip -4 -o addr show dev br1");
            if (std::regex_search(ip, m, std::regex("inet ([0-9.]+)/24"))) return m[1];
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "";
    }
    // Another address of the device's /24 (last octet given).
    static std::string neighbour(const std::string &addr, int last) {
        return addr.substr(0, addr.rfind('.') + 1) + std::to_string(last);
    }
    // A station on the SSID with an address of the LAN.
    void join(const std::string &mac, const std::string &ssid, const std::string &addr) {
        const sandbox_test::Result r = sta("join " + mac + " " + ssid);
        ASSERT_EQ(r.status, 0) << r.out;
        // The address is set by hand, so the station does not depend on DHCP. The /24 matches the
        // mask that deviceAddress() looks for.
        const sandbox_test::Result a = sta("exec " + mac + " -- ip addr add " + addr + "/24 dev wlan0");
        ASSERT_EQ(a.status, 0) << a.out;
    }
    // Chromium in the station, as its user would: captive page, login form, welcome page.
    std::string guestLogsIn(const std::string &mac, const std::string &device, const std::string &user,
                            const std::string &password) {
        // The single quotes carry spaces, as in one of the passwords, and the question mark of the
        // address through the shell; a value with a single quote in it would break the command.
        // The script's output is returned whole, and the callers search it for the lines that tell
        // the login page and how the visit ended.
        return sta("exec " + mac + " -- python3 " + src_ + "/portal/tests/system/captiveBrowser.py --timeout 90 --username '" +
                   user + "' --password '" + password + "' 'http://" + device +
                   "/zux/zux_http_PortalEntryVskHtm?clientMAC=" + mac + "'")
            .out;
    }
};

TEST_F(CaptiveDaemon, GuestsLogInWithChromium) {
    if (access("/usr/bin/chromium", X_OK) != 0) GTEST_SKIP() << "chromium is not installed (scripts/setup)";
    start();
    const std::string device = deviceAddress();
    ASSERT_FALSE(device.empty()) << "VLAN 1 has no address";
    // The exit leaves the SSID's own settings, since the authentication type is set one level up,
    // for the whole portal.
    std::string r = cli("-c \"configure terminal\" -c \"ssid Guest dot11radio 1/0/1\" -c \"portal enable\" "
                        "-c \"status enable\" -c \"exit\" -c \"portal auth-type local-account Secret1\" -c \"end\"");
    // The device address and the rule have to be in the module before a guest arrives, as that is
    // where the page requests are caught.
    std::string show = moduleShowing("device-ip " + device + "\n");
    show = moduleShowing("portal-rule ssid \"Guest\"");
    ASSERT_NE(show.find("portal-rule ssid \"Guest\""), std::string::npos) << show << r;

    // The local password.
    const std::string alice = "02:00:00:00:00:a1";
    join(alice, "Guest", neighbour(device, 51));
    std::string out = guestLogsIn(alice, device, "", "Secret1");
    EXPECT_NE(out.find("ended: welcome http://" + device + "/zux/zux_http_PortalEntryVskHtm?clientMAC="),
              std::string::npos)
        << out;
    // The browser writes the page address without the default port.
    EXPECT_NE(out.find("login page: http://" + device + "/pages/uservsk/portal_login.html?clientMAC=" + alice),
              std::string::npos)
        << out;
    show = moduleShowing("user " + alice);
    // The interface may be eth1 or a virtual wl0 one, so both are accepted; status 1 is a
    // logged-in client.
    EXPECT_TRUE(std::regex_search(show, std::regex("user " + alice + " if (eth1|wl0\\.[0-9]+) status 1\n"))) << show;
    std::string users = cli("-c \"show portal user-list\"");
    EXPECT_TRUE(std::regex_search(users, std::regex(alice + "\tGuest\t\tstatus\\( Authed \\)"))) << users;

    // The controller reads the new client (on the device's clock), takes it
    // away, then pushes it back as logged in.
    std::string ctl = controller(R"({"func":"zux_velacs_PortalGetUsers","params":{}})");
    std::smatch m;
    // Checks the order of the fields as well as their values, and captures the start time for the
    // push that follows.
    ASSERT_TRUE(std::regex_search(ctl, m, std::regex("\"clientMac\":\\s*\"" + alice + "\",\\s*\"ssid\":\\s*\"Guest\",\\s*"
                                                      "\"radioId\":\\s*0,\\s*\"startTime\":\\s*([0-9]+),\\s*\"endTime\"")))
        << ctl;
    // The start time comes from the device itself, so the session pushed back fits its clock even
    // if the test's own differs.
    const long now = std::stol(m[1]);
    // MAC, SSID and radio together name the client to log out.
    ctl = controller(R"({"func":"zux_velacs_PortalUnauthClient","params":{"clientMac":")" + alice +
                                 R"(","ssid":"Guest","radioId":0}})");
    show = moduleShowing("user " + alice, false);
    EXPECT_EQ(show.find("user " + alice), std::string::npos) << show << ctl;
    // Result 1 logs the client in again without the login page, here for a session of 3600 s from
    // the captured start.
    ctl = controller(R"({"func":"zux_velacs_PortalSetUser","params":{"velacsAuthedUser":{"clientMac":")" + alice +
                     R"(","authedResult":1,"ssid":"Guest","radioId":0,"startTime":)" + std::to_string(now) +
                     R"(,"endTime":)" + std::to_string(now + 3600) + "}}}");
    show = moduleShowing("user " + alice);
    EXPECT_TRUE(std::regex_search(show, std::regex("user " + alice + " if (eth1|wl0\\.[0-9]+) status 1\n"))) << show << ctl;

    // A wrong password stays on the login page with its message.
    const std::string bob = "02:00:00:00:00:b2";
    join(bob, "Guest", neighbour(device, 52));
    // Differs from the right password in the case of one letter, so a comparison that ignores case
    // would let bob in. He stays logged out and serves again for the silent server.
    out = guestLogsIn(bob, device, "", "secret1");
    EXPECT_NE(out.find("ended: message Wrong user name or password."), std::string::npos) << out;

    // RADIUS: FreeRADIUS in the LAN answers for the device's address.
    ASSERT_EQ(sandbox_test::run(sandbox_ + " --lan -- ip addr add " + neighbour(device, 10) + "/24 dev lan0").status, 0);
    freeradius::Server radius;
    // Runs the server inside the LAN's network namespace, which is entered through the process id
    // stored in lan.pid.
    radius.launcher = {"/usr/bin/nsenter", "-t", sandbox_test::readFile(dev("run/lan.pid")), "-n", "--"};
    // The file may end in a line break, which would spoil the argument. The cast is needed because
    // isspace is undefined for negative characters.
    while (!radius.launcher[2].empty() && std::isspace(static_cast<unsigned char>(radius.launcher[2].back())))
        radius.launcher[2].pop_back();
    // Goes in after the program, -t and the process id, which gives nsenter -t PID -U
    // --preserve-credentials -n --. With a user namespace in use, that one has to be joined as
    // well to be allowed into the network namespace.
    if (fs::exists(dev("run/userns"))) radius.launcher.insert(radius.launcher.begin() + 3, {"-U", "--preserve-credentials"});
    // The password contains a space to take it through the form, the device and the server. The
    // client entry covers the device's whole /24, as its requests come from there.
    const std::string err = radius.start("carla Cleartext-Password := \"r4dius pass\"\n",
                                         "client lan {\n ipaddr = " + neighbour(device, 0) + "/24\n secret = lanSecret9\n}\n");
    // Ends the test as skipped when FreeRADIUS is absent; the local password part has already been
    // checked by then.
    if (err.find("not installed") != std::string::npos) GTEST_SKIP() << err;
    ASSERT_EQ(err, "");
    r = cli("-c \"configure terminal\" -c \"portal auth-type radius " + neighbour(device, 10) + " 1812 lanSecret9\" -c \"end\"");
    const std::string carla = "02:00:00:00:00:c3";
    join(carla, "Guest", neighbour(device, 53));
    out = guestLogsIn(carla, device, "carla", "r4dius pass");
    EXPECT_NE(out.find("ended: welcome"), std::string::npos) << out << r << radius.log().substr(0, 4000);
    show = moduleShowing("user " + carla);
    EXPECT_TRUE(std::regex_search(show, std::regex("user " + carla + " if (eth1|wl0\\.[0-9]+) status 1\n"))) << show;
    users = cli("-c \"show portal user-list\"");
    EXPECT_TRUE(std::regex_search(users, std::regex(carla + "\tGuest\t\tstatus\\( Authed \\)"))) << users;
    // The server's own log shows that it was asked and agreed, so carla did not get in some other
    // way.
    EXPECT_NE(radius.log().find("Sent Access-Accept"), std::string::npos);
    // The shared secret must not turn up in what the CLI shows about users.
    EXPECT_EQ(users.find("lanSecret9"), std::string::npos);

    // A server that never answers: after six seconds of asking, the page says so.
    r = cli("-c \"configure terminal\" -c \"portal auth-type radius " + neighbour(device, 11) + " 1812 lanSecret9\" -c \"end\"");
    // Name and password are the right ones, so the failure can come from nothing but the silence
    // at an address that was not given to any host here.
    out = guestLogsIn(bob, device, "carla", "r4dius pass");
    EXPECT_NE(out.find("ended: message The authentication server did not answer."), std::string::npos) << out << r;
}

// The portal's lines of the running configuration, in order.
std::string portalLines(const std::string &running) {
    std::istringstream in(running);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        // std::getline splits at the line feed and leaves the carriage return that the CLI sends,
        // which would spoil the comparison of whole lines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // rfind with position 0 is a test for a prefix. The one with a leading space picks up
        // lines indented inside a block, such as those of an SSID.
        if (line.rfind("portal ", 0) == 0 || line == "portal enable" || line.rfind(" portal", 0) == 0) out += line + "\n";
    }
    return out;
}

TEST_F(CaptiveDaemon, PortalLinesReplayAfterARestart) {
    struct Round {
        const char *what;
        std::string lines;  // configuration commands, as -c arguments
        // Searched for as pieces of the output, so they may be the beginning of a line; the first
        // round's last one ends in a line break to show that nothing follows the MAC of a disabled
        // rule.
        std::vector<std::string> expected;
    };
    // The rounds run on the same configuration, one after the other: the second removes the dns
    // rule and still expects the printer rule of the first.
    const Round rounds[] = {
        {"local password and page",
         "-c \"portal auth-type local-account \\\"pass word1\\\"\" -c \"portal local-web title \\\"Hotel Lobby\\\"\" "
         "-c \"portal local-web term \\\"Be nice; no spam\\\"\" -c \"portal local-web acceptterm enable\" "
         "-c \"portal redirect http://example.com/welcome?x=1\" -c \"portal time-out custom 02/03/04\" "
         "-c \"portal free-rule dns dst-ip 192.0.2.53 dst-mask 32 dst-port 53 status enable\" "
         "-c \"portal free-rule \\\"the printer\\\" src-ip 10.1.2.0 src-mask 24 src-mac 00:11:22:33:44:55 status disable\"",
         {"portal auth-type local-account \"pass word1\"", "portal time-out custom 02/03/04",
          "portal redirect \"http://example.com/welcome?x=1\"", "portal local-web title \"Hotel Lobby\"",
          "portal local-web term \"Be nice; no spam\"", "portal local-web acceptterm enable",
          "portal free-rule dns dst-ip 192.0.2.53 dst-mask 32 dst-port 53 status enable",
          "portal free-rule \"the printer\" src-ip 10.1.2.0 src-mask 24 src-mac 00:11:22:33:44:55\n"}},
        {"RADIUS with an external portal",
         "-c \"portal auth-type radius 192.0.2.7 1812 s3cret http://portal.example.net/login\" -c \"no portal redirect\" "
         "-c \"portal time-out predefined 7DAYS\" -c \"no portal free-rule dns\"",
         {"portal auth-type radius 192.0.2.7 1812 s3cret http://portal.example.net/login",
          "portal time-out predefined 7DAYS", "portal free-rule \"the printer\""}},
    };
    start();
    const std::string r = cli("-c \"configure terminal\" -c \"ssid Guest dot11radio 1/0/1\" -c \"portal enable\" "
                              "-c \"status enable\" -c \"end\"");
    for (const Round &round : rounds) {
        const std::string set = cli("-c \"configure terminal\" " + round.lines + " -c \"end\"");
        // A percent sign in the CLI's output is taken as a refused command, so none of the
        // settings may contain one.
        EXPECT_EQ(set.find('%'), std::string::npos) << round.what << ": " << set << r;
        // Taken before the save and the stop, as the reference that the restarted daemon has to
        // match.
        const std::string before = portalLines(cli("-c \"show running-config\""));
        for (const std::string &e : round.expected)
            EXPECT_NE(before.find(e), std::string::npos) << round.what << ": " << e << "\n" << before;
        // The restart reads the saved configuration, so without this the round's settings would be
        // gone.
        cli("-c \"write memory\"");
        const std::string users = cli("-c \"show portal config\"");
        stop();
        start();
        const std::string after = portalLines(cli("-c \"show running-config\""));
        // Compares the whole text, so a line that was lost, added, changed or moved makes the
        // round fail.
        EXPECT_EQ(after, before) << round.what;
        EXPECT_EQ(cli("-c \"show portal config\""), users) << round.what;
        // The text alone would not show that the portal works again: the rule must also have been
        // sent to the module anew.
        const std::string show = moduleShowing("portal-rule ssid \"Guest\"");
        EXPECT_NE(show.find("portal-rule ssid \"Guest\""), std::string::npos) << round.what << "\n" << show;
    }
}

}  // namespace

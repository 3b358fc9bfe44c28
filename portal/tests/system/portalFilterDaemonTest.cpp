// The portal module holding a guest for real: a station on the portal SSID
// runs headless Chromium against web servers of the LAN. Before the login
// the LAN page is not reached and the browser lands on the login page; a
// free rule's destination is reached; after the login the LAN page loads;
// once the client is removed it is held again. And a station logged in by
// curl is held again whichever way its login ends. Needs root or user
// namespaces; the browser's test needs Chromium.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "device/tests/system/lanPeers.h"
#include "portalDaemonFixture.h"

namespace {

class PortalFilterDaemon : public PortalDaemonTest {
protected:
    // What Chromium in the station shows: captiveBrowser.py's output.
    std::string browse(const std::string &mac, const std::string &args) {
        return sta("exec " + mac + " -- python3 " + src_ + "/portal/tests/system/captiveBrowser.py --timeout 60 " + args).out;
    }
    // The station's plain HTTP: the page, then the status and where a redirect points.
    std::string fetch(const std::string &mac, const std::string &url) {
        return sta("exec " + mac + " -- curl -s -m 5 -w \"\\n%{http_code} %{redirect_url}\" " + url).out;
    }
    // The login form's request, as the login page sends it.
    std::string logIn(const std::string &mac, const std::string &password) {
        return sta("exec " + mac + " -- curl -s -m 10 --data-urlencode username= --data-urlencode password=" + password +
                   " --data-urlencode clientMAC=" + mac + " http://192.168.0.254/zux/zux_http_PortalEntryVskHtmLogin")
            .out;
    }
    // A station joined to the portal SSID "Guest" with a LAN address.
    void joinGuest(const std::string &mac, const std::string &address) {
        const sandbox_test::Result joined = sta("join " + mac + " Guest");
        ASSERT_EQ(joined.status, 0) << joined.out;
        ASSERT_EQ(sta("exec " + mac + " -- ip addr add " + address + "/24 dev wlan0").status, 0);
    }
};

TEST_F(PortalFilterDaemon, AGuestIsHeldUntilItLogsInAndAgainOnceRemoved) {
    if (access("/usr/bin/chromium", X_OK) != 0) GTEST_SKIP() << "chromium is not installed (scripts/setup)";
    start();
    sandbox_test::LanWebServers lan(sandbox_, dir_);
    ASSERT_TRUE(lan.add("192.168.0.10", "LAN PAGE"));
    ASSERT_TRUE(lan.add("192.168.0.11", "FREE PAGE"));
    cli("-c \"configure terminal\" -c \"ssid Guest dot11radio 1/0/1\" -c \"portal enable\" -c \"status enable\" -c \"exit\" "
        "-c \"portal auth-type local-account Secret1\" "
        "-c \"portal free-rule lanfree dst-ip 192.168.0.11 dst-mask 32 status enable\" -c \"end\"");
    std::string show = moduleShowing("-A PORTALKMOD_F0 -d 192.168.0.11/32 -j RETURN");
    ASSERT_NE(show.find("-A PORTALKMOD_N0 -p tcp -j DNAT --to-destination 192.168.0.254:"), std::string::npos) << show;

    const std::string mac = "02:00:00:00:00:c1";
    ASSERT_NO_FATAL_FAILURE(joinGuest(mac, "192.168.0.61"));
    const std::string login = "login http://192.168.0.254/pages/uservsk/portal_login.html?clientMAC=" + mac;

    // Held: the LAN page ends on the login page, a ping gets nothing; the
    // free rule's server answers.
    EXPECT_NE(browse(mac, "--show http://192.168.0.10/").find("shown: " + login), std::string::npos);
    EXPECT_NE(sta("exec " + mac + " -- ping -c 1 -W 1 192.168.0.10").status, 0);
    EXPECT_NE(browse(mac, "--show http://192.168.0.11/").find("shown: page http://192.168.0.11/ FREE PAGE"),
              std::string::npos);

    // The guest logs in from the page it was sent to, then the LAN page loads.
    std::string out = browse(mac, "--password Secret1 http://192.168.0.10/");
    EXPECT_NE(out.find("login page: http://192.168.0.254/pages/uservsk/portal_login.html?clientMAC=" + mac),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("ended: welcome"), std::string::npos) << out;
    // The module takes the client in once the daemon's message is in.
    show = moduleShowing("-A PORTALKMOD_F0 -m mac --mac-source " + mac);
    EXPECT_NE(show.find("user " + mac + " if wl0.1 status 1"), std::string::npos) << show;
    out = browse(mac, "--show http://192.168.0.10/");
    EXPECT_NE(out.find("shown: page http://192.168.0.10/ LAN PAGE"), std::string::npos) << out;
    EXPECT_EQ(sta("exec " + mac + " -- ping -c 1 -W 2 192.168.0.10").status, 0);

    // Removed by the administrator: held again.
    cli("-c \"configure terminal\" -c \"portal delete-user " + mac + "\" -c \"end\"");
    show = moduleShowing("-A PORTALKMOD_F0 -m mac --mac-source " + mac, false);
    EXPECT_EQ(show.find("user " + mac), std::string::npos) << show;
    out = browse(mac, "--show http://192.168.0.10/");
    EXPECT_NE(out.find("shown: " + login), std::string::npos) << out;
    EXPECT_NE(sta("exec " + mac + " -- ping -c 1 -W 1 192.168.0.10").status, 0);

    // The module's rules reached the journal.
    EXPECT_NE(sandbox_test::readFile(dev("journal.log")).find("(portalkmod rules, loaded)"), std::string::npos);
}

TEST_F(PortalFilterDaemon, ALoggedInStationIsHeldAgainWhicheverWayItsLoginEnds) {
    struct Leaving {
        const char *what;
        const char *timeout;  // the session length the login gets
        std::function<std::string(const std::string &mac)> end;  // its reply; nothing: the session runs out
    };
    const Leaving ways[] = {
        {"removed on the web administration's client list", "00/08/00",
         [this](const std::string &mac) { return web("zux_http_portalUserUnauthVskHtm", "clientMac=" + mac); }},
        {"taken away by the controller", "00/08/00",
         [this](const std::string &mac) {
             return controller(R"({"func":"zux_velacs_PortalUnauthClient","params":{"clientMac":")" + mac +
                               R"(","ssid":"Guest","radioId":0}})");
         }},
        {"its one-minute session ran out", "00/00/01", nullptr},
    };
    start();
    sandbox_test::LanWebServers lan(sandbox_, dir_);
    ASSERT_TRUE(lan.add("192.168.0.10", "LAN PAGE"));
    cli("-c \"configure terminal\" -c \"ssid Guest dot11radio 1/0/1\" -c \"portal enable\" -c \"status enable\" -c \"exit\" "
        "-c \"portal auth-type local-account Secret1\" -c \"end\"");
    std::string show = moduleShowing("-A PORTALKMOD_N0 -p tcp -j DNAT");
    ASSERT_NE(show.find("-A PORTALKMOD_N0 -p tcp -j DNAT"), std::string::npos) << show;
    const std::string mac = "02:00:00:00:00:c2";
    ASSERT_NO_FATAL_FAILURE(joinGuest(mac, "192.168.0.62"));
    const std::string held = "302 http://192.168.0.254:80/zux/zux_http_PortalEntryVskHtm?clientMAC=" + mac;
    const std::string user = "user " + mac + " if wl0.1 status 1";

    for (const Leaving &way : ways) {
        SCOPED_TRACE(way.what);
        const std::string set =
            cli(std::string("-c \"configure terminal\" -c \"portal time-out custom ") + way.timeout + "\" -c \"end\"");
        EXPECT_EQ(set.find('%'), std::string::npos) << set;
        const std::string login = logIn(mac, "Secret1");
        EXPECT_TRUE(std::regex_search(login, std::regex("\"success\":\\s*true"))) << login;
        show = moduleShowing(user);
        ASSERT_NE(show.find(user), std::string::npos) << show;
        std::string out = fetch(mac, "http://192.168.0.10/");
        EXPECT_NE(out.find("LAN PAGE\n\n200 "), std::string::npos) << out;
        EXPECT_EQ(sta("exec " + mac + " -- ping -c 1 -W 2 192.168.0.10").status, 0);

        const std::string reply = way.end ? way.end(mac) : "";
        // A session of a minute ends on an ageing tick of the daemon: wait
        // for the module to let the client go, a few minutes at most.
        for (int i = 0; i < (way.end ? 1 : 20); ++i) {
            show = moduleShowing("user " + mac, false);
            if (show.find("user " + mac) == std::string::npos) break;
        }
        EXPECT_EQ(show.find("user " + mac), std::string::npos) << show << reply;
        out = fetch(mac, "http://192.168.0.10/");
        EXPECT_NE(out.find(held), std::string::npos) << out;
        EXPECT_EQ(out.find("LAN PAGE"), std::string::npos) << out;
        EXPECT_NE(sta("exec " + mac + " -- ping -c 1 -W 1 192.168.0.10").status, 0);
        const std::string users = cli("-c \"show portal user-list\"");
        EXPECT_EQ(users.find(mac), std::string::npos) << users;
    }
}

}  // namespace

// The portal module holding a guest for real: a station on the portal SSID
// runs headless Chromium against web servers of the LAN. Before the login
// the LAN page is not reached and the browser lands on the login page; a
// free rule's destination is reached; after the login the LAN page loads;
// once the client is removed it is held again. Needs root or user
// namespaces and Chromium.
#include <gtest/gtest.h>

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
    const sandbox_test::Result joined = sta("join " + mac + " Guest");
    ASSERT_EQ(joined.status, 0) << joined.out;
    ASSERT_EQ(sta("exec " + mac + " -- ip addr add 192.168.0.61/24 dev wlan0").status, 0);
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

}  // namespace

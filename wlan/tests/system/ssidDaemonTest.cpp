// SSIDs of the virtual access point, in the device sandbox: the default SSIDs
// of a first start, and a controller's change of an SSID through the driver,
// the kernel bridges, a save and a restart. Needs root or user namespaces.
#include <gtest/gtest.h>

#include "device/tests/system/daemonFixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class SsidDaemon : public sandbox_test::DaemonTest {
protected:
    // The shell prints yes only if the bridge lists the interface; otherwise the output is empty
    // and the comparison fails.
    bool bridged(const std::string &bridge, const std::string &ifname) {
        return inside("test -e /sys/class/net/" + bridge + "/brif/" + ifname + " && echo yes") == "yes\n";
    }
};

// Positions of the texts in the journal from `from` on, in the order asked;
// npos where one is missing or out of order.
std::vector<size_t> inOrder(const std::string &journal, size_t from, const std::vector<std::string> &texts) {
    std::vector<size_t> out;
    size_t pos = from;
    for (const auto &t : texts) {
        // Once a text is missing, pos stays npos, so the later ones count as missing too: in "a b
        // c" the texts b, a, c give 2, npos, npos. The search resumes at the start of the last
        // match, not behind it.
        pos = pos == std::string::npos ? pos : journal.find(t, pos);
        out.push_back(pos);
    }
    return out;
}

TEST_F(SsidDaemon, ControllerChangeReachesDriverBridgeAndSurvivesARestart) {
    start("Create ssid QUOLNET_5G_000200 successfully.");
    // A first start: one SSID per radio, on the air in VLAN 1.
    EXPECT_NE(sandbox_test::readFile(dev("syslog.log")).find("Create ssid QUOLNET_2.4G_000100 successfully."), std::string::npos);
    EXPECT_TRUE(bridged("br1", "eth1"));
    EXPECT_TRUE(bridged("br1", "eth2"));

    // Start-up may have journaled the same commands. Searching from the journal's present size
    // keeps those from matching.
    const size_t seen = sandbox_test::readFile(dev("journal.log")).size();
    // The key holds a space and two quotation marks, so the layers it passes, JSON, the CLI line,
    // the saved configuration and nvram, have to quote and unquote it correctly.
    controller(R"({"func":"zux_xcs_mssid_set_config","params":{"radioID":32,"oldEssid":"QUOLNET_2.4G_000100",)"
               R"("essid":"Lobby","vlan":5,"broadcast":1,"isolation":0,"portal":0,"accCtrlName":"","authType":3,)"
               R"("wpaVersion":2,"cipherSuit":3,"pskKey":"pass phrase \"1\"","gtkReky":0}})");
    const std::string journal = sandbox_test::readFile(dev("journal.log"));
    // The radio and its BSS go down before the SSID and security settings are written and come up
    // after them. The bridge follows once the BSS is up, and after the pause eapd and the radio
    // are started.
    const std::vector<std::string> order = {
        "Command wlconf eth1 down", "Command wl -i eth1 bss down", "NvramSet wl0_ssid=Lobby", "Event notify 41 len 120",
        "Log log 0x60D20013", "NvramSet wl0_akm=psk2", "Log log 0x60D40024", "Log log 0x60D20018",
        "Command wlconf eth1 up", "Command wl -i eth1 bss up", "NvramSet lan5_ifnames= eth1", "Sleep sleep 1",
        "Command eapd", "Command wlconf eth1 start", "Command wl -i eth1 probsup 0"};
    const std::vector<size_t> at = inOrder(journal, seen, order);
    // inOrder gives npos for the texts behind a missing one as well, so the first failure printed
    // is the one to look at.
    for (size_t i = 0; i < order.size(); ++i) EXPECT_NE(at[i], std::string::npos) << order[i] << "\n" << journal.substr(seen);
    EXPECT_TRUE(bridged("br5", "eth1")) << inside("ls /sys/class/net");
    EXPECT_FALSE(bridged("br1", "eth1"));

    // Without write memory the restart below would have no changed configuration to replay.
    const std::string running = cli("-c \"show running-config\" -c \"write memory\"");
    EXPECT_NE(running.find("ssid Lobby dot11radio 1/0/1"), std::string::npos) << running;
    EXPECT_NE(running.find("security wpa-psk version wpa2 encryption aes \"pass phrase \\\"1\\\"\" gtk-rekey 0"),
              std::string::npos)
        << running;

    // The restart replays the saved SSID: same name, VLAN and key, in br5.
    sandbox_test::runOutput(sandbox_ + " --stop");
    start("Enabled ssid Lobby.");
    // The factory account comes back once the replay is done.
    std::string reply;
    // Up to 50 tries, 100 ms apart, so about 5 seconds besides the requests themselves. A reply
    // without "login required" ends the wait, whatever it says, and the checks below judge it.
    for (int i = 0; i < 50; ++i) {
        reply = controller(R"({"func":"zux_xcs_mssid_get_config","params":{"radioID":32}})");
        if (reply.find("login required") == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(reply.find("\"ssidName\":\t\"Lobby\""), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"vlanId\":\t5"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"pskKey\":\t\"pass phrase \\\"1\\\"\""), std::string::npos) << reply;
    // Looks from the Lobby message onwards, so that mentions of the default name ahead of it do
    // not count.
    EXPECT_EQ(sandbox_test::readFile(dev("syslog.log")).find("QUOLNET_2.4G", sandbox_test::readFile(dev("syslog.log")).find("Enabled ssid Lobby.")),
              std::string::npos)
        << "no default SSID once a file of this model is saved";
    EXPECT_TRUE(bridged("br5", "eth1")) << inside("ls /sys/class/net");
    // nvram holds the bare key, without the backslashes of the CLI line and the JSON reply.
    EXPECT_EQ(inside("nvram get wl0_wpa_psk"), "pass phrase \"1\"\n");
}

// A guest reads the SSID keys through the web and the controller as a mask;
// the administrator reads them in clear.
TEST_F(SsidDaemon, AGuestReadsTheSsidKeysMasked) {
    start("Create ssid QUOLNET_5G_000200 successfully.");
    ASSERT_EQ(cliRun("-c \"configure terminal\" -c \"user name visitor privilege guest secret 0 visitPw1\" -c \"end\"").status,
              0);
    // The 2.4 GHz SSID gets a pre-shared key and the 5 GHz one below a RADIUS secret, so both
    // kinds of key are read back. An accepted change answers with an empty body.
    EXPECT_EQ(controller(R"({"func":"zux_xcs_mssid_set_config","params":{"radioID":32,"oldEssid":"QUOLNET_2.4G_000100",)"
                         R"("essid":"Staff","vlan":1,"broadcast":1,"isolation":0,"portal":0,"accCtrlName":"","authType":3,)"
                         R"("wpaVersion":2,"cipherSuit":3,"pskKey":"staff phrase 1","gtkReky":0}})"),
              "");
    EXPECT_EQ(controller(R"({"func":"zux_xcs_mssid_set_config","params":{"radioID":80,"oldEssid":"QUOLNET_5G_000200",)"
                         R"("essid":"Corp","vlan":1,"broadcast":1,"isolation":0,"portal":0,"accCtrlName":"","authType":2,)"
                         R"("wpaVersion":2,"cipherSuit":3,"radiusIp":3232235530,"radiusPort":1812,)"
                         R"("secret":"radius secret 1","gtkReky":0}})"),
              "");
    // Not the digest but a shell expression for it, evaluated when inside() runs the command.
    // printf adds no newline, which would change the MD5, and cut drops what md5sum prints behind
    // the 32 digits.
    const std::string guestDigest = "$(printf visitPw1 | md5sum | cut -c1-32)";
    // The login stores its session cookie in the jar, and the guest's web requests below send it.
    inside("curl -s -c /tmp/guest.jar -o /dev/null \"http://127.0.0.1:80/zux/zux_http_LoginCheck?name=visitor&password=" +
           guestDigest + "\"");
    auto guestWeb = [&](const std::string &q) {
        return inside("curl -s -b /tmp/guest.jar \"http://127.0.0.1:80/zux/" + q + "\"");
    };
    // The JSON goes through a file, so its quotes need no escaping in the shell command.
    auto guestController = [&](const std::string &json) {
        std::ofstream(dev("guest.json"), std::ios::binary | std::ios::trunc) << json;
        return inside("curl -s -u visitor:" + guestDigest + " --data-binary @" + dev("guest.json").string() +
                      " http://127.0.0.1:80/controller");
    };
    // An empty masked text marks a row of the administrator, who must see the clear key.
    struct Case {
        std::string as, reply, clear, masked;
    };
    const std::string web24 = "zux_http_mssid_get_config?radioID=32", web5 = "zux_http_mssid_get_config?radioID=80";
    const std::string ctl24 = R"({"func":"zux_xcs_mssid_get_config","params":{"radioID":32}})";
    const std::string ctl5 = R"({"func":"zux_xcs_mssid_get_config","params":{"radioID":80}})";
    const std::vector<Case> cases = {
        {"guest web 2.4G", guestWeb(web24), "\"psk_key\":\t\"staff phrase 1\"", "\"psk_key\":\t\"********\""},
        {"admin web 2.4G", get(web24), "\"psk_key\":\t\"staff phrase 1\"", ""},
        {"guest web 5G", guestWeb(web5), "\"wpa_key_5g\":\t\"radius secret 1\"", "\"wpa_key_5g\":\t\"********\""},
        {"admin web 5G", get(web5), "\"wpa_key_5g\":\t\"radius secret 1\"", ""},
        {"guest controller 2.4G", guestController(ctl24), "\"pskKey\":\t\"staff phrase 1\"", "\"pskKey\":\t\"********\""},
        {"admin controller 2.4G", controller(ctl24), "\"pskKey\":\t\"staff phrase 1\"", ""},
        {"guest controller 5G", guestController(ctl5), "\"wpaKey\":\t\"radius secret 1\"", "\"wpaKey\":\t\"********\""},
        {"admin controller 5G", controller(ctl5), "\"wpaKey\":\t\"radius secret 1\"", ""},
    };
    for (const Case &c : cases) {
        if (c.masked.empty()) {
            EXPECT_NE(c.reply.find(c.clear), std::string::npos) << c.as << "\n" << c.reply;
        } else {
            // Both checks are needed: an error reply would lack the clear key too, so the mask has
            // to be there as proof that the key field was answered.
            EXPECT_EQ(c.reply.find(c.clear), std::string::npos) << c.as << "\n" << c.reply;
            EXPECT_NE(c.reply.find(c.masked), std::string::npos) << c.as << "\n" << c.reply;
        }
    }
}

// Flags of the web and the controller take 0 or 1: any other value is
// refused with the front end's error and stores nothing.
TEST_F(SsidDaemon, FlagsOtherThanZeroOrOneAreRefusedEverywhere) {
    start("Create ssid QUOLNET_5G_000200 successfully.");
    // The controller's result code is in its reply's header.
    auto ctlResult = [&](const std::string &json) {
        std::ofstream(dev("request.json"), std::ios::binary | std::ios::trunc) << json;
        // -D - prints the headers and -o /dev/null drops the body. The value starts 14 characters
        // after the match, the length of the header's name with colon and space, and ends at the
        // carriage return. Without the header the whole text comes back and shows up in the
        // failure message.
        const std::string h = inside("curl -s -o /dev/null -D - -u admin:21232F297A57A5A743894A0E4A801FC3 --data-binary @" +
                                     dev("request.json").string() + " http://127.0.0.1:80/controller");
        const size_t at = h.find("X-Zux-Result: ");
        return at == std::string::npos ? h : h.substr(at + 14, h.find('\r', at) - at - 14);
    };
    // The whole running configuration is compared afterwards, so a setting changed by one of the
    // refused requests shows.
    const std::string before = cli("-c \"show running-config\"");
    // The shared start of the parameters, without braces: a case adds its one wrong flag behind a
    // comma.
    const std::string ssid24 = R"("radioID":32,"oldEssid":"QUOLNET_2.4G_000100","accCtrlName":"")";
    struct Case {
        std::string what, reply, refusal;
    };
    // The requests run while this list is built, in its order; the loop below just judges the
    // replies.
    const std::vector<Case> cases = {
        {"web SSID add broadcast 2", web("zux_http_mssid_add_config", "radioID=32&essid=Flag&broadcast=2"),
         "\"success\":\tfalse"},
        {"web SSID add portal on", web("zux_http_mssid_add_config", "radioID=32&essid=Flag&portal=on"),
         "\"success\":\tfalse"},
        {"controller SSID broadcast 2",
         ctlResult(R"({"func":"zux_xcs_mssid_set_config","params":{)" + ssid24 + R"(,"broadcast":2}})"), "-1"},
        {"controller SSID portal 2", ctlResult(R"({"func":"zux_xcs_mssid_set_config","params":{)" + ssid24 + R"(,"portal":2}})"),
         "-1"},
        {"controller SSID isolation text",
         ctlResult(R"({"func":"zux_xcs_mssid_set_config","params":{)" + ssid24 + R"(,"isolation":"yes"}})"), "-1"},
        {"controller band steering status 2",
         ctlResult(R"({"func":"zux_xcs_bandsteer_set","params":{"status":2,"threshold":20,"gap":10,"maxreject":5}})"),
         "-1"},
        {"web MAC filter enable 2", web("zux_HttpMacFilterSetEnable", "enable=2"), "request failed"},
        {"controller MAC filter enable 3", ctlResult(R"({"func":"zux_VelacsMacFilterSetEnable","params":{"enable":3}})"),
         "-1"},
        {"web SNMP enable 2", web("zux_http_snmpSet", "snmpEnable=2&remoteEnable=0"), "request failed"},
        {"web SNMP remote 7", web("zux_http_snmpSet", "snmpEnable=1&remoteEnable=7"), "request failed"},
    };
    for (const Case &c : cases) EXPECT_NE(c.reply.find(c.refusal), std::string::npos) << c.what << "\n" << c.reply;
    EXPECT_EQ(cli("-c \"show running-config\""), before) << "nothing stored";
    // A boolean is a flag too.
    EXPECT_EQ(ctlResult(R"({"func":"zux_xcs_mssid_set_config","params":{)" + ssid24 + R"(,"broadcast":false}})"), "0");
    EXPECT_NE(cli("-c \"show running-config\"").find("hide-ssid"), std::string::npos);
}

}  // namespace

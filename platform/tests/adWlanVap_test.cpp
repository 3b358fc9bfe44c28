/*
 * Checks how virtual access points are configured: settings go to nvram keys, while up, down and
 * similar actions become commands. An interface name is turned into a key prefix, eth1 into wl0
 * and eth2 into wl1, and virtual names such as wl0.1 serve as their own prefix. Tests compare the
 * ordered journal of writes or commands, so the order and the exact text, spaces included, are
 * part of what is held fixed. Rejected arguments must leave the journal empty.
 */
#include <functional>

#include "platform/adWlanVap.h"
#include "wlanDriverFixture.h"

namespace {

// Adds nothing to the base but gives the suite its name. The second unnamed namespace below can
// use it because unnamed namespaces in one source file are the same namespace.
class AdWlanVap : public WlanDriverTest {};

TEST_F(AdWlanVap, EnableKeepsTheVirtualApList) {
    // Clearing the journal after this write keeps it out of the first comparison.
    nvram_set("wl0_vifs", "wl0.1");
    journal::clear();
    ASSERT_EQ(adWlanBssEnableSet("wl0.2", 1), 0);
    EXPECT_EQ(sets(), (std::vector<std::string>{"wl0.2_bss_enabled=1", "wl0.2_radio=1", "wl0.2_mode=ap",
                                                "wl0_vifs=wl0.1 wl0.2"}));
    // Enabling again must not add the name twice.
    ASSERT_EQ(adWlanBssEnableSet("wl0.2", 1), 0);
    EXPECT_EQ(value("wl0_vifs"), "wl0.1 wl0.2");
    journal::clear();
    // Disabling writes the flag and the shortened list but leaves the radio and mode keys alone,
    // since enabling sets them again.
    ASSERT_EQ(adWlanBssEnableSet("wl0.1", 0), 0);
    EXPECT_EQ(sets(), (std::vector<std::string>{"wl0.1_bss_enabled=0", "wl0_vifs=wl0.2"}));
    // Removing a name that is not listed leaves the list as it was.
    ASSERT_EQ(adWlanBssEnableSet("wl0.3", 0), 0);
    EXPECT_EQ(value("wl0_vifs"), "wl0.2");

    ASSERT_EQ(adWlanBssEnableSet("wl1.1", 0), 0);  // no list yet
    // The pointer check tells a key stored as empty text from a missing key: disabling creates the
    // list even when there is nothing to remove.
    EXPECT_EQ(nvram_get("wl1_vifs") != nullptr, true);
    EXPECT_EQ(value("wl1_vifs"), "");
    ASSERT_EQ(adWlanBssEnableSet("wl1.3", 1), 0);
    EXPECT_EQ(value("wl1_vifs"), " wl1.3");  // the old text, a space and the name
    // With the key gone there is no old text to append to, so the name is stored without the
    // leading space.
    nvram_unset("wl1_vifs");
    ASSERT_EQ(adWlanBssEnableSet("wl1.3", 1), 0);
    EXPECT_EQ(value("wl1_vifs"), "wl1.3");

    journal::clear();
    ASSERT_EQ(adWlanBssEnableSet("eth1", 1), 0);  // the primary BSS has no list entry
    EXPECT_EQ(sets(), (std::vector<std::string>{"wl0_bss_enabled=1", "wl0_radio=1", "wl0_mode=ap"}));
    EXPECT_EQ(adWlanBssEnableSet("eth3", 1), -1);
    EXPECT_EQ(adWlanBssEnableSet("br0", 1), -1);
    EXPECT_EQ(adWlanBssEnableSet(nullptr, 1), -1);
}

// Each row holds one call, its return value and the exact writes in order. Failing rows expect no
// writes at all, which means arguments are checked before the first key is stored and a bad one
// can't leave a half-written configuration.
TEST_F(AdWlanVap, BssSettings) {
    struct Case {
        const char *what;
        // The calls differ in their parameters, so each is wrapped to take none.
        std::function<int()> call;
        int rc;
        std::vector<std::string> sets;
    };
    // The longest accepted name and one character more. The lambdas hold these by reference, so
    // they must outlive the table.
    const std::string s32(32, 'a'), s33(33, 'a');
    // Some values change on the way to nvram. Network type is inverted, so 1 (broadcast) stores
    // closed=0, and auth 1 to 3 is stored as 0 to 2. For WEP, type 1 is hex and type 2 is text:
    // "abcde" passes as text but fails as hex, where five digits is no valid length. For PSK,
    // version 3 means both versions, and cipher 1, 2, 3 gives tkip+aes, tkip, aes. A rekey period
    // is 0 or at least 30. RADIUS port 0 becomes 1812, and the server must be a full numeric
    // address.
    const std::vector<Case> cases = {
        {"ssid", [] { return adWlanBssSsidSet("wl0.1", "Guest Net"); }, 0, {"wl0.1_ssid=Guest Net"}},
        {"ssid 32", [&] { return adWlanBssSsidSet("eth2", s32.c_str()); }, 0, {"wl1_ssid=" + s32}},
        {"ssid 33", [&] { return adWlanBssSsidSet("eth2", s33.c_str()); }, -1, {}},
        {"ssid empty", [] { return adWlanBssSsidSet("eth2", ""); }, -1, {}},
        {"broadcast", [] { return adWlanBssNetworkTypeSet("wl0.1", 1); }, 0, {"wl0.1_closed=0"}},
        {"hidden", [] { return adWlanBssNetworkTypeSet("wl0.1", 0); }, 0, {"wl0.1_closed=1"}},
        {"isolate", [] { return adWlanBssApIoslationSet("wl1.2", 1); }, 0, {"wl1.2_ap_isolate=1"}},
        {"auth open", [] { return adWlanSecurityAuthSet("wl0.1", 1); }, 0, {"wl0.1_auth=0"}},
        {"auth shared", [] { return adWlanSecurityAuthSet("wl0.1", 2); }, 0, {"wl0.1_auth=1"}},
        {"auth auto", [] { return adWlanSecurityAuthSet("wl0.1", 3); }, 0, {"wl0.1_auth=2"}},
        {"auth 4", [] { return adWlanSecurityAuthSet("wl0.1", 4); }, -1, {}},
        {"open", [] { return adWlanSecurityDisableSet("wl0.1"); }, 0, {"wl0.1_akm=", "wl0.1_wep=disabled"}},
        {"wep ascii", [] { return adWlanSecurityWepSet("wl0.1", 2, 3, "abcde"); }, 0,
         {"wl0.1_wep=enabled", "wl0.1_akm=", "wl0.1_key=3", "wl0.1_key3=abcde"}},
        {"wep hex", [] { return adWlanSecurityWepSet("eth1", 1, 1, "0123456789abcdef0123456789"); }, 0,
         {"wl0_wep=enabled", "wl0_akm=", "wl0_key=1", "wl0_key1=0123456789abcdef0123456789"}},
        {"wep hex of 5", [] { return adWlanSecurityWepSet("wl0.1", 1, 1, "abcde"); }, -1, {}},
        {"wep not hex", [] { return adWlanSecurityWepSet("wl0.1", 1, 1, "0123456789abcdef012345678g"); }, -1, {}},
        {"wep ascii 6", [] { return adWlanSecurityWepSet("wl0.1", 2, 1, "abcdef"); }, -1, {}},
        {"wep index 5", [] { return adWlanSecurityWepSet("wl0.1", 2, 5, "abcde"); }, -1, {}},
        {"wep no key", [] { return adWlanSecurityWepSet("wl0.1", 2, 1, nullptr); }, -1, {}},
        {"psk", [] { return adWlanSecurityWpaPskSet("wl0.1", 3, 3, "password1", 3600); }, 0,
         {"wl0.1_akm=psk psk2", "wl0.1_crypto=aes", "wl0.1_wpa_psk=password1", "wl0.1_wep=disabled",
          "wl0.1_wpa_gtk_rekey=3600"}},
        {"psk period 0", [] { return adWlanSecurityWpaPskSet("wl0.1", 1, 2, "password1", 0); }, 0,
         {"wl0.1_akm=psk", "wl0.1_crypto=tkip", "wl0.1_wpa_psk=password1", "wl0.1_wep=disabled",
          "wl0.1_wpa_gtk_rekey=0"}},
        {"psk period 29", [] { return adWlanSecurityWpaPskSet("wl0.1", 2, 1, "password1", 29); }, -1, {}},
        {"psk period 30", [] { return adWlanSecurityWpaPskSet("wl0.1", 2, 1, "password1", 30); }, 0,
         {"wl0.1_akm=psk2", "wl0.1_crypto=tkip+aes", "wl0.1_wpa_psk=password1", "wl0.1_wep=disabled",
          "wl0.1_wpa_gtk_rekey=30"}},
        {"psk period 8640001", [] { return adWlanSecurityWpaPskSet("wl0.1", 2, 1, "password1", 8640001); }, -1, {}},
        {"psk short", [] { return adWlanSecurityWpaPskSet("wl0.1", 2, 1, "short", 0); }, -1, {}},
        {"psk 64 not hex", [] { return adWlanSecurityWpaPskSet("wl0.1", 2, 1, std::string(64, 'z').c_str(), 0); },
         -1, {}},
        {"psk version 4", [] { return adWlanSecurityWpaPskSet("wl0.1", 4, 1, "password1", 0); }, -1, {}},
        {"psk cipher 0", [] { return adWlanSecurityWpaPskSet("wl0.1", 1, 0, "password1", 0); }, -1, {}},
        {"radius", [] { return adWlanSecurityWpaSet("wl0.1", 2, 3, "10.0.0.5", 0, "radiussecret", 0); }, 0,
         {"wl0.1_akm=wpa2", "wl0.1_crypto=aes", "wl0.1_wep=disabled", "wl0.1_radius_ipaddr=10.0.0.5",
          "wl0.1_radius_port=1812", "wl0.1_radius_key=radiussecret", "wl0.1_wpa_gtk_rekey=0"}},
        {"radius port", [] { return adWlanSecurityWpaSet("wl0.1", 3, 1, "10.0.0.5", 1645, "radiussecret", 60); }, 0,
         {"wl0.1_akm=wpa wpa2", "wl0.1_crypto=tkip+aes", "wl0.1_wep=disabled", "wl0.1_radius_ipaddr=10.0.0.5",
          "wl0.1_radius_port=1645", "wl0.1_radius_key=radiussecret", "wl0.1_wpa_gtk_rekey=60"}},
        {"radius bad ip", [] { return adWlanSecurityWpaSet("wl0.1", 2, 3, "10.0.0", 0, "radiussecret", 0); }, -1, {}},
        {"radius name", [] { return adWlanSecurityWpaSet("wl0.1", 2, 3, "radius.lan", 0, "radiussecret", 0); }, -1,
         {}},
        {"radius port 65536", [] { return adWlanSecurityWpaSet("wl0.1", 2, 3, "10.0.0.5", 65536, "radiussecret", 0); },
         -1, {}},
        {"radius short secret", [] { return adWlanSecurityWpaSet("wl0.1", 2, 3, "10.0.0.5", 0, "x", 0); }, -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the writes of earlier rows would be counted again.
        journal::clear();
        EXPECT_EQ(c.call(), c.rc);
        EXPECT_EQ(sets(), c.sets);
    }
}

// The driver's BSS changes state before the network interface does, both going up and going down.
TEST_F(AdWlanVap, UpDownAndDriverCommands) {
    adWlanBssUp("wl0.1");
    adWlanBssDown("eth2");
    EXPECT_EQ(adWlanBssBandWidth("wl0.1", "2048", "10240"), 0);
    // A missing limit means there is nothing to set: the call succeeds and issues no command.
    EXPECT_EQ(adWlanBssBandWidth("wl0.1", nullptr, "0"), 0);
    EXPECT_EQ(adWlanBssProbsupSet("wl1.1", 1), 0);
    // Any value but 1 tried here switches the feature off, so 3 is sent as 0 instead of being
    // refused.
    EXPECT_EQ(adWlanBssProbsupSet("wl1.1", 3), 0);
    EXPECT_EQ(adWlanBssProbsupSet(nullptr, 1), -1);
    // A primary BSS can't be destroyed; the refusal comes before a command is issued.
    EXPECT_EQ(adWlanBssDestroy("eth1"), -1);
    EXPECT_EQ(adWlanBssDestroy("wl0.1"), 0);
    EXPECT_EQ(commands(), (std::vector<std::string>{
                              "wl -i wl0.1 bss up", "ifconfig wl0.1 up", "wl -i eth2 bss down", "ifconfig eth2 down",
                              "wl -i wl0.1 bandwidth 2048 10240", "wl -i wl1.1 probsup 1", "wl -i wl1.1 probsup 0",
                              "wl -i wl0.1 ap_bss destroy"}));
    // From here commands are not run and report exit status 1. Bandwidth turns that into -1, which
    // also shows that "0" does issue a command, unlike a null limit. Probsup passes the status
    // through unchanged.
    runner_test::setDryRun(true, 1);
    EXPECT_EQ(adWlanBssBandWidth("wl0.1", "0", "0"), -1);
    EXPECT_EQ(adWlanBssProbsupSet("wl0.1", 1), 1);
}

TEST_F(AdWlanVap, CommandsReachTheDriver) {
    // Commands now act on the simulated driver, so the checks read its state instead of the
    // command text.
    runToolsInProcess();
    adWlanBssUp("wl0.1");
    EXPECT_EQ(wlsim::snapshot().bss("wl0.1")->up, 1);
    ASSERT_EQ(adWlanBssBandWidth("wl0.1", "512", "1024"), 0);
    // The second limit is the downstream one.
    EXPECT_EQ(wlsim::snapshot().bss("wl0.1")->bwDown, "1024");
    ASSERT_EQ(adWlanBssProbsupSet("wl0.1", 1), 0);
    EXPECT_EQ(wlsim::snapshot().bss("wl0.1")->probsup, 1);
    wlsim_test::failCall("wl:bandwidth");
    EXPECT_EQ(adWlanBssBandWidth("wl0.1", "1", "1"), -1);
}

// Action 1 adds an interface to a bridge's member list and 2 removes it. VLAN 10 uses the lan10_
// keys and br10, while VLAN 0 uses lan_ and br0.
TEST_F(AdWlanVap, BridgeMemberLists) {
    ASSERT_EQ(adWlanBssSyncVlan("wl0.1", 10, 1), 0);
    EXPECT_EQ(sets(), (std::vector<std::string>{"lan10_ifname=br10", "lan10_ifnames= wl0.1"}));
    // Adding a present member changes nothing, so callers may repeat the call.
    ASSERT_EQ(adWlanBssSyncVlan("wl0.1", 10, 1), 0);
    EXPECT_EQ(value("lan10_ifnames"), " wl0.1");
    ASSERT_EQ(adWlanBssSyncVlan("wl1.1", 10, 1), 0);
    EXPECT_EQ(value("lan10_ifnames"), " wl0.1 wl1.1");
    ASSERT_EQ(adWlanBssSyncVlan("wl0.1", 10, 2), 0);
    EXPECT_EQ(value("lan10_ifnames"), " wl1.1");
    ASSERT_EQ(adWlanBssSyncVlan("wl1.1", 10, 2), 0);
    EXPECT_EQ(value("lan10_ifnames"), "");
    nvram_set("lan_ifnames", "eth0 wl0.1");
    // Removal rebuilds the list by putting a space before each kept name, so "eth0 wl0.1" without
    // eth0 becomes " wl0.1", leading space included.
    ASSERT_EQ(adWlanBssSyncVlan("eth0", 0, 2), 0);
    EXPECT_EQ(value("lan_ifname"), "br0");
    EXPECT_EQ(value("lan_ifnames"), " wl0.1");
    // The refused calls below are a VLAN outside the range, an unknown action and a null name; the
    // last check proves that none of them stored a key.
    journal::clear();
    EXPECT_EQ(adWlanBssSyncVlan("wl0.1", 4095, 1), -1);
    EXPECT_EQ(adWlanBssSyncVlan("wl0.1", -1, 1), -1);
    EXPECT_EQ(adWlanBssSyncVlan("wl0.1", 5, 3), -1);
    EXPECT_EQ(adWlanBssSyncVlan(nullptr, 5, 1), -1);
    EXPECT_TRUE(sets().empty());
}

TEST_F(AdWlanVap, VirtualApAddressesOfEnabledVaps) {
    // Three reasons to differ: wl0.1 is enabled and has an address, wl0.2 is disabled, and wl0.3
    // is enabled but has no address.
    nvram_set("wl0_vifs", "wl0.1 wl0.2 wl0.3");
    nvram_set("wl0.1_bss_enabled", "1");
    nvram_set("wl0.2_bss_enabled", "0");
    nvram_set("wl0.3_bss_enabled", "1");
    nvram_set("wl0.1_hwaddr", "02:0A:EB:18:22:00");
    // Succeeds although wl0.3 can't be set, while asking for wl0.3 directly returns -1.
    EXPECT_EQ(adWlanVifsHwaddrSet("eth1"), 0);
    auto macs = texts(journal::Kind::Kernel);
    ASSERT_EQ(macs.size(), 1u) << "only the enabled virtual AP with an address";
    // Finding the text at position 0 means the entry starts with it. The address stored in upper
    // case reaches the kernel in lower case.
    EXPECT_EQ(macs[0].rfind("mac wl0.1 02:0a:eb:18:22:00", 0), 0u) << macs[0];
    EXPECT_EQ(wl_vif_hwaddr_set("wl0.3"), -1);  // no address stored
    EXPECT_EQ(adWlanVifsHwaddrSet("eth9"), -1);
}

}  // namespace

namespace {

TEST_F(AdWlanVap, FurtherBssKeysReadBack) {
    // The longest name of 32 characters and its terminator.
    char ssid[33];
    adWlanBssSsidSet("wl0.1", "lab");
    ASSERT_EQ(adWlanBssSsidGet("wl0.1", ssid, sizeof ssid), 0);
    EXPECT_STREQ(ssid, "lab");
    EXPECT_EQ(adWlanBssMaxAssocSet("wl0.1", 129), -1);
    // 0 is a valid limit and reads back as 0, so it can't be mistaken for the -1 of a refused
    // value.
    EXPECT_EQ(adWlanBssMaxAssocSet("wl0.1", 0), 0);
    EXPECT_EQ(adWlanBssMaxAssocGet("wl0.1"), 0);
    EXPECT_EQ(adWlanBssWmmSet("wl0.1", 1), 0);
    // The key says disable, so the value is inverted when stored and again when read.
    EXPECT_EQ(value("wl0.1_wme_bss_disable"), "0");
    EXPECT_EQ(adWlanBssWmmGet("wl0.1"), 1);
    EXPECT_EQ(adWlanBssOpmodeCapSet("eth1", 4), -1);
    EXPECT_EQ(adWlanBssOpmodeCapSet("eth1", 3), 0);
    EXPECT_EQ(adWlanBssOpmodeCapGet("eth1"), 3);
    // Before a first write there is no mode to report, hence -1 instead of a default.
    EXPECT_EQ(adWlanSecurityAuthModeGet("wl0.1"), -1);
    EXPECT_EQ(adWlanSecurityAuthModeSet("wl0.1", 1), 0);
    EXPECT_EQ(adWlanSecurityAuthModeGet("wl0.1"), 1);
    EXPECT_EQ(adWlanSecurityAuthModeSet("wl0.1", 2), -1);
    EXPECT_EQ(adWlanBssEnableGet("br0"), -1);
    // No BSS has been brought up in the simulator yet, so the status is down.
    EXPECT_EQ(adWlanBssStatusGet("wl0.1"), 0);
    wlsim::withState([](wlsim::State &s) {
        s.bssCreate("wl0.1").up = 1;
        return 0;
    });
    EXPECT_EQ(adWlanBssStatusGet("wl0.1"), 1);
    // A failed driver read also reports 0 although the BSS is up, so callers can't tell an error
    // from a BSS that is down.
    wlsim_test::failCall("get:bss");
    EXPECT_EQ(adWlanBssStatusGet("wl0.1"), 0);
}

}  // namespace

/*
 * Tests the radio setters and getters against the simulated driver. Setters store variables under
 * the radio's instance prefix, while turbo QAM and the interface up and down calls run commands
 * instead. Most setter cases sit in one table that gives the call, its return code and the exact
 * list of writes. Further tests cover refused interfaces, the order of checks, failing writes,
 * reading back and the preparation of a repeater.
 */
#include <functional>

#include "platform/adWlanRadio.h"
#include "wlanDriverFixture.h"

namespace {

class AdWlanRadio : public WlanDriverTest {};

struct SetterCase {
    const char *what;
    // Takes the interface name, so that one loop can run setters with differing arguments.
    std::function<int(const char *)> call;
    int rc;
    // The complete list in writing order; a refused call has an empty one.
    std::vector<std::string> sets;  // on eth2, instance 1
};

TEST_F(AdWlanRadio, SettersWriteTheirKeys) {
    // The stored text has another order than the struct: {3, 15, 63, 0} becomes "15 63 3 0 0 off
    // off". The first field moves to third place and the last is written twice.
    const WmmEdcaParam be{3, 15, 63, 0}, vo{2, 3, 7, 47};
    // Numeric limits are tested from both sides: beacon 40 and 1000 are stored, 39 and 1001
    // refused. Switches come in two kinds. Enable and ATF take any non-zero value as on, so 5
    // stores 1, while U-APSD and no-ack accept only 0 and 1. Different inputs may store the same
    // result, as modes 2 and 9 or widths 5 and 6 do. For channels, a last argument of 1, 2 or 3
    // adds "l", "u" or "/80"; 7 adds nothing, and channel 0 is stored as plain 0.
    const std::vector<SetterCase> cases = {
        {"enable", [](const char *i) { return adWlanRadioEnableSet(i, 5); }, 0, {"wl1_radio=1"}},
        {"disable", [](const char *i) { return adWlanRadioEnableSet(i, 0); }, 0, {"wl1_radio=0"}},
        {"mode 2", [](const char *i) { return adWlanRadioModeSet(i, 2); }, 0,
         {"wl1_nmode=1", "wl1_gmode=0", "wl1_bss_opmode_cap_reqd=2"}},
        {"mode 3", [](const char *i) { return adWlanRadioModeSet(i, 3); }, 0,
         {"wl1_nmode=0", "wl1_gmode=1", "wl1_bss_opmode_cap_reqd=0"}},
        {"mode 4", [](const char *i) { return adWlanRadioModeSet(i, 4); }, 0,
         {"wl1_nmode=1", "wl1_gmode=1", "wl1_bss_opmode_cap_reqd=0"}},
        {"mode 8", [](const char *i) { return adWlanRadioModeSet(i, 8); }, 0,
         {"wl1_nmode=1", "wl1_gmode=0", "wl1_bss_opmode_cap_reqd=3"}},
        {"mode 9", [](const char *i) { return adWlanRadioModeSet(i, 9); }, 0,
         {"wl1_nmode=1", "wl1_gmode=0", "wl1_bss_opmode_cap_reqd=2"}},
        {"mode 10", [](const char *i) { return adWlanRadioModeSet(i, 10); }, 0,
         {"wl1_nmode=1", "wl1_gmode=0", "wl1_bss_opmode_cap_reqd=0"}},
        {"mode 0", [](const char *i) { return adWlanRadioModeSet(i, 0); }, -1, {}},
        {"mode 1", [](const char *i) { return adWlanRadioModeSet(i, 1); }, -1, {}},
        {"mode 5", [](const char *i) { return adWlanRadioModeSet(i, 5); }, -1, {}},
        {"mode 6", [](const char *i) { return adWlanRadioModeSet(i, 6); }, -1, {}},
        {"mode 7", [](const char *i) { return adWlanRadioModeSet(i, 7); }, -1, {}},
        {"auto channel", [](const char *i) { return adWlanRadioChannelSet(i, 0, 0); }, 0, {"wl1_chanspec=0"}},
        {"channel 6l", [](const char *i) { return adWlanRadioChannelSet(i, 6, 1); }, 0, {"wl1_chanspec=6l"}},
        {"channel 40u", [](const char *i) { return adWlanRadioChannelSet(i, 40, 2); }, 0, {"wl1_chanspec=40u"}},
        {"channel 44/80", [](const char *i) { return adWlanRadioChannelSet(i, 44, 3); }, 0, {"wl1_chanspec=44/80"}},
        {"channel 36", [](const char *i) { return adWlanRadioChannelSet(i, 36, 7); }, 0, {"wl1_chanspec=36"}},
        {"width 2", [](const char *i) { return adWlanRadioChannelWidthSet(i, 2); }, 0, {"wl1_bw_cap=1"}},
        {"width 3", [](const char *i) { return adWlanRadioChannelWidthSet(i, 3); }, 0, {"wl1_bw_cap=3"}},
        {"width 4", [](const char *i) { return adWlanRadioChannelWidthSet(i, 4); }, 0, {"wl1_bw_cap=3"}},
        {"width 5", [](const char *i) { return adWlanRadioChannelWidthSet(i, 5); }, 0, {"wl1_bw_cap=7"}},
        {"width 6", [](const char *i) { return adWlanRadioChannelWidthSet(i, 6); }, 0, {"wl1_bw_cap=7"}},
        {"width 1", [](const char *i) { return adWlanRadioChannelWidthSet(i, 1); }, -1, {}},
        {"width 7", [](const char *i) { return adWlanRadioChannelWidthSet(i, 7); }, -1, {}},
        {"beacon 40", [](const char *i) { return adWlanRadioBeaconIntervalSet(i, 40); }, 0, {"wl1_bcn=40"}},
        {"beacon 1000", [](const char *i) { return adWlanRadioBeaconIntervalSet(i, 1000); }, 0, {"wl1_bcn=1000"}},
        {"beacon 39", [](const char *i) { return adWlanRadioBeaconIntervalSet(i, 39); }, -1, {}},
        {"beacon 1001", [](const char *i) { return adWlanRadioBeaconIntervalSet(i, 1001); }, -1, {}},
        {"dtim 1", [](const char *i) { return adWlanRadioDtimIntervalSet(i, 1); }, 0, {"wl1_dtim=1"}},
        {"dtim 255", [](const char *i) { return adWlanRadioDtimIntervalSet(i, 255); }, 0, {"wl1_dtim=255"}},
        {"dtim 0", [](const char *i) { return adWlanRadioDtimIntervalSet(i, 0); }, -1, {}},
        {"dtim 256", [](const char *i) { return adWlanRadioDtimIntervalSet(i, 256); }, -1, {}},
        {"rts 2347", [](const char *i) { return adWlanRadioRtsThresholdSet(i, 2347); }, 0, {"wl1_rts=2347"}},
        {"rts 1", [](const char *i) { return adWlanRadioRtsThresholdSet(i, 1); }, 0, {"wl1_rts=1"}},
        {"rts 2348", [](const char *i) { return adWlanRadioRtsThresholdSet(i, 2348); }, -1, {}},
        {"rts 0", [](const char *i) { return adWlanRadioRtsThresholdSet(i, 0); }, -1, {}},
        {"frag 2346", [](const char *i) { return adWlanRadioFragThresholdSet(i, 2346); }, 0, {"wl1_frag=2346"}},
        {"frag 256", [](const char *i) { return adWlanRadioFragThresholdSet(i, 256); }, 0, {"wl1_frag=256"}},
        {"frag 2347", [](const char *i) { return adWlanRadioFragThresholdSet(i, 2347); }, -1, {}},
        {"frag 255", [](const char *i) { return adWlanRadioFragThresholdSet(i, 255); }, -1, {}},
        {"assoc 128", [](const char *i) { return adWlanRadioAssocLimitSet(i, 128); }, 0, {"wl1_maxassoc=128"}},
        {"assoc 1", [](const char *i) { return adWlanRadioAssocLimitSet(i, 1); }, 0, {"wl1_maxassoc=1"}},
        {"assoc 129", [](const char *i) { return adWlanRadioAssocLimitSet(i, 129); }, -1, {}},
        {"assoc 0", [](const char *i) { return adWlanRadioAssocLimitSet(i, 0); }, -1, {}},
        {"atf on", [](const char *i) { return adWlanRadioATFSet(i, 2); }, 0, {"wl1_atf=1", "wl1_nar=1"}},
        {"atf off", [](const char *i) { return adWlanRadioATFSet(i, 0); }, 0, {"wl1_atf=0", "wl1_nar=0"}},
        {"wmm 0", [](const char *i) { return adWlanRadioWmmEnableSet(i, 0); }, 0, {"wl1_wme=off"}},
        {"wmm 1", [](const char *i) { return adWlanRadioWmmEnableSet(i, 1); }, 0, {"wl1_wme=on"}},
        {"wmm 2", [](const char *i) { return adWlanRadioWmmEnableSet(i, 2); }, 0, {"wl1_wme=auto"}},
        {"uapsd 1", [](const char *i) { return adWlanRadioUapsdEnableSet(i, 1); }, 0, {"wl1_wme_apsd=on"}},
        {"uapsd 0", [](const char *i) { return adWlanRadioUapsdEnableSet(i, 0); }, 0, {"wl1_wme_apsd=off"}},
        {"uapsd 2", [](const char *i) { return adWlanRadioUapsdEnableSet(i, 2); }, -1, {}},
        {"noack 1", [](const char *i) { return adWlanRadioNoackEnableSet(i, 1); }, 0, {"wl1_wme_no_ack=on"}},
        {"noack -1", [](const char *i) { return adWlanRadioNoackEnableSet(i, -1); }, -1, {}},
        {"edca ap be", [&](const char *i) { return adWlanRadioEDCAParamSet(i, 0, 0, &be); }, 0,
         {"wl1_wme_ap_be=15 63 3 0 0 off off"}},
        {"edca sta vo", [&](const char *i) { return adWlanRadioEDCAParamSet(i, 1, 3, &vo); }, 0,
         {"wl1_wme_sta_vo=3 7 2 47 47 off off"}},
        {"edca type 2", [&](const char *i) { return adWlanRadioEDCAParamSet(i, 2, 0, &be); }, -1, {}},
        {"edca ac 4", [&](const char *i) { return adWlanRadioEDCAParamSet(i, 0, 4, &be); }, -1, {}},
        {"edca none", [](const char *i) { return adWlanRadioEDCAParamSet(i, 0, 0, nullptr); }, -1, {}},
        {"txbf on", [](const char *i) { return adWlanRadioTXBFSet(i, 1); }, 0,
         {"wl1_txbf_bfr_cap=1", "wl1_txbf_bfe_cap=1", "wl1_txbf_imp=1"}},
        {"frameburst", [](const char *i) { return adWlanRadioFrameBurstSet(i, 1); }, 0, {"wl1_frameburst=1"}},
    };
    for (const SetterCase &c : cases) {
        SCOPED_TRACE(c.what);
        journal::clear();
        EXPECT_EQ(c.call("eth2"), c.rc);
        // Compares the whole list, so an extra write or a changed order fails as well as a missing
        // one.
        EXPECT_EQ(sets(), c.sets);
        // These setters only store values; none of them may run a command.
        EXPECT_TRUE(commands().empty());
    }
}

TEST_F(AdWlanRadio, SettersRefuseWhatIsNoRadio) {
    // The count of 100 keeps the probe failing through all the calls below, so each setter meets a
    // refused radio.
    wlsim_test::failCall("probe", "eth1", 100);
    EXPECT_EQ(adWlanRadioEnableSet("eth1", 1), -1);
    EXPECT_EQ(adWlanRadioModeSet("eth1", 2), -1);
    EXPECT_EQ(adWlanRadioChannelSet("eth1", 6, 0), -1);
    EXPECT_EQ(adWlanRadioBeaconIntervalSet("eth1", 100), -1);
    // An unknown name and a null name are refused in the same way as a radio that fails its probe.
    EXPECT_EQ(adWlanRadioEnableSet("eth9", 1), -1);
    EXPECT_EQ(adWlanRadioEnableSet(nullptr, 1), -1);
    EXPECT_TRUE(sets().empty());
}

TEST_F(AdWlanRadio, RangeIsCheckedBeforeTheRadioForThresholds) {
    // Value first: no driver call at all for a bad threshold.
    EXPECT_EQ(adWlanRadioRtsThresholdSet("eth1", 0), -1);
    EXPECT_TRUE(texts(journal::Kind::Ioctl).empty());
    // Radio first for the mode.
    EXPECT_EQ(adWlanRadioModeSet("eth1", 0), -1);
    // Both driver calls are journalled although mode 0 is invalid, which shows that the radio is
    // checked before the value. The refused threshold above added nothing to this list.
    EXPECT_EQ(texts(journal::Kind::Ioctl), (std::vector<std::string>{"eth1 probe", "eth1 14"}));
}

TEST_F(AdWlanRadio, FailedWritesAreReported) {
    // From here on storing a variable fails, so a setter returns 0 only if it does not look at the
    // outcome.
    nvram_test::setFailing(true);
    EXPECT_NE(adWlanRadioEnableSet("eth1", 1), 0);
    EXPECT_NE(adWlanRadioATFSet("eth1", 1), 0);
    EXPECT_EQ(adWlanRadioModeSet("eth1", 2), 0);  // the mode ignores its writes
}

TEST_F(AdWlanRadio, TurboQamAndRadioCommands) {
    // The product setting is checked before anything runs: the call fails and no command is
    // issued.
    EXPECT_EQ(adWlanTurboQAMSet("eth1", 1), -1);  // the default product has none
    EXPECT_TRUE(commands().empty());
    ASSERT_EQ(product::load(writeProductFile({{"radio_turbo_qam", "1"}})), "");
    EXPECT_EQ(adWlanTurboQAMSet("eth1", 1), 0);
    // Only 1 switches the feature on; 2 is accepted but sends 0.
    EXPECT_EQ(adWlanTurboQAMSet("eth1", 2), 0);
    // An unknown interface is refused even when the product has the feature, and the command list
    // below has no entry for it.
    EXPECT_EQ(adWlanTurboQAMSet("eth5", 1), -1);
    EXPECT_EQ(adWlanRadioIfUp("eth2"), 0);
    EXPECT_EQ(adWlanRadioIfDown("eth2"), 0);
    EXPECT_EQ(commands(), (std::vector<std::string>{"wl -i eth1 vht_features 1", "wl -i eth1 vht_features 0",
                                                    "wl -i eth2 up", "wl -i eth2 down"}));
}

// Getters decode the stored variables, so a value comes back as set only where the stored form is
// unambiguous.
TEST_F(AdWlanRadio, GettersReadBack) {
    adWlanRadioModeSet("eth1", 8);
    adWlanRadioChannelWidthSet("eth1", 5);
    adWlanRadioWmmEnableSet("eth1", 1);
    adWlanRadioFragThresholdSet("eth1", 2000);
    adWlanRadioChannelSet("eth1", 36, 1);
    // Mode 8 stores n on, g off and a required capability of 3, a combination no other mode in the
    // setter table uses, so it reads back as 8.
    EXPECT_EQ(adWlanRadioModeGet("eth1"), 8);
    // Width 5 is stored as 7 and read as 3: the getter does not return the setter's argument.
    EXPECT_EQ(adWlanRadioChannelWidthGet("eth1"), 3);
    EXPECT_EQ(adWlanRadioWmmEnableGet("eth1"), 1);
    EXPECT_EQ(adWlanRadioFragThresholdGet("eth1"), 2000);
    char cs[16];
    ASSERT_EQ(adWlanRadioChannelGet("eth1", cs, sizeof cs), 0);
    // The text carries the side band suffix, since the channel was set with 1 as its last
    // argument.
    EXPECT_STREQ(cs, "36l");
    adWlanRadioModeSet("eth1", 9);
    // Mode 9 stores the same three values as mode 2, and the getter answers with 2.
    EXPECT_EQ(adWlanRadioModeGet("eth1"), 2);
    adWlanRadioWmmEnableSet("eth1", 2);
    // "auto" can be stored, but the getter has no number for it and returns -1.
    EXPECT_EQ(adWlanRadioWmmEnableGet("eth1"), -1);
}

}  // namespace

namespace {

// Follows the preparation of eth2 as a repeater through the stored variables, then the cases in
// which it must be refused. The later calls build on the state that the earlier ones left.
TEST_F(AdWlanRadio, RepeaterPreparation) {
    nvram_set("lan_ifnames", "eth0");
    nvram_set("wl_akm", "psk wpa wpa2");
    nvram_set("wl1.1_akm", "wpa2");
    ASSERT_EQ(adWlanRadioWdsSet("eth2"), 0);
    // The virtual interface is appended to the bridge list, and the entry already there is kept.
    EXPECT_EQ(value("lan_ifnames"), "eth0 wl1.1");
    EXPECT_EQ(value("wl1.1_mode"), "ap");
    // The two WPA entries are taken out of the list and "psk" stays.
    EXPECT_EQ(value("wl_akm"), "psk");
    EXPECT_EQ(value("wl1.1_akm"), "");
    EXPECT_EQ(value("wl1_auth_mode"), "none");
    EXPECT_EQ(value("wl1.1_bss_enabled"), "1");
    // Eight networks are the radio and wl1.1 to wl1.7. Number 1 is switched on, number 7 is
    // written as off, and number 8 is not written at all.
    EXPECT_EQ(value("wl1.7_bss_enabled"), "0");  // the simulated driver has mbss8
    EXPECT_EQ(value("wl1.8_bss_enabled"), "");

    // A virtual interface cannot be prepared, only the radio itself.
    EXPECT_EQ(adWlanRadioWdsSet("wl1.1"), -1);
    nvram_set("wl0_mode", "psr");
    nvram_set("wl0_radio", "1");
    // wl0 is now an active repeater, so a second one on the other radio is refused. Asking again
    // for eth1 succeeds.
    EXPECT_EQ(adWlanRadioWdsSet("eth2"), -1);
    EXPECT_EQ(adWlanRadioWdsSet("eth1"), 0);  // already a repeater
    // A list of 255 characters leaves no room for another name. wl0_radio goes to 0 as well,
    // because an active repeater on wl0 already had eth2 refused above, and here the length should
    // decide.
    nvram_set("lan_ifnames", std::string(255, 'x').c_str());
    nvram_set("wl0_radio", "0");
    EXPECT_EQ(adWlanRadioWdsSet("eth2"), -1);
}

}  // namespace

/*
 * Radio settings are sent through the radio module and judged by the order of parameters,
 * commands, events and logs they leave in the journal, and by what the store holds afterwards. The
 * fixture starts region and radio modules, then forgets that start, so a test sees its own steps.
 * A change normally goes through the checks and the driver before it is stored; place() skips both
 * to build states a normal set would refuse. Region tests change the region and watch both radios
 * follow. Most sequences share a frame: interface down, parameters, up, start.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/logCodes.h"
#include "wlan/swRadio.h"
#include "wlan/swRegion.h"
#include "core/events.h"
#include "wlanTestUtil.h"

namespace {

using wlantest::WlanTest;
using Steps = std::vector<std::string>;

// The journal as driver steps: parameters written, commands, events, log
// codes and the transmit power given to the driver.
Steps steps() {
    Steps out;
    for (const auto &e : journal::entries()) {
        switch (e.kind) {
            case journal::Kind::NvramSet:
            case journal::Kind::Command:
            case journal::Kind::Event: out.push_back(e.text); break;
            // Fourteen characters are "log 0x" and the eight digits of the code. The message is
            // cut off here and checked through logTexts() where it matters.
            case journal::Kind::Log: out.push_back(e.text.substr(0, 14)); break;
            case journal::Kind::Iovar:
            case journal::Kind::Ioctl:
                // Of the direct driver calls just the transmit power is kept, so that other calls
                // do not appear in the expected sequences.
                if (e.text.find("qtxpower") != std::string::npos) out.push_back(e.text);
                break;
            default: break;
        }
    }
    return out;
}

std::string value(const char *key) { return nvram_safe_get(key); }

// The callback gets nothing but the payload, so the messages go to a global, which SetUp empties
// for the next test.
std::vector<WlanRadioChangeMsg> g_changes;
// The message is copied, so a test can look at it after the notification has returned.
void onRadioChange(void *payload) { g_changes.push_back(*static_cast<const WlanRadioChangeMsg *>(payload)); }

class RadioApply : public WlanTest {
protected:
    void SetUp() override {
        WlanTest::SetUp();
        // The region module starts first, since starting the radios already writes a country code
        // to the driver.
        ASSERT_EQ(swRegionInit(), 0);
        ASSERT_EQ(swRadioInit(), 0);
        notify_reg(NOTIFY_WLAN_RADIO_CHANGE, onRadioChange, 10);
        g_changes.clear();
        // The start has just applied both radios and filled the journal; clearing last leaves a
        // test with its own steps alone.
        clearRecords();
    }
    static RadioConfig get(uint8_t id) {
        // The id is the one input of the read. If the read fails, the expectation is reported and
        // the caller gets an otherwise zeroed record.
        RadioConfig r{};
        r.radioID = id;
        EXPECT_EQ(swRadioGetConfig(&r), 0);
        return r;
    }
    // Stores a record without the driver, as a product would have it.
    static void place(const RadioConfig &r) { ASSERT_EQ(ucRadioSetConfig(&r), 0); }
    // The change works on a copy of the stored record, so fields it does not name keep their
    // values. The result is handed back unchecked because many tests expect a refusal.
    static int set(uint8_t id, const std::function<void(RadioConfig &)> &change) {
        RadioConfig r = get(id);
        change(r);
        return swRadioSetConfig(&r);
    }
};

// The radio 0x20 is eth1 with the wl0_ parameters. Power is given to the driver in quarters of a
// dBm, so the factory's 20 becomes 80. Channel 0 is automatic selection, and acsd is restarted
// between up and start to carry it out.
const Steps kStartUp2g = {
    "wlconf eth1 down", "wl0_country_code=EU", "wl0_country_rev=79", "wl0_radio=1", "log 0x50C10003",
    "wl0_nmode=1", "wl0_gmode=1", "wl0_bss_opmode_cap_reqd=0", "wl0_chanspec=0", "wl0_bw_cap=3",
    "eth1 set qtxpower 80", "wl0_bcn=100", "wl0_dtim=1", "wl0_rts=2347", "wl0_frag=2346", "wl0_atf=0",
    "wl0_nar=0", "wl0_maxassoc=128", "wlconf eth1 up 2>/dev/null", "killall acsd", "acsd", "wlconf eth1 start",
};

TEST_F(RadioApply, StartUpAppliesEveryRadioInIndexOrder) {
    // SetUp has already started the module, so the store is emptied first to make the second start
    // a full one.
    ucRadio_test::reset();
    ASSERT_EQ(swRadioInit(), 0);
    Steps s = steps();
    // What start-up records before it touches the first interface is skipped. From there the
    // comparison runs to the end of the journal, so an extra step after the last log would fail
    // the test.
    auto first = std::find(s.begin(), s.end(), "wlconf eth1 down");
    ASSERT_NE(first, s.end());
    // The 5 GHz radio follows with the same order of steps. Its values differ in gmode, 0 instead
    // of 1, and bw_cap, 7 instead of 3.
    Steps expected = kStartUp2g;
    for (const char *step : {"wlconf eth2 down", "wl1_country_code=EU", "wl1_country_rev=79", "wl1_radio=1",
                             "log 0x50C10003", "wl1_nmode=1", "wl1_gmode=0", "wl1_bss_opmode_cap_reqd=0",
                             "wl1_chanspec=0", "wl1_bw_cap=7", "eth2 set qtxpower 80", "wl1_bcn=100", "wl1_dtim=1",
                             "wl1_rts=2347", "wl1_frag=2346", "wl1_atf=0", "wl1_nar=0", "wl1_maxassoc=128",
                             "wlconf eth2 up 2>/dev/null", "killall acsd", "acsd", "wlconf eth2 start",
                             "log 0x70C00001"})
        expected.push_back(step);
    EXPECT_EQ(Steps(first, s.end()), expected);
    EXPECT_EQ(value("wl0_radio"), "1");
    EXPECT_EQ(value("wl1_radio"), "1");
}

TEST_F(RadioApply, StartUpWritesTheStoredRecordAsItIs) {
    RadioConfig r = get(0x20);
    r.frag = 500;           // kept although mode 4 fragments on its own
    r.channel = 6;
    r.chanWidth = RADIO_WIDTH_20_40;
    // Placing the record leaves no driver step, so the values read below can come from applyAll()
    // alone.
    place(r);
    swRadio_test::applyAll();
    // Start-up hands over the stored 500, whereas a set in the same mode gives the driver 2346, as
    // the fragmentation test further down shows.
    EXPECT_EQ(value("wl0_frag"), "500");
    EXPECT_EQ(value("wl0_chanspec"), "6u");
    // There is one enable log for each radio and no "Changed" log: start-up does not compare with
    // an earlier record.
    EXPECT_EQ(logCodes(), (std::vector<uint32_t>{LOG_RADIO_ENABLE_IF, LOG_RADIO_ENABLE_IF}));
}

TEST_F(RadioApply, StartUpStopsWithoutAStore) {
    // The store is emptied and not filled again, so applyAll() has no record to read. It gives up
    // at the first failure: one log, not one for each radio, and no interface is taken down.
    ucRadio_test::reset();
    swRadio_test::applyAll();
    const Steps s = steps();
    EXPECT_TRUE(std::none_of(s.begin(), s.end(), [](auto &step) { return step.rfind("wlconf", 0) == 0; }));
    EXPECT_EQ(logCodes(), (std::vector<uint32_t>{LOG_RADIO_FAIL_GET_USER_CFG}));
}

TEST_F(RadioApply, UnchangedRecordOrDescriptionCausesNoDriverStep) {
    // A change that touches nothing gives a record equal to the stored one. The description does
    // differ and is stored, but the driver has no use for it, so neither case takes the radio off
    // the air or writes a log.
    EXPECT_EQ(set(0x20, [](RadioConfig &) {}), 0);
    EXPECT_EQ(set(0x50, [](RadioConfig &r) { std::strcpy(r.description, "hall"); }), 0);
    EXPECT_TRUE(steps().empty());
    EXPECT_TRUE(logCodes().empty());
    EXPECT_STREQ(get(0x50).description, "hall");
}

TEST_F(RadioApply, TransmitPowerAloneDoesNotRestartChannelSelection) {
    ASSERT_EQ(set(0x20, [](RadioConfig &r) { r.txPower = 25; }), 0);
    // 25 dBm is written as 100 quarters. The country values and the fragmentation threshold, with
    // its log, are part of the sequence although just the power changed. There is no "killall
    // acsd", so an automatically chosen channel is not chosen anew.
    EXPECT_EQ(steps(), (Steps{"wlconf eth1 down", "wl0_country_code=EU", "wl0_country_rev=79",
                              "eth1 set qtxpower 100", "log 0x60C20014", "wl0_frag=2346", "log 0x60C20018",
                              "wlconf eth1 up 2>/dev/null", "wlconf eth1 start"}));
    EXPECT_EQ(logTexts()[0], "Changed transmit power to 25 on radio interface 1/0/1.");
    EXPECT_EQ(get(0x20).txPower, 25);
}

TEST_F(RadioApply, EveryFieldInTheDriverOrder) {
    // Several fields change at once, so this fixes the order among them, which tests of a single
    // field cannot show.
    ASSERT_EQ(set(0x20, [](RadioConfig &r) {
                  r.enable = 0, r.mode = RADIO_MODE_11BG, r.chanWidth = RADIO_WIDTH_20, r.channel = 11;
                  r.txPower = 15, r.beacon = 200, r.dtim = 2, r.rts = 1000, r.atf = 1, r.frag = 800;
                  r.lbEnable = 1, r.maxSta = 50;
              }),
              0);
    // The logs of mode, channel and width come together ahead of their parameters, while the later
    // fields log after their own write. One atf value sets both wl0_atf and wl0_nar. The threshold
    // 800 reaches the driver because 802.11b/g is a legacy mode. The interface goes up again even
    // though the radio is disabled, and acsd is restarted although channel 11 is fixed.
    EXPECT_EQ(steps(),
              (Steps{"wlconf eth1 down", "wl0_country_code=EU", "wl0_country_rev=79",
                     "wl0_radio=0", "log 0x50C10005",
                     "log 0x60C20011", "log 0x60C20012", "log 0x60C20013",
                     "wl0_nmode=0", "wl0_gmode=1", "wl0_bss_opmode_cap_reqd=0", "wl0_chanspec=11", "wl0_bw_cap=1",
                     "eth1 set qtxpower 60", "log 0x60C20014",
                     "wl0_bcn=200", "log 0x60C20015", "wl0_dtim=2", "log 0x60C20016", "wl0_rts=1000",
                     "log 0x60C20017", "wl0_atf=1", "wl0_nar=1", "wl0_frag=800", "log 0x60C20018",
                     "wl0_maxassoc=50", "log 0x60C10019",
                     "wlconf eth1 up 2>/dev/null", "killall acsd", "acsd", "wlconf eth1 start"}));
    const std::vector<std::string> texts = logTexts();
    EXPECT_EQ(texts[0], "Disabled radio interface 1/0/1 successfully.");
    EXPECT_EQ(texts[1], "Changed radio mode to 802.11b/g mixed on radio interface 1/0/1.");
    EXPECT_EQ(texts[2], "Changed channel to 11 on radio interface 1/0/1.");
    EXPECT_EQ(texts[3], "Changed channel width to 20MHz on radio interface 1/0/1.");
    EXPECT_EQ(texts.back(), "Turned on load balance, max station limit is 50.");
    // Turning the limit off gives the driver the product's largest limit.
    clearRecords();
    // The record still has maxSta at 50, since just the switch changes; the driver must
    // nevertheless get 128.
    ASSERT_EQ(set(0x20, [](RadioConfig &r) { r.lbEnable = 0; }), 0);
    EXPECT_EQ(value("wl0_maxassoc"), "128");
    EXPECT_EQ(logTexts().back(), "Turned off load balance, max station limit is 128.");
}

TEST_F(RadioApply, FragmentationThresholdOutsideTheLegacyModes) {
    // The radio is in mode 4, where the driver is given 2346 whatever the record says. The log and
    // the store name the requested 500, which takes effect once a legacy mode is set.
    ASSERT_EQ(set(0x20, [](RadioConfig &r) { r.frag = 500; }), 0);
    EXPECT_EQ(value("wl0_frag"), "2346");
    EXPECT_EQ(logTexts().back(), "Changed fragment threshold to 500 on radio interface 1/0/1.");
    EXPECT_EQ(get(0x20).frag, 500u);
}

// A row holds the request (region, radio, mode, width, channel), then the two driver values, then
// the channel and width the store must end with, and last the region logs of the fitting.
struct ModeCase {
    uint16_t region;
    uint8_t id, mode, width, channel;
    const char *chanspec, *bwCap;
    uint8_t storedChannel, storedWidth;
    std::vector<uint32_t> fitLogs;
};

TEST_F(RadioApply, ChannelAndWidthFittedToTheRegion) {
    // Widths 2, 3 to 4 and 5 to 6 stand for up to 20, 40 and 80 MHz and normally give bw_cap 1, 3
    // and 7. At 40 MHz the channel carries the side of its partner: 36 is "36l" and 40 is "40u".
    // Region 826 shows both ways of narrowing: at 2.4 GHz the driver alone gets 20 MHz and width 4
    // stays stored, while at 5 GHz the store drops to 2 after two logs, one for 80 and one for 40.
    const std::vector<ModeCase> cases = {
        {276, 0x20, 4, 4, 6, "6u", "3", 6, 4, {}},  // both directions: upper above channel 5
        {276, 0x20, 4, 4, 3, "3l", "3", 3, 4, {}},
        {276, 0x20, 4, 3, 11, "11u", "3", 11, 3, {}},
        {276, 0x20, 2, 3, 1, "1l", "3", 1, 3, {}},
        {276, 0x20, 4, 2, 6, "6", "1", 6, 2, {}},
        {276, 0x50, 10, 6, 36, "36/80", "7", 36, 6, {}},
        {276, 0x50, 10, 5, 40, "40/80", "7", 40, 5, {}},
        {276, 0x50, 10, 3, 40, "40u", "3", 40, 3, {}},
        {276, 0x50, 9, 3, 36, "36l", "3", 36, 3, {}},
        {276, 0x50, 10, 6, 0, "0", "7", 0, 6, {}},
        {276, 0x50, 10, 6, 165, "0", "7", 0, 6, {LOG_REGION_RADIO_CHANNEL_NOT_SUPPORTED}},
        {826, 0x20, 4, 4, 13, "13", "1", 13, 4, {}},  // only 20 MHz there: narrowed in the driver
        {826, 0x50, 10, 6, 36, "36", "1", 36, 2,
         {LOG_REGION_RADIO_CHANNEL_WIDTH_80M, LOG_REGION_RADIO_CHANNEL_WIDTH_40M}},
        {250, 0x50, 10, 3, 44, "44", "3", 44, 3, {LOG_REGION_INVALID_CHANNEL_FLAG_0X}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.region) + " mode " + std::to_string(c.mode) + " width " +
                     std::to_string(c.width) + " channel " + std::to_string(c.channel));
        ASSERT_EQ(swRegionSetConfig(c.region), 0);
        // Setting the region has already changed both radios and logged it; those records must not
        // mix with the ones of the case.
        clearRecords();
        // Start from the other band's channel 0 so that every case is a change.
        RadioConfig base = get(c.id);
        base.channel = 0;
        base.chanWidth = RADIO_WIDTH_20;
        base.mode = c.id == 0x20 ? RADIO_MODE_11BGN : RADIO_MODE_11ANAC;
        // The base goes straight to the store, so that the journal holds the steps of the case and
        // not those of its preparation.
        place(base);
        ASSERT_EQ(set(c.id, [&](RadioConfig &r) { r.mode = c.mode, r.chanWidth = c.width, r.channel = c.channel; }), 0);
        const char *p = c.id == 0x20 ? "wl0_" : "wl1_";
        EXPECT_EQ(value((std::string(p) + "chanspec").c_str()), c.chanspec);
        EXPECT_EQ(value((std::string(p) + "bw_cap").c_str()), c.bwCap);
        const RadioConfig stored = get(c.id);
        EXPECT_EQ(stored.channel, c.storedChannel);
        EXPECT_EQ(stored.chanWidth, c.storedWidth);
        std::vector<uint32_t> fit;
        // The sixth hexadecimal digit from the right tells the module: B for the region's codes,
        // as in 0x40B20010, and C for the radio's, as in 0x60C20012. The filter keeps the first
        // kind, so ordinary change logs do not have to be listed in the table.
        for (uint32_t code : logCodes())
            if ((code & 0x00F00000) == 0x00B00000) fit.push_back(code);
        EXPECT_EQ(fit, c.fitLogs);
    }
}

TEST_F(RadioApply, FitLogsNameChannelAndRegion) {
    ASSERT_EQ(set(0x50, [](RadioConfig &r) { r.channel = 165; }), 0);
    // Entry 0 is the log of the channel change itself; the notice that the channel does not fit
    // follows it.
    EXPECT_EQ(logTexts()[1], "Radio channel 165 not supported for current region Germany, adjust to auto.");
    ASSERT_EQ(swRegionSetConfig(250), 0);
    clearRecords();
    ASSERT_EQ(set(0x50, [](RadioConfig &r) { r.channel = 44, r.chanWidth = RADIO_WIDTH_40; }), 0);
    const auto texts = logTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Invalid channel flag 44(0x00000100) of region France."),
              texts.end());
}

TEST_F(RadioApply, RefusedSettingsLeaveTheStoreAsItWas) {
    // Mode 7 passes the check but the driver cannot write it.
    RadioConfig before = get(0x50);
    // The set fails while writing the mode: wl1_nmode and wl1_gmode are missing from the steps,
    // although the channel and width are still written. The interface is brought up and started
    // again all the same, so a refusal does not leave the radio down.
    EXPECT_EQ(set(0x50, [](RadioConfig &r) { r.mode = RADIO_MODE_11NA, r.chanWidth = RADIO_WIDTH_20_40; }), -1);
    EXPECT_EQ(steps(), (Steps{"wlconf eth2 down", "wl1_country_code=EU", "wl1_country_rev=79", "log 0x60C20011",
                              "log 0x60C20013", "wl1_chanspec=0", "wl1_bw_cap=3", "log 0x20C10021",
                              "wlconf eth2 up 2>/dev/null", "wlconf eth2 start"}));
    EXPECT_EQ(get(0x50).mode, before.mode);
    EXPECT_EQ(get(0x50).chanWidth, before.chanWidth);

    // A radio stored in mode 7 cannot change its channel, but can leave the mode.
    before.mode = RADIO_MODE_11NA;
    before.chanWidth = RADIO_WIDTH_20_40;
    // A normal set cannot store this mode, as just shown, so the record is placed directly.
    place(before);
    clearRecords();
    // The channel alone changes, but the mode is written with it, and mode 7 fails again. A change
    // that replaces the mode gets through, so the radio is not stuck.
    EXPECT_EQ(set(0x50, [](RadioConfig &r) { r.channel = 36; }), -1);
    EXPECT_EQ(logCodes().back(), LOG_RADIO_FAIL_SET_BASIC_FEATURE);
    EXPECT_EQ(get(0x50).channel, 0);
    EXPECT_EQ(set(0x50, [](RadioConfig &r) { r.mode = RADIO_MODE_11ANAC, r.chanWidth = RADIO_WIDTH_20_40_80; }), 0);
    EXPECT_EQ(get(0x50).mode, RADIO_MODE_11ANAC);

    // The limit on with no station allowed: the driver takes 1 to 128.
    clearRecords();
    EXPECT_EQ(set(0x20, [](RadioConfig &r) { r.lbEnable = 1; }), -1);
    // The change is logged before the limit is tried, and no wl0_maxassoc appears because the
    // driver step is refused. As with the mode, up and start still run.
    EXPECT_EQ(steps(), (Steps{"wlconf eth1 down", "wl0_country_code=EU", "wl0_country_rev=79", "wl0_frag=2346",
                              "log 0x60C20018", "log 0x60C10019", "log 0x20C10022", "wlconf eth1 up 2>/dev/null",
                              "wlconf eth1 start"}));
    EXPECT_EQ(get(0x20).lbEnable, 0u);

    // An invalid record reaches neither the driver nor the store.
    clearRecords();
    EXPECT_EQ(set(0x20, [](RadioConfig &r) { r.txPower = 0; }), -1);
    // The check's own log is the single step: the record was refused before the interface was
    // taken down.
    EXPECT_TRUE(steps() == Steps{"log 0x40C00007"});
    EXPECT_EQ(get(0x20).txPower, 20);
    EXPECT_EQ(swRadioSetConfig(nullptr), -1);
}

TEST_F(RadioApply, RegionWithoutFiveGigahertzTakesThatRadioDown) {
    ASSERT_EQ(swRegionSetConfig(408), 0);
    // One message comes for each radio, in index order, also for the one whose band remains
    // supported.
    ASSERT_EQ(g_changes.size(), 2u);
    EXPECT_EQ(g_changes[0].type, BAND_SUPPORTED);
    EXPECT_EQ(g_changes[0].radioID, 0x20);
    EXPECT_EQ(g_changes[1].type, BAND_UNSUPPORTED);
    EXPECT_EQ(g_changes[1].radioID, 0x50);
    const Steps s = steps();
    // The 2.4 GHz radio goes through a full change with the new country and a restart of acsd. The
    // 5 GHz radio gets a down with no up after it and no country values.
    const Steps expected = {"notify 40 len 8", "wlconf eth1 down", "wl0_country_code=KP", "wl0_country_rev=0",
                            "wl0_frag=2346", "log 0x60C20018", "wlconf eth1 up 2>/dev/null", "killall acsd",
                            "acsd", "wlconf eth1 start", "log 0x40B20010", "wlconf eth2 down", "notify 40 len 8"};
    // The comparison below takes a slice that starts at step 2, so the journal must be long enough
    // first.
    ASSERT_GE(s.size(), expected.size() + 2);
    EXPECT_EQ(Steps(s.begin() + 2, s.begin() + 2 + long(expected.size())), expected);  // after the count and event 39
    const auto texts = logTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Radio band 5G not supported for current region Korea North."),
              texts.end());
    // The record of the radio that was taken down follows the region too, so the store does not
    // keep two regions.
    EXPECT_EQ(get(0x50).regionCode, 408);
    EXPECT_EQ(get(0x20).regionCode, 408);
    EXPECT_EQ(value("wl0_country_code"), "KP");
}

TEST_F(RadioApply, RegionChangeLimitsTheTransmitPower) {
    // Both sets are accepted at 30 although Germany's limit at 2.4 GHz is 20: a set does not cut
    // the power, a change of region does.
    ASSERT_EQ(set(0x20, [](RadioConfig &r) { r.txPower = 30, r.channel = 1; }), 0);
    ASSERT_EQ(set(0x50, [](RadioConfig &r) { r.txPower = 30; }), 0);
    ASSERT_EQ(swRegionSetConfig(250), 0);
    EXPECT_EQ(get(0x20).txPower, 17);  // channel 1: 20 - 3
    EXPECT_EQ(get(0x50).txPower, 23);  // automatic channel: the band's highest
    EXPECT_EQ(get(0x50).regionCode, 250);
    // Channel 6 of that region has no power limit: the power stays.
    ASSERT_EQ(set(0x20, [](RadioConfig &r) { r.channel = 6, r.txPower = 30; }), 0);
    ASSERT_EQ(swRegionSetConfig(276), 0);
    ASSERT_EQ(swRegionSetConfig(250), 0);
    EXPECT_EQ(get(0x20).txPower, 20);  // Germany's 20 dBm on the way, then no limit
    EXPECT_EQ(get(0x20).channel, 6);
}

TEST_F(RadioApply, RegionChangeThatTheDriverRefusesKeepsTheRadioOffTheAir) {
    RadioConfig r = get(0x50);
    r.mode = RADIO_MODE_11NA, r.chanWidth = RADIO_WIDTH_20_40, r.channel = 48;
    // The record is placed because mode 7 is one the driver cannot write; this makes the driver
    // step of the region change fail.
    place(r);
    ASSERT_EQ(swRegionSetConfig(826), 0);  // 48 is not a channel there
    const RadioConfig stored = get(0x50);
    // Unlike a refused set, a refused region change is stored: the region code is new, channel 48
    // has become automatic and the width 20 MHz.
    EXPECT_EQ(stored.regionCode, 826);
    EXPECT_EQ(stored.channel, 0);
    EXPECT_EQ(stored.chanWidth, RADIO_WIDTH_20);
    const Steps s = steps();
    // After the driver's error the interface is taken down and stays down, where an ordinary
    // refusal ends with up and start. The radio thus does not transmit with settings that do not
    // fit the new region.
    EXPECT_EQ(Steps(s.end() - 3, s.end()), (Steps{"log 0x20C10010", "wlconf eth2 down", "log 0x50B10003"}));
}

TEST_F(RadioApply, WmmRecordInTheDriverOrder) {
    WmmCfg w = ucQosFactory(1);
    ASSERT_EQ(swRadioQosSet(&w), 0);
    // This is the driver part alone, so no log ends the sequence; that comes from the WMM module
    // calling it.
    EXPECT_EQ(steps(), (Steps{"wlconf eth2 down", "wl1_wme=on", "wl1_wme_apsd=on", "wl1_wme_no_ack=off",
                              "wl1_wme_ap_be=15 63 3 0 0 off off", "wl1_wme_ap_bk=15 1023 7 0 0 off off",
                              "wl1_wme_ap_vi=7 15 1 3008 3008 off off", "wl1_wme_ap_vo=3 7 2 1504 1504 off off",
                              "wl1_wme_sta_be=15 1023 3 0 0 off off", "wl1_wme_sta_bk=15 1023 7 0 0 off off",
                              "wl1_wme_sta_vi=7 15 2 3008 3008 off off", "wl1_wme_sta_vo=3 7 2 1504 1504 off off",
                              "wlconf eth2 up 2>/dev/null", "wlconf eth2 start"}));
    clearRecords();
    w.wmmEnable = 0;
    w.radioIdx = 0;
    ASSERT_EQ(swRadioQosSet(&w), 0);
    // With WMM off a single parameter is written. The flags and the eight queues are left out, so
    // the driver keeps what it had for them.
    EXPECT_EQ(steps(), (Steps{"wlconf eth1 down", "wl0_wme=off", "wlconf eth1 up 2>/dev/null", "wlconf eth1 start"}));
    // A record the driver does not take is reported, so that it is not stored.
    clearRecords();
    // Now each parameter write fails, and a failed write leaves no entry in the journal. What
    // remains is the frame, so the interface comes up again even when nothing could be set.
    nvram_test::setFailing(true);
    EXPECT_EQ(swRadioQosSet(&w), -1);
    nvram_test::setFailing(false);
    EXPECT_EQ(steps(), (Steps{"wlconf eth1 down", "wlconf eth1 up 2>/dev/null", "wlconf eth1 start"}));
    w.radioIdx = 2;
    EXPECT_EQ(swRadioQosSet(&w), -1);
    EXPECT_EQ(swRadioQosSet(nullptr), -1);
}

TEST_F(RadioApply, ServicesForOtherModules) {
    RadioConfig r{};
    r.radioID = 0x30;
    EXPECT_EQ(swRadioGetConfig(&r), -1);
    EXPECT_EQ(swRadioGetConfig(nullptr), -1);
    // The id 0x21 has the 2.4 GHz band in its upper half and a second radio in its lower half,
    // hence the name 1/0/2. Of the three refused reads this is the one that logs; the unknown band
    // 0x30 and the null pointer are refused silently.
    r.radioID = 0x21;
    EXPECT_EQ(swRadioGetConfig(&r), -1);
    EXPECT_EQ(logTexts(), (std::vector<std::string>{"Failed to get user config from radio interface 1/0/2."}));
    WlanRadioStatus st{};
    EXPECT_EQ(swRadioGetStatus(0x30, &st), -1);
    EXPECT_EQ(swRadioGetStatus(0x20, nullptr), -1);
    EXPECT_EQ(swRadioScan(nullptr), -1);
    EXPECT_EQ(swRadioSetMac(nullptr), -1);
    nvram_set("wl0_ifname", "eth1");
    nvram_set("wl1_ifname", "eth2");
    const uint8_t mac[6] = {0x00, 0x0a, 0xeb, 0x13, 0x7b, 0x00};
    EXPECT_EQ(swRadioSetMac(mac), 0);
    // The bytes become upper-case pairs with a leading zero, so 0x0a is written as 0A.
    EXPECT_EQ(value("et0macaddr"), "00:0A:EB:13:7B:00");
    EXPECT_EQ(swRadioIsHT40Supported(RADIO_BAND_2G), 1);
    EXPECT_EQ(swRadioIsHT80Supported(RADIO_BAND_5G), 1);
    EXPECT_EQ(swRadioIsHT80Supported(RADIO_BAND_2G), 0);
    // A band number that is not known counts as not supporting the width, rather than as an error.
    EXPECT_EQ(swRadioIsHT40Supported(3), 0);
    // The answers depend on the current region, so the width checks above had to come before this
    // change. Here 5 GHz offers no 40 MHz, and channel 40 exists while 44 does not. Channel 0
    // counts as present because it means automatic selection.
    ASSERT_EQ(swRegionSetConfig(826), 0);
    EXPECT_EQ(swRadioIsHT40Supported(RADIO_BAND_5G), 0);
    EXPECT_EQ(swRadioChannelInRegion(0), 1);
    EXPECT_EQ(swRadioChannelInRegion(13), 1);
    EXPECT_EQ(swRadioChannelInRegion(40), 1);
    EXPECT_EQ(swRadioChannelInRegion(44), 0);
    EXPECT_EQ(swRadioBandHasChannel(RADIO_BAND_5G), 1);
    EXPECT_EQ(swRadio11nOnly(0x20), 0);
}

TEST_F(RadioApply, EnableAndDisable) {
    // The radio is already enabled, so the call succeeds without a driver step.
    EXPECT_EQ(swRadioEnable(0x20), 0);
    EXPECT_TRUE(steps().empty());
    EXPECT_EQ(swRadioDisable(0x20), 0);
    // Disabling this way writes the one parameter, without the country values and the log that a
    // set with enable at 0 brings.
    EXPECT_EQ(steps(), (Steps{"wlconf eth1 down", "wl0_radio=0", "wlconf eth1 up 2>/dev/null", "wlconf eth1 start"}));
    EXPECT_EQ(get(0x20).enable, 0u);
}

}  // namespace

namespace {

// Set-up and helpers come from RadioApply; the product value is the one difference. The override
// is reached through the base class, so it may be private here.
class RadioApplyTurboQam : public RadioApply {
    std::map<std::string, std::string> productChanges() override { return {{"radio_turbo_qam", "1"}}; }
};

TEST_F(RadioApplyTurboQam, SwitchedOnBeforeUpForTheTwoGigahertzRadioOnly) {
    // The beacon interval merely serves as a change that runs the driver sequence.
    ASSERT_EQ(set(0x20, [](RadioConfig &r) { r.beacon = 300; }), 0);
    const Steps s = steps();
    ASSERT_GE(s.size(), 3u);
    // The command stands directly before up, so the feature is switched while the interface is
    // still down.
    EXPECT_EQ(Steps(s.end() - 3, s.end()),
              (Steps{"wl -i eth1 vht_features 1", "wlconf eth1 up 2>/dev/null", "wlconf eth1 start"}));
    clearRecords();
    ASSERT_EQ(set(0x50, [](RadioConfig &r) { r.beacon = 300; }), 0);
    // The same change on the 5 GHz radio must run its sequence without the command, although the
    // product value is set for the whole device.
    for (const auto &step : steps()) EXPECT_EQ(step.find("vht_features"), std::string::npos) << step;
}

}  // namespace

// Radio front ends: CLI commands in the radio block, show and help, the
// radio lines of the running configuration and their replay; the web and
// controller handlers.
#include <cstring>

#include "wlanFrontUtil.h"

namespace {
using namespace wlanfront;

class RadioFront : public WlanFront {};

// One command typed inside the interface block of a radio, with the result code it has to return:
// 0 when taken, -1 when refused.
struct CliCase {
    const char *block;
    const char *line;
    int rc;
};

// Runs the table top to bottom on one set of radios, so a case sees what earlier ones stored.
// dot11bg is refused while the width is still the factory 20/40 and taken once ht20 has been set;
// moving or removing a row can therefore change the result of a later row and the final records
// checked after the loop.
TEST_F(RadioFront, CliCases) {
    const CliCase cases[] = {
        {"1/0/1", "shutdown", 0},
        {"1/0/1", "shutdown", 0},  // already off: nothing to apply
        {"1/0/1", "no shutdown", 0},
        {"1/0/1", "beacon-dtim-period 0", -1},
        {"1/0/1", "beacon-dtim-period 255", 0},
        {"1/0/1", "beacon-dtim-period 256", -1},
        {"1/0/1", "beacon-period 39", -1},
        {"1/0/1", "beacon-period 1000", 0},
        {"1/0/1", "beacon-period 1001", -1},
        {"1/0/1", "power 0", -1},
        {"1/0/1", "power 31", -1},
        {"1/0/1", "pow 30", 0},
        {"1/0/1", "rts-threshold 2348", -1},
        {"1/0/1", "rts-threshold 2347", 0},
        {"1/0/1", "frag-threshold 255", -1},
        {"1/0/1", "frag-threshold 2347", -1},
        {"1/0/1", "frag-threshold 256", 0},
        {"1/0/1", "max-stations 0", -1},
        {"1/0/1", "max-stations 129", -1},
        {"1/0/1", "max-stations 128", 0},
        {"1/0/1", "radio-mode dot11na", -1},  // a 5 GHz mode on 2.4 GHz
        {"1/0/1", "radio-mode dot11bg", -1},  // needs width 20
        {"1/0/1", "channel-width ht20", 0},
        {"1/0/1", "rad dot11bg", 0},
        {"1/0/1", "channel 6", 0},
        {"1/0/1", "channel auto", 0},
        {"1/0/1", "atf enable", 0},
        {"1/0/1", "description the hall", 0},
        {"1/1/1", "radio-mode dot11bgn", -1},  // a 2.4 GHz mode on 5 GHz
        {"1/1/1", "radio-mode dot11ac", 0},
        {"1/1/1", "channel-width ht40", 0},
        {"1/1/1", "channel-width auto", 0},  // the band's default, 6
        {"1/1/1", "channel 44", 0},
        {"1/0/2", "shutdown", -1},  // no such radio
    };
    for (const auto &c : cases) {
        // Each case enters the block again, so results[0] belongs to the interface line and
        // results[1] to the command under test. For 1/0/2 the second entry is still expected to
        // exist and to be -1, even though there is no such radio.
        auto r = cli({std::string("interface dot11radio ") + c.block, c.line});
        ASSERT_EQ(r.results.size(), 2u) << c.line;
        EXPECT_EQ(r.results[1], c.rc) << c.block << " " << c.line << "\n" << r.output;
    }
    // The records hold the last value taken, so a refused value must leave no trace: beacon stays
    // 1000 after 1001 was refused, and dtim stays 255 after 256.
    RadioConfig a = radio(k2g), b = radio(k5g);
    EXPECT_EQ(a.enable, 1u);
    EXPECT_EQ(a.dtim, 255u);
    EXPECT_EQ(a.beacon, 1000u);
    EXPECT_EQ(a.txPower, 30);
    EXPECT_EQ(a.frag, 256u);
    EXPECT_EQ(a.maxSta, 128u);
    // No line turns the limit on by itself; max-stations 128 stores the number and sets this flag
    // too.
    EXPECT_EQ(a.lbEnable, 1u);
    EXPECT_EQ(a.mode, RADIO_MODE_11BG);
    EXPECT_EQ(a.channel, 0);
    EXPECT_EQ(a.atf, 1u);
    EXPECT_STREQ(a.description, "the hall");
    EXPECT_EQ(b.mode, RADIO_MODE_11AC);
    EXPECT_EQ(b.chanWidth, RADIO_WIDTH_20_40_80);
    EXPECT_EQ(b.channel, 44);

    // The no forms put fields back to their defaults, again one line at a time. The mode is reset
    // before the width for a reason: going back to dot11bgn is fine at 20 MHz, but widening to
    // 20/40 while the mode is still dot11bg would break the rule that dot11bg needs 20 MHz.
    auto r = cli({"interface dot11radio 1/0/1", "no max-stations", "no description", "no power", "no radio-mode",
                  "no channel-width", "no beacon-period", "no beacon-dtim-period", "no rts-threshold",
                  "no frag-threshold", "atf disable"});
    EXPECT_EQ(r.failures, 0) << r.output;
    a = radio(k2g);
    EXPECT_EQ(a.lbEnable, 0u);
    EXPECT_EQ(a.maxSta, 0u);
    EXPECT_EQ(a.description[0], '\0');
    EXPECT_EQ(a.mode, RADIO_MODE_11BGN);
    EXPECT_EQ(a.beacon, 100u);
}

// The three values equal the factory ones (20 dBm, enabled, automatic channel), so the commands
// succeed but no wlconf step may be recorded.
TEST_F(RadioFront, UnchangedValueAppliesNothing) {
    auto r = cli({"interface dot11radio 1/0/1", "power 20", "no shutdown", "channel auto"});
    EXPECT_EQ(r.failures, 0);
    EXPECT_EQ(only(steps(), {"wlconf"}), Steps{});
    // A description alone is stored without a driver step.
    r = cli({"interface dot11radio 1/0/1", "description a \"quoted\"  word"});
    EXPECT_EQ(r.failures, 0) << r.output;
    EXPECT_EQ(only(steps(), {"wlconf"}), Steps{});
    // The description takes the rest of the line as it was typed: the quotes and both spaces
    // before the last word survive, so it cannot be rebuilt from split words.
    EXPECT_STREQ(radio(k2g).description, "a \"quoted\"  word");
}

// Checks the round trip from records to text and back: set, print, reset to factory, replay the
// printed text, then compare records and text. It holds only if the printed order is also an order
// in which the lines can be entered.
TEST_F(RadioFront, RunningConfigurationReplaysToTheSameRecords) {
    EXPECT_EQ(block("interface dot11radio 1/0/1", 1), (std::vector<std::string>{"interface dot11radio 1/0/1", "#"}))
        << "a factory radio prints no line";
    auto r = cli({"interface dot11radio 1/0/1", "description front \"hall\"", "channel-width ht20", "channel 11",
                  "radio-mode dot11bg", "power 17", "beacon-period 200", "beacon-dtim-period 3", "rts-threshold 2000",
                  "frag-threshold 1500", "max-stations 128", "atf enable", "shutdown", "#",
                  "interface dot11radio 1/1/1", "channel-width ht40", "channel 40", "radio-mode dot11nac"});
    EXPECT_EQ(r.failures, 0) << r.output;
    // The width is printed ahead of the mode; the other way round, a replay from the factory state
    // would be refused at dot11bg.
    const std::vector<std::string> b0 = {"  description front \"hall\"", "  channel-width ht20", "  channel 11",
                                         "  radio-mode dot11bg", "  power 17", "  beacon-period 200",
                                         "  beacon-dtim-period 3", "  rts-threshold 2000", "  frag-threshold 1500",
                                         "  max-stations 128", "  atf enable", "  shutdown"};
    std::vector<std::string> want = {"interface dot11radio 1/0/1"};
    want.insert(want.end(), b0.begin(), b0.end());
    want.push_back("#");
    EXPECT_EQ(block("interface dot11radio 1/0/1", 1), want);
    EXPECT_EQ(block("interface dot11radio 1/1/1", 1),
              (std::vector<std::string>{"interface dot11radio 1/1/1", "  channel-width ht40", "  channel 40",
                                        "  radio-mode dot11nac", "#"}));
    const RadioConfig a = radio(k2g), b = radio(k5g);

    const std::string text = runningConfig();
    // Without this reset the replay would find its values already in place and the comparison
    // would prove nothing.
    ASSERT_EQ(ucRadio_setFactory(), 0);
    r = cli(lines(text));
    EXPECT_EQ(r.failures, 0) << r.output;
    RadioConfig a2 = radio(k2g), b2 = radio(k5g);
    // Compares every byte, so the unused tail of the description has to match as well as the
    // visible text.
    EXPECT_EQ(std::memcmp(&a, &a2, sizeof a), 0);
    EXPECT_EQ(std::memcmp(&b, &b2, sizeof b), 0);
    EXPECT_EQ(runningConfig(), text);
}

TEST_F(RadioFront, ShowAndHelp) {
    auto r = cli_test_run({"show interface dot11radio 1/1/1"}, CliMode::Privileged);
    // Beside the switched-off limit the number reads 128, although the factory record stores
    // maxSta 0.
    EXPECT_EQ(r.output,
              "interface: dot11radio 1/1/1\nband: 5G\nstatus: enable\nradio mode: 802.11a/n/ac mixed\n"
              "channel: auto\nchannel width: 20/40/80MHz\ntransmit power: 20 dBm\nbeacon period: 100 ms\n"
              "dtim period: 1\nrts threshold: 2347\nfrag threshold: 2346\nairtime fairness: disable\n"
              "max stations: 128(load balance off)\nwmm: on\n\n");
    r = cli_test_run({"show interface dot11radio"}, CliMode::Privileged);
    EXPECT_NE(r.output.find("interface: dot11radio 1/0/1\nband: 2.4G\n"), std::string::npos) << r.output;
    EXPECT_LT(r.output.find("1/0/1"), r.output.find("1/1/1"));

    // "?" at a word shows what the radio of the block takes.
    const struct {
        const char *block, *partial;
        std::vector<std::string> rows;
    } helps[] = {
        {"1/0/1", "radio-mode ",
         {"  dot11n                   Specify radio mode as 11n", "  dot11bg                  Specify radio mode as 11bg",
          "  dot11bgn                 Specify radio mode as 11bgn (Default)"}},
        {"1/1/1", "radio-mode ",
         {"  dot11ac                  Specify radio mode as 11ac", "  dot11nac                 Specify radio mode as 11nac",
          "  dot11naac                Specify radio mode as 11naac (Default)"}},
        {"1/0/1", "channel-width ",
         {"  ht20                     Specify the BandWidth Mode as 20M", "  ht40                     Specify the BandWidth Mode as 40M",
          "  auto                     Specify the BandWidth Mode as auto"}},
        {"1/0/1", "channel ",
         {"  INTEGER                  Legal channels: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 ,11, 12, 13",
          "  auto                     Automatic channel selection (Default)"}},
    };
    // Rows are compared as a whole list, so their number, order and column padding all count. The
    // trailing space in partial asks for the next word rather than for completions of the keyword.
    for (const auto &h : helps)
        EXPECT_EQ(cli_test_help({std::string("interface dot11radio ") + h.block}, h.partial, CliMode::Config), h.rows)
            << h.block << " " << h.partial;
    const auto wide = cli_test_help({"interface dot11radio 1/1/1"}, "channel-width ", CliMode::Config);
    EXPECT_EQ(wide.size(), 4u) << "80 MHz on 5 GHz";
    const auto five = cli_test_help({"interface dot11radio 1/1/1"}, "channel ", CliMode::Config);
    ASSERT_FALSE(five.empty());
    EXPECT_NE(five[0].find("Legal channels: 36, 40,"), std::string::npos) << five[0];
    // Calls the help function directly with an id whose band digit is 3, neither 2 nor 5, to reach
    // the answer for an id that matches no radio.
    ZuxParamsHolder bad;
    zux_param_set_int(bad, "radioPort", 0x30);
    auto h = zux_test_call(2, "zux_cli_helpChannel", bad);
    EXPECT_EQ(h.rc, -1);
    EXPECT_EQ(h.output, "Ivalid radio port\n");
}

// The key names are compared as an ordered list, which fixes the order of the keys and not just
// their presence. The set calls further down work on the same 2.4 GHz radio, and later checks rely
// on values stored by earlier calls.
TEST_F(RadioFront, WebRepliesKeepTheirKeyOrder) {
    const struct {
        const char *handler;
        std::vector<std::string> data;
    } groups[] = {
        {"zux_http_radio_get_basic", {"status", "wirelessmode", "chwidth", "channel", "txpower"}},
        {"zux_http_radio_get_advance", {"beaconinter", "dtimperiod", "rtsshreshold", "fragshreshold", "atf"}},
        {"zux_http_radio_get_lb", {"lb_enable", "max_client"}},
    };
    for (const auto &g : groups) {
        // The id is sent as decimal text: 80 is 0x50, the first 5 GHz radio; 32 is 0x20, the first
        // 2.4 GHz radio; 48 is 0x30, which belongs to no band.
        auto r = call(g.handler, {{"radioID", "80"}});
        EXPECT_EQ(r.rc, 0);
        cJSON *root = cJSON_Parse(r.output.c_str());
        ASSERT_NE(root, nullptr) << r.output;
        EXPECT_EQ(memberNames(root), (std::vector<std::string>{"success", "timeout", "error", "data"})) << g.handler;
        EXPECT_EQ(memberNames(cJSON_GetObjectItem(root, "data")), g.data) << g.handler;
        // In this envelope error is 1 on success and 0 on refusal, the reverse of what a reader
        // may expect.
        EXPECT_EQ(cJSON_GetObjectItem(root, "error")->valueint, 1);
        cJSON_Delete(root);
    }
    auto r = call("zux_http_radio_set_basic", {{"radioID", "48"}, {"power", "10"}});
    // A refused set returns 0 with a reply that carries success false, while a set that was
    // applied returns ZUX_HTTP_REPLY_DONE.
    EXPECT_EQ(r.rc, 0);
    EXPECT_NE(r.output.find("\"success\":\tfalse"), std::string::npos);
    EXPECT_NE(r.output.find("\"error\":\t0"), std::string::npos);

    // Adjusted by the region on success: 48 is not a channel of 2.4 GHz.
    r = call("zux_http_radio_set_basic", {{"radioID", "32"}, {"channel", "48"}, {"power", "15"}});
    EXPECT_EQ(r.rc, ZUX_HTTP_REPLY_DONE) << r.output;
    EXPECT_NE(r.output.find("\"channel\":\t0"), std::string::npos) << r.output;
    // The unusable channel falls back to 0, automatic, and does not hold up the power sent in the
    // same request.
    EXPECT_EQ(radio(k2g).txPower, 15);
    // A value that does not fit the field is refused, not cut (276 would be 20).
    r = call("zux_http_radio_set_basic", {{"radioID", "32"}, {"power", "276"}});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(radio(k2g).txPower, 15);
    // A flag is 0 or 1.
    r = call("zux_http_radio_set_lb", {{"radioID", "32"}, {"enable", "2"}, {"maxsta", "20"}});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(radio(k2g).lbEnable, 0u);
    r = call("zux_http_radio_set_lb", {{"radioID", "32"}, {"enable", "1"}, {"maxsta", "-1"}});
    EXPECT_EQ(r.rc, 0) << "a negative limit is not taken, and the limit 0 with the limit on the driver refuses";
    r = call("zux_http_radio_set_lb", {{"radioID", "32"}, {"enable", "1"}, {"maxsta", "20"}});
    EXPECT_EQ(r.rc, ZUX_HTTP_REPLY_DONE) << r.output;
    EXPECT_NE(r.output.find("\"lb_enable\":\t\"on\""), std::string::npos) << r.output;
    // frag 0 keeps the stored threshold.
    r = call("zux_http_radio_set_advance", {{"radioID", "32"}, {"frag", "0"}, {"beacon", "300"}});
    EXPECT_EQ(r.rc, ZUX_HTTP_REPLY_DONE) << r.output;
    EXPECT_EQ(radio(k2g).frag, 2346u);
    EXPECT_EQ(radio(k2g).beacon, 300u);
}

// The controller replies have no envelope: the fields sit at the top level. Refusal also differs
// from the web handlers, as it is the return code -1, with an empty output where that is checked
// below.
TEST_F(RadioFront, ControllerHandlers) {
    const struct {
        const char *handler;
        std::vector<std::string> keys;
    } groups[] = {
        {"zux_xcs_radio_get_basic", {"radioId", "radioEnable", "wirelessMode", "chanWidth", "channel", "txPower"}},
        {"zux_xcs_radio_get_advance", {"beaconinter", "dtimperiod", "rtsshreshold", "fragshreshold", "airtimeFairness"}},
        {"zux_xcs_radio_get_lb", {"radioID", "enable", "maxAssocClient"}},
    };
    for (const auto &g : groups) {
        auto r = call(g.handler, {{"radioID", "80"}});
        EXPECT_EQ(r.rc, 0);
        cJSON *root = cJSON_Parse(r.output.c_str());
        ASSERT_NE(root, nullptr) << r.output;
        EXPECT_EQ(memberNames(root), g.keys) << g.handler;
        cJSON_Delete(root);
    }
    EXPECT_EQ(call("zux_xcs_radio_get_basic", {{"radioID", "48"}}).rc, -1);

    // The channel is an index into the region's table of the band.
    auto r = call("zux_xcs_radio_set_basic", {{"radioID", "80"}, {"channel", "1"}});
    EXPECT_EQ(r.rc, 0) << r.output;
    // Index 1 is the first entry of the 5 GHz table, channel 36, so counting starts at one and 0
    // stays free for automatic selection.
    EXPECT_NE(r.output.find("\"channel\":\t36"), std::string::npos) << r.output;
    EXPECT_EQ(radio(k5g).channel, 36);
    r = call("zux_xcs_radio_set_basic", {{"radioID", "80"}, {"channel", "9"}});
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(call("zux_xcs_radio_set_basic", {{"radioID", "80"}, {"channel", "0"}}).rc, 0);
    EXPECT_EQ(radio(k5g).channel, 0);

    // frag 0 goes to the check and is refused; the advanced set answers 17893.
    EXPECT_EQ(call("zux_xcs_radio_set_advance", {{"radioID", "80"}, {"frag", "0"}}).rc, -1);
    EXPECT_EQ(call("zux_xcs_radio_set_advance", {{"radioID", "80"}, {"dtim", "2"}}).rc, ZUX_HTTP_REPLY_DONE);

    // A change the driver refuses leaves the stored record as it was.
    const RadioConfig before = radio(k5g);
    nvram_test::setFailingKey("wl1_bcn");
    // The value 250 lies within 40 to 1000 and passes the range check, so the refusal has to come
    // from the failing key.
    r = call("zux_xcs_radio_set_advance", {{"radioID", "80"}, {"beacon", "250"}});
    nvram_test::setFailingKey("");
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.output, "");
    const RadioConfig after = radio(k5g);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

}  // namespace

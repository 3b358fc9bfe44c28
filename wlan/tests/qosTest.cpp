// WMM: the store and its apply, the exclusion with the radio modes, the CLI
// with its show and running-configuration lines, the web and the controller.
#include <atomic>
#include <cstring>
#include <thread>

#include "wlanFrontUtil.h"

namespace {
using namespace wlanfront;

class Qos : public WlanFront {};

// The comparison runs over the whole record, so radioIdx, the three flags and padding bytes count
// along with the queue parameters. Records of two different radios therefore differ even when
// their parameters agree.
bool sameEdca(const WmmCfg &a, const WmmCfg &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Indexes 0 and 1 are the two radios; 2 is the first index past them, and both the read and the
// write must refuse it.
TEST_F(Qos, StoreHoldsTheFactoryRecordAndRefusesOtherIndexes) {
    for (uint32_t i = 0; i < 2; ++i) EXPECT_TRUE(sameEdca(wmm(i), ucQosFactory(i))) << i;
    EXPECT_EQ(ucQosFactory(0).ap[WMM_QUEUE_VO].aifs, 2) << "the access point's voice AIFS";
    WmmCfg w = ucQosFactory(1);
    w.radioIdx = 2;
    // The factory record has this flag at 0, so the 1 serves as a marker: a failed read that
    // cleared or filled the caller's record would wipe it out.
    w.noAckEnable = 1;
    EXPECT_EQ(ucQosGetWmmCfg(&w), -1);
    EXPECT_EQ(w.noAckEnable, 1u) << "the caller's record is left as it was";
    EXPECT_EQ(swQosSetWmmCfg(&w), -1);
    // A driver sequence opens with "wlconf ethN down", so the absence of that prefix shows that
    // the index was refused before a radio was touched.
    EXPECT_EQ(only(steps(), {"wlconf"}), Steps{}) << "nothing reaches the driver";
    EXPECT_TRUE(sameEdca(wmm(1), ucQosFactory(1)));
}

TEST_F(Qos, ChangeReachesTheDriverInOrderAndIsStoredOnlyWhenTaken) {
    auto r = cli({"interface dot11radio 1/1/1", "wmm ap-edca voice aifs 3"});
    EXPECT_EQ(r.results, (std::vector<int>{0, 0})) << r.output;
    // One changed number rewrites the full record between down and up. A queue value reads cwmin,
    // cwmax, aifs, then txop twice: the new voice AIFS is the third number of "3 7 3 1504 1504 off
    // off", where the factory value has 2. The success log comes last, after the interface has
    // started again.
    EXPECT_EQ(steps(), (Steps{"wlconf eth2 down", "wl1_wme=on", "wl1_wme_apsd=on", "wl1_wme_no_ack=off",
                              "wl1_wme_ap_be=15 63 3 0 0 off off", "wl1_wme_ap_bk=15 1023 7 0 0 off off",
                              "wl1_wme_ap_vi=7 15 1 3008 3008 off off", "wl1_wme_ap_vo=3 7 3 1504 1504 off off",
                              "wl1_wme_sta_be=15 1023 3 0 0 off off", "wl1_wme_sta_bk=15 1023 7 0 0 off off",
                              "wl1_wme_sta_vi=7 15 2 3008 3008 off off", "wl1_wme_sta_vo=3 7 2 1504 1504 off off",
                              "wlconf eth2 up 2>/dev/null", "wlconf eth2 start", "log 0x61100005"}));
    EXPECT_EQ(wmm(1).ap[WMM_QUEUE_VO].aifs, 3);

    // The driver refuses one key: the store keeps the record it had.
    clearRecords();
    // This key is the last of the eleven parameters in the sequence above, so the ten before it
    // have been accepted when the write fails. The store still holding 1504 afterwards shows that
    // it is written after the driver and not before.
    nvram_test::setFailingKey("wl1_wme_sta_vo");
    r = cli({"interface dot11radio 1/1/1", "wmm sta-edca voice txoplimit 2000"});
    EXPECT_EQ(r.results.back(), -1);
    EXPECT_NE(r.output.find(" Set qos AP-EDCA parameters failed.\r\n"), std::string::npos) << r.output;
    EXPECT_EQ(logCodes().back(), LOG_QOS_FAIL_SET_WMM_STATION);
    EXPECT_EQ(wmm(1).sta[WMM_QUEUE_VO].txop, 1504);
    nvram_test::setFailingKey("");

    // The value already stored: nothing is applied.
    clearRecords();
    // The first command stored AIFS 3 and the refused one left it there, so this record equals the
    // stored one. The command succeeds without taking the interface down, and without a log.
    r = cli({"interface dot11radio 1/1/1", "wmm ap-edca voice aifs 3"});
    EXPECT_EQ(r.results.back(), 0);
    EXPECT_EQ(steps(), Steps{});
}

struct CliCase {
    const char *line;
    int rc;
    const char *output;  // printed text expected, "" for none
};

// The rows run in order against radio 0 and their effects add up, so the checks after the loop
// depend on the order. A refused row must leave the value of the accepted row before it:
// best-effort AIFS stays 15 after 16 and 0 have been refused.
TEST_F(Qos, CliCases) {
    // Two refusals are told apart by their text. A number out of range, such as AIFS 0 or 16 or a
    // cwmax of 32768, prints "Invalid". Numbers that are fine alone but have cwmin above cwmax, as
    // 15 and 7, fail in the set itself. Equal bounds, 1 and 1, are accepted. The word "bac" is
    // long enough to tell background from best-effort.
    const CliCase cases[] = {
        {"wmm ap-edca best-effort aifs 15", 0, ""},
        {"wmm ap-edca best-effort aifs 16", -1, "Invalid"},
        {"wmm ap-edca best-effort aifs 0", -1, "Invalid"},
        {"wmm ap-e bac aifs 1", 0, ""},                          // abbreviated words
        {"wmm ap-edca video cw cwmin 15 cwmax 7", -1, " Set qos AP-EDCA parameters failed.\r\n"},
        {"wmm ap-edca video cw cwmin 3 cwmax 15", 0, ""},
        {"wmm ap-edca video cw cwmin 3 cwmax 32768", -1, "Invalid"},
        {"wmm ap-edca video maxburst 65535", 0, ""},
        {"wmm sta-edca voice aifs 7", 0, ""},
        {"wmm sta-edca voice cw cwmin 1 cwmax 1", 0, ""},
        {"wmm sta-edca background txoplimit 100", 0, ""},
        {"wmm no-ack", 0, ""},
        {"no wmm uapsd", 0, ""},
        {"no wmm enable", 0, ""},
        {"wmm enable", 0, ""},
    };
    for (const auto &c : cases) {
        // The interface line is given again for each row, so a row does not lean on the CLI mode
        // the previous one left. Its result is entry 0, and the row's own is entry 1.
        auto r = cli({"interface dot11radio 1/0/1", c.line});
        ASSERT_EQ(r.results.size(), 2u);
        EXPECT_EQ(r.results[1], c.rc) << c.line << "\n" << r.output;
        // An empty expected text skips this check; it does not assert that the command printed
        // nothing.
        if (*c.output) {
            EXPECT_NE(r.output.find(c.output), std::string::npos) << c.line << "\n" << r.output;
        }
    }
    const WmmCfg w = wmm(0);
    EXPECT_EQ(w.ap[WMM_QUEUE_BE].aifs, 15);
    EXPECT_EQ(w.ap[WMM_QUEUE_BK].aifs, 1);
    EXPECT_EQ(w.ap[WMM_QUEUE_VI].cwmin, 3);
    EXPECT_EQ(w.ap[WMM_QUEUE_VI].cwmax, 15);
    // The CLI word is maxburst for the access point and txoplimit for the station, but both land
    // in the same field, txop, of their set.
    EXPECT_EQ(w.ap[WMM_QUEUE_VI].txop, 65535);
    EXPECT_EQ(w.sta[WMM_QUEUE_VO].aifs, 7);
    EXPECT_EQ(w.sta[WMM_QUEUE_BK].txop, 100);
    // These two flags were changed before the last two rows switched WMM off and on again, so they
    // also show that the WMM switch leaves its neighbours alone.
    EXPECT_EQ(w.noAckEnable, 1u);
    EXPECT_EQ(w.uapsdEnable, 0u);
    EXPECT_EQ(w.wmmEnable, 1u);
    EXPECT_TRUE(sameEdca(wmm(1), ucQosFactory(1))) << "the other radio";

    // A radio the product lacks is not taken for another radio's record.
    auto r = cli({"interface dot11radio 1/0/2", "wmm no-ack"});
    // Interface 1/0/2 ends in 2 but lies on the first radio's slot. Radio 1 is checked afterwards
    // because a mapping that looked at the last number alone could have hit its record.
    EXPECT_EQ(r.results.back(), -1);
    EXPECT_NE(r.output.find(" Invalid radio index.\r\n"), std::string::npos) << r.output;
    EXPECT_EQ(wmm(1).noAckEnable, 0u);
}

TEST_F(Qos, WmmStaysOnInTheModesThatNeedIt) {
    // The CLI explains both directions and changes nothing.
    auto r = cli({"interface dot11radio 1/1/1", "radio-mode dot11nac", "no wmm enable"});
    // The CLI returns 0 even when it declines the change, so the result codes prove nothing here;
    // the printed text and the stored value carry the test.
    EXPECT_EQ(r.results, (std::vector<int>{0, 0, 0})) << r.output;
    EXPECT_NE(r.output.find(" WMM can not be disabled when the wireless mode is 802.11ac only or 802.11n/ac mixed.\r\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(wmm(1).wmmEnable, 1u);
    // WMM can go off here because the 2.4 GHz radio is in the b/g/n mixed mode, which allows it.
    // It stays off for the rest of the test, and the mode calls further down rely on that.
    r = cli({"interface dot11radio 1/0/1", "no wmm enable", "radio-mode dot11n"});
    EXPECT_EQ(r.results, (std::vector<int>{0, 0, 0})) << r.output;
    EXPECT_NE(r.output.find(" 802.11n only mode can't be set when WMM is disabled, please enable WMM first.\r\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(radio(k2g).mode, RADIO_MODE_11BGN);

    // The web and the controller are held to the same rule by the checks.
    const RadioConfig before = radio(k2g);
    // The id 32 is 0x20, the 2.4 GHz radio. The refusal rests on WMM of radio 0 still being off
    // from the CLI step above.
    auto c = call("zux_xcs_radio_set_basic", {{"radioID", "32"}, {"mode", "2"}});
    EXPECT_EQ(c.rc, -1);
    EXPECT_EQ(c.output, "");
    EXPECT_EQ(radio(k2g).mode, before.mode);
    // The web handler returns 0 and puts the refusal in its JSON, while the controller handler
    // above returned -1 with no text. Each front is checked in the place where it reports.
    c = call("zux_http_radio_set_basic", {{"radioID", "32"}, {"mode", "2"}});
    EXPECT_EQ(c.rc, 0);
    EXPECT_NE(c.output.find("\"success\":\tfalse"), std::string::npos) << c.output;
    // Radio 1 is still in the dot11nac mode set at the start of the test, so here it is WMM off
    // that has to be refused, first for the web and then for the controller.
    c = call("zux_http_qosSet", {{"radioIdx", "1"}, {"wmm_enable", "0"}});
    EXPECT_EQ(c.rc, 0);
    EXPECT_NE(c.output.find("\"error\":\t-1"), std::string::npos) << c.output;
    EXPECT_EQ(call("zux_velacs_qosSet", {{"radioIdx", "1"}, {"wmm_enable", "0"}}).rc, -1);
    EXPECT_EQ(wmm(1).wmmEnable, 1u);
}

// A radio set and a WMM set at once: each checks the other's record and
// changes its own with the radio's sequences held off, so a mode that needs
// WMM never meets WMM off.
TEST_F(Qos, ModeAndWmmChangesAtOnceKeepTheExclusion) {
    // Both threads count into this, hence the atomic.
    std::atomic<int> broken{0};
    // The mode and the WMM flag are read inside one exclusive section, so they belong together.
    // Read separately, a change between the two reads could look like a broken rule although none
    // was ever in force.
    auto check = [&] {
        swRadioExclusive(k5g, [&](const RadioConfig *r) {
            if (r && radioModeNeedsWmm(r->mode) && wmm(1).wmmEnable == 0) broken++;
            return 0;
        });
    };
    std::thread modes([&] {
        for (int i = 0; i < 150; ++i) {
            RadioConfig r = radio(k5g);
            // The mode alternates here and the WMM flag alternates in the other loop, so either
            // change can meet a state that forbids it. The results of both sets are ignored
            // because a refusal is a proper outcome; what counts is the pair of records seen by
            // check().
            r.mode = i % 2 ? RADIO_MODE_11NAC : RADIO_MODE_11ANAC;
            swRadioSetConfig(&r);
            check();
        }
    });
    for (int i = 0; i < 150; ++i) {
        WmmCfg w = wmm(1);
        w.wmmEnable = uint32_t(i % 2);
        swQosSetWmmCfg(&w);
        check();
    }
    // The thread uses locals of this test by reference, so it must end before they go. The check
    // after the join covers the state in which both loops came to rest.
    modes.join();
    check();
    EXPECT_EQ(broken.load(), 0);
}

// The table lists voice, video, best effort and background, while the driver gets best effort
// first. Columns are AIFS, cwmin, cwmax and txop: the driver's "3 7 2 1504 1504" for voice shows
// as 2, 3, 7 and 1504. Padding and tabs are part of the expected text.
TEST_F(Qos, ShowListsVoiceFirst) {
    auto r = cli_test_run({"show wmm dot11radio 1/1/1"}, CliMode::Privileged);
    EXPECT_EQ(r.results, std::vector<int>{0});
    const std::string want =
        "\r\nWi-Fi Multimedia(WMM): Enabled\r\n\r\n"
        "AP EDCA Parameters:\r\n"
        "Queue               \tAIFS \tMin-CW  \tMax-CW  \tMax-Burst \r\n"
        "-----               \t---- \t------  \t------  \t--------- \r\n"
        "Data 0(Voice)       \t2    \t3       \t7       \t1504      \r\n"
        "Data 1(Video)       \t1    \t7       \t15      \t3008      \r\n"
        "Data 2(Best Effort) \t3    \t15      \t63      \t0         \r\n"
        "Data 3(Background)  \t7    \t15      \t1023    \t0         \r\n"
        "\r\nStation EDCA Parameters:\r\n"
        "Queue               \tAIFS \tMin-CW  \tMax-CW  \tMax-Burst \r\n"
        "-----               \t---- \t------  \t------  \t--------- \r\n"
        "Data 0(Voice)       \t2    \t3       \t7       \t1504      \r\n"
        "Data 1(Video)       \t2    \t7       \t15      \t3008      \r\n"
        "Data 2(Best Effort) \t3    \t15      \t1023    \t0         \r\n"
        "Data 3(Background)  \t7    \t15      \t1023    \t0         \r\n"
        "\r\nNo Acknowledgement:\t\t\t\tDisabled\r\n"
        "Unscheduled Automatic Power Save Delivery:\tEnabled\r\n\r\n";
    EXPECT_NE(r.output.find(want), std::string::npos) << r.output;
    ZuxParamsHolder p;
    zux_param_set_int(p, "radioIdx", 2);
    // Calling the handler directly goes past the CLI's interface parsing, so it is the handler's
    // own index check that answers.
    auto bad = zux_test_call(2, "zux_cli_showQos", p);
    EXPECT_EQ(bad.rc, -1);
    EXPECT_EQ(bad.output, " Invalid radio index.\r\n");
}

TEST_F(Qos, RunningConfigurationBlocksReplayToTheSameRecords) {
    EXPECT_EQ(block("interface dot11radio 1/0/1"), (std::vector<std::string>{"interface dot11radio 1/0/1", "#"}))
        << "factory values: the interface line and the end";
    // The "#" leaves the first interface so that the second can be entered in the same session. On
    // radio 1 the station lines are typed before the access point line, which makes the printed
    // order below differ from the typed one.
    auto r = cli({"interface dot11radio 1/0/1", "no wmm enable", "no wmm uapsd", "wmm no-ack",
                  "wmm ap-edca video cw cwmin 3 cwmax 15", "wmm ap-edca voice maxburst 3000", "#",
                  "interface dot11radio 1/1/1", "wmm sta-edca best-effort aifs 5", "wmm sta-edca background cw cwmin 31 cwmax 1023",
                  "wmm sta-edca video txoplimit 0", "wmm ap-edca best-effort aifs 4"});
    EXPECT_EQ(r.failures, 0) << r.output;
    // WMM is switched off by the first line under the interface, so the lines after it must be
    // accepted while it is off, or the block could not be replayed.
    const std::vector<std::string> b0 = {"interface dot11radio 1/0/1", "no wmm enable", "no wmm uapsd", "wmm no-ack",
                                         "wmm ap-edca video cw cwmin 3 cwmax 15", "wmm ap-edca voice maxburst 3000", "#"};
    // A block prints flags, then access point, then station, each set from best effort on, and
    // leaves out factory values. The contention window is the exception within a line: cwmin and
    // cwmax are printed as a pair, so 1023 appears although it is the factory value and just cwmin
    // 31 was changed.
    const std::vector<std::string> b1 = {"interface dot11radio 1/1/1", "wmm ap-edca best-effort aifs 4",
                                         "wmm sta-edca best-effort aifs 5", "wmm sta-edca background cw cwmin 31 cwmax 1023",
                                         "wmm sta-edca video txoplimit 0", "#"};
    EXPECT_EQ(block("interface dot11radio 1/0/1"), b0);
    EXPECT_EQ(block("interface dot11radio 1/1/1"), b1);
    const WmmCfg w0 = wmm(0), w1 = wmm(1);

    // Without this reset the records would already match and the replay would prove nothing.
    ASSERT_EQ(ucQos_setFactory(), 0);
    std::vector<std::string> replay = b0;
    replay.insert(replay.end(), b1.begin(), b1.end());
    r = cli(replay);
    EXPECT_EQ(r.failures, 0) << r.output;
    EXPECT_TRUE(sameEdca(wmm(0), w0));
    EXPECT_TRUE(sameEdca(wmm(1), w1));
}

TEST_F(Qos, WebRepliesAndSets) {
    auto r = call("zux_http_qosGet", {{"radioIdx", "0"}});
    EXPECT_EQ(r.rc, 0);
    cJSON *root = cJSON_Parse(r.output.c_str());
    ASSERT_NE(root, nullptr) << r.output;
    // Names are compared as an ordered list, so moving a member in the reply fails the test just
    // as a missing one does.
    EXPECT_EQ(memberNames(root), (std::vector<std::string>{"error", "success", "data"}));
    std::vector<std::string> keys;
    // The expected list has 35 names: four queues with four fields for each of the two sets, then
    // three flags. The fourth field is maxBurst for the access point and txopLimit for the
    // station.
    for (const char *q : {"vo", "vi", "be", "bk"})
        for (const char *f : {"aifs", "cwmin", "cwmax", "maxBurst"}) keys.push_back(std::string("ap_") + q + "_" + f);
    for (const char *q : {"vo", "vi", "be", "bk"})
        for (const char *f : {"aifs", "cwmin", "cwmax", "txopLimit"}) keys.push_back(std::string("sta_") + q + "_" + f);
    for (const char *k : {"wmm_enable", "noAck_enable", "uapsd_enable"}) keys.push_back(k);
    EXPECT_EQ(memberNames(cJSON_GetObjectItem(root, "data")), keys);
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(root, "data"), "ap_vo_aifs")->valueint, 2);
    cJSON_Delete(root);
    r = call("zux_http_qosGet", {{"radioIdx", "2"}});
    EXPECT_NE(r.output.find("\"error\":\t-1"), std::string::npos) << r.output;
    // A refused index still yields a data member, but an empty one.
    EXPECT_NE(r.output.find("\"data\":\t{\n\t}"), std::string::npos) << r.output;

    // The whole record, without the two flags: both are stored off.
    std::vector<std::string> names;
    // The access point queues take places 0 to 3 and the station queues 4 to 7; the loop that
    // leaves one out counts on this.
    for (const char *set : {"ap", "sta"})
        for (const char *q : {"vo", "vi", "be", "bk"}) names.push_back(std::string(set) + "_" + q + "_parameters");
    Params req = {{"radioIdx", "0"}, {"wmm_enable", "1"}};
    // The third number of a text is cwmax and the fourth txop, so "2 7 15 100" stores a txop of
    // 100. The station texts stop after 1023.
    for (const auto &n : names) req.push_back({n.c_str(), n[0] == 'a' ? "2 7 15 100" : "3 15 1023"});
    r = call("zux_http_qosSet", req);
    // A set that was taken returns this code and answers with the new values; the refusals below
    // return 0 instead.
    EXPECT_EQ(r.rc, ZUX_HTTP_REPLY_DONE) << r.output;
    EXPECT_NE(r.output.find("\"sta_bk_cwmax\":\t1023"), std::string::npos) << r.output;
    WmmCfg w = wmm(0);
    EXPECT_EQ(w.noAckEnable, 0u);
    // The factory record has this flag on, so the 0 shows that a flag left out of the request is
    // stored as off rather than kept.
    EXPECT_EQ(w.uapsdEnable, 0u);
    EXPECT_EQ(w.ap[WMM_QUEUE_BK].txop, 100);
    EXPECT_EQ(w.sta[WMM_QUEUE_VI].txop, 0) << "numbers the text lacks are 0";
    EXPECT_EQ(logCodes().back(), LOG_QOS_SET_WMM_PARAMS);

    // A queue missing, or a text that is not numbers: refused, nothing stored.
    for (size_t drop : {size_t(2), size_t(7)}) {
        Params part = {{"radioIdx", "0"}, {"wmm_enable", "1"}};
        for (size_t i = 0; i < names.size(); ++i)
            if (i != drop) part.push_back({names[i].c_str(), "1 1 1 1"});
        r = call("zux_http_qosSet", part);
        EXPECT_EQ(r.rc, 0) << names[drop];
        EXPECT_NE(r.output.find("\"success\":\tfalse"), std::string::npos) << r.output;
    }
    // The last entry is the station's background queue. Its three leading numbers are readable and
    // the seven other queues are valid, yet the trailing word refuses the request as a whole.
    req.back().second = "3 15 1023 x";
    EXPECT_EQ(call("zux_http_qosSet", req).rc, 0);
    EXPECT_EQ(logCodes().back(), LOG_QOS_FAIL_SET_WMM_PARAMS);
    EXPECT_TRUE(sameEdca(wmm(0), w));

    // WMM off keeps the stored parameters and flags.
    ASSERT_EQ(call("zux_http_qosSet", {{"radioIdx", "0"}, {"wmm_enable", "0"}}).rc, ZUX_HTTP_REPLY_DONE);
    WmmCfg off = w;
    off.wmmEnable = 0;
    EXPECT_TRUE(sameEdca(wmm(0), off));
    EXPECT_EQ(call("zux_http_qosSet", {{"radioIdx", "0"}, {"wmm_enable", "2"}}).rc, 0) << "a flag is 0 or 1";
}

TEST_F(Qos, ControllerRepliesAndSets) {
    auto r = call("zux_velacs_qosGet", {{"radioIdx", "1"}});
    EXPECT_EQ(r.rc, 0);
    cJSON *root = cJSON_Parse(r.output.c_str());
    ASSERT_NE(root, nullptr) << r.output;
    // The controller's reply is flat: no error, success or data around it, names in camel case,
    // and the radio's index first.
    std::vector<std::string> keys = {"radioId"};
    for (const char *q : {"Vo", "Vi", "Be", "Bk"})
        for (const char *f : {"Aifs", "CwMin", "CwMax", "MaxBurst"}) keys.push_back(std::string("ap") + q + f);
    for (const char *q : {"Vo", "Vi", "Be", "Bk"})
        for (const char *f : {"Aifs", "CwMin", "CwMax", "TxopLimit"}) keys.push_back(std::string("sta") + q + f);
    for (const char *k : {"wmmEnable", "noAckEnable", "uapsdEnable"}) keys.push_back(k);
    EXPECT_EQ(memberNames(root), keys);
    EXPECT_EQ(cJSON_GetObjectItem(root, "radioId")->valueint, 1);
    // Flags are JSON booleans in this reply, so they are tested by type and not through valueint.
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(root, "wmmEnable")));
    cJSON_Delete(root);
    // An index out of range gives an empty object, with no error member.
    EXPECT_EQ(call("zux_velacs_qosGet", {{"radioIdx", "5"}}).output, "{\n}");

    EXPECT_EQ(call("zux_velacs_qosSet", {{"radioIdx", "0"}, {"wmm_enable", "0"}}).rc, 0);
    EXPECT_EQ(wmm(0).wmmEnable, 0u);
    EXPECT_EQ(call("zux_velacs_qosSet", {{"radioIdx", "0"}, {"wmm_enable", "1"}}).rc, -1) << "queues missing";
    EXPECT_EQ(wmm(0).wmmEnable, 0u);
}

}  // namespace

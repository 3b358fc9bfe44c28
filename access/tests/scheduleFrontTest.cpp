// Schedule front ends: CLI checks and messages, the running-configuration
// lines and their replay, web and controller replies with their keys in
// order, and the same checks of rules on every front end.
#include <cjson/cJSON.h>

#include "scheduleTestUtil.h"

namespace {
using namespace scheduletest;

// Runs the same schedule store through its command-line, web and controller handlers. The
// inherited setup starts the schedule module on a frozen clock and adds the SSIDs Office on both
// bands and Guest on one. The tests send commands through cli() or call() and then check the store
// itself, the reply's keys or the saved lines from running(). Steps within a test build on each
// other, because rules, profiles and associations stay in the store until that test removes them.
class ScheduleFront : public ScheduleTest {
protected:
    static std::string running() {
        const std::string text = mssidtest::runningConfig();
        // Only the schedule lines.
        std::string out;
        // Cuts the text at each CRLF and resumes two characters later, past the separator. A last
        // piece without a CRLF would not be looked at.
        for (size_t pos = 0, end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
            std::string line = text.substr(pos, end - pos);
            // With a start position of 0, rfind can match at index 0 alone, so this is a "starts
            // with" check. The plain "\n" added here lets the replay test split the result with
            // std::getline.
            if (line.rfind("scheduler", 0) == 0) out += line + "\n";
        }
        return out;
    }
    // Sends every value as a string, numbers and JSON documents included. A test that needs a
    // typed parameter has to build its own holder.
    static ZuxCallResult call(const char *name, const std::vector<std::pair<const char *, std::string>> &params = {}) {
        ZuxParamsHolder p;
        for (const auto &kv : params) zux_param_set_jumbo_str(p, kv.first, kv.second.c_str());
        return zux_test_call(2, name, p);
    }
    // The members of a JSON object, in order, recursively for the first
    // element of arrays ("data[0].key").
    static std::vector<std::string> keys(const std::string &json) {
        std::vector<std::string> out;
        // cJSON_Delete frees the whole tree when root goes out of scope. A text that does not
        // parse gives null: the expectation records a failure, and walk then adds no keys instead
        // of stopping the run.
        std::unique_ptr<cJSON, void (*)(cJSON *)> root(cJSON_Parse(json.c_str()), cJSON_Delete);
        EXPECT_TRUE(root) << json;
        // A std::function, because the lambda has to call itself by name. For
        // {"data":[{"key":1}],"others":{"max_rules":8}} it yields data, data[0].key, others,
        // others.max_rules: each parent comes before its members, in document order.
        std::function<void(const cJSON *, const std::string &)> walk = [&](const cJSON *o, const std::string &at) {
            for (const cJSON *it = o ? o->child : nullptr; it; it = it->next) {
                // Object members carry a name but array elements do not, so walk must be given an
                // object. That is why the array branch below passes the first element and not the
                // array.
                const std::string k = at + it->string;
                out.push_back(k);
                if (cJSON_IsObject(it)) walk(it, k + ".");
                // The first element stands for the whole array. An empty array adds just its own
                // key, so an expected "data[0]..." key also proves that the list has an entry.
                if (cJSON_IsArray(it) && it->child) walk(it->child, k + "[0].");
            }
        };
        walk(root.get(), "");
        return out;
    }
};

TEST_F(ScheduleFront, CliChecksDaysAndTimes) {
    ASSERT_EQ(cli({"scheduler profile add name work"}).failures, 0);
    // An empty message marks a row that must be accepted; dayOpt is compared for those rows alone.
    // Equal times pass (08:00 to 08:00), while one minute backwards fails (10:00 to 09:59). The
    // 24:00 to 23:00 row is both out of range and backwards, and must get the range message.
    struct Case {
        std::string days, times, message;
        int32_t dayOpt;
    } cases[] = {
        {"1 1 1 1 1 0 0", "08:00 17:00", "", SCHEDULE_WEEKDAY},
        {"0 0 0 0 0 1 1", "08:00 17:00", "", SCHEDULE_WEEKEND},
        {"1 1 1 1 1 1 1", "08:00 08:00", "", SCHEDULE_DAILY},
        {"1 0 1 0 0 0 0", "00:00 23:59", "", SCHEDULE_CUSTOM},
        {"0 0 0 0 0 0 0", "08:00 17:00", " Day value error.\r\n", 0},
        {"1 1 1 1 1 1 1", "09:30 09:00", " End time must be later than start time.\r\n", 0},
        {"1 1 1 1 1 1 1", "10:00 09:59", " End time must be later than start time.\r\n", 0},
        {"1 1 1 1 1 1 1", "24:00 23:00", " Time value error.\r\n", 0},
    };
    int added = 0;
    for (const Case &c : cases) {
        std::istringstream d(c.days);
        std::string line = "scheduler profile rule add profile-name work day";
        // The flags in days run from Monday to Sunday, so "1 0 1 0 0 0 0" becomes "Monday 1
        // Tuesday 0 Wednesday 1" and so on.
        for (const char *day : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"}) {
            std::string v;
            d >> v;
            line += std::string(" ") + day + " " + v;
        }
        std::istringstream t(c.times);
        std::string st, et;
        t >> st >> et;
        line += " start-time " + st + " end-time " + et;
        CliTestRun r = cli({line});
        if (c.message.empty()) {
            EXPECT_EQ(r.failures, 0) << line << r.output;
            ScheduleProfile p{};
            ASSERT_EQ(swScheduleGetProfileByProfileName("work", &p), 0);
            // New rules go to the end, so after the n-th accepted row the count is n and the new
            // rule is at n - 1. The check is fatal because the lines below index with that count.
            ASSERT_EQ(p.ruleCount, ++added);
            EXPECT_EQ(p.rules[added - 1].dayOpt, c.dayOpt) << line;
            // The command has no all-day word: the flag follows from the exact span 00:00 to
            // 23:59.
            EXPECT_EQ(p.rules[added - 1].allDay, c.times == "00:00 23:59" ? 1 : 0) << line;
        } else {
            EXPECT_EQ(r.failures, 1) << line;
            EXPECT_NE(r.output.find(c.message), std::string::npos) << line << "\n" << r.output;
        }
    }
    // Checked as numbers, not as their low bytes.
    ZuxCallResult big = call("zux_cli_scheduleAddRule", {{"profileName", "work"}, {"days", "127"},
                                                         {"timeRange", "256:00-257:00"}});
    // Cut to one byte, 256 would become 0 and 257 would become 1, and the range would look like a
    // valid 00:00 to 01:00. The days value 127 has all seven day bits set, so the times are what
    // is refused.
    EXPECT_EQ(big.rc, -1);
    EXPECT_EQ(big.output, " Time value error.\r\n");
    ZuxParamsHolder p;
    // Set as an unsigned integer, which call() cannot do.
    zux_param_set_uint(p, "schedule-enable", 2);
    ZuxCallResult bad = zux_test_call(2, "zux_cli_scheduleEnable", p);
    EXPECT_EQ(bad.rc, -1);
    EXPECT_EQ(bad.output, " Invalid schedule state.\r\n");
}

TEST_F(ScheduleFront, EveryLineReplaysToTheSameState) {
    // Profiles come before the rules and associations that name them. The last two lines bind
    // Office on 2GHz to work and then to "++++", which takes the binding away again, so the
    // expected text has no line for it.
    const CliTestRun r = cli({
        "scheduler enable",
        "scheduler type asso-ap",
        "scheduler profile add name work",
        "scheduler profile add name \"night \\\"shift\\\"\"",
        "scheduler profile rule add profile-name work day Monday 1 Tuesday 1 Wednesday 1 Thursday 1 Friday 1 "
        "Saturday 0 Sunday 0 start-time 08:00 end-time 17:30",
        "scheduler profile rule add profile-name \"night \\\"shift\\\"\" day Monday 1 Tuesday 0 Wednesday 1 Thursday 0 "
        "Friday 0 Saturday 0 Sunday 1 start-time 00:00 end-time 23:59",
        "scheduler association-ssid ssid-name Office band 5GHz profile-name work action radio-on",
        "scheduler association-ssid ssid-name Guest band 2GHz profile-name \"night \\\"shift\\\"\" action radio-off",
        "scheduler association-ssid ssid-name Office band 2GHz profile-name work action radio-on",
        "scheduler association-ssid ssid-name Office band 2GHz profile-name ++++ action radio-on",
    });
    ASSERT_EQ(r.failures, 0) << r.output;
    // Six pairs of hex digits and five colons make 17 characters, plus the terminating zero.
    char mac[18];
    std::snprintf(mac, sizeof mac, "%02X:%02X:%02X:%02X:%02X:%02X", mac_[0], mac_[1], mac_[2], mac_[3], mac_[4],
                  mac_[5]);
    ASSERT_EQ(cli({std::string("scheduler association-ap ap-mac ") + mac + " profile-name work action radio-off"}).failures, 0);
    // The output follows the store and not the order of entry: each profile is followed at once by
    // its own rules. Profile names are quoted even where they were typed bare, and quotes inside a
    // name are escaped. SSID associations are written although the type is asso-ap.
    const std::string want =
        "scheduler enable\n"
        "scheduler type asso-ap\n"
        "scheduler profile add name \"work\"\n"
        "scheduler profile rule add profile-name \"work\" day Monday 1 Tuesday 1 Wednesday 1 Thursday 1 Friday 1 "
        "Saturday 0 Sunday 0 start-time 08:00 end-time 17:30\n"
        "scheduler profile add name \"night \\\"shift\\\"\"\n"
        "scheduler profile rule add profile-name \"night \\\"shift\\\"\" day Monday 1 Tuesday 0 Wednesday 1 Thursday 0 "
        "Friday 0 Saturday 0 Sunday 1 start-time 00:00 end-time 23:59\n"
        "scheduler association-ssid ssid-name Office band 5GHz profile-name \"work\" action radio-on\n"
        "scheduler association-ssid ssid-name Guest band 2GHz profile-name \"night \\\"shift\\\"\" action radio-off\n"
        "scheduler association-ap ap-mac " + std::string(mac) + " profile-name \"work\" action radio-off\n";
    const std::string first = running();
    EXPECT_EQ(first, want);

    // Replay on a cleared store: the same lines, the same state.
    ScheduleStruct before{};
    // Taken before the store is cleared, so that the replayed state can be compared with it.
    ASSERT_EQ(swScheduleGetStruct(&before), 0);
    ASSERT_EQ(swScheduleClearCfg(), 0);
    ASSERT_EQ(swScheduleSetBasic(0, 0), 0);
    // Proves that the replay starts from nothing; otherwise leftovers could make the comparison
    // below pass.
    EXPECT_EQ(running(), "");
    std::vector<std::string> lines;
    std::istringstream in(first);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    const CliTestRun replay = cli(lines);
    ASSERT_EQ(replay.failures, 0) << replay.output;
    EXPECT_EQ(running(), first);
    ScheduleStruct after{};
    ASSERT_EQ(swScheduleGetStruct(&after), 0);
    // The saved line holds only the times, so the replay has to work out the flag again from 00:00
    // and 23:59.
    EXPECT_EQ(after.profiles[1].rules[0].allDay, 1);
    EXPECT_STREQ(after.profiles[1].profileName, "night \"shift\"");
    // The day option is not in the saved line either; it is derived again from the seven day
    // flags.
    EXPECT_EQ(after.profiles[0].rules[0].dayOpt, before.profiles[0].rules[0].dayOpt);

    // Shows.
    const CliTestRun show = cli_test_run({"show scheduler", "show scheduler association-ssid"});
    EXPECT_NE(show.output.find(" Schedule Status:         Enabled\r\n"), std::string::npos) << show.output;
    EXPECT_NE(show.output.find(" Schedule Type:           Associated with AP\r\n"), std::string::npos);
    EXPECT_NE(show.output.find("Office              \t5GHz  \twork                \tRadio On  \r\n"), std::string::npos)
        << show.output;
    // The SSID unbound through "++++" keeps its row, with None as its profile. The band typed as
    // 2GHz is shown as 2.4GHz.
    EXPECT_NE(show.output.find("Office              \t2.4GHz\tNone                \tRadio On  \r\n"), std::string::npos);
}

// The web handlers refuse in two ways, and both are checked: some bad requests return -1 with no
// output, others finish as a normal reply whose JSON has error -1.
TEST_F(ScheduleFront, WebRepliesAndChecks) {
    ZuxCallResult r = call("zux_http_scheduleAddProfile", {{"profile", R"({"profileName":"work"})"}});
    EXPECT_EQ(r.rc, ZUX_HTTP_REPLY_DONE);
    EXPECT_EQ(keys(r.output), (std::vector<std::string>{"error", "success", "data", "data[0].key", "data[0].profileId",
                                                        "data[0].profileName", "data[0].ruleCount", "others",
                                                        "others.max_rules"}))
        << r.output;
    // Names a saved line could not carry are refused with the list.
    r = call("zux_http_scheduleAddProfile", {{"profile", R"({"profileName":"x\r\nreboot"})"}});
    // The raw string leaves \r\n for the JSON parser, which turns it into a real line break. In
    // the saved text, the rest of such a name would become a line of its own.
    EXPECT_NE(r.output.find("\"error\":\t-1"), std::string::npos) << r.output;

    r = call("zux_http_scheduleAddRule",
             {{"rule", R"({"proName":"work","weekDay":"3","dayVal_sat":"1","dayVal_sun":"1","dayTime":"0",)"
                       R"("start_hour":"0","start_min":"0","end_hour":"23","end_min":"59"})"}});
    EXPECT_EQ(r.rc, ZUX_HTTP_REPLY_DONE);
    EXPECT_EQ(keys(r.output),
              (std::vector<std::string>{"error", "success", "data", "data[0].key", "data[0].profileId", "data[0].dayOpt",
                                        "data[0].profile", "data[0].dayVal_mon", "data[0].dayVal_tue",
                                        "data[0].dayVal_wed", "data[0].dayVal_thu", "data[0].dayVal_fri",
                                        "data[0].dayVal_sat", "data[0].dayVal_sun", "data[0].allDay", "data[0].tStart",
                                        "data[0].tEnd", "others", "others.max_rules"}))
        << r.output;
    // The request says weekDay 3 and marks Saturday and Sunday; the stored option comes from those
    // two days.
    EXPECT_NE(r.output.find("\"dayOpt\":\t\"Weekend\""), std::string::npos) << "days decide the option: " << r.output;
    // dayTime was 0, yet the span 00:00 to 23:59 sets the flag, as it does on the command line.
    EXPECT_NE(r.output.find("\"allDay\":\t1"), std::string::npos);

    // Times the command line refuses are refused here too; a whole day of "dayTime" 5 is stored as 00:00-23:59.
    struct Bad {
        const char *rule;
    } bad[] = {{R"({"proName":"work","weekDay":"2","start_hour":"5","end_hour":"30"})"},
               {R"({"proName":"work","weekDay":"2","start_hour":"10","end_hour":"9"})"},
               {R"({"proName":"work","weekDay":"3"})"},
               {R"({"proName":"work","weekDay":"7"})"},
               {R"({"weekDay":"2"})"}};
    // In order: an hour of 30, an end before the start, weekDay 3 with no day marked, a weekDay of
    // 7, and no profile name.
    for (const Bad &b : bad) {
        r = call("zux_http_scheduleAddRule", {{"rule", b.rule}});
        EXPECT_EQ(r.rc, -1) << b.rule;
        EXPECT_EQ(r.output, "") << b.rule;
    }
    r = call("zux_http_scheduleAddRule", {{"rule", R"({"proName":"++++","weekDay":"2","start_hour":"1","end_hour":"2"})"}});
    EXPECT_EQ(r.rc, ZUX_HTTP_REPLY_DONE);
    // Unlike the requests above, "++++" as the profile gets a complete reply, with error -1 and an
    // empty list.
    EXPECT_NE(r.output.find("\"error\":\t-1"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\"data\":\t[]"), std::string::npos) << r.output;
    r = call("zux_http_scheduleAddRule",
             {{"rule", R"({"proName":"work","weekDay":"2","dayTime":"5","start_hour":"10","end_hour":"11"})"}});
    ScheduleProfile p{};
    ASSERT_EQ(swScheduleGetProfileByProfileName("work", &p), 0);
    // The weekend rule and this one: none of the refused requests left a rule behind.
    ASSERT_EQ(p.ruleCount, 2);
    EXPECT_EQ(p.rules[1].allDay, 1);
    // The request asked for 10 to 11, but the whole-day choice overrides the hours sent.
    EXPECT_EQ(p.rules[1].endHour, 23);

    r = call("zux_http_scheduleSetBasic", {{"schedule-status", "1"}, {"schedule-type", "0"}});
    EXPECT_EQ(r.rc, ZUX_HTTP_REPLY_DONE);
    EXPECT_EQ(keys(r.output), (std::vector<std::string>{"error", "success", "data", "data.status",
                                                        "data.scheduler_type"}));
    EXPECT_NE(r.output.find("\"status\":\t\"on\""), std::string::npos);

    r = call("zux_http_scheduleSetAssoSsid", {{"ssid", "Office"}, {"radio", "1"}, {"profileName", "work"},
                                              {"action", "1"}});
    EXPECT_EQ(r.rc, ZUX_HTTP_REPLY_DONE);
    // A successful association is answered without a body.
    EXPECT_EQ(r.output, "");
    // Setup announced 0x50 as supported. This message withdraws it, after the association on that
    // band has been stored.
    WlanRadioChangeMsg m{BAND_UNSUPPORTED, 0x50, {}};
    notify_call(NOTIFY_WLAN_RADIO_CHANGE, &m, sizeof m);
    r = call("zux_http_scheduleGetAssoSsid");
    EXPECT_EQ(r.output.find("5GHz"), std::string::npos) << "radio 1 hidden: " << r.output;
    EXPECT_EQ(keys(r.output), (std::vector<std::string>{"error", "success", "data", "data[0].ssid",
                                                        "data[0].profileName", "data[0].profileId", "data[0].band",
                                                        "data[0].action"}));
    // The missing band is hidden from the web list only. The association stays in the store and in
    // the saved lines.
    EXPECT_NE(running().find("ssid-name Office band 5GHz"), std::string::npos);

    r = call("zux_http_scheduleSetAssoAp", {{"mac", "zz-00-00-00-00-00"}, {"profileName", "work"}, {"action", "0"}});
    EXPECT_EQ(r.rc, -1);
}

TEST_F(ScheduleFront, ControllerRulesByContent) {
    ASSERT_EQ(call("zux_velacs_scheduleAddProfile", {{"profileName", "work"}}).rc, 0);
    const std::string add = R"({"profileName":"work","ruleId":0,"dayOpt":"Select Days","dayMon":1,"dayWed":1,)"
                            R"("allTime":0,"startHour":8,"startMin":0,"endHour":17,"endMin":30})";
    // The option is sent as "Select Days" and reported below as "Selectdays", so the text sent is
    // not simply echoed.
    ASSERT_EQ(call("zux_velacs_scheduleAddRule", {{"rule", add}}).rc, 0);
    ASSERT_EQ(call("zux_velacs_scheduleAddRule",
                   {{"rule", R"({"profileName":"work","ruleId":0,"dayOpt":"Everyday!","allTime":1})"}})
                  .rc,
              0);
    ZuxCallResult r = call("zux_velacs_scheduleGetRule", {{"profileName", "work"}});
    EXPECT_EQ(keys(r.output),
              (std::vector<std::string>{"rule", "rule[0].ruleId", "rule[0].profileId", "rule[0].dayOpt",
                                        "rule[0].profileName", "rule[0].dayMon", "rule[0].dayTue", "rule[0].dayWed",
                                        "rule[0].dayThu", "rule[0].dayFri", "rule[0].daySta", "rule[0].daySun",
                                        "rule[0].allTime", "rule[0].startHour", "rule[0].startMin", "rule[0].endHour",
                                        "rule[0].endMin"}))
        << r.output;
    EXPECT_NE(r.output.find("\"dayOpt\":\t\"Selectdays\""), std::string::npos);
    // "Everyday!" is accepted on input and reported as "Daily".
    EXPECT_NE(r.output.find("\"dayOpt\":\t\"Daily\""), std::string::npos);

    // Modify and delete find the rule by its content; allTime is not compared.
    const std::string mod = R"({"profileName":"work","ruleId":9,"oldDayOpt":"Select Days","oldDayMon":1,"oldDayWed":1,)"
                            R"("oldStartHour":8,"oldEndHour":17,"oldEndMin":30,"dayOpt":"Weekend","startHour":9,)"
                            R"("endHour":12})";
    // The old values pick the rule: Monday and Wednesday, 08:00 to 17:30. ruleId 9 matches neither
    // of the two rules and does no harm, and the omitted oldStartMin still matches the stored
    // minute 0.
    ASSERT_EQ(call("zux_velacs_scheduleModRule", {{"rule", mod}}).rc, 0);
    ScheduleProfile p{};
    ASSERT_EQ(swScheduleGetProfileByProfileName("work", &p), 0);
    // Saturday and Sunday are the two lowest bits of the day mask. The old Monday and Wednesday
    // bits must be gone.
    EXPECT_EQ(p.rules[0].dayMask, 0x03u);
    EXPECT_EQ(p.rules[0].startHour, 9);
    // The whole-day rule was added with allTime 1 and no hours. It is found here with allTime 0
    // through its stored span of 00:00 to 23:59, the start being left out.
    ASSERT_EQ(call("zux_velacs_scheduleDelRule",
                   {{"rule", R"({"profileName":"work","dayOpt":"Everyday","allTime":0,"endHour":23,"endMin":59})"}})
                  .rc,
              0);
    ASSERT_EQ(swScheduleGetProfileByProfileName("work", &p), 0);
    EXPECT_EQ(p.ruleCount, 1);

    // Rules the command line would refuse at replay are refused here.
    for (const char *bad : {R"({"profileName":"work","ruleId":0,"dayOpt":"Weekday","startHour":30,"endHour":31})",
                            R"({"profileName":"work","ruleId":0,"startHour":1,"endHour":2})",
                            R"({"profileName":"work","ruleId":0,"dayOpt":"Monthly"})",
                            R"({"profileName":"work","dayOpt":"Weekday"})"}) {
        // In order: hours past the end of the day, no day option, an unknown option, and no
        // ruleId. An added rule must carry a ruleId, although the delete above did without one.
        r = call("zux_velacs_scheduleAddRule", {{"rule", bad}});
        EXPECT_EQ(r.rc, -1) << bad;
    }
    // p is a copy from before these attempts, so the profile is read again to show that nothing
    // was added.
    ASSERT_EQ(swScheduleGetProfileByProfileName("work", &p), 0);
    EXPECT_EQ(p.ruleCount, 1);

    EXPECT_EQ(call("zux_velacs_scheduleSetBasic", {{"schedule-status", "2"}}).rc, -1);
    r = call("zux_velacs_scheduleGetBasic");
    EXPECT_EQ(keys(r.output), (std::vector<std::string>{"enable", "mode"}));
    r = call("zux_velacs_scheduleGetAssoAp");
    // No association was made in this test, yet the access point has a row, so the controller gets
    // an entry for an unbound one too.
    EXPECT_EQ(keys(r.output), (std::vector<std::string>{"rule", "rule[0].apName", "rule[0].mac", "rule[0].profileName",
                                                        "rule[0].profileId", "rule[0].action"}));
}

}  // namespace

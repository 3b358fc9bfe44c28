// Schedule store and engine: limits and lookups of the store, the rule and
// decision tables, a week of cycles on a stepped clock, what reaches the
// driver, restore-all, SSID and radio events.
#include "scheduleTestUtil.h"

#include <functional>
#include <map>

namespace {
using namespace scheduletest;

// Builds a rule through scheduleRuleFill, so tests using it get a rule that has passed the range
// and order checks. EXPECT_EQ is used because an ASSERT cannot return from a function that has a
// result: a refused rule is reported, but is still handed back. ruleId stays 0 until
// swScheduleAddRule writes the new id.
ScheduleRule rule(int32_t profileId, uint32_t mask, int sh, int sm, int eh, int em, bool allDay = false) {
    ScheduleRule r{};
    r.profileId = profileId;
    EXPECT_EQ(scheduleRuleFill(&r, mask, allDay, sh, sm, eh, em), SCHEDULE_RULE_OK);
    return r;
}

// The store writes the new id into the caller's struct, which is where the result comes from. At
// most 31 bytes are copied into a zeroed profile, so a longer name is cut short. A failed add is
// reported under its name and the test goes on.
int32_t addProfile(const char *name) {
    ScheduleProfile p{};
    std::strncpy(p.profileName, name, 31);
    EXPECT_EQ(swScheduleAddProfile(&p), 0) << name;
    return p.profileId;
}

// Runs f and returns what it printed as lines without their CR LF. GoogleTest allows one stdout
// capture at a time, so f must not call stdoutOf itself. An EXPECT that fails inside f still
// counts, but its message goes into the captured text.
std::vector<std::string> stdoutOf(const std::function<void()> &f) {
    testing::internal::CaptureStdout();
    f();
    std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    // Text after the last CR LF is dropped: "a\r\nb\r\nc" gives "a" and "b". A message that ends
    // in a bare newline therefore yields no line, and the size and at(0) checks of the callers
    // notice it.
    for (size_t pos = 0, end; (end = out.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        lines.push_back(out.substr(pos, end - pos));
    return lines;
}

using ScheduleStore = ScheduleTest;

TEST_F(ScheduleStore, LimitsAndDuplicatesAreRefusedWithTheirTexts) {
    // p0 to p7 take the eight profile places. Their ids are handed out in sequence, and the rule
    // part below relies on that.
    for (int i = 0; i < 8; ++i) addProfile(("p" + std::to_string(i)).c_str());
    ScheduleProfile ninth{};
    std::strcpy(ninth.profileName, "p8");
    std::vector<std::string> out = stdoutOf([&] { EXPECT_EQ(swScheduleAddProfile(&ninth), -1); });
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NE(out[0].find("]Profile number has reached maximum."), std::string::npos) << out[0];
    // rfind with position 0 can match only at the start, so this is a prefix test: the message has
    // to open with the tag.
    EXPECT_EQ(out[0].rfind("[ucScheduleAddProfile:", 0), 0u) << out[0];

    int32_t id = 0;
    ASSERT_EQ(swScheduleGetProfileIdByName("p0", &id), 0);
    // The windows 00:00-01:00 to 07:00-08:00 all differ, and so does the ninth at 20:00. The
    // duplicate check cannot fire, which leaves the count as the reason for the refusal.
    for (int h = 0; h < 8; ++h) {
        ScheduleRule r = rule(id, 0x7F, h, 0, h + 1, 0);
        ASSERT_EQ(swScheduleAddRule(&r), 0);
    }
    ScheduleRule ninthRule = rule(id, 0x7F, 20, 0, 21, 0);
    out = stdoutOf([&] { EXPECT_EQ(swScheduleAddRule(&ninthRule), -1); });
    // at(0) throws when nothing was printed, and GoogleTest reports that as a failure of this
    // test, where out[0] would be undefined behaviour.
    EXPECT_NE(out.at(0).find("Rule number has reached maximum."), std::string::npos);

    // Same days and times differing only in allDay: a duplicate; in another profile: fine.
    int32_t other = 0;
    ASSERT_EQ(swScheduleGetProfileIdByName("p1", &other), 0);
    ScheduleRule a = rule(other, 0x7C, 8, 0, 17, 0);
    ASSERT_EQ(swScheduleAddRule(&a), 0);
    ScheduleRule dup = a;
    // The copy carries the id that the store gave to rule a. It is cleared so that dup goes in as
    // a new rule and is judged on its days and times.
    dup.ruleId = 0;
    dup.allDay = 1;
    out = stdoutOf([&] { EXPECT_EQ(swScheduleAddRule(&dup), -1); });
    EXPECT_NE(out.at(0).find("Rule has exsited."), std::string::npos);
    // p0 has id, p1 has id + 1 and so id + 2 is p2, which has no rules yet.
    ScheduleRule elsewhere = rule(id + 2, 0x7C, 8, 0, 17, 0);
    EXPECT_EQ(swScheduleAddRule(&elsewhere), 0);

    // Editing rule B into rule A of the same profile fails and leaves B alone.
    ScheduleRule b = rule(other, 0x03, 9, 0, 10, 0);
    ASSERT_EQ(swScheduleAddRule(&b), 0);
    // The edit carries A's days and times under B's id, so the store has to compare it with the
    // other rules of the profile before it writes anything.
    ScheduleRule edit = a;
    edit.ruleId = b.ruleId;
    EXPECT_EQ(swScheduleEditRule(&edit), -1);
    ScheduleProfile p{};
    ASSERT_EQ(swScheduleGetProfileByProfileId(other, &p), 0);
    // B was added second, so it sits in slot 1. Its mask would read 0x7C if the refused edit had
    // been written.
    EXPECT_EQ(p.rules[1].dayMask, 0x03u);

    // SSID associations: three from the SSID events; fill to 16, the 17th refused.
    out = stdoutOf([] { EXPECT_EQ(ucScheduleAddSsid("Guest", 0), -1); });
    EXPECT_NE(out.at(0).find("Ssid association entry has existed."), std::string::npos);
    // s3 to s15 are 13 names, which with the three already there make 16. Guest was refused just
    // above and took no place.
    for (int i = 3; i < 16; ++i) ASSERT_EQ(ucScheduleAddSsid(("s" + std::to_string(i)).c_str(), 0), 0);
    out = stdoutOf([] { EXPECT_EQ(ucScheduleAddSsid("s16", 0), -1); });
    EXPECT_NE(out.at(0).find("Ssid association entry number has reached maximum."), std::string::npos);
    // AP associations: the device's own and 23 more.
    for (int i = 1; i < 24; ++i) {
        uint8_t m[6] = {2, 0, 0, 0, 0, uint8_t(i)};
        ASSERT_EQ(ucScheduleAddAp(m), 0);
    }
    // The fifth byte is 1 here and 0 in the loop's addresses, so this one is new and the limit is
    // what refuses it.
    uint8_t m25[6] = {2, 0, 0, 0, 1, 0};
    out = stdoutOf([&] { EXPECT_EQ(ucScheduleAddAp(m25), -1); });
    EXPECT_NE(out.at(0).find("AP association entry number has reached maximum."), std::string::npos);
}

// Three profiles are made and the middle one is deleted, so the test sees both the shift of a
// later slot and the place freed at the end. An SSID and the access point both name the deleted
// profile beforehand.
TEST_F(ScheduleStore, DeletingAProfileShiftsAndUnlinksItsAssociations) {
    const int32_t a = addProfile("a"), b = addProfile("b"), c = addProfile("c");
    ScheduleSsidAsso s{};
    std::strcpy(s.ssid, "Guest");
    s.radio = 0;
    s.profileId = b;
    s.action = 1;
    ASSERT_EQ(swScheduleEditAssoSsid(&s), 0);
    ScheduleApAsso ap{};
    std::memcpy(ap.mac, mac_, 6);
    ap.profileId = b;
    ASSERT_EQ(swScheduleEditAssoAp(&ap), 0);
    ASSERT_EQ(swScheduleDelProfile(b), 0);

    ScheduleStruct st{};
    ASSERT_EQ(swScheduleGetStruct(&st), 0);
    ASSERT_EQ(st.basic.profileCount, 2);
    EXPECT_EQ(st.profiles[0].profileId, a);
    EXPECT_EQ(st.profiles[1].profileId, c);
    EXPECT_EQ(st.profiles[2].profileId, 0) << "freed slot zeroed";
    // Slot 2 is Guest's. Deleting the profile cuts only the link: the action set above stays and
    // applies again once another profile is assigned.
    EXPECT_EQ(st.ssidAsso[2].profileId, SCHEDULE_NO_PROFILE);
    EXPECT_EQ(st.ssidAsso[2].action, 1u);
    EXPECT_EQ(st.apAsso[0].profileId, SCHEDULE_NO_PROFILE);

    // An association may name only an existing profile.
    s.profileId = b;
    EXPECT_EQ(swScheduleEditAssoSsid(&s), -1);
}

TEST_F(ScheduleStore, LookupsIdsAndNames) {
    // 7 is neither a result nor an error value, so the -1 below proves that the lookup wrote to
    // id. The text "++++" stands for no profile in both directions.
    int32_t id = 7;
    EXPECT_EQ(swScheduleGetProfileIdByName("++++", &id), 0);
    EXPECT_EQ(id, -1);
    char name[32];
    EXPECT_EQ(swScheduleGetProfileNameById(-1, name), 0);
    EXPECT_STREQ(name, "++++");
    EXPECT_EQ(swScheduleGetProfileNameById(99, name), -1);
    // The buffer reads "++++" after a failed lookup too, so a caller that ignores the return value
    // still has a terminated string to print.
    EXPECT_STREQ(name, "++++");

    const int32_t p = addProfile("work");
    EXPECT_EQ(swScheduleEditProfile(p, "work"), 0) << "own name: no change";
    addProfile("home");
    EXPECT_EQ(swScheduleEditProfile(p, "home"), -1);
    // Names a saved line cannot carry are refused.
    EXPECT_EQ(swScheduleEditProfile(p, "a\r\nreboot"), -1);
    ScheduleProfile bad{};
    std::strcpy(bad.profileName, "x\ty");
    EXPECT_EQ(swScheduleAddProfile(&bad), -1);

}

TEST_F(ScheduleStore, IdCounterWrapsToOne) {
    // A new store hands out 1 first, so 0 is not used as an id.
    for (int32_t want : {1, 2}) EXPECT_EQ(ucScheduleNewProfileId(), want);
    // The arguments are the last profile id and the last rule id. The profile counter has one step
    // left before the int32_t maximum, and the rule counter has none, so it wraps on its first
    // call. A plain increment there would be signed overflow.
    ucSchedule_test::setLastIds(2147483646, 2147483647);
    EXPECT_EQ(ucScheduleNewProfileId(), 2147483647);
    EXPECT_EQ(ucScheduleNewProfileId(), 1);
    EXPECT_EQ(ucScheduleNewRuleId(), 1);
}

// ---- rules and decisions ----

TEST(ScheduleRules, RuleTestTable) {
    // Each row is a rule, then a day bit with an hour and minute, then whether the rule holds.
    // Monday is 0x40 and the bits run down to Sunday at 0x01, so 0x7C is Monday to Friday. The
    // 08:30-09:15 rows need whole times compared: at 09:00 the minute 0 is below 30, yet 540 lies
    // between 510 and 555 minutes.
    struct Case {
        uint32_t mask;
        int allDay;
        int sh, sm, eh, em;
        uint32_t day;
        int h, m;
        bool holds;
    } cases[] = {
        {0x7C, 0, 8, 0, 17, 0, 0x40, 8, 0, true},     // start inclusive
        {0x7C, 0, 8, 0, 17, 0, 0x40, 16, 59, true},
        {0x7C, 0, 8, 0, 17, 0, 0x40, 17, 0, false},   // end exclusive
        {0x7C, 0, 8, 0, 17, 0, 0x40, 7, 59, false},
        {0x7C, 0, 8, 0, 17, 0, 0x02, 10, 0, false},   // Saturday
        {0x7C, 0, 8, 0, 17, 0, 0x01, 10, 0, false},   // Sunday
        {0x03, 0, 8, 0, 17, 0, 0x01, 10, 0, true},
        {0x7F, 0, 8, 30, 9, 15, 0x20, 9, 0, true},
        {0x7F, 0, 8, 30, 9, 15, 0x20, 8, 45, true},
        {0x7F, 0, 8, 30, 9, 15, 0x20, 9, 15, false},
        {0x7F, 0, 8, 30, 9, 15, 0x20, 8, 29, false},
        {0x7F, 0, 22, 0, 6, 0, 0x10, 23, 0, false},   // no wrap past midnight
        {0x7F, 0, 22, 0, 6, 0, 0x10, 5, 0, false},
        {0x7F, 0, 8, 0, 8, 0, 0x10, 8, 0, false},     // empty window
        {0x7F, 0, 0, 0, 23, 59, 0x08, 23, 58, true},
        {0x7F, 0, 0, 0, 23, 59, 0x08, 23, 59, false},
        {0x7F, 1, 0, 0, 23, 59, 0x08, 23, 59, true},  // whole day
        {0x7C, 1, 0, 0, 23, 59, 0x02, 12, 0, false},  // the day test comes first
        {0x50, 0, 8, 0, 17, 30, 0x20, 12, 0, false},
        {0x50, 0, 8, 0, 17, 30, 0x10, 17, 29, true},
        {0x00, 0, 0, 0, 23, 59, 0x40, 12, 0, false},
    };
    for (const Case &c : cases) {
        // The fields are set directly, not through rule(), because the table holds rules that
        // scheduleRuleFill refuses, such as 22:00-06:00 or an empty day mask. The time test has to
        // give an answer for those as well.
        ScheduleRule r{};
        r.dayMask = c.mask;
        r.allDay = c.allDay;
        r.startHour = uint8_t(c.sh);
        r.startMin = uint8_t(c.sm);
        r.endHour = uint8_t(c.eh);
        r.endMin = uint8_t(c.em);
        // The last value is 59 in each row, and the expected result depends only on the day, hour
        // and minute: 16:59 still holds and 17:00 does not.
        ScheduleCurTime now{c.day, c.h, c.m, 59};
        EXPECT_EQ(_swScheduleCurTimeInRule(r, now), c.holds)
            << std::hex << c.mask << std::dec << " " << c.sh << ":" << c.sm << "-" << c.eh << ":" << c.em << " at "
            << std::hex << c.day << std::dec << " " << c.h << ":" << c.m;
    }
}

// The times are long so that an input too big for the stored uint8_t fields reaches the check
// intact. Cut to bytes first, 256:00-257:00 would become 00:00-01:00 and pass. An equal start and
// end is accepted, although such a window never holds.
TEST(ScheduleRules, EveryFrontEndChecksRulesAlike) {
    struct Case {
        uint32_t mask;
        bool allDay;
        long sh, sm, eh, em;
        ScheduleRuleCheck want;
        int32_t dayOpt, stored;
    } cases[] = {
        {0x7C, false, 8, 0, 17, 0, SCHEDULE_RULE_OK, SCHEDULE_WEEKDAY, 0},
        {0x03, false, 8, 0, 17, 0, SCHEDULE_RULE_OK, SCHEDULE_WEEKEND, 0},
        {0x7F, false, 8, 0, 8, 0, SCHEDULE_RULE_OK, SCHEDULE_DAILY, 0},
        {0x50, false, 0, 0, 23, 59, SCHEDULE_RULE_OK, SCHEDULE_CUSTOM, 1},  // 00:00-23:59 is a whole day
        {0x50, true, 10, 0, 11, 0, SCHEDULE_RULE_OK, SCHEDULE_CUSTOM, 1},   // stored as 00:00-23:59
        {0x00, false, 8, 0, 9, 0, SCHEDULE_RULE_DAY, 0, 0},
        {0x7F, false, 24, 0, 23, 0, SCHEDULE_RULE_TIME, 0, 0},
        {0x7F, false, 5, 0, 30, 0, SCHEDULE_RULE_TIME, 0, 0},
        {0x7F, false, 256, 0, 257, 0, SCHEDULE_RULE_TIME, 0, 0},  // not taken as its low byte
        {0x7F, false, 9, 30, 9, 0, SCHEDULE_RULE_ORDER, 0, 0},
        {0x7F, false, 10, 0, 9, 59, SCHEDULE_RULE_ORDER, 0, 0},
    };
    for (const Case &c : cases) {
        ScheduleRule r{};
        ASSERT_EQ(scheduleRuleFill(&r, c.mask, c.allDay, c.sh, c.sm, c.eh, c.em), c.want) << c.sh << "-" << c.eh;
        // A refused rule has no fields worth comparing, so the last two columns of those rows are
        // just filler.
        if (c.want != SCHEDULE_RULE_OK) continue;
        EXPECT_EQ(r.dayOpt, c.dayOpt);
        EXPECT_EQ(r.allDay, c.stored);
        if (r.allDay) {
            // Three fields are checked in one number: start hour and minute 0 with end hour 23
            // give 23. The row entered as 10:00-11:00 would give 100011 if its times were kept.
            EXPECT_EQ(r.startHour * 10000 + r.startMin * 100 + r.endHour, 23) << "00:00-23:59";
        }
    }
}

// ---- cycles ----

using ScheduleCycle = ScheduleTest;

// Driver commands; the simulated tool journals each again as it runs it.
mssidtest::Steps driverSteps() {
    // Repeats are dropped only when they directly follow each other, which folds the two journal
    // entries of one command into one. The sequence down, up, down keeps its three steps. The same
    // command truly sent twice in a row also shows once.
    mssidtest::Steps out;
    for (const auto &x : mssidtest::only(mssidtest::steps(), {"wl ", "ifconfig "}))
        if (out.empty() || out.back() != x) out.push_back(x);
    return out;
}

// One association's profile in each row, run through a week in 30-second
// steps from Monday 00:00: the events are the edges.
TEST_F(ScheduleCycle, AWeekOfCyclesSendsEachEdgeAtItsMinute) {
    struct R {
        uint32_t mask;
        int sh, sm, eh, em;
        bool allDay;
    };
    // The edges follow from half-open windows. The rule to 23:59 and the one from 00:00 leave
    // SSIDs off for one minute at midnight, since neither is a whole-day rule. Where 08:00-09:00
    // overlaps 08:30-10:00 there is no edge at 09:00, because one rule that holds is enough.
    struct Case {
        const char *what;
        bool ap;
        uint32_t action;
        std::vector<R> rules;
        std::vector<std::string> edges;  // "Mon 08:00 on"
    } cases[] = {
        {"weekdays 08:00-17:00, on inside", false, 1, {{0x7C, 8, 0, 17, 0, false}},
         {"Mon 00:00 off", "Mon 08:00 on", "Mon 17:00 off", "Tue 08:00 on", "Tue 17:00 off", "Wed 08:00 on",
          "Wed 17:00 off", "Thu 08:00 on", "Thu 17:00 off", "Fri 08:00 on", "Fri 17:00 off"}},
        {"whole weekend days, off inside", false, 0, {{0x03, 0, 0, 23, 59, true}}, {"Mon 00:00 on", "Sat 00:00 off"}},
        {"across midnight as two rules", false, 1, {{0x40, 22, 0, 23, 59, false}, {0x20, 0, 0, 6, 0, false}},
         {"Mon 00:00 off", "Mon 22:00 on", "Mon 23:59 off", "Tue 00:00 on", "Tue 06:00 off"}},
        {"overlapping rules of one profile", false, 1,
         {{0x40, 8, 0, 9, 0, false}, {0x40, 8, 30, 10, 0, false}, {0x10, 12, 0, 13, 0, false}},
         {"Mon 00:00 off", "Mon 08:00 on", "Mon 10:00 off", "Wed 12:00 on", "Wed 13:00 off"}},
        {"the access point, weekdays 09:00-18:00 off", true, 0, {{0x7C, 9, 0, 18, 0, false}},
         {"Mon 00:00 on", "Mon 09:00 off", "Mon 18:00 on", "Tue 09:00 off", "Tue 18:00 on", "Wed 09:00 off",
          "Wed 18:00 on", "Thu 09:00 off", "Thu 18:00 on", "Fri 09:00 off", "Fri 18:00 on"}},
    };
    for (const Case &c : cases) {
        // Each case builds its own associations from an emptied store: the access point, then
        // Office and Guest on radio 0. Left-over entries would make these adds fail as duplicates.
        reset();
        ASSERT_EQ(ucScheduleAddAp(mac_), 0);
        for (const char *n : {"Office", "Guest"}) ASSERT_EQ(ucScheduleAddSsid(n, 0), 0);
        const int32_t id = addProfile("p");
        for (const R &r : c.rules) {
            ScheduleRule x = rule(id, r.mask, r.sh, r.sm, r.eh, r.em, r.allDay);
            ASSERT_EQ(swScheduleAddRule(&x), 0);
        }
        if (c.ap) {
            ScheduleApAsso a{};
            std::memcpy(a.mac, mac_, 6);
            a.profileId = id;
            a.action = c.action;
            ASSERT_EQ(swScheduleEditAssoAp(&a), 0);
        } else {
            ScheduleSsidAsso a{};
            std::strcpy(a.ssid, "Office");
            a.profileId = id;
            a.action = c.action;
            ASSERT_EQ(swScheduleEditAssoSsid(&a), 0);
        }
        // The second argument picks what is scheduled: 0 the SSIDs, 1 the access point. Only the
        // chosen kind gets events.
        ASSERT_EQ(swScheduleSetBasic(1, c.ap ? 1 : 0), 0);
        clock_test::freeze(monday());
        // Cleared after the settings are applied, so the counts below hold only what the cycles
        // send.
        sent().clear();
        // A day has 86400 / 30 = 2880 steps, so the loop makes 20160 cycles. The step matches the
        // 30 seconds each cycle asks to wait, and ASSERT stops at the first cycle that asks for
        // something else.
        for (int i = 0; i < 7 * 2880; ++i) {
            ASSERT_EQ(cycle(), 30);
            clock_test::step(30);
        }
        // Every association hears from every cycle; its edges are the changes.
        std::vector<std::string> edges;
        std::map<std::string, uint32_t> last;
        size_t others = 0;
        for (const Sent &s : sent()) {
            // Event types 0 and 1 switch an SSID off and on; 2 and 3 do the same for the access
            // point.
            EXPECT_EQ(s.type >= 2, c.ap) << c.what;
            if (!c.ap && s.ssid != "Office") {
                EXPECT_EQ(s.type, 1u) << c.what << ": an SSID without a profile is on";
                ++others;
                continue;
            }
            // The first event of a name is an edge as well, which is why each expected list starts
            // at Mon 00:00. Office then repeats type 0 until type 1 arrives at Mon 08:00, and the
            // 959 repeats in between are skipped.
            auto it = last.find(s.ssid);
            if (it != last.end() && it->second == s.type) continue;
            last[s.ssid] = s.type;
            edges.push_back(s.when + " " + ((s.type == 1 || s.type == 3) ? "on" : "off"));
        }
        EXPECT_EQ(others, c.ap ? 0u : 7u * 2880u) << c.what;
        EXPECT_EQ(sent().size() - others, 7u * 2880u) << c.what << ": one event per cycle";
        EXPECT_EQ(edges, c.edges) << c.what;
    }
}

// Inside a window the action itself decides: 1 is on and 0 is off. Outside it the opposite holds,
// so outside with action 0 is on. Without a profile, or with a profile that has no rules, the
// result is on whatever the action, so an empty profile cannot cut the network off.
TEST_F(ScheduleCycle, DecisionTableForSsidAndAccessPoint) {
    const int32_t inside = addProfile("inside"), outside = addProfile("outside"), empty = addProfile("empty");
    ScheduleRule in = rule(inside, 0x40, 0, 0, 12, 0);  // Monday morning: now
    ScheduleRule out = rule(outside, 0x40, 13, 0, 14, 0);
    ASSERT_EQ(swScheduleAddRule(&in), 0);
    ASSERT_EQ(swScheduleAddRule(&out), 0);
    struct Case {
        int32_t profile;
        uint32_t action;
        bool on;
    } cases[] = {
        {SCHEDULE_NO_PROFILE, 0, true}, {empty, 0, true},   {empty, 1, true},    {inside, 1, true},
        {inside, 0, false},             {outside, 1, false}, {outside, 0, true},
    };
    for (bool ap : {false, true}) {
        for (const Case &c : cases) {
            // Scheduling is switched off while the association is edited. Switching it off sends
            // restore events of its own, so the list is cleared after this call and not before it.
            swScheduleSetBasic(0, ap);
            sent().clear();
            if (ap) {
                ScheduleApAsso a{};
                std::memcpy(a.mac, mac_, 6);
                a.profileId = c.profile;
                a.action = c.action;
                ASSERT_EQ(swScheduleEditAssoAp(&a), 0);
            } else {
                ScheduleSsidAsso a{};
                std::strcpy(a.ssid, "Guest");
                a.profileId = c.profile;
                a.action = c.action;
                ASSERT_EQ(swScheduleEditAssoSsid(&a), 0);
            }
            swScheduleSetBasic(1, ap);
            cycle();
            // Without this flag a cycle that sent nothing for Guest would pass, as the loop would
            // have nothing to compare.
            bool found = false;
            for (const Sent &s : sent()) {
                if (!ap && s.ssid != "Guest") continue;
                found = true;
                EXPECT_EQ(s.type, ap ? (c.on ? 3u : 2u) : (c.on ? 1u : 0u)) << c.profile << " " << c.action;
            }
            EXPECT_TRUE(found);
        }
    }
}

// Events and driver commands are counted apart: a running schedule sends one event per association
// in each cycle, but a command may follow only when the state really changes.
TEST_F(ScheduleCycle, NothingReachesTheDriverWhileNothingChanges) {
    const int32_t id = addProfile("night");
    ScheduleRule r = rule(id, 0x7F, 0, 0, 6, 0);
    ASSERT_EQ(swScheduleAddRule(&r), 0);
    ScheduleSsidAsso a{};
    std::strcpy(a.ssid, "Office");
    a.radio = 1;
    a.profileId = id;
    // The action stays 0 from the zeroed struct, so the SSID is off inside the window and on
    // outside it.
    ASSERT_EQ(swScheduleEditAssoSsid(&a), 0);  // off from midnight to six
    clearRecords();
    EXPECT_EQ(cycle(), 60) << "off: no event, a minute's wait";
    EXPECT_TRUE(sent().empty());
    ASSERT_EQ(swScheduleSetBasic(1, 0), 0);
    cycle();
    EXPECT_EQ(sent().size(), 3u);
    EXPECT_EQ(driverSteps(), (mssidtest::Steps{"wl -i eth2 bss down", "ifconfig eth2 down"}))
        << "the SSIDs that are on stay untouched";
    // Twenty steps of 30 seconds cover ten minutes, well inside the six-hour window, so the
    // decision stays the same throughout.
    for (int i = 0; i < 20; ++i) {
        clearRecords();
        sent().clear();
        clock_test::step(30);
        cycle();
        EXPECT_EQ(sent().size(), 3u);
        EXPECT_TRUE(driverSteps().empty()) << i;
    }
    // The window ends at 06:00.
    clock_test::freeze(monday() + 6 * 3600);
    // The end is exclusive, so the cycle at exactly 06:00 already brings the SSID up.
    clearRecords();
    cycle();
    EXPECT_EQ(driverSteps(), (mssidtest::Steps{"wl -i eth2 bss up", "ifconfig eth2 up"}));
    // Settings applied inside the window bring the SSID up; the next cycle takes it down again.
    clock_test::freeze(monday() + 3600);
    // Back at 01:00 this cycle takes the SSID down again, so that the settings change below starts
    // from the off state.
    cycle();
    ASSERT_EQ(set(0x50, "Office", [](MssidConfig &c) { c.vlan = 7; }), 0);
    // Drops the commands that applying the settings produced, leaving only those of the next cycle
    // to compare. That cycle must act on the real state of the interface, not on its own last
    // decision, which was already off.
    clearRecords();
    cycle();
    EXPECT_EQ(driverSteps(), (mssidtest::Steps{"wl -i eth2 bss down", "ifconfig eth2 down"}));
}

TEST_F(ScheduleCycle, RestoreAllOnEveryDisableAndNeverAnSsidSwitchedOff) {
    // Guest is switched off in its own settings, which a schedule must not override.
    ASSERT_EQ(set(0x20, "Guest", [](MssidConfig &c) { c.status = 0; }), 0);
    sent().clear();
    clearRecords();
    for (int round = 0; round < 2; ++round) {
        sent().clear();
        ASSERT_EQ(swScheduleSetBasic(0, 0), 0);
        ASSERT_EQ(sent().size(), 3u) << "one type 1 per association, also when already off";
        // Guest gets its type 1 event like the others. What keeps it off shows only in the
        // commands checked below, which cover both rounds because the records are not cleared
        // inside the loop.
        for (const Sent &s : sent()) EXPECT_EQ(s.type, 1u);
    }
    const mssidtest::Steps cmds = driverSteps();
    for (const auto &c : cmds) EXPECT_EQ(c.find("wl0.1"), std::string::npos) << "Guest stays off: " << c;
    // Access point schedules: one type 3 with the device MAC, whatever the associations.
    ASSERT_EQ(swScheduleSetBasic(1, 1), 0);
    // Cleared after enabling, so that the single event counted below can come only from the
    // disable.
    sent().clear();
    clearRecords();
    ASSERT_EQ(swScheduleSetBasic(0, 1), 0);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].type, 3u);
    for (const auto &c : driverSteps())
        EXPECT_EQ(c.find("wl0.1"), std::string::npos) << c;
}

TEST_F(ScheduleCycle, AnUnreadableClockSkipsTheCycle) {
    const int32_t id = addProfile("p");
    ScheduleRule r = rule(id, 0x01, 0, 0, 0, 1);  // Sunday's first minute
    ASSERT_EQ(swScheduleAddRule(&r), 0);
    ScheduleSsidAsso a{};
    std::strcpy(a.ssid, "Office");
    a.profileId = id;
    a.action = 1;
    ASSERT_EQ(swScheduleEditAssoSsid(&a), 0);
    ASSERT_EQ(swScheduleSetBasic(1, 0), 0);
    ucSysTimeDestroy();
    // The cycle still asks for 30 seconds, so the caller tries again soon and scheduling resumes
    // once the clock can be read.
    EXPECT_EQ(cycle(), 30);
    // Nothing was cleared after the enable above, so this also shows that enabling sends no event
    // by itself; the first one comes from a cycle.
    EXPECT_TRUE(sent().empty());
    ASSERT_EQ(ucSysTimeInit(), 0);
    cycle();
    EXPECT_FALSE(sent().empty());
}

TEST_F(ScheduleCycle, SsidAndRadioEventsKeepTheAssociations) {
    const int32_t id = addProfile("p");
    ScheduleSsidAsso a{};
    std::strcpy(a.ssid, "Guest");
    a.profileId = id;
    a.action = 1;
    ASSERT_EQ(swScheduleEditAssoSsid(&a), 0);
    // The rename goes through the SSID settings, not the schedule calls, so the store can learn of
    // it only from the change event.
    ASSERT_EQ(set(0x20, "Guest", [](MssidConfig &c) { std::strcpy(c.essid, "Visitors"); }), 0);
    ScheduleStruct st{};
    ASSERT_EQ(swScheduleGetStruct(&st), 0);
    ASSERT_EQ(st.basic.ssidAssoCount, 3);
    EXPECT_STREQ(st.ssidAsso[2].ssid, "Visitors");
    EXPECT_EQ(st.ssidAsso[2].profileId, id) << "a rename keeps profile and action";
    EXPECT_EQ(st.ssidAsso[2].action, 1u);
    EXPECT_STREQ(st.ssidAsso[1].ssid, "Office");
    EXPECT_EQ(st.ssidAsso[1].radio, 1);
    ASSERT_EQ(swMssidDelConfigByEssid(0x50, "Office"), 0);
    ASSERT_EQ(swScheduleGetStruct(&st), 0);
    EXPECT_EQ(st.basic.ssidAssoCount, 2);
    // Deleting Office from slot 1 moves the later entry down, so Visitors goes from slot 2 to slot
    // 1. Code that keeps an index across a delete would point at the wrong SSID.
    EXPECT_STREQ(st.ssidAsso[1].ssid, "Visitors");

    WlanRadioChangeMsg m{BAND_UNSUPPORTED, 0x20, {}};
    // The same message goes out twice with only its type changed, so the flag's move from 0 to 1
    // comes from the type alone.
    notify_call(NOTIFY_WLAN_RADIO_CHANGE, &m, sizeof m);
    EXPECT_EQ(swScheduleGet5gFlag(), 0u);
    m.type = BAND_SUPPORTED;
    notify_call(NOTIFY_WLAN_RADIO_CHANGE, &m, sizeof m);
    EXPECT_EQ(swScheduleGet5gFlag(), 1u);
}

TEST_F(ScheduleCycle, ClearDeletesProfilesOnly) {
    addProfile("a");
    const int32_t b = addProfile("b");
    ScheduleSsidAsso a{};
    std::strcpy(a.ssid, "Guest");
    a.profileId = b;
    a.action = 1;
    ASSERT_EQ(swScheduleEditAssoSsid(&a), 0);
    // Both values are set to 1 so that a clear which zeroed the basic settings would show in the
    // checks below.
    ASSERT_EQ(swScheduleSetBasic(1, 1), 0);
    ASSERT_EQ(swScheduleClearCfg(), 0);
    ScheduleStruct st{};
    ASSERT_EQ(swScheduleGetStruct(&st), 0);
    EXPECT_EQ(st.basic.profileCount, 0);
    EXPECT_EQ(st.basic.enable, 1u);
    EXPECT_EQ(st.basic.type, 1u);
    EXPECT_EQ(st.basic.ssidAssoCount, 3);
    // Clearing unlinks the association as deleting its profile would: the entry and its action
    // remain, the link does not.
    EXPECT_EQ(st.ssidAsso[2].profileId, SCHEDULE_NO_PROFILE);
    EXPECT_EQ(st.ssidAsso[2].action, 1u);
    // The counter is kept at 2, so the next profile gets id 3 and an old id is not given to a new
    // profile.
    EXPECT_EQ(st.basic.lastProfileId, 2);
}

}  // namespace

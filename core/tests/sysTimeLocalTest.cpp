// Local time, zone and daylight saving: periods, n-th weekdays, date and rule
// checks, the rule store, and a sweep against the system's zone data.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "core/shr_err.h"
#include "core/sysTime.h"
#include "sysTimeTestUtil.h"
#include "pal/clock.h"

namespace {

using systimetest::utc;

// Indexes 0 to 3 are USA, Australia, Europe and New-Zealand. An unknown index is reported as a
// failure and yields an empty rule.
DstRule predefined(int index) {
    DstRule r{};
    EXPECT_TRUE(swDstGetPredefined(index, &r));
    return r;
}

// Starts from the factory record so that the remaining fields hold usable values. Nothing is
// stored: the caller passes the record on or stores it.
SysTimeCfg withRule(int32_t zone, const DstRule &rule) {
    SysTimeCfg c;
    ucSysTime_setFactory(&c);
    c.zone = zone;
    c.dstEnable = 1;
    c.rule = rule;
    return c;
}

// Takes the start and then the end, each as year, month, day, hour and minute. Values are narrowed
// but not checked, so tests can build invalid rules such as hour 24.
DstRule dateRule(int sy, int sm, int sd, int sh, int smi, int ey, int em, int ed, int eh, int emi, int offset) {
    DstRule r{};
    r.mode = DST_MODE_DATE;
    r.offset = uint16_t(offset);
    r.date = DstDate{uint16_t(sy), uint8_t(sm), uint8_t(sd), uint8_t(sh), uint8_t(smi),
                     uint16_t(ey), uint8_t(em), uint8_t(ed), uint8_t(eh), uint8_t(emi)};
    return r;
}

class SysTimeLocal : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ucSysTimeInit(), 0); }
    void TearDown() override { clock_test::thaw(); }
    // ASSERT returns from this helper alone, so after a failed store the calling test still runs
    // on.
    static void store(const SysTimeCfg &c) { ASSERT_TRUE(shrErrOk(ucSysTimeSetConfig(&c))); }
};

// The start is read in standard time and the end in daylight time. For the USA, Mar 10 02:00 at
// -5:00 is 07:00 UTC, but Nov 3 02:00 at -4:00 is 06:00 UTC. In the south the start lies after the
// end, as both belong to the same calendar year.
TEST_F(SysTimeLocal, PeriodsOfThePredefinedRules) {
    struct Case {
        int index;
        int32_t zone;
        int64_t start, end;
    } cases[] = {
        {2, 60, utc(2024, 3, 31, 0), utc(2024, 10, 26, 23)},   // Europe as the device defines it
        {0, -300, utc(2024, 3, 10, 7), utc(2024, 11, 3, 6)},   // USA
        {1, 600, utc(2024, 10, 5, 16), utc(2024, 4, 6, 16)},   // Australia
        {3, 720, utc(2024, 9, 28, 14), utc(2024, 4, 6, 14)},   // New-Zealand
    };
    for (const auto &c : cases) {
        SysTimeCfg cfg = withRule(c.zone, predefined(c.index));
        int64_t s = 0, e = 0;
        ASSERT_TRUE(shrErrOk(swDstGetPeriod(&cfg, &s, &e, 2024))) << c.index;
        EXPECT_EQ(s, c.start) << c.index;
        EXPECT_EQ(e, c.end) << c.index;
    }
}

// In the north both end instants count as daylight saving. In the south neither does: the period
// is whatever lies before the end or after the start, so January is in and July is out. A caller
// that tests the exact switching second gets different answers in the two hemispheres.
TEST_F(SysTimeLocal, PeriodEndsInclusiveInTheNorthExclusiveInTheSouth) {
    SysTimeCfg usa = withRule(-300, predefined(0));
    int64_t s = utc(2024, 3, 10, 7), e = utc(2024, 11, 3, 6);
    EXPECT_EQ(swDstIsInPeriod(s - 1, &usa), 0);
    EXPECT_EQ(swDstIsInPeriod(s, &usa), 1);
    EXPECT_EQ(swDstIsInPeriod(e, &usa), 1);
    EXPECT_EQ(swDstIsInPeriod(e + 1, &usa), 0);

    SysTimeCfg aus = withRule(600, predefined(1));
    s = utc(2024, 10, 5, 16);
    e = utc(2024, 4, 6, 16);
    EXPECT_EQ(swDstIsInPeriod(s, &aus), 0);
    EXPECT_EQ(swDstIsInPeriod(s + 1, &aus), 1);
    EXPECT_EQ(swDstIsInPeriod(e, &aus), 0);
    EXPECT_EQ(swDstIsInPeriod(e - 1, &aus), 1);
    EXPECT_EQ(swDstIsInPeriod(utc(2024, 7, 1), &aus), 0);
    EXPECT_EQ(swDstIsInPeriod(utc(2024, 1, 1), &aus), 1);
}

// Weekdays count from 0 for Sunday, and week 5 means the last one even in a month that has just
// four. A month outside 1 to 12 gives 0, which is not a day of any month.
TEST_F(SysTimeLocal, NthWeekday) {
    struct Case {
        int year, month, week, weekday, day;
    } cases[] = {
        {2024, 2, 5, 4, 29},   // last Thursday of a leap February
        {2000, 2, 5, 2, 29},   // 2000 is a leap year
        {2023, 2, 5, 2, 28},   // week 5 with four Tuesdays gives the fourth
        {1900, 2, 5, 3, 28},   // 1900 is not
        {2024, 3, 2, 0, 10},   // second Sunday of March
        {2024, 11, 1, 0, 3},   // first Sunday of November
        {2024, 9, 1, 0, 1},    // the 1st itself
        {2024, 12, 5, 2, 31},  // last Tuesday on the last day
        {2024, 13, 1, 0, 0},
        {2024, 0, 1, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(swDstNthWeekday(c.year, c.month, c.week, c.weekday), c.day)
            << c.year << "-" << c.month << " w" << c.week << " d" << c.weekday;
}

// Rows with two bad fields fix the order: month 13 with day 40 reports the month, and day 32 with
// hour 25 reports the day. A Buddhist year is rewritten in the caller's struct, 2557 - 543 = 2014,
// whereas 2581 would become 2038, so it is refused and left as it was.
TEST_F(SysTimeLocal, CheckDateReasonsInOrder) {
    struct Case {
        SysTimeDate date;
        uint32_t reason;
        int yearAfter;
    } cases[] = {
        {{2014, 1, 1, 0, 0, 0}, 0, 2014},
        {{2557, 1, 1, 0, 0, 0}, 0, 2014},  // Buddhist era
        {{2037, 12, 31, 23, 59, 59}, 0, 2037},
        {{2038, 1, 1, 0, 0, 0}, SYSTIME_ERR_YEAR, 2038},
        {{1999, 12, 31, 0, 0, 0}, SYSTIME_ERR_YEAR, 1999},
        {{2581, 1, 1, 0, 0, 0}, SYSTIME_ERR_YEAR, 2581},
        {{2020, 13, 40, 0, 0, 0}, SYSTIME_ERR_MONTH, 2020},
        {{2020, 1, 32, 25, 0, 0}, SYSTIME_ERR_DAY, 2020},
        {{2020, 1, 1, 24, 0, 0}, SYSTIME_ERR_HOUR, 2020},
        {{2020, 1, 1, 0, 60, 0}, SYSTIME_ERR_MINUTE, 2020},
        {{2020, 1, 1, 0, 0, 60}, SYSTIME_ERR_SECOND, 2020},
        {{2023, 2, 29, 0, 0, 0}, SYSTIME_ERR_DAY, 2023},
        {{2024, 2, 29, 0, 0, 0}, 0, 2024},
        {{2024, 4, 31, 0, 0, 0}, SYSTIME_ERR_DAY, 2024},
    };
    // Copied by value, because the check may rewrite the year in the struct it is given.
    for (auto c : cases) {
        uint32_t rc = swSysTimeCheckDate(&c.date);
        EXPECT_EQ(shrErrReason(rc), c.reason) << c.date.year << "-" << c.date.month << "-" << c.date.day;
        // The function number is present on success too, so a result must be tested by its reason
        // and not by comparing the whole word with zero.
        EXPECT_EQ(shrErrFuncOf(rc), 15u);
        EXPECT_EQ(c.date.year, c.yearAfter);
    }
    EXPECT_EQ(shrErrReason(swSysTimeCheckDate(nullptr)), SYSTIME_ERR_PARAM);
}

TEST_F(SysTimeLocal, RuleValidation) {
    DstRule rec{};
    rec.mode = DST_MODE_RECURRING;
    rec.offset = 60;
    // Second Sunday of March 02:00 to first Sunday of November 02:00, each half given as month,
    // week, weekday, hour and minute. It serves as the valid base for the single-field changes
    // below.
    rec.rec = DstRecurring{3, 2, 0, 2, 0, 11, 1, 0, 2, 0, {}};
    struct Case {
        const char *what;
        DstRule rule;
        int valid;
    } cases[] = {
        {"recurring", rec, 1},
        {"predefined", predefined(3), 1},
        {"one-off", dateRule(2024, 3, 1, 2, 0, 2024, 10, 1, 2, 0, 60), 1},
        {"one-off over new year", dateRule(2024, 10, 1, 2, 0, 2025, 3, 1, 2, 0, 60), 1},
        {"one-off ending earlier the same year", dateRule(2024, 10, 1, 2, 0, 2024, 3, 1, 2, 0, 60), 0},
        {"one-off start hour 24", dateRule(2024, 3, 1, 24, 0, 2024, 10, 1, 2, 0, 60), 0},
        {"one-off end 2038", dateRule(2024, 3, 1, 2, 0, 2038, 10, 1, 2, 0, 60), 0},
        {"no mode", DstRule{}, 0},
    };
    // The verdict is in the low byte, 1 for valid, so the rest of the word has to be masked off.
    for (const auto &c : cases) EXPECT_EQ(swDstCheckRule(&c.rule) & 0xFF, uint32_t(c.valid)) << c.what;

    // Each bound of the recurring form and of the offset.
    auto bad = [&](auto change) {
        DstRule r = rec;
        change(r);
        return swDstCheckRule(&r) & 0xFF;
    };
    EXPECT_EQ(bad([](DstRule &r) { r.offset = 0; }), 0u);
    EXPECT_EQ(bad([](DstRule &r) { r.offset = 1441; }), 0u);
    EXPECT_EQ(bad([](DstRule &r) { r.offset = 1440; }), 1u);
    EXPECT_EQ(bad([](DstRule &r) { r.rec.startMonth = 13; }), 0u);
    EXPECT_EQ(bad([](DstRule &r) { r.rec.endWeek = 6; }), 0u);
    EXPECT_EQ(bad([](DstRule &r) { r.rec.startWeek = 0; }), 0u);
    EXPECT_EQ(bad([](DstRule &r) { r.rec.endDay = 7; }), 0u);
    EXPECT_EQ(bad([](DstRule &r) { r.rec.startHour = 24; }), 0u);
    EXPECT_EQ(bad([](DstRule &r) { r.rec.endMin = 60; }), 0u);
    EXPECT_EQ(swDstCheckRule(nullptr) & 0xFF, 0u);
}

TEST_F(SysTimeLocal, ChangeCfgStoresWholeRulesOnly) {
    clock_test::freeze(utc(2024, 6, 1));
    // A one-off rule of exactly one day is refused; a second more is kept.
    DstRule oneDay = dateRule(2024, 7, 1, 0, 0, 2024, 7, 2, 1, 0, 60);
    EXPECT_EQ(shrErrReason(swDstChangeCfg(&oneDay, 1)), SYSTIME_ERR_DST_SHORT);
    SysTimeCfg c;
    ucSysTimeGetConfig(&c);
    EXPECT_EQ(c.dstEnable, 0);
    EXPECT_EQ(c.rule.mode, 0);

    DstRule longer = dateRule(2024, 7, 1, 0, 0, 2024, 7, 2, 1, 1, 60);
    EXPECT_TRUE(shrErrOk(swDstChangeCfg(&longer, 1)));
    ucSysTimeGetConfig(&c);
    EXPECT_EQ(c.dstEnable, 1);
    EXPECT_EQ(c.rule.date.endMin, 1);
    EXPECT_EQ(swDstIsEnabled(), 1);
    // The rule keeps its offset in minutes, but this call answers in seconds: 60 * 60 = 3600.
    EXPECT_EQ(swDstGetOffset(), 3600);

    // A failed change leaves the previous rule in force.
    DstRule none{};
    EXPECT_FALSE(swDstGetPredefined(4, &none));
    EXPECT_EQ(shrErrReason(swDstChangeCfg(&none, 1)), SYSTIME_ERR_PARAM);
    EXPECT_EQ(shrErrReason(swDstChangeCfg(nullptr, 1)), SYSTIME_ERR_PARAM);
    EXPECT_EQ(shrErrReason(swDstChangeCfg(&oneDay, 1)), SYSTIME_ERR_DST_SHORT);
    ucSysTimeGetConfig(&c);
    // The end minute of 1 marks the longer rule, which shows that the three refusals above did not
    // touch it.
    EXPECT_EQ(c.rule.date.endMin, 1);

    // A southern rule's period runs into the next year.
    DstRule aus = predefined(1);
    EXPECT_TRUE(shrErrOk(swDstChangeCfg(&aus, 1)));
    // Switching off clears the stored rule, even though a valid one is passed along.
    EXPECT_TRUE(shrErrOk(swDstChangeCfg(&aus, 0)));
    ucSysTimeGetConfig(&c);
    EXPECT_EQ(c.dstEnable, 0);
    EXPECT_EQ(c.rule.mode, 0);
    EXPECT_EQ(shrErrFuncOf(swDstChangeCfg(&aus, 1)), 22u);
}

// The rows cross midnight both ways: 20:15 UTC at +8:00 is 04:15 on the 2nd, and midnight UTC on
// Jul 1 at -0:30 is 23:30 on Jun 30. With a rule, the same zone gives two different hours by
// season.
TEST_F(SysTimeLocal, LocalTimeAddsZoneAndDaylightSaving) {
    struct Case {
        int32_t zone;
        int rule;  // predefined index, -1 none
        int64_t at;
        int hour, minute, day;
    } cases[] = {
        {480, -1, utc(2024, 7, 1, 20, 15), 4, 15, 2},
        {330, -1, utc(2024, 7, 1, 0, 0), 5, 30, 1},
        {-30, -1, utc(2024, 7, 1, 0, 0), 23, 30, 30},
        {-300, 0, utc(2024, 7, 1, 12, 0), 8, 0, 1},    // EDT
        {-300, 0, utc(2024, 12, 1, 12, 0), 7, 0, 1},   // EST
        {600, 1, utc(2024, 12, 1, 0, 0), 11, 0, 1},    // AEDT
        {600, 1, utc(2024, 7, 1, 0, 0), 10, 0, 1},     // AEST
    };
    for (const auto &c : cases) {
        SysTimeCfg cfg;
        ucSysTime_setFactory(&cfg);
        cfg.zone = c.zone;
        if (c.rule >= 0) cfg = withRule(c.zone, predefined(c.rule));
        store(cfg);
        clock_test::freeze(c.at);
        struct tm tm {};
        ASSERT_TRUE(shrErrOk(swSysTimeGetLocalTime(&tm)));
        EXPECT_EQ(tm.tm_hour, c.hour) << c.zone;
        EXPECT_EQ(tm.tm_min, c.minute) << c.zone;
        EXPECT_EQ(tm.tm_mday, c.day) << c.zone;
    }
    // These checks rely on what the last row left behind: the clock at 2024-07-01 00:00 UTC and a
    // zone of 600 minutes, which is 36000 seconds.
    uint32_t secs = 0;
    EXPECT_TRUE(shrErrOk(swSysTimeGetUtcSeconds(&secs)));
    EXPECT_EQ(secs, uint32_t(utc(2024, 7, 1)));
    int year = 0, zone = 0;
    EXPECT_TRUE(shrErrOk(swSysTimeGetCurYear(&year)));
    EXPECT_EQ(year, 2024);
    EXPECT_TRUE(shrErrOk(swSysTimeGetZoneOffset(&zone)));
    EXPECT_EQ(zone, 36000);
    EXPECT_EQ(shrErrReason(swSysTimeGetLocalTime(nullptr)), SYSTIME_ERR_PARAM);
    EXPECT_EQ(shrErrFuncOf(swSysTimeGetLocalTime(nullptr)), 17u);
    EXPECT_EQ(shrErrReason(swSysTimeGetUtcSeconds(nullptr)), SYSTIME_ERR_PARAM);
}

TEST_F(SysTimeLocal, ZoneCodesAndTexts) {
    // Worked from the middle value 1300 in hundredths of an hour: 1250 is half an hour less, so
    // -30 minutes, and 100 and 2700 are the ends at -12 and +14 hours. Code 0 is UTC and not -13
    // hours.
    struct Code {
        int code;
        int32_t zone;
    } codes[] = {{0, 0}, {1300, 0}, {2100, 480}, {1850, 330}, {450, -510}, {100, -720}, {2700, 840}, {1250, -30}};
    for (const auto &c : codes) EXPECT_EQ(sysTimeZoneFromCode(c.code), c.zone) << c.code;

    // For -30 the hour part is 0, so the sign has to come from the whole offset, or the text would
    // read "UTC+00:30".
    struct Text {
        int32_t zone;
        bool utcForZero;
        const char *text;
    } texts[] = {
        {0, true, "UTC"},          {0, false, "UTC+00:00"}, {330, true, "UTC+05:30"},
        {-510, true, "UTC-08:30"}, {-30, true, "UTC-00:30"}, {840, true, "UTC+14:00"},
        {-720, false, "UTC-12:00"}, {45, false, "UTC+00:45"},
    };
    for (const auto &t : texts) {
        char buf[16];
        sysTimeZoneText(t.zone, t.utcForZero, buf, sizeof buf);
        EXPECT_STREQ(buf, t.text) << t.zone;
    }
    EXPECT_TRUE(sysTimeZoneValid(-720));
    EXPECT_TRUE(sysTimeZoneValid(840));
    EXPECT_FALSE(sysTimeZoneValid(-721));
    EXPECT_FALSE(sysTimeZoneValid(841));
}

// Instants at which the zone data switches daylight saving on or off, hour by
// hour over the years; empty when python3 or the zone is missing.
std::set<int64_t> tzTransitions(const char *zone, int fromYear, int toYear) {
    char cmd[512];
    // The script samples the zone once an hour and prints the first sample at which daylight
    // saving differs from the one before. The end is the start of the year after toYear, so that
    // last year is covered in full.
    std::snprintf(cmd, sizeof cmd,
                  "python3 -c \"import zoneinfo,datetime as d\n"
                  "z=zoneinfo.ZoneInfo('%s');u=d.timezone.utc\n"
                  "t=int(d.datetime(%d,1,1,tzinfo=u).timestamp());e=int(d.datetime(%d,1,1,tzinfo=u).timestamp())\n"
                  "p=None\n"
                  "while t<e:\n"
                  " s=bool(d.datetime.fromtimestamp(t,z).dst())\n"
                  " if p is not None and s!=p: print(t)\n"
                  " p=s;t+=3600\n"
                  "print('in' if p else 'out')\" 2>/dev/null",
                  zone, fromYear, toYear + 1);
    std::set<int64_t> out;
    FILE *f = popen(cmd, "r");
    if (!f) return out;
    char line[64];
    while (fgets(line, sizeof line, f)) {
        // Keeps the lines that start with a digit, which leaves out the closing "in" or "out"
        // word. Error output is discarded, so a missing python3 or zone gives an empty set.
        if (line[0] >= '0' && line[0] <= '9') out.insert(std::stoll(line));
    }
    pclose(f);
    return out;
}

// Walks 2014 to 2037 hour by hour and compares swDstIsInPeriod with a flag that flips at each
// transition of the zone data. This tests the predefined rules against a source independent of the
// code.
TEST_F(SysTimeLocal, RecurringRulesFollowTheZoneData) {
    struct Case {
        int index;
        int32_t zone;
        const char *tz;
    } cases[] = {{0, -300, "America/New_York"}, {1, 600, "Australia/Sydney"}, {3, 720, "Pacific/Auckland"}};
    const int from = 2014, to = 2037;
    for (const auto &c : cases) {
        std::set<int64_t> transitions = tzTransitions(c.tz, from, to);
        // Skipping ends the whole test, including the zones not yet reached.
        if (transitions.empty()) GTEST_SKIP() << "python3 zoneinfo with " << c.tz << " is not available";
        // One start and one end a year: 24 years give 48 transitions. A different count would make
        // the flag below drift.
        EXPECT_EQ(transitions.size(), size_t(2 * (to - from + 1))) << c.tz;
        SysTimeCfg cfg = withRule(c.zone, predefined(c.index));
        // Daylight saving at the first hour of the sweep: only the south starts in it.
        bool in = c.zone > 0;
        int mismatches = 0;
        for (int64_t t = utc(from, 1, 1); t < utc(to + 1, 1, 1); t += 3600) {
            // The switching instant itself is not compared, because the period counts its end
            // instants in the north and leaves them out in the south.
            if (transitions.count(t)) {
                in = !in;
                continue;
            }
            // Each mismatch is counted, but only the first four are printed, so a wrong rule does
            // not flood the log with thousands of hours.
            if (swDstIsInPeriod(t, &cfg) != int(in) && ++mismatches < 5) ADD_FAILURE() << c.tz << " at " << t;
        }
        EXPECT_EQ(mismatches, 0) << c.tz;
    }
}

}  // namespace

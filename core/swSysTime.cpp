/*
 * Turns the UTC system clock and one stored record into local time, daylight saving answers and
 * manual clock setting. The record keeps zone and daylight offset in minutes, while instants are
 * UTC seconds; a wall time becomes an instant by calendar arithmetic less those offsets. Daylight
 * questions go through swDstGetPeriod, which turns a rule into a start and an end instant, and
 * swDstIsInPeriod, which places an instant against them. Changes read the whole record, alter a
 * copy and write it back. Start-up brings up the store before the sync task, because that task
 * reads the record.
 */
#include "core/sysTime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/debugSwitch.h"
#include "core/logCodes.h"
#include "core/shr_err.h"
#include "core/sntpTask.h"
#include "core/sysTimeCli.h"
#include "core/sysTimeWeb.h"
#include "pal/notify.h"
#include "pal/pal.h"
#include "pal/clock.h"

namespace {

// Numbers packed into the result codes. 11, 15 and 17 each stand for two functions, so a code
// alone does not always tell which one failed.
enum : uint32_t {
    FN_MANUAL = 11,
    FN_DST_ENABLED = 11,
    FN_CHECK_DATE = 15,
    FN_CHECK_RULE = 15,
    FN_PERIOD = 16,
    FN_LOCAL = 17,
    FN_NTH = 17,
    FN_UTC_TIME = 18,
    FN_CUR_YEAR = 19,
    FN_UTC_SECONDS = 20,
    FN_ZONE = 21,
    FN_CHANGE = 22,
};

constexpr int64_t kDay = 86400;

// Handing the number back lets a caller keep it in a local variable: nested calls overwrite the
// shared cell, yet the caller's own code still carries its own number.
uint32_t enter(uint32_t fn) {
    shrErrEnter(SHR_LAYER_APPLY, SHR_MOD_TIME, fn);
    return fn;
}
uint32_t code(uint32_t fn, uint32_t reason) { return shrErrMake(SHR_LAYER_APPLY, SHR_MOD_TIME, fn, reason); }

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
int64_t daysFromCivil(int64_t y, int m, int d) {
    // January and February count as months of the previous year, which puts the leap day at the
    // end of the counted year. For 1970-01-01 this gives year 1969, era 4, year of era 369, day of
    // year 306 and day of era 135080; 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Wall time read as UTC, as the calendar conversion does with the process in UTC.
int64_t wallSeconds(int year, int month, int day, int hour, int minute, int second) {
    return daysFromCivil(year, month, day) * kDay + hour * 3600 + minute * 60 + second;
}

int utcYear(int64_t t) {
    time_t tt = static_cast<time_t>(t);
    struct tm tm {};
    if (!gmtime_r(&tt, &tm)) return 0;
    return tm.tm_year + 1900;
}

bool readClock(int64_t *out) {
    struct timespec ts {};
    if (plat_clock_gettime(&ts) != 0) return false;
    *out = ts.tv_sec;
    return true;
}

// Predefined rules use the same month, week and weekday form as recurring ones, so both are
// checked and computed alike.
bool recurring(const DstRule &r) { return r.mode == DST_MODE_PREDEFINED || r.mode == DST_MODE_RECURRING; }

// The offset is 60 minutes, and the zeros in the record set weekday Sunday and minute 0 for both
// ends. Week 5 means the last such weekday of the month.
constexpr DstRule predefinedRule(uint8_t region, uint8_t sm, uint8_t sw, uint8_t sh, uint8_t em, uint8_t ew,
                                 uint8_t eh) {
    DstRule r{};
    r.mode = DST_MODE_PREDEFINED;
    r.region = region;
    r.offset = 60;
    r.rec = DstRecurring{sm, sw, 0, sh, 0, em, ew, 0, eh, 0, {0, 0}};
    return r;
}

constexpr DstRule kPredefined[] = {
    predefinedRule(1, 3, 2, 2, 11, 1, 2),  // USA
    predefinedRule(2, 10, 1, 2, 4, 1, 3),  // Australia
    predefinedRule(3, 3, 5, 1, 10, 5, 1),  // Europe
    predefinedRule(4, 9, 5, 2, 4, 1, 3),   // New-Zealand
};

// Local time of instant t under one copy of the record.
void localOf(int64_t utc, const SysTimeCfg &cfg, struct tm *out) {
    // The period is tested with the UTC instant, not the zone-shifted one, because swDstGetPeriod
    // returns UTC limits.
    int64_t t = utc + int64_t(cfg.zone) * 60;
    if (cfg.dstEnable && swDstIsInPeriod(utc, &cfg)) t += int64_t(cfg.rule.offset) * 60;
    time_t tt = static_cast<time_t>(t);
    gmtime_r(&tt, out);
}

}  // namespace

int swSysTimeInit() {
    // Calendar conversions here never read TZ; set it only when it differs,
    // since other threads may already read the environment.
    const char *tz = std::getenv("TZ");
    if (!tz || std::strcmp(tz, "UTC") != 0) setenv("TZ", "UTC", 1);
    // Each failure ends the start-up here, so the front ends and the event are registered only
    // once the store and the task are up.
    if (ucSysTimeInit() != 0) return -1;
    static PalMutex s_mutex = nullptr;  // taken by nothing
    if (!s_mutex) s_mutex = pal_mutex_create("swSysTime_mutex");
    if (!s_mutex) {
        logEvent<LOG_TIME_INIT_FAIL>();
        return -1;
    }
    if (swSysTimeTaskStart() != 0) return -1;
    sysTimeCliRegister();
    sysTimeHttpRegister();
    sysTimeVelacsRegister();
    notify_reg(46, swSysTimeMgmtIpNotify, 10);
    logEvent<LOG_TIME_INIT_OK>();
    return 0;
}

uint32_t swSysTimeGetConfig(SysTimeCfg *out) { return ucSysTimeGetConfig(out); }
uint32_t swSysTimeSetConfig(const SysTimeCfg *cfg) { return ucSysTimeSetConfig(cfg); }

uint32_t swSysTimeGetUtcSeconds(uint32_t *out) {
    uint32_t fn = enter(FN_UTC_SECONDS);
    int64_t t;
    if (!out || !readClock(&t)) return code(fn, SYSTIME_ERR_PARAM);
    *out = static_cast<uint32_t>(t);
    return code(fn, 0);
}

uint32_t swSysTimeGetUtcTime(struct tm *out) {
    uint32_t fn = enter(FN_UTC_TIME);
    int64_t t;
    if (!out || !readClock(&t)) return code(fn, SYSTIME_ERR_PARAM);
    time_t tt = static_cast<time_t>(t);
    if (!gmtime_r(&tt, out)) return code(fn, SYSTIME_ERR_PARAM);
    return code(fn, 0);
}

uint32_t swSysTimeGetCurYear(int *out) {
    uint32_t fn = enter(FN_CUR_YEAR);
    int64_t t;
    if (!out || !readClock(&t)) return code(fn, SYSTIME_ERR_PARAM);
    *out = utcYear(t);
    return code(fn, 0);
}

// Seconds east of UTC from the zone alone; daylight saving is not included.
uint32_t swSysTimeGetZoneOffset(int *out) {
    uint32_t fn = enter(FN_ZONE);
    SysTimeCfg cfg;
    if (!out || shrErrFailed(ucSysTimeGetConfig(&cfg))) return code(fn, SYSTIME_ERR_PARAM);
    *out = cfg.zone * 60;
    return code(fn, 0);
}

uint32_t swSysTimeGetLocalTime(struct tm *out) {
    uint32_t fn = enter(FN_LOCAL);
    SysTimeCfg cfg;
    int64_t now;
    if (!out || shrErrFailed(ucSysTimeGetConfig(&cfg)) || !readClock(&now)) return code(fn, SYSTIME_ERR_PARAM);
    localOf(now, cfg, out);
    return code(fn, 0);
}

// Returns 0 for a month out of range, so no day passes a comparison with it.
int sysTimeDaysOfMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && leapYear(year) ? 29 : kDays[month - 1];
}

uint32_t swSysTimeCheckDate(SysTimeDate *d) {
    uint32_t fn = enter(FN_CHECK_DATE);
    if (!d) return code(fn, SYSTIME_ERR_PARAM);
    // Years of the Buddhist calendar are converted in the caller's structure: 2567 becomes 2024.
    // The accepted range 2543-2580 maps exactly onto 2000-2037.
    if (d->year >= 2543 && d->year <= 2580) d->year -= 543;
    if (d->year < 2000 || d->year > 2037) return code(fn, SYSTIME_ERR_YEAR);
    if (d->month < 1 || d->month > 12) return code(fn, SYSTIME_ERR_MONTH);
    if (d->day < 1 || d->day > 31) return code(fn, SYSTIME_ERR_DAY);
    if (d->hour < 0 || d->hour > 23) return code(fn, SYSTIME_ERR_HOUR);
    if (d->minute < 0 || d->minute > 59) return code(fn, SYSTIME_ERR_MINUTE);
    if (d->second < 0 || d->second > 59) return code(fn, SYSTIME_ERR_SECOND);
    // Needs a checked month and year, so it follows the range tests. As it comes last, 31 February
    // at 25:00 is reported as a wrong hour, not a wrong day.
    if (d->day > sysTimeDaysOfMonth(d->year, d->month)) return code(fn, SYSTIME_ERR_DAY);
    return code(fn, 0);
}

// Day of the month of the given weekday (0 is Sunday), with week 5 meaning the last one. 0 means
// an argument was out of range; no valid result is 0.
int swDstNthWeekday(int year, int month, int week, int weekday) {
    enter(FN_NTH);
    if (month < 1 || month > 12 || week < 1 || week > 5 || weekday < 0 || weekday > 6) return 0;
    // 1970-01-01 was a Thursday.
    int64_t days = daysFromCivil(year, month, 1);
    // Adding 7 keeps the remainder positive for dates before 1970.
    int w1 = static_cast<int>(((days % 7) + 7 + 4) % 7);
    // The last Sunday of October 2024: the 1st is a Tuesday (2), so 28 + 5 + 1 = 34, past the
    // 31st, and the step back gives the 27th. One step is enough, since the largest value is 35.
    int day = (week - 1) * 7 + (weekday - w1 + 7) % 7 + 1;
    if (day > sysTimeDaysOfMonth(year, month)) day -= 7;
    return day;
}

// Gives both limits as UTC seconds. The start is written in standard time, the end in daylight
// time, so only the end also loses the offset. With the USA rule at zone -300, 2024 starts on 10
// March 07:00 UTC and ends on 3 November 06:00 UTC.
uint32_t swDstGetPeriod(const SysTimeCfg *cfg, int64_t *start, int64_t *end, int year) {
    uint32_t fn = enter(FN_PERIOD);
    if (!cfg || !start || !end) return code(fn, SYSTIME_ERR_PARAM);
    const DstRule &r = cfg->rule;
    const int64_t zone = int64_t(cfg->zone) * 60;
    const int64_t dst = int64_t(r.offset) * 60;
    // A rule with fixed dates carries its own years; the year argument is ignored.
    if (r.mode == DST_MODE_DATE) {
        const DstDate &d = r.date;
        if (d.startMonth < 1 || d.startMonth > 12 || d.endMonth < 1 || d.endMonth > 12) return uint32_t(-1);
        *start = wallSeconds(d.startYear, d.startMonth, d.startDay, d.startHour, d.startMin, 0) - zone;
        *end = wallSeconds(d.endYear, d.endMonth, d.endDay, d.endHour, d.endMin, 0) - zone - dst;
        return code(fn, 0);
    }
    const DstRecurring &c = r.rec;
    int sd = swDstNthWeekday(year, c.startMonth, c.startWeek, c.startDay);
    int ed = swDstNthWeekday(year, c.endMonth, c.endWeek, c.endDay);
    if (sd == 0 || ed == 0) return uint32_t(-1);
    *start = wallSeconds(year, c.startMonth, sd, c.startHour, c.startMin, 0) - zone;
    *end = wallSeconds(year, c.endMonth, ed, c.endHour, c.endMin, 0) - zone - dst;
    return code(fn, 0);
}

// Compares month, day, hour and minute without the year; the first difference decides and equal
// times give 0. For a recurring rule, 1 means the period runs over the new year.
int swDstStartAfterEnd(const DstRule *rule, int year) {
    if (!rule) return 0;
    int s[4], e[4];
    if (rule->mode == DST_MODE_DATE) {
        const DstDate &d = rule->date;
        int ss[4] = {d.startMonth, d.startDay, d.startHour, d.startMin};
        int ee[4] = {d.endMonth, d.endDay, d.endHour, d.endMin};
        std::memcpy(s, ss, sizeof s);
        std::memcpy(e, ee, sizeof e);
    } else {
        const DstRecurring &c = rule->rec;
        int ss[4] = {c.startMonth, 0, c.startHour, c.startMin};
        int ee[4] = {c.endMonth, 0, c.endHour, c.endMin};
        // The weekdays need resolving only when both ends fall in the same month; otherwise the
        // months decide at the first step.
        if (c.startMonth == c.endMonth) {
            ss[1] = swDstNthWeekday(year, c.startMonth, c.startWeek, c.startDay);
            ee[1] = swDstNthWeekday(year, c.endMonth, c.endWeek, c.endDay);
        }
        std::memcpy(s, ss, sizeof s);
        std::memcpy(e, ee, sizeof e);
    }
    for (int i = 0; i < 4; ++i) {
        if (e[i] < s[i]) return 1;
        if (e[i] > s[i]) return 0;
    }
    return 0;
}

// Does not look at dstEnable; a caller that cares must test it first, as localOf does. A rule
// without a computable period gives 0.
int swDstIsInPeriod(int64_t t, const SysTimeCfg *cfg) {
    if (!cfg) return 0;
    const int year = utcYear(t);
    int64_t start, end;
    if (shrErrFailed(swDstGetPeriod(cfg, &start, &end, year))) return 0;
    if (cfg->rule.mode == DST_MODE_DATE || !swDstStartAfterEnd(&cfg->rule, year)) return start <= t && t <= end;
    // Both limits lie in the same year here, with the end first: from October to April, the
    // daylight part of that year is what comes before the end or after the start.
    return t < end || t > start;
}

// Besides 1 and 0 this returns -1 when the record cannot be read, which a plain truth test would
// take for active.
int swDstIsActive(int64_t utc) {
    SysTimeCfg cfg;
    if (shrErrFailed(ucSysTimeGetConfig(&cfg))) return -1;
    return swDstIsInPeriod(utc, &cfg);
}

int swDstIsInPeriodNow(const SysTimeCfg *cfg) {
    int64_t now;
    return readClock(&now) ? swDstIsInPeriod(now, cfg) : 0;
}

int swDstIsActiveNow() {
    int64_t now;
    if (!readClock(&now)) return 0;
    return swDstIsActive(now);
}

int swDstIsEnabled() {
    enter(FN_DST_ENABLED);
    SysTimeCfg cfg;
    return shrErrOk(ucSysTimeGetConfig(&cfg)) && cfg.dstEnable ? 1 : 0;
}

// In seconds; -1 marks an unreadable record and cannot be confused with a valid offset, which is
// at least 60.
int swDstGetOffset() {
    SysTimeCfg cfg;
    if (shrErrFailed(ucSysTimeGetConfig(&cfg))) return -1;
    return cfg.rule.offset * 60;
}

bool swDstGetPredefined(int index, DstRule *out) {
    if (index < 0 || index > 3 || !out) return false;
    *out = kPredefined[index];
    return true;
}

uint32_t swDstCheckRule(const DstRule *rule) {
    uint32_t fn = enter(FN_CHECK_RULE);
    // The reason byte works the other way round here: 1 is a valid rule and 0 an invalid one. Test
    // for 1, as swDstChangeCfg does; shrErrOk would give the opposite answer.
    const uint32_t invalid = code(fn, 0), valid = invalid | 1;
    if (!rule || rule->offset < 1 || rule->offset > 1440) return invalid;
    if (rule->mode == DST_MODE_DATE) {
        const DstDate &d = rule->date;
        SysTimeDate s{d.startYear, d.startMonth, d.startDay, d.startHour, d.startMin, 0};
        if (shrErrFailed(swSysTimeCheckDate(&s))) return invalid;
        // When the start falls later in the calendar than the end, the end must lie in a later
        // year. The year passed is 0 because the fixed-date comparison does not use it.
        if (swDstStartAfterEnd(rule, 0) && d.startYear >= d.endYear) return invalid;
        SysTimeDate e{d.endYear, d.endMonth, d.endDay, d.endHour, d.endMin, 0};
        if (shrErrFailed(swSysTimeCheckDate(&e))) return invalid;
        return valid;
    }
    if (!recurring(*rule)) return invalid;
    const DstRecurring &c = rule->rec;
    auto ok = [](int month, int week, int day, int hour, int minute) {
        return month >= 1 && month <= 12 && week >= 1 && week <= 5 && day <= 6 && hour <= 23 && minute <= 59;
    };
    if (!ok(c.startMonth, c.startWeek, c.startDay, c.startHour, c.startMin) ||
        !ok(c.endMonth, c.endWeek, c.endDay, c.endHour, c.endMin))
        return invalid;
    return valid;
}

// Nothing is stored until all checks have passed; they work on a copy that combines the new rule
// with the stored zone.
uint32_t swDstChangeCfg(const DstRule *rule, int enable) {
    uint32_t fn = enter(FN_CHANGE);
    if (!rule) return code(fn, SYSTIME_ERR_PARAM);
    SysTimeCfg copy;
    uint32_t rc = ucSysTimeGetConfig(&copy);
    if (shrErrFailed(rc)) {
        debugInfo(rc, debugSysTime, "%s:%d,v=%X\n", "swDstChangeCfg", __LINE__, shrErrReason(rc));
        return code(fn, shrErrReason(rc));
    }
    if (enable) {
        int year = 0;
        if ((swDstCheckRule(rule) & 0xFF) != 1 || shrErrFailed(swSysTimeGetCurYear(&year)))
            return code(fn, SYSTIME_ERR_PARAM);
        copy.rule = *rule;
        int64_t start, end, nextStart;
        if (shrErrFailed(swDstGetPeriod(&copy, &start, &end, year))) return code(fn, SYSTIME_ERR_PARAM);
        // For a period over the new year the end must come from the following year, while the
        // start stays: the Australian rule in 2024 runs from 6 October 2024 to 6 April 2025.
        // nextStart only receives the unused second start.
        if (recurring(*rule) && swDstStartAfterEnd(rule, year) &&
            shrErrFailed(swDstGetPeriod(&copy, &nextStart, &end, year + 1)))
            return code(fn, SYSTIME_ERR_PARAM);
        // Exactly one day is refused as well, and so is an end that lies before the start.
        if (end - start <= kDay) return code(fn, SYSTIME_ERR_DST_SHORT);
    } else {
        // Month 0 makes swDstGetPeriod fail, so with a cleared rule swDstIsInPeriod gives 0 even
        // to callers that skip the enable flag.
        std::memset(&copy.rule, 0, sizeof copy.rule);
    }
    copy.dstEnable = enable;
    rc = ucSysTimeSetConfig(&copy);
    if (shrErrFailed(rc)) {
        debugInfo(rc, debugSysTime, "%s:%d,v=%X\n", "swDstChangeCfg", __LINE__, shrErrReason(rc));
        return code(fn, shrErrReason(rc));
    }
    return code(fn, 0);
}

uint32_t swSysTimeSetTimeManual(int mode, SysTimeDate *date) {
    uint32_t fn = enter(FN_MANUAL);
    if (!date) return code(fn, SYSTIME_ERR_PARAM);
    // May convert the year in the caller's date. A refusal is returned unchanged, so it carries
    // the date check's function number.
    uint32_t rc = swSysTimeCheckDate(date);
    if (shrErrFailed(rc)) {
        logEvent<LOG_TIME_FAIL_SET>();
        return rc;
    }
    SysTimeCfg cfg;
    rc = ucSysTimeGetConfig(&cfg);
    if (shrErrFailed(rc)) {
        debugInfo(rc, debugSysTime, "%s:%d,v=%X\n", "swSysTimeSetTimeManual", __LINE__, shrErrReason(rc));
        return code(fn, shrErrReason(rc));
    }
    int64_t t = wallSeconds(date->year, date->month, date->day, date->hour, date->minute, date->second);
    t -= int64_t(cfg.zone) * 60;
    if (cfg.dstEnable) {
        const int64_t d = int64_t(cfg.rule.offset) * 60;
        // The wall time is tried as daylight time first and kept so if that instant lies in the
        // period. With the USA rule at zone -300, 01:30 on 3 November 2024 occurs twice; 05:30 UTC
        // is still inside, so the earlier, daylight one is chosen.
        if (swDstIsInPeriod(t - d, &cfg)) t -= d;
    }
    struct timespec ts {static_cast<time_t>(t), 0};
    if (plat_clock_settime(&ts) != 0) {
        logEvent<LOG_TIME_FAIL_SET>();
        return uint32_t(-1);
    }
    // The record may have changed meanwhile: only mode and source are ours.
    rc = ucSysTimeGetConfig(&cfg);
    if (shrErrOk(rc)) {
        cfg.mode = mode;
        cfg.timeSource = mode;
        rc = ucSysTimeSetConfig(&cfg);
    }
    // The clock has already been set at this point, so a failure here means that mode and source
    // were not saved, not that the time is unchanged.
    if (shrErrFailed(rc)) {
        debugInfo(rc, debugSysTime, "%s:%d,v=%X\n", "swSysTimeSetTimeManual", __LINE__, shrErrReason(rc));
        return code(fn, shrErrReason(rc));
    }
    // Sent last, so the timers are dropped only after the manual setting is stored; otherwise the
    // next periodic sync would replace the time just set.
    swSntpStop(SNTP_MSG_STOP);
    return code(fn, 0);
}

bool sysTimeZoneValid(int32_t zone) { return zone >= kSysTimeZoneMin && zone <= kSysTimeZoneMax; }

int32_t sysTimeZoneFromCode(int c) {
    // The code is 1300 plus 100 for each hour east of UTC, and the result is in minutes: 1850
    // gives 330 (+05:30) and 800 gives -300. Code 0 is taken as UTC.
    if (c == 0) c = 1300;
    return (3 * c - 3900) / 5;
}

// The sign is printed apart from the hours so that zones between -59 and -1
// minutes keep it through a save and replay.
void sysTimeZoneText(int32_t zone, bool utcForZero, char *buf, size_t size) {
    if (!buf || size == 0) return;
    if (zone == 0 && utcForZero) {
        std::snprintf(buf, size, "UTC");
        return;
    }
    // The size is split into hours and minutes without its sign: -30 becomes UTC-00:30, where -30
    // / 60 alone would be a plain 0.
    int32_t a = zone < 0 ? -zone : zone;
    std::snprintf(buf, size, "UTC%c%02d:%02d", zone < 0 ? '-' : '+', a / 60, a % 60);
}

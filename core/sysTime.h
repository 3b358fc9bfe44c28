// System time: local time, UTC, the zone and daylight saving, date and rule
// checks, manual setting. The clock runs in UTC; zone and daylight saving are
// applied here, never by the C library's calendar.
#pragma once
#include <cstdint>
#include <ctime>

#include "core/ucSysTime.h"

// Result codes (module 0x0C, apply layer) carry these reasons.
enum : uint32_t {
    SYSTIME_ERR_PARAM = 0x01,
    SYSTIME_ERR_MONTH = 0x21,
    SYSTIME_ERR_DAY = 0x22,
    SYSTIME_ERR_YEAR = 0x23,
    SYSTIME_ERR_HOUR = 0x24,
    SYSTIME_ERR_MINUTE = 0x25,
    SYSTIME_ERR_SECOND = 0x26,
    SYSTIME_ERR_SNTP = 0x2C,
    SYSTIME_ERR_DST_SHORT = 0x33,
};

// Zones the front ends accept, in minutes east of UTC.
inline constexpr int32_t kSysTimeZoneMin = -720;
inline constexpr int32_t kSysTimeZoneMax = 840;

// A calendar date as the front ends give it: month 1..12, full year.
struct SysTimeDate {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

int swSysTimeInit();
uint32_t swSysTimeGetConfig(SysTimeCfg *out);
uint32_t swSysTimeSetConfig(const SysTimeCfg *cfg);

uint32_t swSysTimeGetUtcSeconds(uint32_t *out);
uint32_t swSysTimeGetUtcTime(struct tm *out);
uint32_t swSysTimeGetCurYear(int *out);
uint32_t swSysTimeGetZoneOffset(int *out);
// Local wall time now: zone, plus daylight saving while in force.
uint32_t swSysTimeGetLocalTime(struct tm *out);

// A year of the Buddhist era (2543..2580) is rewritten in *date first.
uint32_t swSysTimeCheckDate(SysTimeDate *date);
int sysTimeDaysOfMonth(int year, int month);
// date is local wall time, daylight saving included.
uint32_t swSysTimeSetTimeManual(int mode, SysTimeDate *date);

// Day of the month of the week-th weekday (week 5: the last); 0 on failure.
int swDstNthWeekday(int year, int month, int week, int weekday);
uint32_t swDstGetPeriod(const SysTimeCfg *cfg, int64_t *start, int64_t *end, int year);
int swDstStartAfterEnd(const DstRule *rule, int year);
int swDstIsInPeriod(int64_t utc, const SysTimeCfg *cfg);
int swDstIsActive(int64_t utc);
int swDstIsInPeriodNow(const SysTimeCfg *cfg);
int swDstIsActiveNow();
int swDstIsEnabled();
int swDstGetOffset();
// The predefined rule of index 0..3; false for any other index.
bool swDstGetPredefined(int index, DstRule *out);
// Low byte 1 for a valid rule, 0 for an invalid one.
uint32_t swDstCheckRule(const DstRule *rule);
uint32_t swDstChangeCfg(const DstRule *rule, int enable);

// Zone texts and codes of the front ends.
// "UTC+05:30"; "UTC" for zone 0 when utcForZero.
void sysTimeZoneText(int32_t zone, bool utcForZero, char *buf, size_t size);
// CLI code c: (3c - 3900) / 5 minutes, 0 taken as 1300.
int32_t sysTimeZoneFromCode(int code);
bool sysTimeZoneValid(int32_t zone);

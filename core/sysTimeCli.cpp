/*
 * Turns command lines into changes of the stored time settings and the clock, and prints the
 * settings back for the user and for the running configuration. A setting command checks its
 * parameters, fills a SysTimeCfg, SysTimeDate or DstRule and passes it to the swSysTime or swDst
 * functions; NTP and daylight-saving changes that succeed also log an event. The show commands and
 * the running-configuration producer go the other way, from a fresh copy of the settings to text.
 * The word tables and the enum grammars must agree, because the produced lines are read again by
 * the same commands.
 */
#include "core/sysTimeCli.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "core/cli_core.h"
#include "core/cmdRow.h"
#include "core/logCodes.h"
#include "core/shr_err.h"
#include "core/sntpTask.h"
#include "core/sysTime.h"
#include "engine/cli_grammar.h"

namespace {

const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The index is the stored weekday itself, Sunday being 0, while months and weeks are stored from
// 1. A direct index needs a range check first; a lookup through word() needs the day plus one.
const char *const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// These must stay spelled as in the WEEK grammar, which reads them on replay; kWeeksShow serves
// the display alone.
const char *const kWeeksLower[] = {"first", "second", "third", "fourth", "last"};
const char *const kWeeksShow[] = {"First", "Second", "Third", "Fourth", "Last"};
// Spelled and ordered as in the style grammar, regions 1 to 4. A further region needs an entry
// here, one in that grammar and a higher limit in printDstLine.
const char *const kRegions[] = {"USA", "Australia", "Europe", "New-Zealand"};

// Looks up a one-based number and gives an empty text outside the table, so a bad stored value
// cannot index past the end: in kMonths 12 gives "Dec", while 0 and 13 give "". N is deduced from
// the array, so the limit follows the table's length.
template <size_t N>
const char *word(const char *const (&table)[N], int oneBased) {
    return oneBased >= 1 && size_t(oneBased) <= N ? table[oneBased - 1] : "";
}

// The settings keep addresses in host order and inet_ntop reads network order, hence htonl. A zero
// address comes out as four zeros, not as an empty text, so a printed NTP line keeps its full
// number of words.
std::string dotted(uint32_t hostOrder) {
    char buf[INET_ADDRSTRLEN];
    struct in_addr a {htonl(hostOrder)};
    inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}

// inet_pton takes four decimal parts and no host names. An all-zero address parses as well, which
// the replay of an NTP line without servers relies on. The output is written on success only.
bool parseDotted(const char *text, uint32_t *hostOrder) {
    struct in_addr a {};
    if (!text || inet_pton(AF_INET, text, &a) != 1) return false;
    *hostOrder = ntohl(a.s_addr);
    return true;
}

// The getter's result is dropped: v starts as the fallback and keeps it when nothing is written.
// Several callers choose a fallback that a later check refuses, such as 0 for an offset that must
// be at least 1.
int32_t intParam(ZuxParams *args, const char *name, int32_t fallback) {
    int32_t v = fallback;
    zux_param_get_int(args, name, &v);
    return v;
}

// The "startTime" and "endTime" texts of the daylight-saving commands.
bool dstTimes(ZuxParams *args, int *sh, int *sm, int *eh, int *em) {
    // Both buffers start empty, so a missing time reaches the parser as an empty text and is
    // refused. If the start time fails, the end time is not parsed, so callers may use the four
    // numbers only after true.
    char st[16] = {}, et[16] = {};
    zux_param_get_str(args, "startTime", st);
    zux_param_get_str(args, "endTime", et);
    return sysTimeParseHourMin(st, sh, sm) == 0 && sysTimeParseHourMin(et, eh, em) == 0;
}

uint32_t badTimeCode() { return shrErrMake(SHR_LAYER_CLI, SHR_MOD_TIME, 0, SYSTIME_ERR_PARAM); }

// Protects the lookups in printDstLine, where kWeekdays is indexed directly and a weekday of 7
// would read past its end. Week 5 stands for the last one in the month.
bool recurringInRange(const DstRecurring &c) {
    auto ok = [](int m, int w, int d, int h, int mi) {
        return m >= 1 && m <= 12 && w >= 1 && w <= 5 && d >= 0 && d <= 6 && h >= 0 && h <= 23 && mi >= 0 && mi <= 59;
    };
    return ok(c.startMonth, c.startWeek, c.startDay, c.startHour, c.startMin) &&
           ok(c.endMonth, c.endWeek, c.endDay, c.endHour, c.endMin);
}

// The day is held to 1..31 whatever the month, the same limits as the grammar of the date command.
bool dateInRange(const DstDate &d) {
    auto ok = [](int m, int day, int h, int mi) {
        return m >= 1 && m <= 12 && day >= 1 && day <= 31 && h >= 0 && h <= 23 && mi >= 0 && mi <= 59;
    };
    return ok(d.startMonth, d.startDay, d.startHour, d.startMin) && ok(d.endMonth, d.endDay, d.endHour, d.endMin);
}

// Writes a rule as the command that stores it again, so the order of words must match the dst
// grammars below. A rule out of range, or of another mode, gives no line at all, since a line with
// an empty word could not be replayed.
void printDstLine(ZuxEnv *env, const SysTimeCfg &c) {
    const DstRule &r = c.rule;
    if (r.mode == DST_MODE_RECURRING && recurringInRange(r.rec)) {
        // The command puts week and weekday before the month, unlike DstRecurring, which starts
        // with the month. Week 5, weekday 0, month 3 at 1:00 prints as "last Sun Mar 01:00".
        const DstRecurring &x = r.rec;
        zux_printf(env, "system-time dst recurring %s %s %s %02d:%02d %s %s %s %02d:%02d %d",
                   word(kWeeksLower, x.startWeek), kWeekdays[x.startDay], word(kMonths, x.startMonth), x.startHour,
                   x.startMin, word(kWeeksLower, x.endWeek), kWeekdays[x.endDay], word(kMonths, x.endMonth),
                   x.endHour, x.endMin, r.offset);
    } else if (r.mode == DST_MODE_DATE && dateInRange(r.date)) {
        const DstDate &x = r.date;
        zux_printf(env, "system-time dst date %s %d %02d:%02d %d %s %d %02d:%02d %d %d", word(kMonths, x.startMonth),
                   x.startDay, x.startHour, x.startMin, x.startYear, word(kMonths, x.endMonth), x.endDay, x.endHour,
                   x.endMin, x.endYear, r.offset);
    } else if (r.mode == DST_MODE_PREDEFINED && r.region >= 1 && r.region <= 4) {
        // No times or offset are printed: the command takes the region alone and fetches the rest
        // through swDstGetPredefined.
        zux_printf(env, "system-time dst predefined %s", kRegions[r.region - 1]);
    }
}

// Common ending of the predefined, recurring and disabling commands. logEvent takes its code as a
// template argument, so the run-time logCode has to be turned into one by a branch; a code other
// than the enabling one logs the disabling event.
int dstStored(ZuxEnv *env, uint32_t rc, uint32_t logCode) {
    if (shrErrFailed(rc)) return zux_cli_error(env, int(rc), -1);
    if (logCode == LOG_TIME_ENABLE_DAYLIGHT_SAVING)
        logEvent<LOG_TIME_ENABLE_DAYLIGHT_SAVING>();
    else
        logEvent<LOG_TIME_DISABLE_DAYLIGHT_SAVING>();
    return 0;
}

CmdTable l_cmds;

}  // namespace

// Words of the daylight-saving rules; the producer's lines read back through them.
#define MONTH "enum(Jan=1|Feb=2|Mar=3|Apr=4|May=5|Jun=6|Jul=7|Aug=8|Sep=9|Oct=10|Nov=11|Dec=12)"
#define WEEK "enum(first=1|second=2|third=3|fourth=4|last=5)"
// Sunday is 0 here because the number goes unchanged into DstRecurring's weekday fields.
#define DAY "enum(Sun=0|Mon=1|Tue=2|Wed=3|Thu=4|Fri=5|Sat=6)"

// Reads one or two groups of digits split by a colon. A lone hour leaves the minute 0, so "7"
// gives 7:00, and "07:30" gives 7 and 30. The outputs are untouched on failure.
int sysTimeParseHourMin(const char *text, int *hour, int *minute) {
    if (!text || !hour || !minute) return -1;
    const size_t n = std::strlen(text);
    if (n == 0 || n > 5) return -1;
    int parts[2] = {0, 0}, digits[2] = {0, 0}, part = 0;
    for (const char *p = text; *p; ++p) {
        if (*p == ':') {
            if (++part > 1) return -1;
        } else if (*p >= '0' && *p <= '9') {
            // At most five characters get here, so a part stays below 100000 and the
            // multiplication cannot overflow.
            parts[part] = parts[part] * 10 + (*p - '0');
            ++digits[part];
        } else {
            return -1;
        }
    }
    // Digits are counted apart from the values because a value of 0 cannot tell "0:00" from ":00".
    // An empty hour is refused, and so is a colon with nothing after it, as in "7:".
    if (digits[0] == 0 || (part == 1 && digits[1] == 0)) return -1;
    if (parts[0] > 24 || parts[1] > 59) return -1;
    *hour = parts[0];
    *minute = parts[1];
    return 0;
}

// Inverse of sysTimeZoneFromCode, used as the converter of the grammar's timezone type. Plain
// "UTC" is code 1300, and codes rise eastwards from there: five code steps make three minutes.
int sysTimeZoneCode(const char *w, int32_t *code) {
    if (!w || !code) return -1;
    if (std::strcmp(w, "UTC") == 0) {
        *code = 1300;
        return 0;
    }
    char sign = 0;
    int h = -1, m = -1, end = 0;
    auto digit = [&](int i) { return w[i] >= '0' && w[i] <= '9'; };
    // The length test comes first so that digit() stays inside the text. The digit tests are
    // needed because %2d skips blanks and accepts a sign: "UTC+ 5:30" also has nine characters and
    // would otherwise be read as 05:30.
    if (std::strlen(w) != 9 || !digit(4) || !digit(5) || !digit(7) || !digit(8) || std::sscanf(w, "UTC%c%2d:%2d%n", &sign, &h, &m, &end) != 3 || end != 9) return -1;
    if ((sign != '+' && sign != '-') || h < 0 || m < 0 || m > 59) return -1;
    const int32_t minutes = (sign == '-' ? -1 : 1) * (h * 60 + m);
    // The bounds apply to signed minutes, so the two sides differ: "UTC+14:00" passes at 840,
    // while "UTC-14:00" is refused because the lowest zone is -720.
    if (!sysTimeZoneValid(minutes)) return -1;
    // The smallest code whose truncated division gives the minutes back.
    const int32_t a = h * 60 + m;
    // This is 5a/3 rounded up. For +05:30, a is 330 and the step 1652/3 = 550, giving code 1850;
    // back again, (3*1850 - 3900)/5 = 330. For a of 31 the step is 52, and 156/5 truncates to 31,
    // where a step of 51 would give 30.
    const int32_t step = (5 * a + 2) / 3;
    *code = 1300 + (sign == '-' ? -step : step);
    return 0;
}

// Produces the lines that rebuild the time settings when replayed. Settings still at the factory
// zone with no servers print no NTP line, though an enabled daylight-saving rule is printed
// regardless.
int zux_sysTime_config_get(ZuxEnv *env, ZuxParams *args) {
    int32_t type = -1;
    if (zux_param_get_int(args, "config_type", &type) != 0) return -1;
    if (type == 4 || type == 5) {
        int32_t id = 0;
        zux_param_get_int(args, type == 4 ? "vid" : "lagId", &id);
        return -1;
    }
    if (type != 1) return -1;
    SysTimeCfg c;
    if (shrErrFailed(swSysTimeGetConfig(&c))) return 1;
    if (!(c.zone == kSysTimeFactoryZone && c.ntpServer == 0 && c.ntpBackup == 0)) {
        char zone[16];
        sysTimeZoneText(c.zone, true, zone, sizeof zone);
        // The zone has no command of its own, so this line is needed even when just the zone was
        // changed. Zone 0 is asked for as plain "UTC", a form sysTimeZoneCode accepts.
        zux_printf(env, "%s %s %s %s %d", "system-time ntp", zone, dotted(c.ntpServer).c_str(),
                   dotted(c.ntpBackup).c_str(), c.updateRate);
        // The date is a fixed text, not the present time. It follows the NTP line because that
        // command, when replayed, sets mode 2.
        if (c.ntpServer == 0 && c.ntpBackup == 0) zux_printf(env, "system-time manual 01/01/2014-00:00:00");
    }
    if (c.dstEnable) printDstLine(env, c);
    return 1;
}
ZUX_HANDLER_DOC(l_cmds, zux_sysTime_config_get, "config_type:int", "1 its lines of the running configuration printed (none when the settings are unreadable); -1 config_type missing or not 1 (4 and 5, a VLAN's and a link aggregation's lines, have none)");

int zux_cli_showSysTime(ZuxEnv *env, ZuxParams *) {
    SysTimeCfg c;
    struct tm tm {};
    if (shrErrFailed(swSysTimeGetConfig(&c)) || shrErrFailed(swSysTimeGetLocalTime(&tm))) return -1;
    char text[32];
    // asctime_r needs 26 bytes for a four-digit year and ends its text with a newline, so the time
    // line below is followed by an extra line break.
    if (!asctime_r(&tm, text)) return -1;
    zux_print(env, "\r\n");
    // The record's source changes only with a manual setting: the clock set by
    // the time task since the last manual setting came from NTP.
    const bool ntp = c.timeSource == 2 || (c.mode != 0 && swSntpGetStatus() == SNTP_STATUS_OK);
    zux_printf(env, "\tCurrent time source : %s\r\n", ntp ? "NTP Server" : "Manual");
    zux_printf(env, "\tCurrent system time : %s\r\n", text);
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showSysTime, CliMode::Privileged, "show system-time", "Show the system time");

// Unreadable settings print nothing and still count as success, unlike in zux_cli_showSysTime,
// which returns -1.
int zux_cli_showSysTimeDst(ZuxEnv *env, ZuxParams *) {
    SysTimeCfg c;
    if (shrErrFailed(swSysTimeGetConfig(&c))) return 0;
    if (!c.dstEnable) {
        zux_print(env, "    DST(daylight saving time) is not enabled\r\n");
        return 0;
    }
    const DstRule &r = c.rule;
    if (r.mode == DST_MODE_DATE) {
        const DstDate &d = r.date;
        zux_printf(env, "    DST starts at %02d:%02d:%02d on %s %d %d\r\n", d.startHour, d.startMin, 0,
                   word(kMonths, d.startMonth), d.startDay, d.startYear);
        zux_printf(env, "    DST ends  at  %02d:%02d:%02d on %s %d %d\r\n", d.endHour, d.endMin, 0,
                   word(kMonths, d.endMonth), d.endDay, d.endYear);
        zux_printf(env, "    DST offset is %d minutes\r\n", r.offset);
        zux_print(env, "    DST configuration is one-off\r\n");
        return 0;
    }
    // Whatever is not a date rule is shown from the recurring fields, and that includes a
    // predefined region's rule.
    const DstRecurring &x = r.rec;
    // Weekdays are stored from 0 and word() counts from 1, hence the added one: stored 0 becomes 1
    // and shows "Sun". Going through word() keeps an out-of-range value from indexing past the
    // table.
    zux_printf(env, "    DST starts at %02d:%02d:%02d on %s %s in %s\r\n", x.startHour, x.startMin, 0,
               word(kWeeksShow, x.startWeek), word(kWeekdays, x.startDay + 1), word(kMonths, x.startMonth));
    zux_printf(env, "    DST ends  at  %02d:%02d:%02d on %s %s in %s\r\n", x.endHour, x.endMin, 0,
               word(kWeeksShow, x.endWeek), word(kWeekdays, x.endDay + 1), word(kMonths, x.endMonth));
    zux_printf(env, "    DST offset is %d\r\n", r.offset);
    zux_print(env, "    DST configuration is recurring\r\n");
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showSysTimeDst, CliMode::Privileged, "show system-time dst", "Show daylight saving");

int zux_cli_showSysTimeNtp(ZuxEnv *env, ZuxParams *) {
    SysTimeCfg c;
    if (shrErrFailed(swSysTimeGetConfig(&c))) return 0;
    // zux_cli_sysTimeNtp stores mode 2. Under another mode the servers are not shown, even if the
    // record still holds some.
    if (c.mode != 2) {
        zux_print(env, "    NTP is not enabled\r\n");
        return 0;
    }
    char zone[16];
    sysTimeZoneText(c.zone, false, zone, sizeof zone);
    zux_printf(env, "    Time zone : %s\r\n", zone);
    zux_printf(env, "    Prefered NTP server: %s\r\n", dotted(c.ntpServer).c_str());
    zux_printf(env, "    Backup NTP server: %s\r\n", dotted(c.ntpBackup).c_str());
    zux_printf(env, "    Update Rate: %d hour(s)\r\n", c.updateRate);
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showSysTimeNtp, CliMode::Privileged, "show system-time ntp", "Show the NTP settings");

int zux_cli_sysTimeManual(ZuxEnv *env, ZuxParams *args) {
    char text[64] = {};
    if (zux_param_get_str(args, "time", text) != 0) return 0;
    SysTimeDate d{};
    // Nineteen is the exact length of MM/DD/YYYY-HH:MM:SS, which forces leading zeros, as sscanf
    // alone would take "1/2/2014". The ranges are not tested here; a refusal by
    // swSysTimeSetTimeManual ends in the same message.
    if (std::strlen(text) == 19 &&
        std::sscanf(text, "%d/%d/%d-%d:%d:%d", &d.month, &d.day, &d.year, &d.hour, &d.minute, &d.second) == 6 &&
        shrErrOk(swSysTimeSetTimeManual(0, &d)))
        return 0;
    zux_print(env, "Invalid parameter, MM/DD/YYYY-HH:MM:SS");
    return -1;
}
CLI_CMD(l_cmds, zux_cli_sysTimeManual, CliMode::Config, "system-time manual {time:word(32)}", "Set the time (MM/DD/YYYY-HH:MM:SS)");

// The parameters are checked before the settings are read, so a wrong one changes nothing. Each of
// these checks prints its own text and returns 1, while a failure of the store goes through
// zux_cli_error.
int zux_cli_sysTimeNtp(ZuxEnv *env, ZuxParams *args) {
    const int32_t zoneCode = intParam(args, "timeZone", 0);
    const int32_t rate = intParam(args, "rate", 0);
    char prefer[32] = {}, backup[32] = {};
    zux_param_get_str(args, "sntpServer", prefer);
    zux_param_get_str(args, "backServer", backup);
    uint32_t p = 0, b = 0;
    if (rate < 1 || rate > 24) {
        zux_print(env, "  Rate is out of range.");
        return 1;
    }
    if (!parseDotted(prefer, &p)) {
        zux_print(env, " NTP server IP address is invalid.");
        return 1;
    }
    if (!parseDotted(backup, &b)) {
        zux_print(env, " NTP backup server IP address is invalid.");
        return 1;
    }
    SysTimeCfg c;
    uint32_t rc = swSysTimeGetConfig(&c);
    if (shrErrOk(rc)) {
        // The record is read, altered and written back whole, so the daylight-saving rule in it
        // survives. A missing zone leaves code 0, which sysTimeZoneFromCode takes as 1300, that is
        // UTC.
        c.zone = sysTimeZoneFromCode(zoneCode);
        c.ntpServer = p;
        c.ntpBackup = b;
        c.updateRate = rate;
        c.mode = 2;
        rc = swSysTimeSetConfig(&c);
    }
    // Asked for after the store has succeeded: swSysTimeSetSntp takes no arguments, so the new
    // servers are not handed to it directly.
    if (shrErrOk(rc)) rc = swSysTimeSetSntp();
    if (shrErrFailed(rc)) return zux_cli_error(env, int(rc), -1);
    logEvent<LOG_TIME_GET_NTP_SERVER>();
    return 0;
}
CLI_CMD(l_cmds, zux_cli_sysTimeNtp, CliMode::Config,
        "system-time ntp {timeZone:timezone} {sntpServer:word(31)} {backServer:word(31)} {rate:int}",
        "Zone, preferred and backup NTP server, update rate in hours");

int zux_cli_sysTimeDstDate(ZuxEnv *env, ZuxParams *args) {
    const int32_t startYear = intParam(args, "startYear", 2010), endYear = intParam(args, "endYear", 2010);
    const int32_t offset = intParam(args, "offset", 0);
    // Compared as full integers, before the years are narrowed to 16 bits. Equal years pass here,
    // which leaves the order of dates within one year to swDstChangeCfg.
    if (endYear < startYear) {
        zux_print(env, "must start year <= endYear");
        return 1;
    }
    if (offset < 1 || offset > 1440) {
        zux_print(env, "The offset is out of range [1-1440]minutes.");
        return 1;
    }
    int sh, sm, eh, em;
    if (!dstTimes(args, &sh, &sm, &eh, &em)) return zux_cli_error(env, int(badTimeCode()), -1);
    DstRule r{};
    r.mode = DST_MODE_DATE;
    r.offset = uint16_t(offset);
    r.date = DstDate{uint16_t(startYear), uint8_t(intParam(args, "startMonth", 0)),
                     uint8_t(intParam(args, "startDay", 0)), uint8_t(sh), uint8_t(sm), uint16_t(endYear),
                     uint8_t(intParam(args, "endMonth", 0)), uint8_t(intParam(args, "endDay", 0)), uint8_t(eh),
                     uint8_t(em)};
    // A refusal is reported with one general text instead of the error code, which is why this
    // command does not end in dstStored.
    if (shrErrFailed(swDstChangeCfg(&r, 1))) {
        zux_print(env, "Invalid config");
        return 1;
    }
    logEvent<LOG_TIME_ENABLE_DAYLIGHT_SAVING>();
    return 0;
}
CLI_CMD(l_cmds, zux_cli_sysTimeDstDate, CliMode::Config,
        "system-time dst date {startMonth:" MONTH "} {startDay:int(1-31)} {startTime:word(8)} {startYear:int} "
        "{endMonth:" MONTH "} {endDay:int(1-31)} {endTime:word(8)} {endYear:int} {offset:int}",
        "One-off daylight saving period");

int zux_cli_sysTimeDstPredefined(ZuxEnv *env, ZuxParams *args) {
    DstRule r{};
    // Styles count from 1 and the predefined rules from 0: Europe is style 3 and index 2.
    swDstGetPredefined(intParam(args, "style", 0) - 1, &r);
    return dstStored(env, swDstChangeCfg(&r, 1), LOG_TIME_ENABLE_DAYLIGHT_SAVING);
}
CLI_CMD(l_cmds, zux_cli_sysTimeDstPredefined, CliMode::Config, "system-time dst predefined {style:enum(USA=1|Australia=2|Europe=3|New-Zealand=4)}",
        "Daylight saving rule of a region");

int zux_cli_noSysTimeDst(ZuxEnv *env, ZuxParams *) {
    DstRule r{};
    return dstStored(env, swDstChangeCfg(&r, 0), LOG_TIME_DISABLE_DAYLIGHT_SAVING);
}
CLI_CMD(l_cmds, zux_cli_noSysTimeDst, CliMode::Config, "no system-time dst", "Disable daylight saving");

int zux_cli_sysTimeDstRecurring(ZuxEnv *env, ZuxParams *args) {
    const int32_t offset = intParam(args, "offset", 0);
    if (offset < 1 || offset > 1440) {
        zux_print(env, "The offset is out of range.");
        return 1;
    }
    int sh, sm, eh, em;
    if (!dstTimes(args, &sh, &sm, &eh, &em)) return zux_cli_error(env, int(badTimeCode()), -1);
    DstRule r{};
    r.mode = DST_MODE_RECURRING;
    r.offset = uint16_t(offset);
    // DstRecurring starts with the month, so the values are not in the order of the command's
    // words. The weekday falls back to -1 because 0 is Sunday; narrowed to a byte it becomes 255,
    // which is no weekday. For month and week 0 is already out of range.
    r.rec = DstRecurring{uint8_t(intParam(args, "startMonth", 0)), uint8_t(intParam(args, "startWeek", 0)),
                         uint8_t(intParam(args, "startDay", -1)),  uint8_t(sh),
                         uint8_t(sm),                              uint8_t(intParam(args, "endMonth", 0)),
                         uint8_t(intParam(args, "endWeek", 0)),    uint8_t(intParam(args, "endDay", -1)),
                         uint8_t(eh),                              uint8_t(em),
                         {0, 0}};
    return dstStored(env, swDstChangeCfg(&r, 1), LOG_TIME_ENABLE_DAYLIGHT_SAVING);
}
CLI_CMD(l_cmds, zux_cli_sysTimeDstRecurring, CliMode::Config,
        "system-time dst recurring {startWeek:" WEEK "} {startDay:" DAY "} {startMonth:" MONTH "} {startTime:word(8)} "
        "{endWeek:" WEEK "} {endDay:" DAY "} {endMonth:" MONTH "} {endTime:word(8)} {offset:int}",
        "Recurring daylight saving rule");

int zux_cli_TimeMinutesOffset(ZuxEnv *, ZuxParams *) {
    SysTimeCfg c;
    if (shrErrFailed(swSysTimeGetConfig(&c))) return -1;
    // Adding 720 lifts the lowest zone, -720, to 0, so a valid result is never negative and -1
    // stays free for failure. Zone 60 with a running 60-minute rule gives 60 + 720 + 60 = 840.
    int minutes = c.zone + 720;
    if (c.dstEnable && swDstIsInPeriodNow(&c)) minutes += c.rule.offset;
    return minutes;
}
ZUX_HANDLER_DOC(l_cmds, zux_cli_TimeMinutesOffset, "", "the local time's offset from UTC in minutes plus 720 (summer time counted while it runs); -1 the time settings unreadable");

#undef MONTH
#undef WEEK
#undef DAY

int sysTimeCliRegister() {
    // The converter is registered ahead of the commands because the NTP command's grammar names
    // the type "timezone".
    int rc = cli_grammar_converter("timezone", sysTimeZoneCode, "UTC[+|-HH:MM]");
    // The results are combined with |= so that the commands are registered even if the converter
    // was refused; a failure of either call gives -1.
    rc |= cmdRegister(ZUX_MOD_TIME, l_cmds);
    cli_running_config_register(kCoreProcess, ZUX_MOD_TIME, "zux_sysTime_config_get", 50);
    return rc ? -1 : 0;
}

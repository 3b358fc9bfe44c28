/*
 * Serves the web pages for date, time, NTP servers and daylight saving: form fields come in as
 * parameters, and a JSON tree goes out. Setting handlers check the form, store it through the
 * swSysTime and swDst functions, then build the same reply as the reading handlers, so the page
 * shows what is now stored. The daylight-saving reply also depends on g_form, shared by all
 * requests under g_formMutex, which remembers the numbers shown for the modes not in use.
 */
#include "core/sysTimeWeb.h"

#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/cmdRow.h"
#include "core/debugSwitch.h"
#include "core/jsonPrint.h"
#include "core/logCodes.h"
#include "core/shr_err.h"
#include "core/sntpTask.h"
#include "core/sysTime.h"

namespace {

// The daylight-saving form's numbers, in reply order. Each reply refreshes
// the stored rule's part; the rest keep what the last reply showed.
enum DstKey {
    // The order is binding: kDstKeys is indexed by these values, and sysTimeDstReply copies eleven
    // numbers at once into the run from K_REC_OFFSET to K_END_MIN and eleven into the run from
    // K_DATE_OFFSET to K_ED_MIN. In the date run the day stands before the month.
    K_MODE, K_COUNTRY, K_REC_OFFSET, K_START_COUNT, K_START_WEEKDAY, K_START_MONTH, K_START_HOUR, K_START_MIN,
    K_END_COUNT, K_END_WEEKDAY, K_END_MONTH, K_END_HOUR, K_END_MIN, K_DATE_OFFSET, K_SD_YEAR, K_SD_DAY,
    K_SD_MONTH, K_SD_HOUR, K_SD_MIN, K_ED_YEAR, K_ED_DAY, K_ED_MONTH, K_ED_HOUR, K_ED_MIN, K_COUNT
};
constexpr const char *kDstKeys[K_COUNT] = {
    "dstMode",       "modeCountry",    "recurringTimeOffset", "startCount",    "startWeekday",  "startMonth",
    "startHour",     "startMin",       "endCount",            "endWeekday",    "endMonth",      "endHour",
    "endMin",        "dateTimeOffset", "startDateYear",       "startDateDay",  "startDateMonth", "startDateHour",
    "startDateMin",  "endDateYear",    "endDateDay",          "endDateMonth",  "endDateHour",   "endDateMin"};

std::mutex g_formMutex;
// Shown until a stored rule replaces them: a recurring rule from the last Sunday of March to the
// last Sunday of October, and a dated one from 1 March to 1 October 2014, with changes at 1:00 and
// an offset of 60 minutes.
int g_form[K_COUNT] = {0, 1, 60, 5, 0, 3, 1, 0, 5, 0, 10, 1, 0, 60, 2014, 1, 3, 1, 0, 2014, 1, 10, 1, 0};

// Zero means no server, and the page gets an empty field for it. dottedOrZero turns an empty field
// back into zero, so an unset server survives a round trip.
std::string dottedOrEmpty(uint32_t hostOrder) {
    if (!hostOrder) return "";
    char buf[INET_ADDRSTRLEN];
    struct in_addr a {htonl(hostOrder)};
    inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}

// A text that does not parse counts as no server rather than as an error.
uint32_t dottedOrZero(const char *text) {
    struct in_addr a {};
    return text && inet_pton(AF_INET, text, &a) == 1 ? ntohl(a.s_addr) : 0;
}

// The returned tree owns data, so the caller frees the root and must not free data separately.
cJSON *envelope(bool success, cJSON *data) {
    cJSON *root = cJSON_CreateObject();
    cJSON_AddBoolToObject(root, "timeout", false);
    cJSON_AddBoolToObject(root, "success", success);
    cJSON_AddItemToObject(root, "data", data);
    return root;
}

// Prints the tree, then frees it, so a caller must not use it afterwards. The 0 suits handlers
// without a result of their own; the setting handlers return their own code on success.
int reply(ZuxEnv *env, cJSON *tree) {
    httpJsonPrint(env, tree);
    cJSON_Delete(tree);
    return 0;
}

// A missing field yields -1, which stays distinct from a genuine 0 such as Sunday, midnight or
// mode 0.
int32_t intParam(ZuxParams *args, const char *name) {
    int32_t v = -1;
    zux_param_get_int(args, name, &v);
    return v;
}

// A missing field's -1 becomes 255 here, which is no month, day, week, weekday, hour or minute.
uint8_t u8(int32_t v) { return static_cast<uint8_t>(v); }

// The rule of the web form; false when the form is refused before storing.
bool dstRuleFromForm(ZuxParams *args, DstRule *r) {
    *r = DstRule{};
    // The form counts its modes from 0: predefined, recurring, dated. A missing mode is -1 and
    // falls to the default, so it is refused.
    switch (intParam(args, "dstMode")) {
    case 0:
        // The form's country is already the index 0..3, whereas the command line counts its styles
        // from 1.
        swDstGetPredefined(intParam(args, "modeCountry"), r);
        return true;
    case 1: {
        const int32_t offset = intParam(args, "recurringTimeOffset");
        // The offset is tested before it is narrowed to 16 bits, since 65537 would otherwise turn
        // into 1. The calendar fields are left to swDstChangeCfg.
        if (offset < 1 || offset > 1440) return false;
        r->mode = DST_MODE_RECURRING;
        r->offset = uint16_t(offset);
        r->rec = DstRecurring{u8(intParam(args, "startMonth")), u8(intParam(args, "startCount")),
                              u8(intParam(args, "startWeekday")), u8(intParam(args, "startHour")),
                              u8(intParam(args, "startMin")),     u8(intParam(args, "endMonth")),
                              u8(intParam(args, "endCount")),     u8(intParam(args, "endWeekday")),
                              u8(intParam(args, "endHour")),      u8(intParam(args, "endMin")),
                              {0, 0}};
        return true;
    }
    case 2: {
        const int32_t offset = intParam(args, "dateTimeOffset");
        const int32_t sy = intParam(args, "startDateYear"), ey = intParam(args, "endDateYear");
        // Equal years are allowed. The years are compared as the signed numbers received, so a
        // form with just the end year missing has -1 there and is refused.
        if (ey < sy || offset < 1 || offset > 1440) return false;
        r->mode = DST_MODE_DATE;
        r->offset = uint16_t(offset);
        r->date = DstDate{uint16_t(sy), u8(intParam(args, "startDateMonth")), u8(intParam(args, "startDateDay")),
                          u8(intParam(args, "startDateHour")), u8(intParam(args, "startDateMin")), uint16_t(ey),
                          u8(intParam(args, "endDateMonth")), u8(intParam(args, "endDateDay")),
                          u8(intParam(args, "endDateHour")), u8(intParam(args, "endDateMin"))};
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

// Disabling needs no rule, so an empty one is passed. The event is logged after success only, and
// callers need not log it again.
uint32_t sysTimeDisableDst() {
    DstRule none{};
    uint32_t rc = swDstChangeCfg(&none, 0);
    if (shrErrOk(rc)) logEvent<LOG_TIME_DISABLE_DAYLIGHT_SAVING>();
    return rc;
}

cJSON *sysTimeDateTimeReply(bool success) {
    SysTimeCfg c;
    // The reply is built even when the settings cannot be read, with the factory values in their
    // place.
    if (shrErrFailed(swSysTimeGetConfig(&c))) ucSysTime_setFactory(&c);
    struct tm tm {};
    swSysTimeGetLocalTime(&tm);
    char date[40], time[40];
    // struct tm counts months from 0 and years from 1900: tm_mon 2 and tm_year 114 give month 03
    // of 2014.
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    cJSON *data = cJSON_CreateObject();
    cJSON_AddNumberToObject(data, "errCode", 0);
    // Shifted so that the page sees no negative number: zones -720 to 840 become 0 to 1560. The
    // setting handler subtracts the same 720.
    cJSON_AddNumberToObject(data, "timezone", c.zone + 720);
    cJSON_AddStringToObject(data, "date", date);
    cJSON_AddStringToObject(data, "time", time);
    cJSON_AddStringToObject(data, "ntp1", dottedOrEmpty(c.ntpServer).c_str());
    cJSON_AddStringToObject(data, "ntp2", dottedOrEmpty(c.ntpBackup).c_str());
    return envelope(success, data);
}

cJSON *sysTimeDstReply(bool success) {
    SysTimeCfg c;
    const bool readable = shrErrOk(swSysTimeGetConfig(&c));
    // The settings are looked at only if they could be read; an unreadable record shows as
    // daylight saving off.
    const bool enabled = readable && c.dstEnable;
    int form[K_COUNT];
    {
        std::lock_guard<std::mutex> lock(g_formMutex);
        // While daylight saving is off the remembered numbers stay as they are, so the page still
        // offers the last rule shown.
        if (enabled) {
            const DstRule &r = c.rule;
            // The form's modes start at 0 and the stored ones at 1. This must remain the inverse
            // of the cases in dstRuleFromForm.
            g_form[K_MODE] = r.mode - 1;
            if (r.mode == DST_MODE_PREDEFINED) {
                g_form[K_COUNTRY] = r.region - 1;
            } else if (r.mode == DST_MODE_RECURRING) {
                const DstRecurring &x = r.rec;
                const int v[] = {r.offset,   x.startWeek, x.startDay, x.startMonth, x.startHour, x.startMin,
                                 x.endWeek,  x.endDay,    x.endMonth, x.endHour,    x.endMin};
                // v must list its values in the order of the DstKey run it overwrites, and be
                // exactly as long; a value too many would spill into the date numbers.
                std::memcpy(&g_form[K_REC_OFFSET], v, sizeof v);
            } else if (r.mode == DST_MODE_DATE) {
                const DstDate &x = r.date;
                const int v[] = {r.offset,    x.startYear, x.startDay, x.startMonth, x.startHour, x.startMin,
                                 x.endYear,   x.endDay,    x.endMonth, x.endHour,    x.endMin};
                std::memcpy(&g_form[K_DATE_OFFSET], v, sizeof v);
            }
        }
        // Copied under the lock so that the JSON is built outside it, from numbers that another
        // request cannot change halfway.
        std::memcpy(form, g_form, sizeof form);
    }
    cJSON *data = cJSON_CreateObject();
    cJSON_AddBoolToObject(data, "dstStatus", enabled);
    for (int k = 0; k < K_COUNT; ++k) cJSON_AddNumberToObject(data, kDstKeys[k], form[k]);
    return envelope(success, data);
}

namespace {
CmdTable l_cmds;
}  // namespace

int zux_http_DateTimeCfgVskHtmGet(ZuxEnv *env, ZuxParams *) { return reply(env, sysTimeDateTimeReply(true)); }
ZUX_HANDLER_DOC(l_cmds, zux_http_DateTimeCfgVskHtmGet, "", "0");

// Zone, date and time are required, and must be well formed even if the clock is not to be set.
// The servers may be missing; 15 characters is the longest dotted address.
int zux_http_DateTimeCfgVskHtmSet(ZuxEnv *env, ZuxParams *args) {
    char date[32] = {}, time[32] = {}, ntp1[32] = {}, ntp2[32] = {};
    int32_t zone = 0, changed = 0;
    bool ok = zux_param_get_int(args, "timezone", &zone) == 0 && zux_param_get_str(args, "date", date) == 0 &&
              zux_param_get_str(args, "time", time) == 0;
    zux_param_get_str(args, "ntp1", ntp1);
    zux_param_get_str(args, "ntp2", ntp2);
    zux_param_get_int(args, "isTimeChanged", &changed);
    SysTimeDate d{};
    ok = ok && std::strlen(date) == 10 && std::strlen(time) == 8 && std::strlen(ntp1) <= 15 &&
         std::strlen(ntp2) <= 15 && std::sscanf(date, "%d/%d/%d", &d.month, &d.day, &d.year) == 3 &&
         std::sscanf(time, "%d:%d:%d", &d.hour, &d.minute, &d.second) == 3;
    // A zone outside what the device can show and replay is refused.
    ok = ok && sysTimeZoneValid(zone - 720);
    if (ok) {
        SysTimeCfg c;
        uint32_t rc = swSysTimeGetConfig(&c);
        if (shrErrOk(rc)) {
            c.zone = zone - 720;
            c.ntpServer = dottedOrZero(ntp1);
            c.ntpBackup = dottedOrZero(ntp2);
            // The form has no field for the update rate, so saving it sets 24 whatever was stored
            // before.
            c.updateRate = 24;
            rc = swSysTimeSetConfig(&c);
        }
        // The clock is set only on an explicit 1, so saving a zone or server does not put it back
        // to the moment the page was loaded. The zone is stored first because the date is local
        // time.
        if (shrErrOk(rc) && changed == 1) rc = swSysTimeSetTimeManual(0, &d);
        ok = shrErrOk(rc);
    }
    reply(env, sysTimeDateTimeReply(ok));
    return ok ? ZUX_HTTP_REPLY_DONE : 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_DateTimeCfgVskHtmSet, "timezone:int date:text time:text ntp1:text ntp2:text isTimeChanged:int", "17893 applied; 0 refused (the reply's success is false): timezone, date (MM/DD/YYYY) or time (hh:mm:ss) missing or malformed, or the change refused");

int zux_http_DateTimeCfgVskHtmGmt(ZuxEnv *env, ZuxParams *) {
    // The request is made first, so the reply reads the settings and the clock afterwards.
    const bool ok = shrErrOk(swSysTimeSetSntp());
    return reply(env, sysTimeDateTimeReply(ok));
}
ZUX_HANDLER_DOC(l_cmds, zux_http_DateTimeCfgVskHtmGmt, "", "0 (the reply's success says whether the NTP request was made)");

int zux_http_DstCfgVskHtmGet(ZuxEnv *env, ZuxParams *) { return reply(env, sysTimeDstReply(true)); }
ZUX_HANDLER_DOC(l_cmds, zux_http_DstCfgVskHtmGet, "", "0");

int zux_http_DstCfgVskHtmSet(ZuxEnv *env, ZuxParams *args) {
    bool ok;
    // A missing dstStatus is -1 and takes the enabling branch, where the form must still give a
    // valid mode.
    if (intParam(args, "dstStatus") == 0) {
        ok = shrErrOk(sysTimeDisableDst());
    } else {
        DstRule r;
        ok = dstRuleFromForm(args, &r) && shrErrOk(swDstChangeCfg(&r, 1));
        if (ok) logEvent<LOG_TIME_ENABLE_DAYLIGHT_SAVING>();
    }
    SysTimeCfg c;
    // Read here because sysTimeDstReply would show unreadable settings as daylight saving off;
    // this way the error code is returned instead.
    uint32_t rc = swSysTimeGetConfig(&c);
    if (shrErrFailed(rc)) {
        debugInfo(rc, debugSysTime, "%s:%d,v=%X\n", "zux_http_DstCfgVskHtmSet", __LINE__, shrErrReason(rc));
        return int(rc);
    }
    reply(env, sysTimeDstReply(ok));
    return ok ? ZUX_HTTP_REPLY_DONE : 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_DstCfgVskHtmSet, "dstStatus:int dstMode:int modeCountry:int recurringTimeOffset:int startMonth:int startCount:int startWeekday:int startHour:int startMin:int endMonth:int endCount:int endWeekday:int endHour:int endMin:int dateTimeOffset:int startDateYear:int startDateMonth:int startDateDay:int startDateHour:int startDateMin:int endDateYear:int endDateMonth:int endDateDay:int endDateHour:int endDateMin:int", "17893 applied; 0 refused (the reply's success is false); another code, with no reply: the time settings could not be read (the store's error code)");

int sysTimeHttpRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

/*
 * Translates between text and the schedule module: handlers turn parameters into profiles, rules
 * and associations, and print the stored ones as tables or as commands. Input passes through the
 * scheduleXxxParam helpers, which check length, then a profile name is resolved to its id, and
 * only then is an swSchedule function called. Output mostly works on a StructCopy, a private
 * snapshot of the whole schedule state. The helpers outside the anonymous namespace also serve
 * other front ends, including JSON ones. The day bits, the command patterns and the configuration
 * output depend on one another and must change together.
 */
#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "access/scheduleFront.h"
#include "access/swSchedule.h"
#include "core/cli_core.h"
#include "core/cmdRow.h"
#include "core/logCodes.h"
#include "engine/cli_grammar.h"
#include "pal/conv.h"
#include "platform/swSys.h"

namespace {

CmdTable l_cmds;

// The field names are the ones l_ruleParams looks up, and word(5) matches its limit of five
// characters per time. The text starts with a blank because it is pasted directly behind another
// literal.
#define SCHED_DAYS                                                                                        \
    " day Monday {dayMon:uint(0-1)} Tuesday {dayTue:uint(0-1)} Wednesday {dayWed:uint(0-1)} Thursday "   \
    "{dayThu:uint(0-1)} Friday {dayFri:uint(0-1)} Saturday {daySat:uint(0-1)} Sunday {daySun:uint(0-1)}" \
    " start-time {startTime:word(5)} end-time {endTime:word(5)}"
#define SCHED_ACTION " action (radio-on {action=1} | radio-off {action=0})"

int fail(ZuxEnv *env, const char *text) {
    zux_print(env, text);
    return -1;
}

// A profile name as one quoted CLI word: the grammar reads back blanks,
// quotes and backslashes exactly.
std::string l_quoted(const char *name) {
    // The backslash goes in front of each quote or backslash, so a"b becomes "a\"b". A name of 31
    // such characters grows to 64 with the outer quotes, which matters for the line buffer in
    // zux_cli_schedule_config_get.
    std::string out = "\"";
    for (const char *p = name; *p; ++p) {
        if (*p == '"' || *p == '\\') out += '\\';
        out += *p;
    }
    return out + "\"";
}

// "days" and "timeRange", or the words of the grammar's day and time fields.
// -1 for a "timeRange" longer than its 11 characters.
int l_ruleParams(ZuxParams *args, uint32_t *days, char (&range)[12]) {
    // "days" wins over the seven separate day fields, and "timeRange" over the start and end
    // times. A range that cannot be built from the two times stays empty, and the result is still
    // 0.
    std::memset(range, 0, sizeof range);
    if (zux_param_get_uint(args, "days", days) != 0) {
        static const char *const kDays[] = {"dayMon", "dayTue", "dayWed", "dayThu", "dayFri", "daySat", "daySun"};
        *days = 0;
        // Monday is bit 6 and Sunday bit 0. Monday to Friday gives 64 + 32 + 16 + 8 + 4 = 124
        // (0x7C), and Saturday with Sunday gives 2 + 1 = 3. zux_cli_schedule_config_get unpacks
        // dayMask in the same order.
        for (int i = 0; i < 7; ++i)
            if (scheduleUintParam(args, kDays[i])) *days |= 1u << (6 - i);
    }
    // This small buffer only tests whether "timeRange" is there. Its content is not used; the text
    // is read again with the length check.
    char any[2];
    if (zux_param_get_str(args, "timeRange", any) == 0)
        return scheduleTextParam(args, "timeRange", range, sizeof range, 11);
    // Two times of five characters and the hyphen make 11, which with the terminator fills the 12
    // bytes of range exactly.
    char st[6] = {}, et[6] = {};
    if (scheduleTextParam(args, "startTime", st, sizeof st, 5) == 0 &&
        scheduleTextParam(args, "endTime", et, sizeof et, 5) == 0)
        std::snprintf(range, sizeof range, "%s-%s", st, et);
    return 0;
}

// The rule of "days" and "timeRange"; prints the refusal.
int l_rule(ZuxEnv *env, ZuxParams *args, ScheduleRule *r) {
    uint32_t days = 0;
    char range[12];
    const int rangeOk = l_ruleParams(args, &days, range);
    // Days are judged before the time, so input that is wrong in both is reported as a day error.
    // 0x7F is all seven days.
    if (days == 0 || days > 0x7F) return fail(env, " Day value error.\r\n");
    if (rangeOk != 0) return fail(env, " Time value error.\r\n");
    // Numbers that sscanf does not reach stay 0; an empty range thus arrives at scheduleRuleFill
    // as 00:00 to 00:00.
    long t[4] = {0, 0, 0, 0};
    std::sscanf(range, "%ld:%ld-%ld:%ld", &t[0], &t[1], &t[2], &t[3]);
    // Only this exact spelling marks a whole day. The four numbers are passed along as well.
    const bool allDay = std::strcmp(range, "00:00-23:59") == 0;
    switch (scheduleRuleFill(r, days, allDay, t[0], t[1], t[2], t[3])) {
        case SCHEDULE_RULE_OK: return 0;
        case SCHEDULE_RULE_DAY: return fail(env, " Day value error.\r\n");
        case SCHEDULE_RULE_TIME: return fail(env, " Time value error.\r\n");
        default: return fail(env, " End time must be later than start time.\r\n");
    }
}

// Owns a heap copy of the schedule state and frees it on each way out of a handler. The pointer is
// null when memory runs out, so test it first. The allocation does not ask for zeroed memory, so
// read the copy only after swScheduleGetStruct has returned 0.
struct StructCopy {
    std::unique_ptr<ScheduleStruct> s{new (std::nothrow) ScheduleStruct};
};

// Indexed by dayOpt, 0 to 3; l_ruleRows checks the range first and shows "Custom" for other
// values.
const char *kDayOptShow[] = {"Weekday", "Weekend", "Every Day", "Custom"};

// The name comes from the caller because the two show commands get it differently: one looks it up
// by id, the other takes it from the profile. The loop stops at the array size even if ruleCount
// is larger.
void l_ruleRows(ZuxEnv *env, const ScheduleProfile &p, const char *name) {
    for (int i = 0; i < p.ruleCount && i < SCHEDULE_RULE_MAX; ++i) {
        const ScheduleRule &r = p.rules[i];
        char st[8], et[8];
        std::snprintf(st, sizeof st, "%02d:%02d", r.startHour, r.startMin);
        std::snprintf(et, sizeof et, "%02d:%02d", r.endHour, r.endMin);
        const char *opt = r.dayOpt >= 0 && r.dayOpt <= 3 ? kDayOptShow[r.dayOpt] : "Custom";
        zux_printf(env, "%-10d\t%-20s\t%-12s\t%-10s\t%-8s\r\n", r.ruleId, name, opt, st, et);
    }
}

// The column widths and tabs repeat those in l_ruleRows; change both together.
void l_ruleHeader(ZuxEnv *env) {
    zux_print(env, "\r\n");
    zux_printf(env, "%-10s\t%-20s\t%-12s\t%-10s\t%-8s\r\n", "Rule ID", "Profile Name", "Day of Week", "Start Time",
               "End Time");
}

// The lookup is skipped for SCHEDULE_NO_PROFILE, and a failed lookup ends in the same "None", so
// name is read only after a successful call.
std::string l_profileShown(int32_t id) {
    char name[32];
    if (id == SCHEDULE_NO_PROFILE || swScheduleGetProfileNameById(id, name) != 0) return "None";
    return name;
}

}  // namespace

// ---- shared pieces ----

int scheduleTextParam(ZuxParams *args, const char *name, char *dst, size_t size, size_t max) {
    // Text that is too long is refused, not cut: with a limit of 31, a name of 32 characters gives
    // -1. An empty text is accepted. dst is left alone on failure, and on success the rest of it
    // is zeroed, so the result is terminated and carries no old bytes.
    char buf[512] = {};
    if (zux_param_get_str_n(args, name, buf, sizeof buf) != 0) return -1;
    const size_t n = std::strlen(buf);
    // The last test treats text that fills buf (511 characters) as possibly truncated. The middle
    // one keeps a byte of dst for the terminator even if max is set too high for it.
    if (n > max || n >= size || n >= sizeof buf - 1) return -1;
    std::memset(dst, 0, size);
    std::memcpy(dst, buf, n);
    return 0;
}

int scheduleParseMac(const char *text, uint8_t *mac) {
    // 17 characters are six pairs of digits and five separators. The scan for the length stops at
    // 18, so it reads no further into a long text.
    if (!text || !mac || strnlen(text, 18) < 17) return -1;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    uint8_t out[6];
    for (int i = 0; i < 6; ++i) {
        // Pair i starts at character 3 * i, so the third pair is at 6 and 7. The separators
        // between are not examined, which lets both hyphens and colons through. "AF" gives 10 and
        // 15, and 10 << 4 | 15 is 0xAF.
        const int hi = hex(text[3 * i]), lo = hex(text[3 * i + 1]);
        if (hi < 0 || lo < 0) return -1;
        out[i] = uint8_t(hi << 4 | lo);
    }
    // Copied only once all six bytes have parsed, so a refused text leaves the caller's mac
    // unchanged.
    std::memcpy(mac, out, 6);
    return 0;
}

// Starts from 0, so the caller cannot tell an absent parameter from a given 0. Where that matters,
// read the parameter directly and check the result, as l_ruleParams does for "days".
int32_t scheduleIntParam(ZuxParams *args, const char *name) {
    int32_t v = 0;
    zux_param_get_int(args, name, &v);
    return v;
}

uint32_t scheduleUintParam(ZuxParams *args, const char *name) {
    uint32_t v = 0;
    zux_param_get_uint(args, name, &v);
    return v;
}

// Prints to standard output and not to the command session. The constant -1 lets a caller refuse
// in one statement.
int scheduleStop(const char *text) {
    std::printf("%s\r\n", text);
    return -1;
}

int scheduleJsonName(const cJSON *root, const char *key, char (&name)[32]) {
    const cJSON *n = cJSON_GetObjectItem(root, key);
    // A missing key yields a null item, which cJSON_IsString reports as false, so it is refused
    // like a value of another type. 31 characters is the most that fits with the terminator.
    if (!cJSON_IsString(n) || !n->valuestring || std::strlen(n->valuestring) > 31) return -1;
    std::memset(name, 0, sizeof name);
    std::memcpy(name, n->valuestring, std::strlen(n->valuestring));
    return 0;
}

// Profiles are named from outside but stored by id; this joins the length check and the lookup
// under one message.
int scheduleProfileIdParam(ZuxParams *args, int32_t *profileId) {
    char name[32] = {};
    if (scheduleTextParam(args, "profileName", name, sizeof name, 31) != 0 ||
        swScheduleGetProfileIdByName(name, profileId) != 0)
        return scheduleStop("get profileId failed.");
    return 0;
}

// Fills the fields in turn, so after a failure the structure may hold a new MAC beside an old
// profile id. Use it only when the result is 0.
int scheduleApAssoParams(ZuxParams *args, ScheduleApAsso *a) {
    char mac[20] = {};
    if (scheduleTextParam(args, "mac", mac, sizeof mac, 19) != 0 || scheduleParseMac(mac, a->mac) != 0)
        return scheduleStop("mac is invalid.");
    if (scheduleProfileIdParam(args, &a->profileId) != 0) return -1;
    a->action = scheduleUintParam(args, "action");
    return 0;
}

void scheduleAddApAssoRows(cJSON *arr, const ScheduleStruct &s) {
    // Fetched once before the loop, since the same device name goes into every row.
    const std::string apName = scheduleApName();
    for (int i = 0; i < s.basic.apAssoCount && i < SCHEDULE_AP_ASSO_MAX; ++i) {
        const ScheduleApAsso &a = s.apAsso[i];
        char name[32], mac[18];
        swScheduleGetProfileNameById(a.profileId, name);
        // Six pairs and five hyphens make 17 characters, so 18 bytes hold the text and its
        // terminator.
        std::snprintf(mac, sizeof mac, "%02X-%02X-%02X-%02X-%02X-%02X", a.mac[0], a.mac[1], a.mac[2], a.mac[3],
                      a.mac[4], a.mac[5]);
        cJSON *o = cJSON_CreateObject();
        cJSON_AddStringToObject(o, "apName", apName.c_str());
        cJSON_AddStringToObject(o, "mac", mac);
        cJSON_AddStringToObject(o, "profileName", name);
        cJSON_AddNumberToObject(o, "profileId", a.profileId);
        cJSON_AddNumberToObject(o, "action", a.action);
        // The array takes ownership here: deleting arr later frees the row, so the row must not be
        // deleted separately. The strings were copied when they were added.
        cJSON_AddItemToArray(arr, o);
    }
}

std::string scheduleApName() {
    SysDescription d{};
    // Only the low byte of the status decides; a result with higher bits alone set counts as
    // success. On failure the name is empty.
    if ((swSysGetSystemDescri(&d) & 0xFF) != 0) return "";
    d.sysName[sizeof d.sysName - 1] = '\0';
    return d.sysName;
}

// ---- handlers ----

int zux_cli_scheduleEnable(ZuxEnv *env, ZuxParams *args) {
    const uint32_t v = scheduleUintParam(args, "schedule-enable");
    if (v >= 2) return fail(env, " Invalid schedule state.\r\n");
    uint32_t enable = 0, type = 0;
    // swScheduleSetBasic writes the switch and the type together, so the current type is read
    // first and handed back unchanged.
    swScheduleGetBasic(&enable, &type);
    // The event is tied to a change of value, but the write below goes ahead for an unchanged
    // value too.
    if (v != enable) v ? logEvent<LOG_SCHED_ENABLE>() : logEvent<LOG_SCHED_DISABLE>();
    if (swScheduleSetBasic(v, type) != 0) return fail(env, " Set schedule basic failed.\r\n");
    return 0;
}
CLI_CMD(l_cmds, zux_cli_scheduleEnable, CliMode::Config, "scheduler enable {schedule-enable=1}", "Switch schedules on");
CLI_CMD(l_cmds, zux_cli_scheduleEnable, CliMode::Config, "no scheduler enable {schedule-enable=0}",
        "Switch schedules off (everything back on)");

int zux_cli_scheduleType(ZuxEnv *env, ZuxParams *args) {
    const uint32_t v = scheduleUintParam(args, "schedule-type");
    if (v >= 2) return fail(env, " Invalid schedule type.\r\n");
    uint32_t enable = 0, type = 0;
    // The reverse of the enable command: here the switch is what must be carried over.
    swScheduleGetBasic(&enable, &type);
    if (v != type) logEvent<LOG_SCHED_CHANGE_MODE>(v ? "Associated with AP" : "Associated with SSID");
    if (swScheduleSetBasic(enable, v) != 0) return fail(env, " Set schedule basic failed.\r\n");
    return 0;
}
CLI_CMD(l_cmds, zux_cli_scheduleType, CliMode::Config,
        "scheduler type (asso-ap {schedule-type=1} | asso-ssid {schedule-type=0})",
        "Schedules switch the access point or SSIDs");

int zux_cli_scheduleAddProfile(ZuxEnv *env, ZuxParams *args) {
    // Zeroed, so the new profile goes in with no rules; rules are added by their own command.
    ScheduleProfile p{};
    // The || stops at a refused name, so the module is not asked to add it. Both failures share
    // one event and message.
    if (scheduleTextParam(args, "profileName", p.profileName, sizeof p.profileName, 31) != 0 ||
        swScheduleAddProfile(&p) != 0) {
        logEvent<LOG_SCHED_FAIL_ADD_PROFILE>();
        return fail(env, " Add schedule profile failed.\r\n");
    }
    // The cast passes the name as a const char * and not as an array of char.
    logEvent<LOG_SCHED_ADD_PROFILE>(static_cast<const char *>(p.profileName));
    return 0;
}
CLI_CMD(l_cmds, zux_cli_scheduleAddProfile, CliMode::Config, "scheduler profile add name {profileName:text(31)}",
        "Add a schedule profile");

int zux_cli_scheduleDelProfile(ZuxEnv *env, ZuxParams *args) {
    char name[32] = {};
    int32_t id = 0;
    // An unknown name ends here without a log event; only a deletion that was tried and refused is
    // logged.
    if (scheduleTextParam(args, "profileName", name, sizeof name, 31) != 0 ||
        swScheduleGetProfileIdByName(name, &id) != 0)
        return fail(env, " Get profileId by profileName failed.\r\n");
    if (swScheduleDelProfile(id) != 0) {
        logEvent<LOG_SCHED_FAIL_DELETE_PROFILE>();
        return fail(env, " Delete schedule profile failed.\r\n");
    }
    logEvent<LOG_SCHED_DELETE_PROFILE>(static_cast<const char *>(name));
    return 0;
}
CLI_CMD(l_cmds, zux_cli_scheduleDelProfile, CliMode::Config, "scheduler profile delete name {profileName:text(31)}",
        "Delete a schedule profile");

int zux_cli_scheduleModProfile(ZuxEnv *env, ZuxParams *args) {
    char oldName[32] = {}, newName[32] = {};
    int32_t id = 0;
    if (scheduleTextParam(args, "oldProfileName", oldName, sizeof oldName, 31) != 0 ||
        swScheduleGetProfileIdByName(oldName, &id) != 0)
        return fail(env, " Get profileId by oldProfileName failed.\r\n");
    // By now the old name has been resolved, so the rename works on the id.
    if (scheduleTextParam(args, "newProfileName", newName, sizeof newName, 31) != 0 ||
        swScheduleEditProfile(id, newName) != 0) {
        logEvent<LOG_SCHED_FAIL_CHANGE_PROFILE>();
        return fail(env, " Modify schedule profile failed.\r\n");
    }
    return 0;
}
CLI_CMD(l_cmds, zux_cli_scheduleModProfile, CliMode::Config,
        "scheduler profile rename {oldProfileName:text(31)} {newProfileName:text(31)}", "Rename a schedule profile");

int zux_cli_scheduleAddRule(ZuxEnv *env, ZuxParams *args) {
    char name[32] = {};
    int32_t id = 0;
    if (scheduleTextParam(args, "profileName", name, sizeof name, 31) != 0 ||
        swScheduleGetProfileIdByName(name, &id) != 0)
        return fail(env, " Get profileId by profileName failed.\r\n");
    ScheduleRule r{};
    // l_rule has already printed the reason, so a second message here would be a repeat.
    if (l_rule(env, args, &r) != 0) return -1;
    // Set after l_rule, so nothing written while the rule is filled can replace the owner.
    r.profileId = id;
    if (swScheduleAddRule(&r) != 0) {
        logEvent<LOG_SCHED_FAIL_ADD_RULE_PROFILE>(static_cast<const char *>(name));
        return fail(env, " Add schedule profile rule failed.\r\n");
    }
    logEvent<LOG_SCHED_ADD_RULE_PROFILE>(static_cast<const char *>(name));
    return 0;
}
CLI_CMD(l_cmds, zux_cli_scheduleAddRule, CliMode::Config,
        "scheduler profile rule add profile-name {profileName:text(31)}" SCHED_DAYS,
        "Add a rule to a profile (days 0/1, hh:mm)");

int zux_cli_scheduleDelRule(ZuxEnv *env, ZuxParams *args) {
    const int32_t ruleId = scheduleIntParam(args, "ruleId");
    int32_t id = 0;
    // The command gives only the rule id, while the deletion also wants the owning profile; the
    // lookup also catches ids that do not exist.
    if (swScheduleGetProfileIdByRuleId(ruleId, &id) != 0) return fail(env, " Get profileId by ruleId failed.\r\n");
    if (swScheduleDelRule(ruleId, id) != 0) {
        logEvent<LOG_SCHED_FAIL_DELETE_RULE>(ruleId);
        return fail(env, " Delete schedule profile rule failed.\r\n");
    }
    logEvent<LOG_SCHED_DELETE_RULE>(ruleId);
    return 0;
}
CLI_CMD(l_cmds, zux_cli_scheduleDelRule, CliMode::Config, "scheduler profile rule delete rule-id {ruleId:int}",
        "Delete a rule");

int zux_cli_scheduleModRule(ZuxEnv *env, ZuxParams *args) {
    const int32_t ruleId = scheduleIntParam(args, "ruleId");
    int32_t id = 0;
    if (swScheduleGetProfileIdByRuleId(ruleId, &id) != 0) return fail(env, " Get profileId by ruleId failed.\r\n");
    // Starts from an empty rule and not from the stored one: days and times are replaced as a
    // whole, so the command has to give them all.
    ScheduleRule r{};
    if (l_rule(env, args, &r) != 0) return -1;
    r.ruleId = ruleId;
    r.profileId = id;
    if (swScheduleEditRule(&r) != 0) return fail(env, " Edit schedule profile rule failed.\r\n");
    return 0;
}
CLI_CMD(l_cmds, zux_cli_scheduleModRule, CliMode::Config, "scheduler profile rule modify rule-id {ruleId:int}" SCHED_DAYS,
        "Change a rule");

int zux_cli_scheduleEditAssoSsid(ZuxEnv *env, ZuxParams *args) {
    char name[32] = {};
    ScheduleSsidAsso a{};
    if (scheduleTextParam(args, "profileName", name, sizeof name, 31) != 0 ||
        swScheduleGetProfileIdByName(name, &a.profileId) != 0)
        return fail(env, " Get profileId by profileName failed.\r\n");
    // The outcome is kept, not acted on at once, so a bad SSID and a refused edit end in the same
    // event and message. An SSID may have 32 characters, one more than a profile name.
    const bool ok = scheduleTextParam(args, "ssidName", a.ssid, sizeof a.ssid, 32) == 0;
    // 0 is the 2.4 GHz band and 1 the 5 GHz band; the show command and the configuration output
    // read the field the same way.
    a.radio = int32_t(scheduleUintParam(args, "ssidBand"));
    a.action = scheduleUintParam(args, "action");
    if (!ok || swScheduleEditAssoSsid(&a) != 0) {
        logEvent<LOG_SCHED_FAIL_SET_SSID_ASSOCIATION>();
        return fail(env, " Edit schedule association ssid entry failed.\r\n");
    }
    logEvent<LOG_SCHED_SET_SSID_ASSOCIATION>();
    return 0;
}
CLI_CMD(l_cmds, zux_cli_scheduleEditAssoSsid, CliMode::Config,
        "scheduler association-ssid ssid-name {ssidName:text(32)} band (2GHz {ssidBand=0} | 5GHz {ssidBand=1}) "
        "profile-name {profileName:text(31)}" SCHED_ACTION,
        "The profile of an SSID (\"++++\": none)");

int zux_cli_scheduleEditAssoAp(ZuxEnv *env, ZuxParams *args) {
    char name[32] = {}, mac[18] = {};
    ScheduleApAsso a{};
    if (scheduleTextParam(args, "profileName", name, sizeof name, 31) != 0 ||
        swScheduleGetProfileIdByName(name, &a.profileId) != 0)
        return fail(env, " Get profileId by profileName failed.\r\n");
    // The && keeps str2ether away from text that failed the length check.
    const bool ok = scheduleTextParam(args, "apMac", mac, sizeof mac, 17) == 0 && str2ether(mac, a.mac) == 0;
    a.action = scheduleUintParam(args, "action");
    if (!ok || swScheduleEditAssoAp(&a) != 0) {
        logEvent<LOG_SCHED_FAIL_SET_AP_ASSOCIATION>();
        return fail(env, " Edit schedule association ap entry failed.\r\n");
    }
    logEvent<LOG_SCHED_SET_AP_ASSOCIATION>();
    return 0;
}
CLI_CMD(l_cmds, zux_cli_scheduleEditAssoAp, CliMode::Config,
        "scheduler association-ap ap-mac {apMac:mac} profile-name {profileName:text(31)}" SCHED_ACTION,
        "The profile of the access point (\"++++\": none)");

int zux_cli_showScheduleBasic(ZuxEnv *env, ZuxParams *) {
    uint32_t enable = 0, type = 0;
    swScheduleGetBasic(&enable, &type);
    zux_print(env, "\r\n");
    zux_printf(env, " %-25s%s\r\n", "Schedule Status: ", enable ? "Enabled" : "Disabled");
    zux_printf(env, " %-25s%s\r\n", "Schedule Type: ", type ? "Associated with AP" : "Associated with SSID");
    zux_print(env, "\r\n");
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showScheduleBasic, CliMode::Privileged, "show scheduler", "Show the schedule switch and type");

int zux_cli_showScheduleProfile(ZuxEnv *env, ZuxParams *args) {
    std::unique_ptr<ScheduleProfile> p(new (std::nothrow) ScheduleProfile{});
    if (!p) return fail(env, " profile malloc failed.\r\n");
    char name[32] = {};
    if (scheduleTextParam(args, "profileName", name, sizeof name, 31) != 0 ||
        swScheduleGetProfileByProfileName(name, p.get()) != 0)
        return fail(env, " Get profile by profileName failed.\r\n");
    l_ruleHeader(env);
    // The temporary string lives until the end of this statement, so its pointer stays valid
    // during the whole call. Do not store that pointer first and print afterwards.
    l_ruleRows(env, *p, l_profileShown(p->profileId).c_str());
    zux_print(env, "\r\n");
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showScheduleProfile, CliMode::Privileged, "show scheduler profile name {profileName:text(31)}",
        "Show a profile's rules");

int zux_cli_showScheduleProfileAll(ZuxEnv *env, ZuxParams *) {
    StructCopy c;
    if (!c.s) return fail(env, "schedule struct malloc failed.\r\n");
    if (swScheduleGetStruct(c.s.get()) != 0) return fail(env, " Get schedule struct failed.\r\n");
    l_ruleHeader(env);
    // Both limits are needed: the count says how many entries are used, and the constant keeps the
    // index inside the array.
    for (int i = 0; i < c.s->basic.profileCount && i < SCHEDULE_PROFILE_MAX; ++i)
        l_ruleRows(env, c.s->profiles[i], c.s->profiles[i].profileName);
    zux_print(env, "\r\n");
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showScheduleProfileAll, CliMode::Privileged, "show scheduler profile",
        "Show every profile's rules");

int zux_cli_showScheduleAssoSsid(ZuxEnv *env, ZuxParams *) {
    StructCopy c;
    if (!c.s) return fail(env, "schedule struct malloc failed.\r\n");
    if (swScheduleGetStruct(c.s.get()) != 0) return fail(env, " Get schedule struct failed.\r\n");
    const bool show5g = swScheduleGet5gFlag() != 0;
    zux_print(env, "\r\n");
    zux_printf(env, "%-20s\t%-6s\t%-20s\t%-10s\r\n", "SSID Name", "Band", "Profile Name", "Action");
    for (int i = 0; i < c.s->basic.ssidAssoCount && i < SCHEDULE_SSID_ASSO_MAX; ++i) {
        const ScheduleSsidAsso &a = c.s->ssidAsso[i];
        // Without the 5 GHz flag, associations of that band are stored but not listed.
        if (!show5g && a.radio == 1) continue;
        zux_printf(env, "%-20s\t%-6s\t%-20s\t%-10s\r\n", a.ssid, a.radio == 0 ? "2.4GHz" : "5GHz",
                   l_profileShown(a.profileId).c_str(), a.action ? "Radio On" : "Radio Off");
    }
    zux_print(env, "\r\n");
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showScheduleAssoSsid, CliMode::Privileged, "show scheduler association-ssid",
        "Show the SSID associations");

int zux_cli_showScheduleAssoAp(ZuxEnv *env, ZuxParams *) {
    StructCopy c;
    if (!c.s) return fail(env, "schedule struct malloc failed.\r\n");
    if (swScheduleGetStruct(c.s.get()) != 0) return fail(env, " Get schedule struct failed.\r\n");
    const std::string apName = scheduleApName();
    zux_print(env, "\r\n");
    zux_printf(env, "%-20s\t%-18s\t%-20s\t%-10s\r\n", "AP Name", "AP MAC", "Profile Name", "Action");
    for (int i = 0; i < c.s->basic.apAssoCount && i < SCHEDULE_AP_ASSO_MAX; ++i) {
        const ScheduleApAsso &a = c.s->apAsso[i];
        char mac[18];
        std::snprintf(mac, sizeof mac, "%02X-%02X-%02X-%02X-%02X-%02X", a.mac[0], a.mac[1], a.mac[2], a.mac[3],
                      a.mac[4], a.mac[5]);
        zux_printf(env, "%-20s\t%-18s\t%-20s\t%-10s\r\n", apName.c_str(), mac, l_profileShown(a.profileId).c_str(),
                   a.action ? "Radio On" : "Radio Off");
    }
    zux_print(env, "\r\n");
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showScheduleAssoAp, CliMode::Privileged, "show scheduler association-ap",
        "Show the access point associations");

int zux_cli_schedule_config_get(ZuxEnv *env, ZuxParams *args) {
    // -1 stands for a missing type, so only an explicit 1 prints anything.
    int32_t type = -1;
    zux_param_get_int(args, "config_type", &type);
    if (type != 1) return -1;
    StructCopy c;
    if (!c.s || swScheduleGetStruct(c.s.get()) != 0) return -1;
    const ScheduleStruct &s = *c.s;
    // The longest rule line fits: with a quoted name of 64 characters, the fixed words and
    // two-digit times bring it to 211. An association with an SSID of 79 converted characters
    // comes to 221. Recount before lengthening a pattern.
    char line[256];
    if (s.basic.enable) zux_print(env, "scheduler enable");
    // Type 0 gets no line, just as a switched-off scheduler gets none above.
    if (s.basic.type) {
        std::snprintf(line, sizeof line, "%s %s", "scheduler type", "asso-ap");
        zux_print(env, line);
    }
    // Profiles come before the associations, and each one before its own rules, because on replay
    // those commands look the profile up by name and would fail if it did not exist yet.
    for (int i = 0; i < s.basic.profileCount && i < SCHEDULE_PROFILE_MAX; ++i) {
        const ScheduleProfile &p = s.profiles[i];
        const std::string name = l_quoted(p.profileName);
        std::snprintf(line, sizeof line, "%s %s", "scheduler profile add name", name.c_str());
        zux_print(env, line);
        for (int k = 0; k < p.ruleCount && k < SCHEDULE_RULE_MAX; ++k) {
            const ScheduleRule &r = p.rules[k];
            // Undoes the packing in l_ruleParams: a mask of 0x7C prints 1 for Monday to Friday
            // (bits 6 to 2) and 0 for Saturday and Sunday.
            auto bit = [&](int b) { return int((r.dayMask >> b) & 1); };
            std::snprintf(line, sizeof line,
                          "%s profile-name %s day Monday %d Tuesday %d Wednesday %d Thursday %d Friday %d Saturday "
                          "%d Sunday %d start-time %02d:%02d end-time %02d:%02d",
                          "scheduler profile rule add", name.c_str(), bit(6), bit(5), bit(4), bit(3), bit(2), bit(1),
                          bit(0), r.startHour, r.startMin, r.endHour, r.endMin);
            zux_print(env, line);
        }
    }
    for (int i = 0; i < s.basic.ssidAssoCount && i < SCHEDULE_SSID_ASSO_MAX; ++i) {
        const ScheduleSsidAsso &a = s.ssidAsso[i];
        char pname[32];
        // An association without a real profile has nothing to restore, so it is left out, as is
        // one whose id no longer resolves.
        if (swScheduleGetProfileNameById(a.profileId, pname) != 0 || std::strcmp(pname, SCHEDULE_NO_PROFILE_NAME) == 0)
            continue;
        char ssid[80];
        conv2CliStr(a.ssid, -1, ssid, sizeof ssid);
        // The band is written "2GHz" because that is the word the command accepts; the "2.4GHz" of
        // the show table would not be read back.
        std::snprintf(line, sizeof line, "%s ssid-name %s band %s profile-name %s action %s",
                      "scheduler association-ssid", ssid, a.radio ? "5GHz" : "2GHz", l_quoted(pname).c_str(),
                      a.action ? "radio-on" : "radio-off");
        zux_print(env, line);
    }
    for (int i = 0; i < s.basic.apAssoCount && i < SCHEDULE_AP_ASSO_MAX; ++i) {
        const ScheduleApAsso &a = s.apAsso[i];
        char pname[32];
        if (swScheduleGetProfileNameById(a.profileId, pname) != 0 || std::strcmp(pname, SCHEDULE_NO_PROFILE_NAME) == 0)
            continue;
        // Colons here, unlike the hyphens in the show table. This line goes back through the
        // ap-mac field of the association command.
        std::snprintf(line, sizeof line,
                      "%s ap-mac %02X:%02X:%02X:%02X:%02X:%02X profile-name %s action %s", "scheduler association-ap",
                      a.mac[0], a.mac[1], a.mac[2], a.mac[3], a.mac[4], a.mac[5], l_quoted(pname).c_str(),
                      a.action ? "radio-on" : "radio-off");
        zux_print(env, line);
    }
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_cli_schedule_config_get, "config_type:int", "0 its lines of the running configuration printed; -1 config_type missing or not 1, or the schedules unreadable");

int scheduleCliRegister() {
    // Only this result is returned. The configuration printer is registered afterwards whatever rc
    // is, and by name, so the string must follow any renaming of the handler.
    const int rc = cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
    cli_running_config_register(kCoreProcess, 0, "zux_cli_schedule_config_get", 50);
    return rc;
}

/*
 * Turns controller requests into calls on the swSchedule functions and prints schedule state back
 * as JSON. A rule request arrives as one JSON text: l_parse resolves its profile, l_ruleFrom
 * builds a ScheduleRule from its members, and the swSchedule change comes last, so a malformed
 * request changes nothing. Once that call is reached the handler returns 0 even if the change is
 * refused; -1 means the request stopped earlier. The listing handlers fetch the data into a heap
 * object of their own and build a tree that its Json owner frees on return. The handlers share no
 * state except the command table that scheduleCtlRegister passes on.
 */
#include <cjson/cJSON.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "access/scheduleFront.h"
#include "access/swSchedule.h"
#include "core/cmdRow.h"
#include "core/jsonPrint.h"
#include "core/logCodes.h"

namespace {

// Must stand above the handlers, because the ZUX_HANDLER_DOC line after each one names it. The web
// handlers have a table of the same name; the unnamed namespaces keep the two apart.
CmdTable l_cmds;
using Json = ScheduleJson;

// A missing member, a quoted number such as "8" and a boolean all give 0, because cJSON_IsNumber
// is false for them and for a null item. Fractions are cut toward zero, so 7.9 reads as 7. An
// absent startHour is therefore hour 0, not an error.
long l_number(const cJSON *obj, const std::string &key) {
    const cJSON *it = cJSON_GetObjectItem(obj, key.c_str());
    return cJSON_IsNumber(it) ? long(it->valuedouble) : 0;
}

// One rule of the request; prefix "old" reads the rule to change. 0, or -1
// after printing why.
int l_ruleFrom(const cJSON *root, const std::string &prefix, int32_t profileId, ScheduleRule *r) {
    // Builds the member name for either half of a change request. With an empty prefix "dayOpt" is
    // used as it is; with "old" the text becomes "olddayOpt", and raising the letter at index 3
    // gives "oldDayOpt". The unsigned char cast keeps the argument in the range toupper is defined
    // for.
    auto key = [&](const char *name) {
        if (prefix.empty()) return std::string(name);
        std::string k = prefix + name;
        k[prefix.size()] = char(std::toupper(static_cast<unsigned char>(k[prefix.size()])));
        return k;
    };
    // Stays 0 when dayOpt is absent; scheduleRuleFill then decides what an empty mask means.
    uint32_t mask = 0;
    const cJSON *opt = cJSON_GetObjectItem(root, key("dayOpt").c_str());
    if (opt) {
        // A dayOpt that is present but not a string leaves t null, fails every comparison and ends
        // in the error branch, unlike an absent one.
        const char *t = cJSON_IsString(opt) && opt->valuestring ? opt->valuestring : nullptr;
        // Only the leading characters are compared, and case counts: "Weekdays" gives the weekday
        // mask, while "weekday" is refused.
        if (t && std::strncmp(t, "Weekday", 7) == 0)
            mask = SCHEDULE_MASK_WEEKDAY;
        else if (t && std::strncmp(t, "Weekend", 7) == 0)
            mask = SCHEDULE_MASK_WEEKEND;
        else if (t && std::strncmp(t, "Everyday", 5) == 0)
            mask = SCHEDULE_MASK_DAILY;
        else if (t && std::strncmp(t, "Select Days", 11) == 0) {
            // The order must stay Monday to Sunday, because the index is what scheduleSelectedDays
            // turns into a bit: index b sets bit 6 - b. Monday and Wednesday flagged 1 give 64 +
            // 16 = 80. Only bit 0 of a flag counts, so a value of 2 leaves its day out.
            static const char *const kDays[] = {"dayMon", "dayTue", "dayWed", "dayThu", "dayFri", "daySat", "daySun"};
            mask = scheduleSelectedDays([&](int b) { return l_number(root, key(kDays[b])); });
        } else {
            return scheduleStop("Time set error.");
        }
    }
    const bool allDay = l_number(root, key("allTime")) != 0;
    // The times go in as long, exactly as read, so the check works on the numbers sent and not on
    // values already narrowed to the rule's fields.
    const ScheduleRuleCheck c =
        scheduleRuleFill(r, mask, allDay, l_number(root, key("startHour")), l_number(root, key("startMin")),
                         l_number(root, key("endHour")), l_number(root, key("endMin")));
    if (c != SCHEDULE_RULE_OK) return scheduleStop("Time set error.");
    // ruleId is left to the callers: adding takes it from the request, changing and deleting look
    // it up from the rule's contents.
    r->profileId = profileId;
    return 0;
}

// The "rule" document with its profile; the tree is the caller's.
int l_parse(ZuxParams *args, Json &root, char (&name)[32], int32_t *profileId) {
    // Room for 511 characters and the terminator. A longer text is refused instead of cut, so the
    // parser never sees half a document.
    char text[512];
    if (scheduleTextParam(args, "rule", text, sizeof text, 511) != 0) return scheduleStop("root is NULL.");
    // The caller's owner takes the tree at once, so it is freed on the error returns below as
    // well.
    root.reset(cJSON_Parse(text));
    if (!root) return scheduleStop("root is NULL.");
    if (scheduleJsonName(root.get(), "profileName", name) != 0) return scheduleStop("profileName is NULL.");
    // The profile must already exist. The name stays in the caller's buffer, where the add and
    // change handlers use it for their events.
    if (swScheduleGetProfileIdByName(name, profileId) != 0) return scheduleStop("get profileId failed.");
    return 0;
}

void l_print(ZuxEnv *env, const Json &root) { httpJsonPrint(env, root.get()); }

// Indexed by dayOpt, 0 to 3. These are reply words; l_ruleFrom matches its own set, in which the
// last two are "Everyday" and "Select Days".
const char *const kDayOptCtl[] = {"Weekday", "Weekend", "Daily", "Selectdays"};

// The returned object has no parent yet; the caller owns it until it is added to an array. cJSON
// copies the strings, so the tree does not depend on r or profileName afterwards.
cJSON *l_ruleObject(const ScheduleRule &r, const char *profileName) {
    cJSON *o = cJSON_CreateObject();
    cJSON_AddNumberToObject(o, "ruleId", r.ruleId);
    cJSON_AddNumberToObject(o, "profileId", r.profileId);
    // The range test guards the table index; a dayOpt outside 0 to 3 is shown as selected days,
    // and the flags below still tell which days apply.
    cJSON_AddStringToObject(o, "dayOpt", r.dayOpt >= 0 && r.dayOpt <= 3 ? kDayOptCtl[r.dayOpt] : "Selectdays");
    cJSON_AddStringToObject(o, "profileName", profileName);
    static const char *const kDays[] = {"dayMon", "dayTue", "dayWed", "dayThu", "dayFri", "daySta", "daySun"};
    // Undoes the packing of scheduleSelectedDays: Monday is bit 6 and Sunday bit 0, so a mask of
    // 80 prints 1 for Monday and Wednesday and 0 for the other days.
    for (int b = 0; b < 7; ++b) cJSON_AddNumberToObject(o, kDays[b], (r.dayMask >> (6 - b)) & 1);
    cJSON_AddNumberToObject(o, "allTime", r.allDay ? 1 : 0);
    // An all-day rule is shown as 00:00 to 23:59, whatever times are stored with it.
    const bool whole = r.allDay == 1;
    cJSON_AddNumberToObject(o, "startHour", whole ? 0 : r.startHour);
    cJSON_AddNumberToObject(o, "startMin", whole ? 0 : r.startMin);
    cJSON_AddNumberToObject(o, "endHour", whole ? 23 : r.endHour);
    cJSON_AddNumberToObject(o, "endMin", whole ? 59 : r.endMin);
    return o;
}

// Null stands for a failed allocation and for a failed read alike, so callers have one test and
// one message for both. The nothrow form turns lack of memory into a refused command instead of an
// exception.
std::unique_ptr<ScheduleStruct> l_copy() {
    std::unique_ptr<ScheduleStruct> s(new (std::nothrow) ScheduleStruct{});
    if (s && swScheduleGetStruct(s.get()) != 0) s.reset();
    return s;
}

int zux_velacs_scheduleGetBasic(ZuxEnv *env, ZuxParams *) {
    uint32_t enable = 0, type = 0;
    // The result is not looked at; the zeros set above are what gets printed if the call leaves
    // the variables alone.
    swScheduleGetBasic(&enable, &type);
    Json root(cJSON_CreateObject());
    cJSON_AddBoolToObject(root.get(), "enable", enable != 0);
    cJSON_AddNumberToObject(root.get(), "mode", type);
    l_print(env, root);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_scheduleGetBasic, "", "0");

int zux_velacs_scheduleSetBasic(ZuxEnv *, ZuxParams *args) {
    // An absent parameter reads as 0 and passes the range check, so a request with schedule-type
    // alone also switches the schedule off. Both parameters have to be sent to keep the other
    // setting.
    const uint32_t status = scheduleUintParam(args, "schedule-status"), type = scheduleUintParam(args, "schedule-type");
    if (status >= 2 || type >= 2) return scheduleStop("schedule-status or schedule-type is invalid.");
    // The stored pair is read before the write so that events are raised for real changes only.
    // With enable 1 stored, sending status 1 logs nothing for it, though the write still takes
    // place.
    uint32_t enable = 0, stored = 0;
    swScheduleGetBasic(&enable, &stored);
    if (status != enable) status ? logEvent<LOG_SCHED_ENABLE>() : logEvent<LOG_SCHED_DISABLE>();
    if (type != stored) logEvent<LOG_SCHED_CHANGE_MODE>(type ? "Associated with AP" : "Associated with SSID");
    swScheduleSetBasic(status, type);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_scheduleSetBasic, "schedule-status:int schedule-type:int", "0; -1 a value other than 0 or 1");

int zux_velacs_scheduleAddProfile(ZuxEnv *, ZuxParams *args) {
    // Zeroing the profile gives it a rule count of 0; the request supplies just the id and the
    // name.
    ScheduleProfile p{};
    p.profileId = scheduleIntParam(args, "profileId");
    if (scheduleTextParam(args, "profileName", p.profileName, sizeof p.profileName, 31) != 0)
        return scheduleStop("profileName is invalid.");
    if (swScheduleAddProfile(&p) == 0)
        logEvent<LOG_SCHED_ADD_PROFILE>(static_cast<const char *>(p.profileName));
    else
        logEvent<LOG_SCHED_FAIL_ADD_PROFILE>();
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_scheduleAddProfile, "profileId:int profileName:text", "0, also when refused (logged); -1 profileName missing or longer than 31 characters");

int zux_velacs_scheduleModProfile(ZuxEnv *, ZuxParams *args) {
    char oldName[32] = {}, name[32] = {};
    int32_t id = 0;
    // The old name must be resolved first, since the edit works by id. The lookup is skipped when
    // the text is missing or too long.
    if (scheduleTextParam(args, "oldProfileName", oldName, sizeof oldName, 31) != 0 ||
        swScheduleGetProfileIdByName(oldName, &id) != 0)
        return scheduleStop("Profile name is not existed.");
    // A bad new name is treated like a refused edit: the edit call is skipped, the failure is
    // logged and the command returns 0. A bad old name, by contrast, returns -1. Success raises no
    // event here.
    if (scheduleTextParam(args, "profileName", name, sizeof name, 31) != 0 || swScheduleEditProfile(id, name) != 0)
        logEvent<LOG_SCHED_FAIL_CHANGE_PROFILE>();
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_scheduleModProfile, "oldProfileName:text profileName:text", "0, also when refused (logged); -1 no profile oldProfileName");

int zux_velacs_scheduleDelProfile(ZuxEnv *, ZuxParams *args) {
    char name[32] = {};
    int32_t id = 0;
    if (scheduleTextParam(args, "profileName", name, sizeof name, 31) != 0 ||
        swScheduleGetProfileIdByName(name, &id) != 0)
        return scheduleStop("Profile name is not existed.");
    // Only the refusal is logged here; the caller gets 0 either way.
    if (swScheduleDelProfile(id) != 0) logEvent<LOG_SCHED_FAIL_DELETE_PROFILE>();
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_scheduleDelProfile, "profileName:text", "0, also when refused (logged); -1 no profile profileName");

int zux_velacs_scheduleGetProfile(ZuxEnv *env, ZuxParams *) {
    auto s = l_copy();
    if (!s) return scheduleStop("scheduleStruct malloc failed.");
    Json root(cJSON_CreateObject());
    cJSON *arr = cJSON_AddArrayToObject(root.get(), "rule");
    // The second bound keeps the index inside the profiles array even if the stored count is
    // larger.
    for (int i = 0; i < s->basic.profileCount && i < SCHEDULE_PROFILE_MAX; ++i) {
        cJSON *o = cJSON_CreateObject();
        cJSON_AddNumberToObject(o, "profileId", s->profiles[i].profileId);
        cJSON_AddStringToObject(o, "profileName", s->profiles[i].profileName);
        cJSON_AddNumberToObject(o, "count", s->profiles[i].ruleCount);
        // The array takes over the object, and root owns the array, so freeing root frees all
        // rows.
        cJSON_AddItemToArray(arr, o);
    }
    l_print(env, root);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_scheduleGetProfile, "", "0; -1 no memory");

int zux_velacs_scheduleAddRule(ZuxEnv *, ZuxParams *args) {
    Json root;
    char name[32];
    int32_t profileId = 0;
    if (l_parse(args, root, name, &profileId) != 0) return -1;
    const cJSON *id = cJSON_GetObjectItem(root.get(), "ruleId");
    // Checked before the rule is read, so a request lacking both ruleId and valid times reports
    // the missing ruleId.
    if (!cJSON_IsNumber(id)) return scheduleStop("ruleId is NULL.");
    ScheduleRule r{};
    if (l_ruleFrom(root.get(), "", profileId, &r) != 0) return -1;
    // Written after l_ruleFrom, so filling in the rule cannot disturb it.
    r.ruleId = int32_t(id->valuedouble);
    if (swScheduleAddRule(&r) == 0)
        logEvent<LOG_SCHED_ADD_RULE_PROFILE>(static_cast<const char *>(name));
    else
        logEvent<LOG_SCHED_FAIL_ADD_RULE_PROFILE>(static_cast<const char *>(name));
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_scheduleAddRule, "rule:text", "0, also when refused (logged); -1 rule not a JSON object of profileName (a profile's), ruleId, dayOpt (Weekday, Weekend, Everyday, or Select Days with the dayMon to daySun flags), allTime, startHour, startMin, endHour and endMin, or a time out of range");

int zux_velacs_scheduleModRule(ZuxEnv *, ZuxParams *args) {
    Json root;
    char name[32];
    int32_t profileId = 0;
    if (l_parse(args, root, name, &profileId) != 0) return -1;
    // The member must be present and numeric, but its value is not used: the rule to change is
    // found by its old contents.
    if (!cJSON_IsNumber(cJSON_GetObjectItem(root.get(), "ruleId"))) return scheduleStop("ruleId is NULL.");
    ScheduleRule old{}, r{};
    // Both halves are validated before anything is looked up. They get the same profileId, so a
    // change cannot move a rule to another profile.
    if (l_ruleFrom(root.get(), "old", profileId, &old) != 0 || l_ruleFrom(root.get(), "", profileId, &r) != 0)
        return -1;
    // Puts the id of the matching rule straight into the new one. With oldStartHour 8 and
    // startHour 9, the stored rule starting at 8 is found and its id goes to the rule starting at
    // 9, which then replaces it.
    if (swScheduleGetRuleIdByRule(&old, &r.ruleId) != 0) return scheduleStop("Get ruleId failed.");
    if (swScheduleEditRule(&r) == 0)
        logEvent<LOG_SCHED_CHANGE_RULE_PROFILE>(static_cast<const char *>(name));
    else
        logEvent<LOG_SCHED_FAIL_CHANGE_RULE_PROFILE>(static_cast<const char *>(name));
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_scheduleModRule, "rule:text", "0, also when refused (logged); -1 rule malformed (as for zux_velacs_scheduleAddRule, with the rule to change in the same keys after old: oldDayOpt, oldAllTime, ...), or no such rule");

int zux_velacs_scheduleDelRule(ZuxEnv *, ZuxParams *args) {
    Json root;
    char name[32];
    int32_t profileId = 0, ruleId = 0;
    if (l_parse(args, root, name, &profileId) != 0) return -1;
    ScheduleRule r{};
    if (l_ruleFrom(root.get(), "", profileId, &r) != 0) return -1;
    // The rule is identified by its days and times within the profile; a ruleId in the request is
    // ignored. The id found here serves the deletion and both events.
    if (swScheduleGetRuleIdByRule(&r, &ruleId) != 0) return scheduleStop("Get ruleId failed.");
    if (swScheduleDelRule(ruleId, profileId) == 0)
        logEvent<LOG_SCHED_DELETE_RULE>(ruleId);
    else
        logEvent<LOG_SCHED_FAIL_DELETE_RULE>(ruleId);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_scheduleDelRule, "rule:text", "0, also when refused (logged); -1 rule malformed (as for zux_velacs_scheduleAddRule, without ruleId), or no such rule");

int zux_velacs_scheduleGetRule(ZuxEnv *env, ZuxParams *args) {
    std::unique_ptr<ScheduleProfile> p(new (std::nothrow) ScheduleProfile{});
    if (!p) return scheduleStop("profile malloc failed.");
    char name[32] = {};
    // A missing name, one that is too long and an unknown profile all leave found false. The reply
    // is then an empty "rule" array with result 0, not an error.
    const bool found = scheduleTextParam(args, "profileName", name, sizeof name, 31) == 0 &&
                       swScheduleGetProfileByProfileName(name, p.get()) == 0;
    Json root(cJSON_CreateObject());
    cJSON *arr = cJSON_AddArrayToObject(root.get(), "rule");
    for (int i = 0; found && i < p->ruleCount && i < SCHEDULE_RULE_MAX; ++i)
        cJSON_AddItemToArray(arr, l_ruleObject(p->rules[i], p->profileName));
    l_print(env, root);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_scheduleGetRule, "profileName:text", "0 (no rules for an unknown profile); -1 no memory");

int zux_velacs_scheduleGetAssoSsid(ZuxEnv *env, ZuxParams *) {
    auto s = l_copy();
    if (!s) return scheduleStop("scheduleStruct malloc failed.");
    Json root(cJSON_CreateObject());
    cJSON *arr = cJSON_AddArrayToObject(root.get(), "rule");
    for (int i = 0; i < s->basic.ssidAssoCount && i < SCHEDULE_SSID_ASSO_MAX; ++i) {
        const ScheduleSsidAsso &a = s->ssidAsso[i];
        char name[32];
        swScheduleGetProfileNameById(a.profileId, name);
        cJSON *o = cJSON_CreateObject();
        cJSON_AddStringToObject(o, "ssid", a.ssid);
        cJSON_AddStringToObject(o, "profileName", name);
        cJSON_AddNumberToObject(o, "profileId", a.profileId);
        // The radio goes out as its stored number; the web listing turns the same field into a
        // band name.
        cJSON_AddNumberToObject(o, "band", a.radio);
        cJSON_AddNumberToObject(o, "action", a.action);
        cJSON_AddItemToArray(arr, o);
    }
    l_print(env, root);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_scheduleGetAssoSsid, "", "0; -1 no memory");

int zux_velacs_scheduleSetAssoSsid(ZuxEnv *, ZuxParams *args) {
    ScheduleSsidAsso a{};
    // scheduleProfileIdParam has already printed the reason, so nothing is added here.
    if (scheduleProfileIdParam(args, &a.profileId) != 0) return -1;
    if (scheduleTextParam(args, "ssid", a.ssid, sizeof a.ssid, 32) != 0) return scheduleStop("ssid is invalid.");
    // An absent radio or action becomes 0, which is passed on as a real value. Radio 0 is the one
    // the web listing names 2.4GHz.
    a.radio = int32_t(scheduleUintParam(args, "radio"));
    a.action = scheduleUintParam(args, "action");
    if (swScheduleEditAssoSsid(&a) == 0)
        logEvent<LOG_SCHED_SET_SSID_ASSOCIATION>();
    else
        logEvent<LOG_SCHED_FAIL_SET_SSID_ASSOCIATION>();
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_scheduleSetAssoSsid, "profileName:text ssid:text radio:int action:int", "0, also when refused (logged); -1 no profile profileName, or ssid missing or longer than 32 characters");

int zux_velacs_scheduleGetAssoAp(ZuxEnv *env, ZuxParams *) {
    auto s = l_copy();
    if (!s) return scheduleStop("scheduleStruct malloc failed.");
    Json root(cJSON_CreateObject());
    // The rows come from the helper the web handler uses too; just the array's key differs, "rule"
    // here and "data" there.
    scheduleAddApAssoRows(cJSON_AddArrayToObject(root.get(), "rule"), *s);
    l_print(env, root);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_scheduleGetAssoAp, "", "0; -1 no memory");

int zux_velacs_scheduleSetAssoAp(ZuxEnv *, ZuxParams *args) {
    ScheduleApAsso a{};
    if (scheduleApAssoParams(args, &a) != 0) return -1;
    // A refused change leaves no event and still returns 0, whereas the web handler logs the
    // failure.
    if (swScheduleEditAssoAp(&a) == 0) logEvent<LOG_SCHED_SET_AP_ASSOCIATION>();
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_scheduleSetAssoAp, "mac:text profileName:text action:int", "0, also when refused; -1 a malformed mac or no profile profileName");

}  // namespace

// The one function here visible to other source files; the handlers are reached through the table
// alone.
int scheduleCtlRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

/*
 * Answers the web interface's schedule requests with JSON replies that carry a result code and,
 * for most of them, the current data. Profile and rule changes follow one path: decode the
 * request, call swSchedule, log the outcome, then send the list as it stands after the change. A
 * refused change therefore still returns ZUX_HTTP_REPLY_DONE, with the refusal in the reply's
 * "error" and "success" members; the two association setters send no reply at all. A request that
 * cannot be decoded returns -1 before anything is changed. Numbers inside the JSON documents are
 * expected as strings, while ids may also come as separate parameters.
 */
#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "access/scheduleFront.h"
#include "access/swSchedule.h"
#include "core/cmdRow.h"
#include "core/jsonPrint.h"
#include "core/logCodes.h"

namespace {

// Needed before the first ZUX_HANDLER_DOC line, which names it; scheduleWebRegister passes the
// finished table on.
CmdTable l_cmds;

using Json = ScheduleJson;

// A member that holds a decimal number as a string; anything else counts 0.
long l_decimal(const cJSON *obj, const char *key) {
    // The opposite of the controller's reader: "7" gives 7, but an unquoted 7 gives 0. Base 10 is
    // fixed so that "08" reads as 8 and not as a broken octal number; reading stops at the first
    // other character, so "30x" gives 30.
    const cJSON *it = cJSON_GetObjectItem(obj, key);
    if (!cJSON_IsString(it) || !it->valuestring) return 0;
    return std::strtol(it->valuestring, nullptr, 10);
}

// The common head of the replies. "success" is true for rc 0 alone, and the raw code stays visible
// in "error". The caller receives the tree and adds its own "data".
Json l_reply(int rc) {
    Json root(cJSON_CreateObject());
    cJSON_AddNumberToObject(root.get(), "error", rc);
    cJSON_AddBoolToObject(root.get(), "success", rc == 0);
    return root;
}

void l_send(ZuxEnv *env, const Json &root) { httpJsonPrint(env, root.get()); }

// Tells the page how many rules a profile can hold, so that limit does not have to be repeated
// there.
void l_maxRules(cJSON *root) {
    cJSON *others = cJSON_AddObjectToObject(root, "others");
    cJSON_AddNumberToObject(others, "max_rules", SCHEDULE_RULE_MAX);
}

// Prints the values it is given without reading the store, so the caller chooses between stored
// and requested ones. The result is 0 whatever rc says.
int l_basicReply(ZuxEnv *env, int rc, uint32_t enable, uint32_t type) {
    Json root = l_reply(rc);
    cJSON *data = cJSON_AddObjectToObject(root.get(), "data");
    cJSON_AddStringToObject(data, "status", enable ? "on" : "off");
    cJSON_AddNumberToObject(data, "scheduler_type", type);
    l_send(env, root);
    return 0;
}

// Takes the result of a preceding change, so one reply reports both that change and the profiles.
// The return value tells only whether a reply was sent: it is -1 when memory runs out, and 0 even
// if rc reports a failure.
int l_profileList(ZuxEnv *env, int rc) {
    std::unique_ptr<ScheduleStruct> s(new (std::nothrow) ScheduleStruct{});
    if (!s) return scheduleStop("scheduleStruct malloc failed.");
    // OR keeps an earlier failure: -1 | 0 is still -1, so a good read cannot hide a refused
    // change. The code is meant to be tested against zero, as mixing two different codes gives a
    // number that is neither.
    rc |= swScheduleGetStruct(s.get());
    Json root = l_reply(rc);
    cJSON *data = cJSON_AddArrayToObject(root.get(), "data");
    for (int i = 0; i < s->basic.profileCount && i < SCHEDULE_PROFILE_MAX; ++i) {
        const ScheduleProfile &p = s->profiles[i];
        cJSON *o = cJSON_CreateObject();
        // The same id is sent twice, as "key" and as "profileId".
        cJSON_AddNumberToObject(o, "key", p.profileId);
        cJSON_AddNumberToObject(o, "profileId", p.profileId);
        cJSON_AddStringToObject(o, "profileName", p.profileName);
        cJSON_AddNumberToObject(o, "ruleCount", p.ruleCount);
        cJSON_AddItemToArray(data, o);
    }
    l_maxRules(root.get());
    l_send(env, root);
    return 0;
}

// Indexed by dayOpt, 0 to 3; day choices outside that range are shown as "Custom" too.
const char *const kDayOptWeb[] = {"Weekday", "Weekend", "Daily", "Custom"};
// Used in both directions, by l_rule to read the flags and by l_ruleList to print them. Index 0
// must stay Monday, as b becomes bit 6 - b in the mask.
const char *const kDayKeys[] = {"dayVal_mon", "dayVal_tue", "dayVal_wed", "dayVal_thu",
                                "dayVal_fri", "dayVal_sat", "dayVal_sun"};

// The rule list of a profile; an empty list when it is not found.
int l_ruleList(ZuxEnv *env, int rc, bool found, const ScheduleProfile &p) {
    // rc and found are separate because they can disagree: after a refused add the profile is
    // still found, so the reply carries the error together with the unchanged rules.
    Json root = l_reply(rc);
    cJSON *data = cJSON_AddArrayToObject(root.get(), "data");
    for (int i = 0; found && i < p.ruleCount && i < SCHEDULE_RULE_MAX; ++i) {
        const ScheduleRule &r = p.rules[i];
        cJSON *o = cJSON_CreateObject();
        cJSON_AddNumberToObject(o, "key", r.ruleId);
        cJSON_AddNumberToObject(o, "profileId", r.profileId);
        cJSON_AddStringToObject(o, "dayOpt", r.dayOpt >= 0 && r.dayOpt <= 3 ? kDayOptWeb[r.dayOpt] : "Custom");
        cJSON_AddStringToObject(o, "profile", p.profileName);
        // Picks the days out of the mask from Monday, bit 6, to Sunday, bit 0. A mask of 65, which
        // is 64 + 1, prints 1 for Monday and Sunday.
        for (int b = 0; b < 7; ++b) cJSON_AddNumberToObject(o, kDayKeys[b], (r.dayMask >> (6 - b)) & 1);
        cJSON_AddNumberToObject(o, "allDay", r.allDay ? 1 : 0);
        char st[8], et[8];
        // An all-day rule gets fixed limits, so its stored times do not reach the page.
        if (r.allDay == 1) {
            std::snprintf(st, sizeof st, "00:00");
            std::snprintf(et, sizeof et, "23:59");
        } else {
            // Zero padding keeps the text at five characters for times of day: 7 and 5 become
            // "07:05".
            std::snprintf(st, sizeof st, "%02d:%02d", r.startHour, r.startMin);
            std::snprintf(et, sizeof et, "%02d:%02d", r.endHour, r.endMin);
        }
        cJSON_AddStringToObject(o, "tStart", st);
        cJSON_AddStringToObject(o, "tEnd", et);
        cJSON_AddItemToArray(data, o);
    }
    l_maxRules(root.get());
    l_send(env, root);
    return 0;
}

// Reads the profile again after a change so that the page gets the stored rules and not an echo of
// its request. -1 means that no reply went out, not that the change failed.
int l_ruleListOf(ZuxEnv *env, int rc, int32_t profileId) {
    std::unique_ptr<ScheduleProfile> p(new (std::nothrow) ScheduleProfile{});
    if (!p) return scheduleStop("profile malloc failed.");
    const int got = swScheduleGetProfileByProfileId(profileId, p.get());
    // A failed read makes the code nonzero and empties the list, while a failed change alone only
    // sets the code.
    return l_ruleList(env, rc | got, got == 0, *p);
}

// The profile name of a "profile" document; -1 when it does not parse.
int l_profileName(ZuxParams *args, char (&name)[32]) {
    char text[256];
    // A text over 255 characters is refused whole, which also keeps a cut document from the
    // parser.
    if (scheduleTextParam(args, "profile", text, sizeof text, 255) != 0) return -1;
    Json root(cJSON_Parse(text));
    return scheduleJsonName(root.get(), "profileName", name);
}

// The rule of a "rule" document. Times and days are checked as the command
// line checks them, so that the saved line replays to the same rule.
int l_rule(ZuxParams *args, ScheduleRule *r, char (&proName)[32]) {
    char text[300];
    // The limit here is 299 characters, against 511 for the controller's rule text; the buffer
    // holds one more for the terminator.
    if (scheduleTextParam(args, "rule", text, sizeof text, 299) != 0) return scheduleStop("rule is NULL.");
    Json root(cJSON_Parse(text));
    if (!root) return scheduleStop("root is NULL.");
    if (scheduleJsonName(root.get(), "proName", proName) != 0) return scheduleStop("proName is NULL.");
    uint32_t mask = 0;
    // A missing or unquoted weekDay counts as 0 and so selects the weekdays, whereas the
    // controller starts from an empty mask when its day choice is absent. Numbers outside 0 to 3
    // are refused.
    switch (l_decimal(root.get(), "weekDay")) {
        case 0: mask = SCHEDULE_MASK_WEEKDAY; break;
        case 1: mask = SCHEDULE_MASK_WEEKEND; break;
        case 2: mask = SCHEDULE_MASK_DAILY; break;
        case 3:
            // The flags are strings as well: "1" takes the day. With dayVal_tue and dayVal_sun
            // set, the mask is 32 + 1 = 33.
            mask = scheduleSelectedDays([&](int b) { return l_decimal(root.get(), kDayKeys[b]); });
            break;
        default: return scheduleStop("Time set error.");
    }
    const bool allDay = l_decimal(root.get(), "dayTime") != 0;
    // Missing times count as 0 like any other member, so they have to pass the range check and are
    // not reported as missing.
    const long sh = l_decimal(root.get(), "start_hour"), sm = l_decimal(root.get(), "start_min");
    const long eh = l_decimal(root.get(), "end_hour"), em = l_decimal(root.get(), "end_min");
    // The tree can go here because the numbers have been copied out and proName is in the caller's
    // buffer. No read of root may be added below this line.
    root.reset();
    if (scheduleRuleFill(r, mask, allDay, sh, sm, eh, em) != SCHEDULE_RULE_OK) return scheduleStop("Time set error.");
    // Comes after the time check, so a request with both a bad time and an unknown profile reports
    // the time.
    if (swScheduleGetProfileIdByName(proName, &r->profileId) != 0) return scheduleStop("get profileId failed.");
    return 0;
}

int zux_http_scheduleGetBasic(ZuxEnv *env, ZuxParams *) {
    uint32_t enable = 0, type = 0;
    // If the read fails, its code goes into the reply along with whatever the variables hold,
    // starting from "off" and 0.
    const int rc = swScheduleGetBasic(&enable, &type);
    l_basicReply(env, rc, enable, type);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_scheduleGetBasic, "", "0");

int zux_http_scheduleSetBasic(ZuxEnv *env, ZuxParams *args) {
    const uint32_t status = scheduleUintParam(args, "schedule-status"), type = scheduleUintParam(args, "schedule-type");
    uint32_t enable = 0, stored = 0;
    // Read before the range check because the stored pair is needed twice: for the reply to a
    // rejected request and to tell which settings really change.
    int rc = swScheduleGetBasic(&enable, &stored);
    if (status >= 2 || type >= 2) {
        // An out-of-range value is answered with error -1 and the settings still in force. The
        // result is the same as after a change, so the page has to look at "success".
        l_basicReply(env, -1, enable, stored);
        return ZUX_HTTP_REPLY_DONE;
    }
    // An event is raised for a setting that differs from the stored one; saving the page unchanged
    // logs nothing.
    if (status != enable) status ? logEvent<LOG_SCHED_ENABLE>() : logEvent<LOG_SCHED_DISABLE>();
    if (type != stored) logEvent<LOG_SCHED_CHANGE_MODE>(type ? "Associated with AP" : "Associated with SSID");
    // A failed read above stays in the code even when the write succeeds.
    rc |= swScheduleSetBasic(status, type);
    l_basicReply(env, rc, status, type);
    return ZUX_HTTP_REPLY_DONE;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_scheduleSetBasic, "schedule-status:int schedule-type:int", "17893 (the reply says a value other than 0 or 1 or a refused change)");

int zux_http_scheduleAddProfile(ZuxEnv *env, ZuxParams *args) {
    ScheduleProfile p{};
    // The name is decoded straight into the profile, which is otherwise zero and so starts with no
    // rules.
    if (l_profileName(args, p.profileName) != 0) return -1;
    const int rc = swScheduleAddProfile(&p);
    rc == 0 ? logEvent<LOG_SCHED_ADD_PROFILE>(static_cast<const char *>(p.profileName))
            : logEvent<LOG_SCHED_FAIL_ADD_PROFILE>();
    // The list call gives 0 whenever it has sent a reply, so a refused profile also ends in
    // ZUX_HTTP_REPLY_DONE; -1 is left for a reply that could not be built.
    return l_profileList(env, rc) == 0 ? ZUX_HTTP_REPLY_DONE : -1;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_scheduleAddProfile, "profile:text", "17893 added, with the profiles; -1 profile not a JSON object with profileName, or the reply failed");

int zux_http_scheduleModProfile(ZuxEnv *env, ZuxParams *args) {
    char name[32];
    if (l_profileName(args, name) != 0) return -1;
    // The profile is chosen by the separate profileId parameter, and the document supplies just
    // the new name. Here the old name is not needed, unlike in the controller command. An absent
    // id is passed on as 0.
    const int rc = swScheduleEditProfile(scheduleIntParam(args, "profileId"), name);
    if (rc != 0) logEvent<LOG_SCHED_FAIL_CHANGE_PROFILE>();
    return l_profileList(env, rc) == 0 ? ZUX_HTTP_REPLY_DONE : -1;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_scheduleModProfile, "profileId:int profile:text", "17893 renamed, with the profiles; -1 profile not a JSON object with profileName, or the reply failed");

int zux_http_scheduleDelProfile(ZuxEnv *env, ZuxParams *args) {
    const int rc = swScheduleDelProfile(scheduleIntParam(args, "profileId"));
    // Just the failure is logged here; success shows in the list that follows.
    if (rc != 0) logEvent<LOG_SCHED_FAIL_DELETE_PROFILE>();
    return l_profileList(env, rc) == 0 ? ZUX_HTTP_REPLY_DONE : -1;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_scheduleDelProfile, "profileId:int", "17893 with the profiles; -1 the reply failed");

// No change comes first, so the 0 leaves the read as the only source of an error code.
int zux_http_scheduleGetProfile(ZuxEnv *env, ZuxParams *) { return l_profileList(env, 0); }
ZUX_HANDLER_DOC(l_cmds, zux_http_scheduleGetProfile, "", "0; -1 the reply failed");

int zux_http_scheduleAddRule(ZuxEnv *env, ZuxParams *args) {
    ScheduleRule r{};
    char name[32];
    if (l_rule(args, &r, name) != 0) return -1;
    // Saved before the rule is handed over by pointer, so the list below is for the requested
    // profile whatever the call writes into r.
    const int32_t profileId = r.profileId;
    const int rc = swScheduleAddRule(&r);
    rc == 0 ? logEvent<LOG_SCHED_ADD_RULE_PROFILE>(static_cast<const char *>(name))
            : logEvent<LOG_SCHED_FAIL_ADD_RULE_PROFILE>(static_cast<const char *>(name));
    return l_ruleListOf(env, rc, profileId) == 0 ? ZUX_HTTP_REPLY_DONE : -1;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_scheduleAddRule, "rule:text", "17893 with the profile's rules; -1 rule not a JSON object of proName (a profile's), weekDay (0 weekdays, 1 weekend, 2 daily, 3 the dayVal_mon to dayVal_sun flags), dayTime, start_hour, start_min, end_hour and end_min, or the reply failed");

int zux_http_scheduleModRule(ZuxEnv *env, ZuxParams *args) {
    ScheduleRule r{};
    char name[32];
    if (l_rule(args, &r, name) != 0) return -1;
    // Set after l_rule, which fills r from the document, so that filling cannot overwrite it. The
    // edit receives a complete rule: a time left out of the document is sent as 0 and does not
    // keep its old value.
    r.ruleId = scheduleIntParam(args, "ruleId");
    const int rc = swScheduleEditRule(&r);
    rc == 0 ? logEvent<LOG_SCHED_CHANGE_RULE_PROFILE>(static_cast<const char *>(name))
            : logEvent<LOG_SCHED_FAIL_CHANGE_RULE_PROFILE>(static_cast<const char *>(name));
    return l_ruleListOf(env, rc, r.profileId) == 0 ? ZUX_HTTP_REPLY_DONE : -1;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_scheduleModRule, "ruleId:int rule:text", "17893 with the profile's rules; -1 rule malformed (as for zux_http_scheduleAddRule), or the reply failed");

int zux_http_scheduleDelRule(ZuxEnv *env, ZuxParams *args) {
    const int32_t ruleId = scheduleIntParam(args, "ruleId");
    int32_t profileId = 0;
    // Must precede the deletion, because the request names no profile and the rule is what leads
    // to it. The profile is needed for the delete call and again for the list afterwards.
    if (swScheduleGetProfileIdByRuleId(ruleId, &profileId) != 0) return scheduleStop("Get profileId by ruleId failed.");
    const int rc = swScheduleDelRule(ruleId, profileId);
    rc == 0 ? logEvent<LOG_SCHED_DELETE_RULE>(ruleId) : logEvent<LOG_SCHED_FAIL_DELETE_RULE>(ruleId);
    return l_ruleListOf(env, rc, profileId) == 0 ? ZUX_HTTP_REPLY_DONE : -1;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_scheduleDelRule, "ruleId:int", "17893 with the profile's rules; -1 no rule ruleId, or the reply failed");

int zux_http_scheduleGetRule(ZuxEnv *env, ZuxParams *args) {
    std::unique_ptr<ScheduleProfile> p(new (std::nothrow) ScheduleProfile{});
    if (!p) return scheduleStop("profile malloc failed.");
    char name[32] = {};
    // A missing or overlong name gives -1 without a lookup. The one code then serves as the
    // reply's error and as the found flag, so an unknown profile is answered with an error and an
    // empty list, while the handler itself returns 0.
    const int rc = scheduleTextParam(args, "profileName", name, sizeof name, 31) == 0
                       ? swScheduleGetProfileByProfileName(name, p.get())
                       : -1;
    l_ruleList(env, rc, rc == 0, *p);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_scheduleGetRule, "profileName:text", "0; -1 no memory");

int zux_http_scheduleGetAssoSsid(ZuxEnv *env, ZuxParams *) {
    std::unique_ptr<ScheduleStruct> s(new (std::nothrow) ScheduleStruct{});
    if (!s) return scheduleStop("scheduleStruct malloc failed.");
    const int rc = swScheduleGetStruct(s.get());
    // Asked once before the loop, so the whole list is filtered by one answer.
    const bool show5g = swScheduleGet5gFlag() != 0;
    Json root = l_reply(rc);
    cJSON *data = cJSON_AddArrayToObject(root.get(), "data");
    for (int i = 0; i < s->basic.ssidAssoCount && i < SCHEDULE_SSID_ASSO_MAX; ++i) {
        const ScheduleSsidAsso &a = s->ssidAsso[i];
        // Radio 1 is the 5 GHz band, as the naming below shows. Its rows are left out when the
        // flag is 0, so the reply can have fewer rows than the stored count.
        if (!show5g && a.radio == 1) continue;
        char name[32];
        swScheduleGetProfileNameById(a.profileId, name);
        cJSON *o = cJSON_CreateObject();
        cJSON_AddStringToObject(o, "ssid", a.ssid);
        cJSON_AddStringToObject(o, "profileName", name);
        cJSON_AddNumberToObject(o, "profileId", a.profileId);
        cJSON_AddStringToObject(o, "band", a.radio ? "5GHz" : "2.4GHz");
        cJSON_AddNumberToObject(o, "action", a.action);
        cJSON_AddItemToArray(data, o);
    }
    l_send(env, root);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_scheduleGetAssoSsid, "", "0; -1 no memory");

int zux_http_scheduleSetAssoSsid(ZuxEnv *, ZuxParams *args) {
    ScheduleSsidAsso a{};
    if (scheduleProfileIdParam(args, &a.profileId) != 0) return -1;
    // A bad ssid is remembered instead of returned, so that it ends in the failure event below.
    // The controller command returns -1 for the same input.
    const bool ok = scheduleTextParam(args, "ssid", a.ssid, sizeof a.ssid, 32) == 0;
    a.radio = int32_t(scheduleUintParam(args, "radio"));
    a.action = scheduleUintParam(args, "action");
    // The order matters: with a bad ssid the edit call is skipped, and no association with an
    // empty name is attempted.
    if (ok && swScheduleEditAssoSsid(&a) == 0)
        logEvent<LOG_SCHED_SET_SSID_ASSOCIATION>();
    else
        logEvent<LOG_SCHED_FAIL_SET_SSID_ASSOCIATION>();
    return ZUX_HTTP_REPLY_DONE;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_scheduleSetAssoSsid, "profileName:text ssid:text radio:int action:int", "17893, also when refused (no reply); -1 no profile profileName");

int zux_http_scheduleGetAssoAp(ZuxEnv *env, ZuxParams *) {
    std::unique_ptr<ScheduleStruct> s(new (std::nothrow) ScheduleStruct{});
    if (!s) return scheduleStop("scheduleStruct malloc failed.");
    const int rc = swScheduleGetStruct(s.get());
    Json root = l_reply(rc);
    // The helper adds its rows to the array just created, which root already owns, so nothing is
    // left to free here.
    scheduleAddApAssoRows(cJSON_AddArrayToObject(root.get(), "data"), *s);
    l_send(env, root);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_scheduleGetAssoAp, "", "0; -1 no memory");

int zux_http_scheduleSetAssoAp(ZuxEnv *, ZuxParams *args) {
    ScheduleApAsso a{};
    // A malformed mac or an unknown profile stops here, with the reason already printed and no
    // event.
    if (scheduleApAssoParams(args, &a) != 0) return -1;
    if (swScheduleEditAssoAp(&a) == 0)
        logEvent<LOG_SCHED_SET_AP_ASSOCIATION>();
    else
        logEvent<LOG_SCHED_FAIL_SET_AP_ASSOCIATION>();
    // The same result for both outcomes and no JSON: the caller has to request the association
    // list again to see what is stored.
    return ZUX_HTTP_REPLY_DONE;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_scheduleSetAssoAp, "mac:text profileName:text action:int", "17893, also when refused (no reply); -1 a malformed mac or no profile profileName");

}  // namespace

// Registers under the same module constant as the controller's table, so handler names must differ
// between them; the zux_http_ and zux_velacs_ prefixes see to that.
int scheduleWebRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

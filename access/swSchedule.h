// Schedule engine: starts the module, keeps the SSID associations in step
// with the SSIDs, and every 30 seconds tells the SSID module (event 45) to
// switch SSIDs or the whole access point off and on.
#pragma once
#include <cstdint>

#include "access/ucSchedule.h"
#include "engine/zux.h"

int swScheduleInit();
int swScheduleClearCfg();
void *swScheduleThread(void *arg);
void swScheduleRecvSsidNotify(void *payload);
void _swScheduleRecvRadioNotify(void *payload);

int swScheduleApiSsidOp(int op, const char *oldSsid, const char *newSsid, int32_t radio);
int swScheduleApiApOp(int op, const uint8_t *mac);
int swScheduleSetBasic(uint32_t enable, uint32_t type);
int swScheduleAddProfile(ScheduleProfile *profile);
int swScheduleAddRule(ScheduleRule *rule);
int swScheduleDelProfile(int32_t profileId);
int swScheduleRestoreAll();
uint32_t swScheduleGet5gFlag();

// Forwarders to the store.
int swScheduleGetBasic(uint32_t *enable, uint32_t *type);
int swScheduleEditProfile(int32_t profileId, const char *name);
int swScheduleEditRule(const ScheduleRule *rule);
int swScheduleDelRule(int32_t ruleId, int32_t profileId);
int swScheduleEditAssoSsid(const ScheduleSsidAsso *asso);
int swScheduleEditAssoAp(const ScheduleApAsso *asso);
int swScheduleGetStructSize();
int swScheduleGetStruct(ScheduleStruct *out);
int swScheduleGetProfileIdByName(const char *name, int32_t *id);
int swScheduleGetProfileNameById(int32_t id, char (&name)[32]);
int swScheduleGetProfileByProfileId(int32_t id, ScheduleProfile *out);
int swScheduleGetProfileByProfileName(const char *name, ScheduleProfile *out);
int swScheduleGetProfileByRuleId(int32_t ruleId, ScheduleProfile *out);
int swScheduleGetProfileIdByRuleId(int32_t ruleId, int32_t *id);
int swScheduleGetRuleIdByRule(const ScheduleRule *rule, int32_t *ruleId);

// The local time as the rules see it.
struct ScheduleCurTime {
    uint32_t dayBit;  // 0x40 Monday ... 0x02 Saturday, 0x01 Sunday
    int hour, minute, second;
};
// 0, or -1 when the local time cannot be read.
int _swScheduleGetCurTime(ScheduleCurTime *now);
bool _swScheduleCurTimeInRule(const ScheduleRule &rule, const ScheduleCurTime &now);
bool _swScheduleCurTimeInProfile(const ScheduleProfile &profile, const ScheduleCurTime &now);

// Checks of a rule that every front end applies, so that what one accepts
// the saved configuration replays the same.
enum ScheduleRuleCheck : int { SCHEDULE_RULE_OK = 0, SCHEDULE_RULE_DAY, SCHEDULE_RULE_TIME, SCHEDULE_RULE_ORDER };
// Fills the day option, mask, whole-day flag and times of *rule: the option
// follows from the mask (127 Daily, 124 Weekday, 3 Weekend, other Custom);
// allDay or 00:00-23:59 make a whole-day rule stored as 00:00-23:59.
ScheduleRuleCheck scheduleRuleFill(ScheduleRule *rule, uint32_t dayMask, bool allDay, long startHour, long startMin,
                                   long endHour, long endMin);

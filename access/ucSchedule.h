// Schedule store: the global switch and mode, time profiles with their
// rules, and the SSID and access-point associations that name a profile.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int SCHEDULE_PROFILE_MAX = 8;
constexpr int SCHEDULE_RULE_MAX = 8;
constexpr int SCHEDULE_SSID_ASSO_MAX = 16;
constexpr int SCHEDULE_AP_ASSO_MAX = 24;
constexpr int SCHEDULE_NO_PROFILE = -1;
inline constexpr const char *SCHEDULE_NO_PROFILE_NAME = "++++";

enum ScheduleDayOpt : int32_t { SCHEDULE_WEEKDAY = 0, SCHEDULE_WEEKEND = 1, SCHEDULE_DAILY = 2, SCHEDULE_CUSTOM = 3 };
// Day bits: bit 6 Monday ... bit 1 Saturday, bit 0 Sunday.
constexpr uint32_t SCHEDULE_MASK_WEEKDAY = 0x7C;
constexpr uint32_t SCHEDULE_MASK_WEEKEND = 0x03;
constexpr uint32_t SCHEDULE_MASK_DAILY = 0x7F;

struct ScheduleBasic {
    uint32_t enable;  // non-zero: on
    uint32_t type;    // 0 SSIDs, non-zero the whole access point
    int32_t profileCount;
    int32_t ssidAssoCount;
    int32_t apAssoCount;
    int32_t lastProfileId;
    int32_t lastRuleId;
};

struct ScheduleRule {
    int32_t ruleId;
    int32_t profileId;
    int32_t dayOpt;
    uint32_t dayMask;
    int32_t allDay;
    uint8_t startHour;
    uint8_t startMin;
    uint8_t endHour;  // exclusive
    uint8_t endMin;
};

struct ScheduleProfile {
    int32_t profileId;
    char profileName[32];
    int32_t ruleCount;
    ScheduleRule rules[SCHEDULE_RULE_MAX];
};

struct ScheduleSsidAsso {
    char ssid[33];
    int32_t profileId;
    int32_t radio;    // 2.4 GHz radios first; -1 for neither band
    uint32_t action;  // 0 off inside the windows, non-zero on inside them
};

struct ScheduleApAsso {
    uint8_t mac[6];
    int32_t profileId;
    uint32_t action;
};

struct ScheduleStruct {
    ScheduleBasic basic;
    ScheduleProfile profiles[SCHEDULE_PROFILE_MAX];
    ScheduleSsidAsso ssidAsso[SCHEDULE_SSID_ASSO_MAX];
    ScheduleApAsso apAsso[SCHEDULE_AP_ASSO_MAX];
};
static_assert(sizeof(ScheduleBasic) == 28 && sizeof(ScheduleRule) == 24 && sizeof(ScheduleProfile) == 232);
static_assert(offsetof(ScheduleRule, startHour) == 20 && offsetof(ScheduleProfile, rules) == 40);
static_assert(sizeof(ScheduleSsidAsso) == 48 && offsetof(ScheduleSsidAsso, profileId) == 36);
static_assert(sizeof(ScheduleApAsso) == 16 && offsetof(ScheduleApAsso, profileId) == 8);
static_assert(sizeof(ScheduleStruct) == 3036);

int ucScheduleInit();
void ucSchedule_setFactory();
int ucScheduleSetBasic(uint32_t enable, uint32_t type);
int ucScheduleGetBasic(uint32_t *enable, uint32_t *type);
int ucScheduleGetStructSize();
int ucScheduleGetStruct(ScheduleStruct *out);
int32_t ucScheduleNewProfileId();
int32_t ucScheduleNewRuleId();

// A profile name the saved configuration can carry: 1 to 31 characters,
// none of them a control character.
bool ucScheduleNameValid(const char *name);

int ucScheduleAddProfile(const ScheduleProfile *profile);
int ucScheduleEditProfile(int32_t profileId, const char *name);
int ucScheduleDelProfile(int32_t profileId);
int ucScheduleUnlinkProfile(int32_t profileId);
int ucScheduleAddRule(const ScheduleRule *rule);
int ucScheduleEditRule(const ScheduleRule *rule);
int ucScheduleDelRule(int32_t ruleId, int32_t profileId);

int ucScheduleAddSsid(const char *ssid, int32_t radio);
int ucScheduleModSsid(const char *oldSsid, const char *newSsid, int32_t radio);
int ucScheduleDelSsid(const char *ssid, int32_t radio);
int ucScheduleEditAssoSsid(const ScheduleSsidAsso *asso);
int ucScheduleAddAp(const uint8_t *mac);
int ucScheduleDelAp(const uint8_t *mac);
int ucScheduleEditAssoAp(const ScheduleApAsso *asso);

int ucScheduleGetProfileIdByName(const char *name, int32_t *id);
int ucScheduleGetProfileNameById(int32_t id, char (&name)[32]);
int ucScheduleGetProfileByProfileId(int32_t id, ScheduleProfile *out);
int ucScheduleGetProfileByProfileName(const char *name, ScheduleProfile *out);
int ucScheduleGetProfileByRuleId(int32_t ruleId, ScheduleProfile *out);
int ucScheduleGetProfileIdByRuleId(int32_t ruleId, int32_t *id);
int ucScheduleGetRuleIdByRule(const ScheduleRule *rule, int32_t *ruleId);

namespace ucSchedule_test {
void reset();  // factory state, mutex and block kept
void setLastIds(int32_t profileId, int32_t ruleId);
}

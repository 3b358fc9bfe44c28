/*
 * Stores schedule profiles with their rules, and the SSIDs and APs tied to them, in one zeroed
 * heap block guarded by a mutex. Associations refer to a profile by id, so moving profiles within
 * their table does not disturb them. Initialization must run first; operations that need the block
 * refuse to work until then. Those operations check readiness, take the lock, find records through
 * the helpers, and hand results out as copies. The helpers expect the lock to be held already.
 */
#include "access/ucSchedule.h"

#include <cstdio>
#include <cstring>

#include "core/palLock.h"
#include "pal/pal.h"
#include "access/scheduleDbg.h"

namespace {

PalMutex g_mutex = nullptr;
ScheduleStruct *g_block = nullptr;

// Tested before locking because the mutex itself may not exist yet.
bool ready() { return g_mutex && g_block; }

template <size_t N>
void l_copy(char (&dst)[N], const char *src) {
    // Clearing the whole array ends the string and removes the tail of a longer old value; a null
    // source leaves it empty.
    std::memset(dst, 0, N);
    if (src) std::memcpy(dst, src, strnlen(src, N - 1));
}

ScheduleProfile *l_profile(int32_t id) {
    for (int i = 0; i < g_block->basic.profileCount; ++i)
        if (g_block->profiles[i].profileId == id) return &g_block->profiles[i];
    return nullptr;
}

// Compares at most 32 bytes, so the search stays bounded even if a name lacks its terminator.
ScheduleProfile *l_profileByName(const char *name) {
    for (int i = 0; i < g_block->basic.profileCount; ++i)
        if (std::strncmp(g_block->profiles[i].profileName, name, 32) == 0) return &g_block->profiles[i];
    return nullptr;
}

bool sameTimes(const ScheduleRule &a, const ScheduleRule &b) {
    return a.startHour == b.startHour && a.startMin == b.startMin && a.endHour == b.endHour && a.endMin == b.endMin;
}
// Compares when a rule applies and ignores its rule and profile ids.
bool sameContent(const ScheduleRule &a, const ScheduleRule &b) {
    return a.dayOpt == b.dayOpt && a.dayMask == b.dayMask && sameTimes(a, b);
}

// A rule with the same id is skipped, so an edit that changes nothing is not taken for a copy of
// itself. Only this profile is searched; another may hold the same times.
bool l_duplicate(const ScheduleProfile &p, const ScheduleRule &r) {
    for (int i = 0; i < p.ruleCount; ++i)
        if (p.rules[i].ruleId != r.ruleId && sameContent(p.rules[i], r)) return true;
    return false;
}

// The radio is part of the key, so the same SSID on another radio is a separate entry.
int l_ssidIndex(const char *ssid, int32_t radio) {
    for (int i = 0; i < g_block->basic.ssidAssoCount; ++i) {
        const ScheduleSsidAsso &a = g_block->ssidAsso[i];
        if (a.radio == radio && std::strncmp(a.ssid, ssid, 32) == 0) return i;
    }
    return -1;
}

// The rule of this id in the profile, or -1.
int l_ruleIndex(const ScheduleProfile &p, int32_t ruleId) {
    for (int i = 0; i < p.ruleCount; ++i)
        if (p.rules[i].ruleId == ruleId) return i;
    return -1;
}

// The profile holding the rule of this id, or null.
const ScheduleProfile *l_profileOfRule(int32_t ruleId) {
    for (int i = 0; i < g_block->basic.profileCount; ++i)
        if (l_ruleIndex(g_block->profiles[i], ruleId) >= 0) return &g_block->profiles[i];
    return nullptr;
}

int l_apIndex(const uint8_t *mac) {
    for (int i = 0; i < g_block->basic.apAssoCount; ++i)
        if (std::memcmp(g_block->apAsso[i].mac, mac, 6) == 0) return i;
    return -1;
}

// Removes entry i of a table of count entries: later ones move up, the freed
// slot is zeroed.
template <typename T>
void l_remove(T *table, int32_t &count, int i) {
    // With 4 entries and i = 1, entries 2 and 3 move to 1 and 2, then slot 3 is zeroed. The count
    // is passed by reference and must belong to this table.
    for (int k = i; k + 1 < count; ++k) table[k] = table[k + 1];
    std::memset(&table[count - 1], 0, sizeof(T));
    --count;
}

// Steps the stored counter and returns it: 0 gives 1, 7 gives 8, and 2147483647 goes back to 1
// instead of overflowing a signed integer.
int32_t l_nextId(int32_t &counter) {
    counter = (counter == 0 || counter == 2147483647) ? 1 : counter + 1;
    return counter;
}

// The profile of this id; its absence said in the caller's name.
ScheduleProfile *l_profileSaid(int32_t id, const char *func = __builtin_FUNCTION(), int line = __builtin_LINE()) {
    // The default arguments are evaluated where the call is written, so the message shows the
    // calling function and line without them being passed.
    ScheduleProfile *p = l_profile(id);
    if (!p) SCHED_DIAG_AT(func, line, "Profile is not existed.");
    return p;
}

// The no-profile value is accepted so that an edit can also detach an entry from its profile.
bool l_profileOk(int32_t id) { return id == SCHEDULE_NO_PROFILE || l_profile(id); }

}  // namespace

// A repeated call reuses the mutex and block but clears the contents through the factory reset.
int ucScheduleInit() {
    if (!g_mutex) g_mutex = pal_mutex_create("ucSchedule_mutex");
    if (!g_mutex) {
        SCHED_DIAG("ucSchedule_mutex create failed.");
        return -1;
    }
    if (!g_block) g_block = static_cast<ScheduleStruct *>(pal_calloc(sizeof(ScheduleStruct), 1, "schedule"));
    if (!g_block) {
        SCHED_DIAG("malloc failed.");
        return -1;
    }
    ucSchedule_setFactory();
    return 0;
}

void ucSchedule_setFactory() {
    if (!ready()) return;
    PalLock g(g_mutex);
    // This also zeroes the id counters, so the next profile and rule ids start from 1 again.
    std::memset(g_block, 0, sizeof *g_block);
}

int ucScheduleSetBasic(uint32_t enable, uint32_t type) {
    if (!ready()) return -1;
    PalLock g(g_mutex);
    g_block->basic.enable = enable;
    g_block->basic.type = type;
    return 0;
}

int ucScheduleGetBasic(uint32_t *enable, uint32_t *type) {
    if (!ready() || !enable || !type) return -1;
    PalLock g(g_mutex);
    *enable = g_block->basic.enable;
    *type = g_block->basic.type;
    return 0;
}

int ucScheduleGetStructSize() { return int(sizeof(ScheduleStruct)); }

// The whole block is copied under one hold of the lock, so counts and tables agree; the caller's
// buffer must have the size reported above.
int ucScheduleGetStruct(ScheduleStruct *out) {
    if (!ready() || !out) return -1;
    PalLock g(g_mutex);
    *out = *g_block;
    return 0;
}

// Each call uses up an id, whether or not a profile is added with it afterwards.
int32_t ucScheduleNewProfileId() {
    if (!ready()) return -1;
    PalLock g(g_mutex);
    return l_nextId(g_block->basic.lastProfileId);
}

int32_t ucScheduleNewRuleId() {
    if (!ready()) return -1;
    PalLock g(g_mutex);
    return l_nextId(g_block->basic.lastRuleId);
}

// Accepts 1 to 31 bytes, which leaves room for the terminator in a 32-byte name, and refuses
// control characters. The unsigned cast lets bytes from 0x80 up pass where char is signed, so
// UTF-8 text is possible, but the limit counts bytes rather than characters.
bool ucScheduleNameValid(const char *name) {
    if (!name || !*name) return false;
    size_t n = 0;
    for (const char *p = name; *p; ++p, ++n)
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F || n >= 31) return false;
    return true;
}

// Only the id and name are taken; rules in the passed profile are ignored and have to be added one
// by one.
int ucScheduleAddProfile(const ScheduleProfile *profile) {
    if (!ready() || !profile || !ucScheduleNameValid(profile->profileName)) return -1;
    PalLock g(g_mutex);
    ScheduleBasic &b = g_block->basic;
    if (b.profileCount >= SCHEDULE_PROFILE_MAX) {
        SCHED_DIAG("Profile number has reached maximum.");
        return -1;
    }
    if (l_profileByName(profile->profileName)) {
        SCHED_DIAG("Profile is existed.");
        return -1;
    }
    ScheduleProfile &p = g_block->profiles[b.profileCount];
    // The slot is filled completely before the count is raised to include it.
    std::memset(&p, 0, sizeof p);
    p.profileId = profile->profileId;
    l_copy(p.profileName, profile->profileName);
    ++b.profileCount;
    return 0;
}

int ucScheduleEditProfile(int32_t profileId, const char *name) {
    if (!ready() || !ucScheduleNameValid(name)) return -1;
    PalLock g(g_mutex);
    ScheduleProfile *same = l_profileByName(name);
    // A match on the profile itself is no conflict; it means the name is unchanged, and the call
    // then succeeds without writing.
    if (same && same->profileId != profileId) {
        SCHED_DIAG("Profile name is existed.");
        return -1;
    }
    if (same) return 0;
    ScheduleProfile *p = l_profileSaid(profileId);
    if (!p) return -1;
    l_copy(p->profileName, name);
    return 0;
}

// Removes the profile together with its rules, but SSID and AP entries keep its id until
// ucScheduleUnlinkProfile is called.
int ucScheduleDelProfile(int32_t profileId) {
    if (!ready()) return -1;
    PalLock g(g_mutex);
    ScheduleProfile *p = l_profileSaid(profileId);
    if (!p) return -1;
    // The pointer difference turns the found profile back into its table index; p must not be used
    // after the shift, since another profile may be in its place.
    l_remove(g_block->profiles, g_block->basic.profileCount, int(p - g_block->profiles));
    return 0;
}

// Does not look the profile up, so it works before or after the deletion and succeeds when nothing
// refers to the id.
int ucScheduleUnlinkProfile(int32_t profileId) {
    if (!ready()) return -1;
    PalLock g(g_mutex);
    for (int i = 0; i < g_block->basic.ssidAssoCount; ++i)
        if (g_block->ssidAsso[i].profileId == profileId) g_block->ssidAsso[i].profileId = SCHEDULE_NO_PROFILE;
    for (int i = 0; i < g_block->basic.apAssoCount; ++i)
        if (g_block->apAsso[i].profileId == profileId) g_block->apAsso[i].profileId = SCHEDULE_NO_PROFILE;
    return 0;
}

// The profile named in the rule receives it, stored whole with the id the caller chose. A full
// profile is reported before a duplicate.
int ucScheduleAddRule(const ScheduleRule *rule) {
    if (!ready() || !rule) return -1;
    PalLock g(g_mutex);
    ScheduleProfile *p = l_profileSaid(rule->profileId);
    if (!p) return -1;
    if (p->ruleCount >= SCHEDULE_RULE_MAX) {
        SCHED_DIAG("Rule number has reached maximum.");
        return -1;
    }
    if (l_duplicate(*p, *rule)) {
        SCHED_DIAG("Rule has exsited.");
        return -1;
    }
    p->rules[p->ruleCount++] = *rule;
    return 0;
}

// The rule is looked up inside the profile it names, so an edit cannot move it to another profile.
// Matching another rule's content fails before the id is searched.
int ucScheduleEditRule(const ScheduleRule *rule) {
    if (!ready() || !rule) return -1;
    PalLock g(g_mutex);
    ScheduleProfile *p = l_profileSaid(rule->profileId);
    if (!p) return -1;
    if (l_duplicate(*p, *rule)) return -1;
    const int i = l_ruleIndex(*p, rule->ruleId);
    if (i < 0) {
        SCHED_DIAG("Rule is not existed.");
        return -1;
    }
    p->rules[i] = *rule;
    return 0;
}

int ucScheduleDelRule(int32_t ruleId, int32_t profileId) {
    if (!ready()) return -1;
    PalLock g(g_mutex);
    ScheduleProfile *p = l_profileSaid(profileId);
    if (!p) return -1;
    const int i = l_ruleIndex(*p, ruleId);
    if (i < 0) {
        SCHED_DIAG("Rule is not existed.");
        return -1;
    }
    l_remove(p->rules, p->ruleCount, i);
    return 0;
}

int ucScheduleAddSsid(const char *ssid, int32_t radio) {
    // Looks at no more than 33 bytes: enough to tell a 32-byte SSID, which is allowed, from a
    // longer one.
    if (!ready() || !ssid || strnlen(ssid, 33) > 32) return -1;
    PalLock g(g_mutex);
    ScheduleBasic &b = g_block->basic;
    if (b.ssidAssoCount >= SCHEDULE_SSID_ASSO_MAX) {
        SCHED_DIAG("Ssid association entry number has reached maximum.");
        return -1;
    }
    if (l_ssidIndex(ssid, radio) >= 0) {
        SCHED_DIAG("Ssid association entry has existed.");
        return -1;
    }
    ScheduleSsidAsso &a = g_block->ssidAsso[b.ssidAssoCount++];
    std::memset(&a, 0, sizeof a);
    l_copy(a.ssid, ssid);
    a.profileId = SCHEDULE_NO_PROFILE;
    a.radio = radio;
    return 0;
}

// Changes only the SSID text, so the entry keeps its radio and its profile.
int ucScheduleModSsid(const char *oldSsid, const char *newSsid, int32_t radio) {
    if (!ready() || !oldSsid || !newSsid || strnlen(newSsid, 33) > 32) return -1;
    PalLock g(g_mutex);
    const int i = l_ssidIndex(oldSsid, radio);
    if (i < 0) {
        SCHED_DIAG("SSID association entry is not existed.");
        return -1;
    }
    l_copy(g_block->ssidAsso[i].ssid, newSsid);
    return 0;
}

int ucScheduleDelSsid(const char *ssid, int32_t radio) {
    if (!ready() || !ssid) return -1;
    PalLock g(g_mutex);
    const int i = l_ssidIndex(ssid, radio);
    if (i < 0) {
        SCHED_DIAG("SSID association entry is not existed.");
        return -1;
    }
    l_remove(g_block->ssidAsso, g_block->basic.ssidAssoCount, i);
    return 0;
}

int ucScheduleEditAssoSsid(const ScheduleSsidAsso *asso) {
    if (!ready() || !asso) return -1;
    PalLock g(g_mutex);
    const int i = l_ssidIndex(asso->ssid, asso->radio);
    if (i < 0) {
        SCHED_DIAG("SSID association entry is not existed.");
        return -1;
    }
    // Checked before writing, so an entry is not pointed at a profile that does not exist.
    if (!l_profileOk(asso->profileId)) {
        SCHED_DIAG("Profile is not existed.");
        return -1;
    }
    ScheduleSsidAsso &a = g_block->ssidAsso[i];
    a = *asso;
    // The lookup compares only 32 bytes and would accept an SSID without a terminator, so one is
    // forced into the stored copy.
    a.ssid[32] = '\0';
    return 0;
}

int ucScheduleAddAp(const uint8_t *mac) {
    if (!ready() || !mac) return -1;
    PalLock g(g_mutex);
    ScheduleBasic &b = g_block->basic;
    if (b.apAssoCount >= SCHEDULE_AP_ASSO_MAX) {
        SCHED_DIAG("AP association entry number has reached maximum.");
        return -1;
    }
    if (l_apIndex(mac) >= 0) {
        SCHED_DIAG("AP association entry has existed.");
        return -1;
    }
    ScheduleApAsso &a = g_block->apAsso[b.apAssoCount++];
    std::memset(&a, 0, sizeof a);
    std::memcpy(a.mac, mac, 6);
    // A new AP starts without a profile; ucScheduleEditAssoAp assigns one later.
    a.profileId = SCHEDULE_NO_PROFILE;
    return 0;
}

int ucScheduleDelAp(const uint8_t *mac) {
    if (!ready() || !mac) return -1;
    PalLock g(g_mutex);
    const int i = l_apIndex(mac);
    if (i < 0) return -1;
    l_remove(g_block->apAsso, g_block->basic.apAssoCount, i);
    return 0;
}

// The MAC address selects the entry and is the same in the new record, so replacing it whole
// cannot create a duplicate.
int ucScheduleEditAssoAp(const ScheduleApAsso *asso) {
    if (!ready() || !asso) return -1;
    PalLock g(g_mutex);
    const int i = l_apIndex(asso->mac);
    if (i < 0) return -1;
    if (!l_profileOk(asso->profileId)) {
        SCHED_DIAG("Profile is not existed.");
        return -1;
    }
    g_block->apAsso[i] = *asso;
    return 0;
}

int ucScheduleGetProfileIdByName(const char *name, int32_t *id) {
    if (!ready() || !name || !id) return -1;
    // The reserved name stands for no profile and is answered without searching the table.
    if (std::strcmp(name, SCHEDULE_NO_PROFILE_NAME) == 0) {
        *id = SCHEDULE_NO_PROFILE;
        return 0;
    }
    PalLock g(g_mutex);
    const ScheduleProfile *p = l_profileByName(name);
    if (!p) return -1;
    *id = p->profileId;
    return 0;
}

int ucScheduleGetProfileNameById(int32_t id, char (&name)[32]) {
    // Written first, so on failure the caller still has a terminated string, the no-profile name,
    // along with the -1.
    l_copy(name, SCHEDULE_NO_PROFILE_NAME);
    if (id == SCHEDULE_NO_PROFILE) return 0;
    if (!ready()) return -1;
    PalLock g(g_mutex);
    const ScheduleProfile *p = l_profile(id);
    if (!p) return -1;
    l_copy(name, p->profileName);
    return 0;
}

// The copy includes the rules and stays usable after the lock is released, but it does not follow
// later changes.
int ucScheduleGetProfileByProfileId(int32_t id, ScheduleProfile *out) {
    if (!ready() || !out) return -1;
    PalLock g(g_mutex);
    const ScheduleProfile *p = l_profile(id);
    if (!p) {
        SCHED_DIAG("get profile failed.");
        return -1;
    }
    *out = *p;
    return 0;
}

int ucScheduleGetProfileByProfileName(const char *name, ScheduleProfile *out) {
    if (!ready() || !name || !out) return -1;
    PalLock g(g_mutex);
    const ScheduleProfile *p = l_profileByName(name);
    if (!p) {
        SCHED_DIAG("Profile is not existed.");
        return -1;
    }
    *out = *p;
    return 0;
}

// Only the rule id is given, so profiles are searched in table order and the first one holding it
// is returned.
int ucScheduleGetProfileByRuleId(int32_t ruleId, ScheduleProfile *out) {
    if (!ready() || !out) return -1;
    PalLock g(g_mutex);
    const ScheduleProfile *p = l_profileOfRule(ruleId);
    if (!p) return -1;
    *out = *p;
    return 0;
}

int ucScheduleGetProfileIdByRuleId(int32_t ruleId, int32_t *id) {
    if (!ready() || !id) return -1;
    PalLock g(g_mutex);
    const ScheduleProfile *p = l_profileOfRule(ruleId);
    if (!p) return -1;
    *id = p->profileId;
    return 0;
}

// Finds a rule by its days and times within the profile it names; the ruleId inside the passed
// rule plays no part.
int ucScheduleGetRuleIdByRule(const ScheduleRule *rule, int32_t *ruleId) {
    if (!ready() || !rule || !ruleId) return -1;
    PalLock g(g_mutex);
    const ScheduleProfile *p = l_profile(rule->profileId);
    if (!p) return -1;
    for (int i = 0; i < p->ruleCount; ++i)
        if (sameContent(p->rules[i], *rule)) {
            *ruleId = p->rules[i].ruleId;
            return 0;
        }
    return -1;
}

namespace ucSchedule_test {
void reset() { ucSchedule_setFactory(); }
// Presets the counters so that the wrap can be reached directly: after 2147483647 the next new id
// is 1.
void setLastIds(int32_t profileId, int32_t ruleId) {
    if (!ready()) return;
    PalLock g(g_mutex);
    g_block->basic.lastProfileId = profileId;
    g_block->basic.lastRuleId = ruleId;
}
}  // namespace ucSchedule_test

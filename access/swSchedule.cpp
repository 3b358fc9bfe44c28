/*
 * Turns SSIDs or the whole access point on and off by day and time rules. A thread copies the
 * stored schedule each round, compares the local time with the rules of an association's profile
 * and publishes an on or off event; it switches nothing itself. The stored type picks the subject:
 * nonzero for this device's own MAC, zero for the SSID associations. SSID notifications are passed
 * on to the store to update the associations. swScheduleInit prepares the store before it starts
 * the thread.
 */
#include "access/swSchedule.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "access/scheduleFront.h"
#include "core/debugSwitch.h"
#include "core/logCodes.h"
#include "core/sysTime.h"
#include "pal/clock.h"
#include "pal/notify.h"
#include "pal/pal.h"
#include "pal/product.h"
#include "platform/swSys.h"
#include "core/events.h"
#include "access/scheduleDbg.h"

namespace {

enum ScheduleEventType : uint32_t { SSID_OFF = 0, SSID_ON = 1, AP_OFF = 2, AP_ON = 3 };

std::atomic<uint32_t> g_5gFlag{1};
ScheduleStruct g_cycleCopy;  // the cycle's copy of the store, owned by its thread

void l_publish(const ScheduleEventMsg &msg) { eventPublish(NOTIFY_SCHEDULE, msg); }

// The message is zeroed first so that padding and unused union bytes carry no stack contents.
// Index 32 is cleared so the name always ends.
void l_publishSsid(uint32_t type, const ScheduleSsidAsso &a) {
    ScheduleEventMsg msg;
    std::memset(&msg, 0, sizeof msg);
    msg.type = type;
    std::memcpy(msg.u.ssid.essid, a.ssid, sizeof msg.u.ssid.essid);
    msg.u.ssid.essid[32] = '\0';
    msg.u.ssid.radioNum = uint8_t(a.radio & 0xFF);
    l_publish(msg);
}

void l_publishAp(uint32_t type, const uint8_t *mac) {
    ScheduleEventMsg msg;
    std::memset(&msg, 0, sizeof msg);
    msg.type = type;
    std::memcpy(msg.u.mac, mac, 6);
    l_publish(msg);
}

// Returns a pointer into s, or null for no profile or an unknown id. The array size bounds the
// search too, so an oversized stored count cannot run past the array.
const ScheduleProfile *l_profile(const ScheduleStruct &s, int32_t id) {
    if (id == SCHEDULE_NO_PROFILE) return nullptr;
    for (int i = 0; i < s.basic.profileCount && i < SCHEDULE_PROFILE_MAX; ++i)
        if (s.profiles[i].profileId == id) return &s.profiles[i];
    return nullptr;
}

enum class Why { NoRule, Inside, Outside };

// true: on. An association without a profile with rules is always on.
bool l_decide(const ScheduleStruct &s, int32_t profileId, uint32_t action, const ScheduleCurTime &now, Why *why) {
    const ScheduleProfile *p = l_profile(s, profileId);
    if (!p || p->ruleCount <= 0) {
        *why = Why::NoRule;
        return true;
    }
    const bool inside = _swScheduleCurTimeInProfile(*p, now);
    *why = inside ? Why::Inside : Why::Outside;
    // A nonzero action means on inside the rules and off outside; zero reverses it. With action 0
    // and a rule from 22:00 to 23:00, 22:30 is inside and gives off, while 23:00 is outside and
    // gives on.
    return inside == (action != 0);
}

const char *onOff(bool on) { return on ? "on" : "off"; }

// Handles only the first association that has this MAC; without one, no event is sent.
void l_apCycle(const ScheduleStruct &s, const uint8_t *mac, const ScheduleCurTime &now) {
    for (int i = 0; i < s.basic.apAssoCount && i < SCHEDULE_AP_ASSO_MAX; ++i) {
        const ScheduleApAsso &a = s.apAsso[i];
        if (std::memcmp(a.mac, mac, 6) != 0) continue;
        Why why;
        const bool on = l_decide(s, a.profileId, a.action, now, &why);
        if (why == Why::NoRule)
            SCHED_DBG("Profile is not existed or has no rule, ap on");
        else if (why == Why::Inside)
            SCHED_DBG("Current time is in profile rules, ap %s", onOff(on));
        else
            SCHED_DBG("Current time is not in profile rules, ap %s", onOff(on));
        l_publishAp(on ? AP_ON : AP_OFF, a.mac);
        return;
    }
}

void l_ssidCycle(const ScheduleStruct &s, const ScheduleCurTime &now) {
    for (int i = 0; i < s.basic.ssidAssoCount && i < SCHEDULE_SSID_ASSO_MAX; ++i) {
        const ScheduleSsidAsso &a = s.ssidAsso[i];
        Why why;
        const bool on = l_decide(s, a.profileId, a.action, now, &why);
        if (why == Why::NoRule)
            SCHED_DBG("Profile is not existed or has no rule, radio on, ssid:%s, radio:%d", a.ssid, a.radio);
        else if (why == Why::Inside)
            SCHED_DBG("Current time is in profile rules, radio %s, ssid:%s, radio:%d", onOff(on), a.ssid, a.radio);
        else
            SCHED_DBG("Current time is not in profile rules, radio %s, ssid:%s, radio:%d", onOff(on), a.ssid, a.radio);
        l_publishSsid(on ? SSID_ON : SSID_OFF, a);
    }
}

// Runs one round and returns the seconds to sleep: 60 while disabled, otherwise 30. A failed read
// of the clock or the store also gives 30, with no event sent.
int l_cycle(const uint8_t *mac) {
    uint32_t enable = 0, type = 0;
    ucScheduleGetBasic(&enable, &type);
    if (!enable) {
        SCHED_DBG("Schedule is disabled, sleep 60s.");
        return 60;
    }
    ScheduleCurTime now;
    // A clock that cannot be read must not act as Sunday midnight.
    if (_swScheduleGetCurTime(&now) != 0) return 30;
    if (ucScheduleGetStruct(&g_cycleCopy) != 0) return 30;
    if (type)
        l_apCycle(g_cycleCopy, mac, now);
    else
        l_ssidCycle(g_cycleCopy, now);
    return 30;
}

// Maps a radio id to a flat index that puts band 2 first: with one such radio, 0x20 gives 0 and
// 0x50 gives 0 + 1 = 1. Any other band gives -1.
int32_t l_radioIndex(uint8_t radioId) {
    const int band = radioId >> 4, index = radioId & 0x0F;
    if (band == 2) return index;
    if (band == 5) return index + getRadioNum2g();
    return -1;
}

// Copies at most max characters and never more than N - 1, so dst is terminated even when src is
// not. With N 33 and max 32, dst[32] stays zero.
template <size_t N>
void l_text(char (&dst)[N], const char *src, size_t max) {
    std::memset(dst, 0, N);
    std::memcpy(dst, src, strnlen(src, max < N ? max : N - 1));
}

}  // namespace

// ---- time and rules ----

int _swScheduleGetCurTime(ScheduleCurTime *now) {
    if (!now) return -1;
    struct tm t {};
    if ((swSysTimeGetLocalTime(&t) & 0xFF) != 0) return -1;
    // Sunday is bit 0, Monday bit 6, and so on down to Saturday at bit 1: tm_wday 1 gives 1 << 6 =
    // 0x40, and 6 gives 0x02. Rule day masks must use the same layout, as the two are ANDed.
    now->dayBit = t.tm_wday == 0 ? 0x01u : 1u << (7 - t.tm_wday);
    now->hour = t.tm_hour;
    now->minute = t.tm_min;
    now->second = t.tm_sec;
    return 0;
}

bool _swScheduleCurTimeInRule(const ScheduleRule &r, const ScheduleCurTime &now) {
    if ((now.dayBit & r.dayMask) == 0) return false;
    // The end minute is exclusive, so without this an all-day rule stored as 00:00 to 23:59 would
    // miss the last minute of the day.
    if (r.allDay) return true;
    // The start is inclusive and the end exclusive: for 08:15 to 17:30, 08:15 is inside and 17:30
    // is outside.
    const bool afterStart = r.startHour < now.hour || (r.startHour == now.hour && r.startMin <= now.minute);
    const bool beforeEnd = now.hour < r.endHour || (now.hour == r.endHour && now.minute < r.endMin);
    return afterStart && beforeEnd;
}

bool _swScheduleCurTimeInProfile(const ScheduleProfile &p, const ScheduleCurTime &now) {
    for (int i = 0; i < p.ruleCount && i < SCHEDULE_RULE_MAX; ++i)
        if (_swScheduleCurTimeInRule(p.rules[i], now)) return true;
    return false;
}

// Checks and fills the day and time fields, leaving ruleId alone. The rule is written only after
// every check has passed, so a refused one keeps its former contents.
ScheduleRuleCheck scheduleRuleFill(ScheduleRule *r, uint32_t mask, bool allDay, long sh, long sm, long eh, long em) {
    if (!r) return SCHEDULE_RULE_DAY;
    mask &= 0x7F;
    if (mask == 0) return SCHEDULE_RULE_DAY;
    if (allDay) {
        sh = sm = 0;
        eh = 23;
        em = 59;
    }
    if (sh < 0 || sh > 23 || eh < 0 || eh > 23 || sm < 0 || sm > 59 || em < 0 || em > 59) return SCHEDULE_RULE_TIME;
    // A span across midnight such as 22:00 to 06:00 is refused, since _swScheduleCurTimeInRule
    // compares within one day.
    if (sh > eh || (sh == eh && sm > em)) return SCHEDULE_RULE_ORDER;
    r->dayMask = mask;
    r->dayOpt = mask == SCHEDULE_MASK_DAILY     ? SCHEDULE_DAILY
                : mask == SCHEDULE_MASK_WEEKDAY ? SCHEDULE_WEEKDAY
                : mask == SCHEDULE_MASK_WEEKEND ? SCHEDULE_WEEKEND
                                                : SCHEDULE_CUSTOM;
    // Derived from the times and not from the argument, so 00:00 to 23:59 given as plain times
    // also covers the last minute.
    r->allDay = (sh == 0 && sm == 0 && eh == 23 && em == 59) ? 1 : 0;
    r->startHour = uint8_t(sh);
    r->startMin = uint8_t(sm);
    r->endHour = uint8_t(eh);
    r->endMin = uint8_t(em);
    return SCHEDULE_RULE_OK;
}

// ---- the cycle ----

void *swScheduleThread(void *) {
    uint8_t mac[6] = {};
    swSysGetDefaultMac(mac);
    for (;;) plat_sleep(unsigned(l_cycle(mac)));
    return nullptr;
}

// Publishes on for what the stored type covers, whatever the rules say. Switching the schedule off
// needs this, because a disabled l_cycle sends no events and an earlier off would stand.
int swScheduleRestoreAll() {
    uint32_t enable = 0, type = 0;
    if (ucScheduleGetBasic(&enable, &type) != 0) return -1;
    if (type) {
        uint8_t mac[6] = {};
        swSysGetDefaultMac(mac);
        l_publishAp(AP_ON, mac);
    } else {
        ScheduleStruct copy;
        if (ucScheduleGetStruct(&copy) != 0) return -1;
        for (int i = 0; i < copy.basic.ssidAssoCount && i < SCHEDULE_SSID_ASSO_MAX; ++i)
            l_publishSsid(SSID_ON, copy.ssidAsso[i]);
    }
    return 0;
}

int swScheduleSetBasic(uint32_t enable, uint32_t type) {
    // Has to come before the store is written: it reads the type in force until now, which the new
    // type may replace. Enabling publishes nothing here; the sleeping thread can take up to 60
    // seconds to notice.
    if (enable == 0) swScheduleRestoreAll();
    return ucScheduleSetBasic(enable, type);
}

int swScheduleAddProfile(ScheduleProfile *p) {
    if (!p) return -1;
    // Id 0 asks for a new id, which is written back for the caller.
    if (p->profileId == 0) p->profileId = ucScheduleNewProfileId();
    return ucScheduleAddProfile(p);
}

int swScheduleAddRule(ScheduleRule *r) {
    if (!r) return -1;
    if (r->ruleId == 0) r->ruleId = ucScheduleNewRuleId();
    return ucScheduleAddRule(r);
}

// Links are removed only after a successful delete, so a failed one leaves the associations alone.
// An association whose profile is gone counts as on in l_decide.
int swScheduleDelProfile(int32_t profileId) {
    if (ucScheduleDelProfile(profileId) != 0) {
        std::printf("Delete profile failed.\r\n");
        return -1;
    }
    ucScheduleUnlinkProfile(profileId);
    return 0;
}

// Deletes through swScheduleDelProfile so that associations are unlinked as well; one failure does
// not stop the rest. The loop walks a copy because the deletes change the stored list.
int swScheduleClearCfg() {
    ScheduleStruct *copy = static_cast<ScheduleStruct *>(pal_alloc(sizeof(ScheduleStruct), "schedule"));
    if (!copy) {
        std::printf("[%s:%d]scheduleStruct malloc failed.\r\n", __func__, __LINE__);
        return -1;
    }
    if (ucScheduleGetStruct(copy) == 0)
        for (int i = 0; i < copy->basic.profileCount && i < SCHEDULE_PROFILE_MAX; ++i)
            swScheduleDelProfile(copy->profiles[i].profileId);
    pal_free(copy);
    return 0;
}

int swScheduleApiSsidOp(int op, const char *oldSsid, const char *newSsid, int32_t radio) {
    switch (op) {
        case NOTIFY_WLAN_SSID_ADD:
            SCHED_DBG("add SSID, ssid:%s, radio:%d", newSsid, radio);
            return ucScheduleAddSsid(newSsid, radio);
        case NOTIFY_WLAN_SSID_CHANGE:
            SCHED_DBG("modify SSID, oldSsid:%s, newSsid:%s, radio:%d", oldSsid, newSsid, radio);
            return ucScheduleModSsid(oldSsid, newSsid, radio);
        case NOTIFY_WLAN_SSID_DELETE:
            SCHED_DBG("delete SSID, ssid:%s, radio:%d", newSsid, radio);
            return ucScheduleDelSsid(newSsid, radio);
        default: std::printf("Error op:%d.\r\n", op); return -1;
    }
}

int swScheduleApiApOp(int op, const uint8_t *mac) {
    if (op == 0) return ucScheduleAddAp(mac);
    if (op == 1) return ucScheduleDelAp(mac);
    std::printf("Error op:%d.\r\n", op);
    return -1;
}

// The payload must hold a whole WlanSsidNotifyMsg. A radio of an unknown band is passed on as -1.
void swScheduleRecvSsidNotify(void *payload) {
    if (!payload) return;
    WlanSsidNotifyMsg m;
    std::memcpy(&m, payload, sizeof m);
    char ssid[33], old[33];
    l_text(ssid, m.essid, 32);
    l_text(old, m.oldEssid, 32);
    swScheduleApiSsidOp(int(m.op), old, ssid, l_radioIndex(m.radioID));
}

void _swScheduleRecvRadioNotify(void *payload) {
    if (!payload) return;
    WlanRadioChangeMsg m;
    std::memcpy(&m, payload, sizeof m);
    g_5gFlag = m.type == BAND_UNSUPPORTED ? 0 : 1;
}

uint32_t swScheduleGet5gFlag() { return g_5gFlag; }

int swScheduleInit() {
    const int store = ucScheduleInit();
    const int web = scheduleWebRegister();
    const int cli = scheduleCliRegister();
    const int ctl = scheduleCtlRegister();
    if (store || web || cli || ctl) {
        std::printf("ucScheduleInit or cliScheduleInit failed.\r\n");
        logEvent<LOG_SCHED_INIT_FAIL>();
        return -1;
    }
    uint8_t mac[6] = {};
    // l_apCycle looks the device up by this MAC, so its association is added before the thread
    // starts.
    if ((swSysGetDefaultMac(mac) & 0xFF) != 0 || ucScheduleAddAp(mac) != 0) {
        std::printf("ucScheduleGetAp failed.\r\n");
        logEvent<LOG_SCHED_INIT_FAIL>();
        return -1;
    }
    notify_reg(NOTIFY_WLAN_SSID, swScheduleRecvSsidNotify, 10);
    notify_reg(NOTIFY_WLAN_RADIO_CHANGE, _swScheduleRecvRadioNotify, 10);
    if (pal_thread_create("scheduleTask", 4096, 200, swScheduleThread, nullptr) == -1) {
        std::printf("create schedule thread failed.\r\n");
        logEvent<LOG_SCHED_INIT_FAIL>();
        return -1;
    }
    logEvent<LOG_SCHED_INIT_OK>();
    return 0;
}

// ---- forwarders ----

int swScheduleGetBasic(uint32_t *enable, uint32_t *type) { return ucScheduleGetBasic(enable, type); }
// These pass straight to the store and publish nothing, so an edit shows its effect only with a
// later round of l_cycle.
int swScheduleEditProfile(int32_t id, const char *name) { return ucScheduleEditProfile(id, name); }
int swScheduleEditRule(const ScheduleRule *r) { return ucScheduleEditRule(r); }
int swScheduleDelRule(int32_t ruleId, int32_t profileId) { return ucScheduleDelRule(ruleId, profileId); }
int swScheduleEditAssoSsid(const ScheduleSsidAsso *a) { return ucScheduleEditAssoSsid(a); }
int swScheduleEditAssoAp(const ScheduleApAsso *a) { return ucScheduleEditAssoAp(a); }
int swScheduleGetStructSize() { return ucScheduleGetStructSize(); }
int swScheduleGetStruct(ScheduleStruct *out) { return ucScheduleGetStruct(out); }
int swScheduleGetProfileIdByName(const char *name, int32_t *id) { return ucScheduleGetProfileIdByName(name, id); }
// The array reference makes the compiler reject a buffer that is not exactly 32 bytes.
int swScheduleGetProfileNameById(int32_t id, char (&name)[32]) { return ucScheduleGetProfileNameById(id, name); }
int swScheduleGetProfileByProfileId(int32_t id, ScheduleProfile *out) { return ucScheduleGetProfileByProfileId(id, out); }
int swScheduleGetProfileByProfileName(const char *name, ScheduleProfile *out) {
    return ucScheduleGetProfileByProfileName(name, out);
}
int swScheduleGetProfileByRuleId(int32_t ruleId, ScheduleProfile *out) { return ucScheduleGetProfileByRuleId(ruleId, out); }
int swScheduleGetProfileIdByRuleId(int32_t ruleId, int32_t *id) { return ucScheduleGetProfileIdByRuleId(ruleId, id); }
int swScheduleGetRuleIdByRule(const ScheduleRule *r, int32_t *ruleId) { return ucScheduleGetRuleIdByRule(r, ruleId); }

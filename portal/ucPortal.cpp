/*
 * Keeps the portal's settings record and its table of free rules in one heap block, guarded by one
 * mutex. Callers exchange copies: a setter repairs or normalizes the caller's record in place and
 * then stores it, and a getter copies out under the lock. Storing RADIUS settings also notifies
 * the RADIUS task, and changes to enabled free rules are passed on to the kernel module.
 * ucPortalInit has to run first; until then most calls return -1. The helpers that search or
 * change the table take no lock themselves and rely on the caller holding it.
 */
#include "portal/ucPortal.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/debugSwitch.h"
#include "pal/conv.h"
#include "core/palLock.h"
#include "pal/pal.h"
#include "portal/portalDbg.h"
#include "portal/portalNotify.h"
#include "portal/radiusTask.h"

namespace {

struct PortalStore {
    PortalEntry entry;
    PortalFreeRuleTable rules;
};

// Guards the contents of g_store and g_nextRuleId. The g_store pointer is set once by ucPortalInit
// and not freed here, so the functions test it before taking the lock.
PalMutex g_mutex = nullptr;
PortalStore *g_store = nullptr;
uint32_t g_nextRuleId = 10;

// These bounds apply to ids handed out by lAllocFreeRuleId. An id the caller brings along is
// checked only for being unused.
constexpr uint32_t kRuleIdFirst = 10;
constexpr uint32_t kRuleIdLast = 65535;

void l_ruleDebug(const char *what, const PortalFreeRuleEntry &r) {
    if (!debugPortal) return;
    std::printf("<portal>[debug]%s(): %d  -> %s id(%d) name(%s) sIp(%s) sMask(%d) dIp(%s) dMask(%d) sMac(%s) port(%d) "
                "status(%d)\n",
                __func__, __LINE__, what, r.id, r.name, r.srcIp, r.srcMask, r.dstIp, r.dstMask, r.srcMac, r.dstPort,
                r.status);
}

// Name and status are not passed on, so the callers must decide from the status whether the module
// is to hear of a rule at all.
PortalFreeAuthRule l_kernelRule(const PortalFreeRuleEntry &r) {
    return {r.id, r.srcIp, r.srcMask, r.dstIp, r.dstMask, r.srcMac, r.dstPort};
}

void l_kernelAdd(const PortalFreeRuleEntry &r) {
    const PortalFreeAuthRule k = l_kernelRule(r);
    portal_notifyAddFreeAuth(&k);
}

void l_kernelDel(const PortalFreeRuleEntry &r) {
    const PortalFreeAuthRule k = l_kernelRule(r);
    portal_notifyDelFreeAuth(&k);
}

// Accepts no MAC at all, or exactly 17 characters with colons at positions 2, 5, 8, 11 and 14 and
// hex digits elsewhere. 00:0a:eb:13:7b:00 passes; the same with dashes does not.
bool l_macTextValid(const char *t) {
    if (t[0] == '\0') return true;
    if (std::strlen(t) != 17) return false;
    for (int i = 0; i < 17; ++i) {
        if (i % 3 == 2 ? t[i] != ':' : !std::isxdigit(static_cast<unsigned char>(t[i]))) return false;
    }
    return true;
}

void l_normalizeAddress(char *text, size_t size, uint32_t *prefix) {
    in_addr a{};
    if (!inet_aton(text, &a) || a.s_addr == 0 || *prefix > 32 || *prefix == 0) {
        std::memset(text, 0, size);
        *prefix = 0;
        return;
    }
    // Prefix 24 gives ~0x000000FF = 0xFFFFFF00. 32 is handled apart because the mask is then all
    // ones without a shift; 0 was turned away above.
    const uint32_t mask = *prefix == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> *prefix);
    a.s_addr = htonl(ntohl(a.s_addr) & mask);
    std::memset(text, 0, size);
    std::snprintf(text, size, "%s", inet_ntoa(a));
}

int l_findRuleId(uint32_t id) {
    for (uint32_t i = 0; i < g_store->rules.count; ++i)
        if (g_store->rules.rules[i].id == id) return int(i);
    return -1;
}

int l_findRuleName(const char *name, size_t compare) {
    for (uint32_t i = 0; i < g_store->rules.count; ++i)
        if (std::strncmp(g_store->rules.rules[i].name, name, compare) == 0) return int(i);
    return -1;
}

// Searches upward from the last id handed out, so a removed rule's id is not reused until the
// range wraps: after 65535 the counter holds 65536 and the next call starts again at 10. The loop
// ends only while some id in the range is free.
uint32_t lAllocFreeRuleId() {
    uint32_t id = g_nextRuleId;
    for (;;) {
        if (id < kRuleIdFirst || id > kRuleIdLast) {
            id = kRuleIdFirst;
            continue;
        }
        if (l_findRuleId(id) < 0) break;
        ++id;
    }
    g_nextRuleId = id + 1;
    return id;
}

int lRemoveFreeRule(uint32_t id) {
    PortalFreeRuleTable &t = g_store->rules;
    const int i = l_findRuleId(id);
    if (i < 0) return -1;
    // A copy, because the shift below overwrites the slot and the module still has to be told the
    // rule's values.
    const PortalFreeRuleEntry removed = t.rules[i];
    l_ruleDebug("remove free rule by id:", removed);
    // Closes the gap and keeps the order: removing index 0 of three moves 1 to 0 and 2 to 1, and
    // the stale slot 2 is cleared afterwards.
    for (uint32_t j = uint32_t(i); j + 1 < t.count; ++j) t.rules[j] = t.rules[j + 1];
    --t.count;
    if (removed.status == 1) l_kernelDel(removed);
    t.rules[t.count] = {};
    return 0;
}

// Unlike the other stores, this one tells the RADIUS task and the kernel
// module itself, as the portal's description has it: what the store holds
// and what they were told never differ.
void l_storeEntry(const PortalEntry &entry) {
    g_store->entry = entry;
    if (entry.authType == PORTAL_AUTH_RADIUS) {
        char server[16];
        IpInt2Str(htonl(entry.radiusServer), server);
        // Runs while ucSetPortalEntry holds the lock, so the task hears of changes in the order
        // they were stored.
        radius_api_notify_server_change(server, uint16_t(entry.radiusPort), entry.radiusSecret);
    }
    PORTAL_DBG("set portal\n\r\n");
}

}  // namespace

// The order matters: the authentication type is settled first because the web page check at the
// end depends on it. RADIUS with port 0 becomes no authentication, and an external page then falls
// back to the local one.
void lRepairPortalEntry(PortalEntry *e) {
    if (e->authType == PORTAL_AUTH_LOCAL && e->password[0] == '\0') e->authType = PORTAL_AUTH_NONE;
    if (e->authType == PORTAL_AUTH_RADIUS && (e->radiusServer == 0 || e->radiusSecret[0] == '\0' || e->radiusPort == 0)) {
        e->authType = PORTAL_AUTH_NONE;
        std::memset(e->externalUrl, 0, sizeof e->externalUrl);
    }
    if (e->timeoutType == PORTAL_TIMEOUT_CUSTOM && e->timeoutDays == 0 && e->timeoutHours == 0 && e->timeoutMinutes == 0)
        e->timeoutType = PORTAL_TIMEOUT_1H;
    if (e->redirect == 1 && e->redirectUrl[0] == '\0') e->redirect = 0;
    if (e->webType == PORTAL_WEB_EXTERNAL && (e->externalUrl[0] == '\0' || e->authType != PORTAL_AUTH_RADIUS))
        e->webType = PORTAL_WEB_LOCAL;
}

// Calling it again keeps the mutex and the block but resets the settings and rules to factory
// values.
int ucPortalInit() {
    if (!g_mutex) g_mutex = pal_mutex_create("ucPortal_mutex");
    if (!g_mutex) return -1;
    if (!g_store) g_store = static_cast<PortalStore *>(pal_calloc(1, sizeof(PortalStore), "portal"));
    if (!g_store) return -1;
    ucPortal_setFactory();
    return 0;
}

void ucPortal_setFactory() {
    if (!g_store) return;
    PalLock lock(g_mutex);
    std::memset(g_store, 0, sizeof *g_store);
    PortalEntry &e = g_store->entry;
    e.authType = PORTAL_AUTH_NONE;
    e.timeoutType = PORTAL_TIMEOUT_8H;
    e.redirect = 0;
    e.webType = PORTAL_WEB_LOCAL;
    lRepairPortalEntry(&e);
    // Has to follow the memset, which clears the capacity along with the rules.
    g_store->rules.capacity = PORTAL_FREE_RULE_MAX;
    g_nextRuleId = kRuleIdFirst;
}

int ucGetPortalEntry(PortalEntry *entry) {
    if (!entry || !g_store) return -1;
    PalLock lock(g_mutex);
    *entry = g_store->entry;
    return 0;
}

int ucSetPortalEntry(PortalEntry *entry) {
    if (!entry || !g_store) return -1;
    // Works on the caller's record, so after the call the caller sees what was really stored.
    lRepairPortalEntry(entry);
    PalLock lock(g_mutex);
    l_storeEntry(*entry);
    return 0;
}

uint32_t ucGetPortalTimeoutSecs() {
    if (!g_store) return 0;
    PalLock lock(g_mutex);
    const PortalEntry &e = g_store->entry;
    switch (e.timeoutType) {
    case PORTAL_TIMEOUT_8H: return 28800;
    case PORTAL_TIMEOUT_24H: return 86400;
    case PORTAL_TIMEOUT_7D: return 604800;
    case PORTAL_TIMEOUT_CUSTOM: {
        // In 64 bits and clamped: 49711 days or more would wrap 32 bits
        // into a much shorter session than configured.
        const uint64_t secs = uint64_t(e.timeoutDays) * 86400 + uint64_t(e.timeoutHours) * 3600 + uint64_t(e.timeoutMinutes) * 60;
        if (secs == 0) return 3600;
        return secs > UINT32_MAX ? UINT32_MAX : uint32_t(secs);
    }
    // Covers the one-hour type and any unknown value.
    default: return 3600;
    }
}

// The caller provides at least 16 bytes for server and 33 for secret. The authentication type is
// not looked at, so the settings are returned even when RADIUS is off.
int portal_api_getRadiusParas(char *server, uint16_t *port, char *secret) {
    if (!server || !port || !secret || !g_store) return -1;
    PalLock lock(g_mutex);
    const PortalEntry &e = g_store->entry;
    IpInt2Str(htonl(e.radiusServer), server);
    *port = uint16_t(e.radiusPort);
    std::memset(secret, 0, 33);
    std::memcpy(secret, e.radiusSecret, strnlen(e.radiusSecret, 32));
    return 0;
}

void lNormalizeFreeRule(PortalFreeRuleEntry *r) {
    l_normalizeAddress(r->srcIp, sizeof r->srcIp, &r->srcMask);
    l_normalizeAddress(r->dstIp, sizeof r->dstIp, &r->dstMask);
    // Leaves only 0 and 1, which the status comparison in ucModifyPortalFreeRuleEntry relies on.
    if (r->status != 1) r->status = 0;
}

int ucGetPortalFreeRuleTable(PortalFreeRuleTable *table) {
    if (!table || !g_store) return -1;
    PalLock lock(g_mutex);
    *table = g_store->rules;
    return 0;
}

int ucGetPortalFreeRuleByName(PortalFreeRuleEntry *rule, const char *name) {
    // Only 32 characters are compared below, so a longer name could otherwise match a rule that
    // shares just its beginning.
    if (!rule || !name || !g_store || std::strlen(name) > 32) return -1;
    PalLock lock(g_mutex);
    const int i = l_findRuleName(name, 32);
    if (i < 0) return -1;
    *rule = g_store->rules.rules[i];
    return 0;
}

int ucGetPortalFreeRuleById(PortalFreeRuleEntry *rule, uint32_t id) {
    if (!rule || !g_store) return -1;
    PalLock lock(g_mutex);
    const int i = l_findRuleId(id);
    if (i < 0) return -1;
    *rule = g_store->rules.rules[i];
    return 0;
}

// The rule with the given id is left out, so an edited rule does not clash with itself. Stored ids
// are never 0, so passing 0 checks against the whole table.
int ucPortalFreeRuleNameConflict(const char *name, uint32_t id) {
    if (!name) return 1;
    if (!g_store) return 0;
    PalLock lock(g_mutex);
    for (uint32_t i = 0; i < g_store->rules.count; ++i) {
        const PortalFreeRuleEntry &r = g_store->rules.rules[i];
        if (r.id != id && std::strcmp(r.name, name) == 0) return 1;
    }
    return 0;
}

int ucAddPortalFreeRuleEntry(PortalFreeRuleEntry *rule) {
    if (!rule || !g_store) return -1;
    PalLock lock(g_mutex);
    PortalFreeRuleTable &t = g_store->rules;
    if (l_findRuleName(rule->name, sizeof rule->name) >= 0) return -1;
    if (!l_macTextValid(rule->srcMac)) return -1;
    lNormalizeFreeRule(rule);
    // An id of 0 asks for a fresh one, which the caller finds in its record afterwards.
    if (rule->id == 0)
        rule->id = lAllocFreeRuleId();
    else if (l_findRuleId(rule->id) >= 0)
        return -1;
    if (t.count >= PORTAL_FREE_RULE_MAX) return -1;
    t.rules[t.count++] = *rule;
    l_ruleDebug("add free rule:", *rule);
    if (rule->status == 1) l_kernelAdd(*rule);
    return 0;
}

int ucModifyPortalFreeRuleEntry(PortalFreeRuleEntry *rule) {
    if (!rule || !g_store) return -1;
    PalLock lock(g_mutex);
    PortalFreeRuleTable &t = g_store->rules;
    for (uint32_t i = 0; i < t.count; ++i)
        if (t.rules[i].id != rule->id && std::strcmp(t.rules[i].name, rule->name) == 0) return -1;
    if (!l_macTextValid(rule->srcMac)) return -1;
    lNormalizeFreeRule(rule);
    const int i = l_findRuleId(rule->id);
    if (i < 0) return -1;
    // Taken before the slot is overwritten, so the module can be told to drop the rule with the
    // values it was given.
    const PortalFreeRuleEntry old = t.rules[i];
    t.rules[i] = *rule;
    l_ruleDebug("update free rule:", *rule);
    // Enabling sends an add, disabling a delete with the old values, and a rule that stays
    // disabled sends nothing.
    if (old.status != rule->status) {
        if (rule->status == 1)
            l_kernelAdd(*rule);
        else
            l_kernelDel(old);
    } else if (rule->status == 1) {
        // An enabled rule that stays enabled is replaced: the old values go out before the new
        // ones come in under the same id.
        l_kernelDel(old);
        l_kernelAdd(*rule);
    }
    return 0;
}

int ucRemovePortalFreeRuleById(uint32_t id) {
    if (!g_store) return -1;
    PalLock lock(g_mutex);
    return lRemoveFreeRule(id);
}

int ucRemovePortaFreeRuleByName(const char *name) {
    if (!name || !g_store) return -1;
    PalLock lock(g_mutex);
    const int i = l_findRuleName(name, sizeof(PortalFreeRuleEntry::name));
    // The search compares a bounded number of characters, so the full comparison confirms an exact
    // match before anything is removed.
    if (i < 0 || std::strcmp(g_store->rules.rules[i].name, name) != 0) return -1;
    return lRemoveFreeRule(g_store->rules.rules[i].id);
}

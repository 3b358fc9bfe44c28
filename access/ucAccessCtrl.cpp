/*
 * Keeps named subnet entries and the SSID and interface pairs bound to them in two heap tables
 * under one mutex, and tells the portal kernel module of changes as they are made. A caller's
 * entry is copied, checked and masked before the lock is taken, then stored and sent. The store
 * holds host-order addresses with prefix lengths, while the kernel gets a reduced copy with
 * network-order netmasks. Bindings refer to entries by name, so renaming or deleting an entry also
 * walks the binding table. ucAccessCtrlInit has to succeed before the tables can be used.
 */
#include "access/ucAccessCtrl.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "core/logCodes.h"
#include "core/palLock.h"
#include "pal/pal.h"
#include "portal/portalNotify.h"
#include "access/accessCtrlDbg.h"

namespace {

// Stands in the prefix field of a dropped subnet until l_compact takes it out. It is far above 32,
// so no valid prefix can be mistaken for it.
constexpr uint32_t kRemoved = 0x01020304;

PalMutex g_mutex = nullptr;
AccessCtrlEntryTable *g_entries = nullptr;
AccessCtrlSsidRuleTable *g_rules = nullptr;

// Init can stop with the mutex and the entry table made but no rule table, so all three pointers
// are tested.
bool ready() { return g_mutex && g_entries && g_rules; }

// The zero fill and the N - 1 limit keep dst terminated even when src is too long; a null src
// leaves it empty.
template <size_t N>
void l_copy(char (&dst)[N], const char *src) {
    std::memset(dst, 0, N);
    if (src) std::memcpy(dst, src, strnlen(src, N - 1));
}

// Looks at no more than max + 1 bytes, so an overlong text is refused without reading on to its
// end.
bool l_fits(const char *text, size_t max) { return text && strnlen(text, max + 1) <= max; }

// Shifting a 32-bit value by 32 is undefined, so prefix 0 has its own case. Prefix 24 shifts by 8
// and gives 0xFFFFFF00.
uint32_t mask(uint32_t p) { return p == 0 ? 0 : p >= 32 ? 0xFFFFFFFFu : 0xFFFFFFFFu << (32 - p); }

// Compares 33 bytes, a full 32-character name and its terminator. The result points into the
// table, so it holds only while the caller keeps the lock and moves no rows.
AccessCtrlEntry *l_entry(const char *name) {
    for (uint32_t i = 0; i < g_entries->count; ++i)
        if (std::strncmp(g_entries->entries[i].name, name, 33) == 0) return &g_entries->entries[i];
    return nullptr;
}

int l_ruleSlot(const char *ssid, const char *ifName) {
    for (int i = 0; i < ACCESS_CTRL_RULE_MAX; ++i) {
        const AccessCtrlSsidRule &r = g_rules->rules[i];
        if (r.ifName[0] && std::strncmp(r.ssid, ssid, 33) == 0 && std::strncmp(r.ifName, ifName, 17) == 0) return i;
    }
    return -1;
}

// The message and the log line read their names from the slot, so both come before the wipe. The
// wipe empties ifName, which is what marks the slot free.
void l_unbindSlot(int i) {
    AccessCtrlSsidRule &r = g_rules->rules[i];
    accessCtrl_notifyDelSSIDRule(r.ssid, r.ifName);
    logEvent<LOG_ACL_DEL_WIRELESS>(static_cast<const char *>(r.ssid), static_cast<const char *>(r.ifName));
    std::memset(&r, 0, sizeof r);
    --g_rules->inUse;
}

// Binds a pair under the lock: an existing binding of the pair changes its
// entry (37 then 36), a new one takes the lowest free slot.
int l_bind(const char *ssid, const char *ifName, const char *entry) {
    int slot = l_ruleSlot(ssid, ifName);
    if (slot >= 0) {
        AccessCtrlSsidRule &r = g_rules->rules[slot];
        accessCtrl_notifyDelSSIDRule(r.ssid, r.ifName);
        // The pair already owns this slot, so only the entry name changes and inUse stays as it
        // is.
        l_copy(r.entryName, entry);
    } else {
        // Only a new pair needs a free slot.
        if (g_rules->inUse >= uint32_t(ACCESS_CTRL_RULE_MAX)) {
            ACL_DBG("rule list is full, add fail\n\r\n");
            return -1;
        }
        for (int i = 0; i < ACCESS_CTRL_RULE_MAX && slot < 0; ++i)
            if (!g_rules->rules[i].ifName[0]) slot = i;
        if (slot < 0) {
            ACL_DBG("found no empty slot %s %s %s\n\r\n", ssid, ifName, entry);
            return -1;
        }
        AccessCtrlSsidRule &r = g_rules->rules[slot];
        l_copy(r.ssid, ssid);
        l_copy(r.ifName, ifName);
        l_copy(r.entryName, entry);
        ++g_rules->inUse;
    }
    const AccessCtrlSsidRule &r = g_rules->rules[slot];
    accessCtrl_notifyAddSSIDRule(r.ssid, r.ifName, r.entryName);
    logEvent<LOG_ACL_SET_WIRELESS>(static_cast<const char *>(r.entryName), static_cast<const char *>(r.ssid),
                                   static_cast<const char *>(r.ifName));
    return 0;
}

bool l_removed(const AccessCtrlSubnet &s) { return s.prefix == kRemoved; }

// Fills each hole with the last live item, so the order is not kept. Removed items at the tail are
// trimmed first, or one of them could be moved into the hole: A, removed, B, removed becomes A, B.
void l_compact(AccessCtrlSubnetList &l) {
    for (uint32_t i = 0; i < l.count; ++i) {
        if (!l_removed(l.items[i])) continue;
        while (l.count > i && l_removed(l.items[l.count - 1])) --l.count;
        if (i >= l.count) break;
        l.items[i] = l.items[l.count - 1];
        --l.count;
    }
}

// Unlike the other stores, this one sends each rule change to the portal
// kernel module itself, as the module's description has it: the store and
// the module's copy change together.
int l_send(const AccessCtrlEntry *entry, uint16_t type) {
    if (!entry) return -1;
    AccessCtrlEntry copy;
    std::memset(&copy, 0, sizeof copy);
    // Normalising turns prefixes into netmasks, so it works on a copy and leaves the caller's
    // entry in the store's form.
    copy = *entry;
    accessCtrlNormaliseSubnets(&copy.subnets);
    accessCtrlNormaliseSubnets(&copy.exceptSubnets);
    // The copy goes out as raw bytes, so its size has to equal that of the kernel's struct.
    static_assert(sizeof(AccessCtrlEntry) == sizeof(PortalKmsgAclEntry));
    return portal_notifyToKernel(&copy, sizeof copy, type);
}

}  // namespace

bool accessCtrlNameValid(const char *name) {
    if (!name || !*name || !l_fits(name, 32)) return false;
    // The cast lets bytes from 0x80 up pass, such as those of UTF-8 names; as signed chars they
    // would be negative and fail the test against 0x20.
    for (const char *p = name; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return false;
    return true;
}

// Rewrites the list in place. Afterwards prefix holds a netmask instead of a length, so a list
// must not go through here twice.
int accessCtrlNormaliseSubnets(AccessCtrlSubnetList *list) {
    if (!list) return -1;
    AccessCtrlSubnetList &l = *list;
    if (l.count > uint32_t(ACCESS_CTRL_SUBNET_MAX)) l.count = ACCESS_CTRL_SUBNET_MAX;
    // A: drop the subnets that another one covers; of two equal ones the earlier stays.
    for (uint32_t i = 0; i < l.count; ++i) {
        if (l_removed(l.items[i])) continue;
        for (uint32_t j = i + 1; j < l.count; ++j) {
            AccessCtrlSubnet &a = l.items[i], &b = l.items[j];
            if (l_removed(b)) continue;
            if (b.prefix < a.prefix) {
                if ((a.address & mask(b.prefix)) == (b.address & mask(b.prefix))) {
                    a.prefix = kRemoved;
                    break;
                }
            } else if ((a.address & mask(a.prefix)) == (b.address & mask(a.prefix))) {
                b.prefix = kRemoved;
            }
        }
    }
    l_compact(l);
    // B: merge sibling halves into their parent until a pass merges nothing.
    for (bool merged = true; merged;) {
        // A merge can create a parent that pairs with another merged one, hence the repeated
        // passes. Four /26 quarters of a /24 become two /25 in the first pass and the /24 in the
        // second; the third finds nothing.
        merged = false;
        for (uint32_t i = 0; i < l.count; ++i) {
            AccessCtrlSubnet &a = l.items[i];
            // A /0 has no sibling, and the shift below would be by 32.
            if (l_removed(a) || a.prefix == 0) continue;
            for (uint32_t j = i + 1; j < l.count; ++j) {
                AccessCtrlSubnet &b = l.items[j];
                if (l_removed(b) || b.prefix != a.prefix) continue;
                const uint32_t m = mask(a.prefix);
                if (((a.address & m) ^ (b.address & m)) != (1u << (32 - a.prefix))) continue;
                // If a was the upper half, its address still has the old network bit set; the
                // masking in step C clears it.
                --a.prefix;
                b.prefix = kRemoved;
                merged = true;
                break;
            }
        }
        l_compact(l);
    }
    // C: network address and netmask, both in network order.
    for (uint32_t i = 0; i < l.count; ++i) {
        const uint32_t m = mask(l.items[i].prefix);
        l.items[i].address = htonl(l.items[i].address & m);
        l.items[i].prefix = htonl(m);
    }
    return 0;
}

int accessCtrl_notifyEntryAdd(const AccessCtrlEntry *entry) {
    if (entry) ACL_DBG("add rule entry:%s\n\r\n", entry->name);
    return l_send(entry, PORTAL_KMSG_ACL_ENTRY_ADD);
}

int accessCtrl_notifyEntryMod(const AccessCtrlEntry *entry) {
    if (entry) ACL_DBG("modify rule entry:%s\n\r\n", entry->name);
    return l_send(entry, PORTAL_KMSG_ACL_ENTRY_MOD);
}

// A repeated call reuses the mutex and the allocations but empties both tables.
int ucAccessCtrlInit() {
    if (!g_mutex) g_mutex = pal_mutex_create("ucAccessCtrl_mutex");
    if (!g_mutex) return -1;
    if (!g_entries)
        g_entries = static_cast<AccessCtrlEntryTable *>(pal_calloc(sizeof(AccessCtrlEntryTable), 1, "accessCtrl"));
    if (!g_entries) return -1;
    if (!g_rules)
        g_rules = static_cast<AccessCtrlSsidRuleTable *>(pal_calloc(sizeof(AccessCtrlSsidRuleTable), 1, "accessCtrl"));
    PalLock g(g_mutex);
    std::memset(g_entries, 0, sizeof *g_entries);
    g_entries->capacity = ACCESS_CTRL_ENTRY_MAX;
    if (!g_rules) {
        ACL_DBG("alloc rule table failed\n\r\n");
        return -1;
    }
    std::memset(g_rules, 0, sizeof *g_rules);
    g_rules->capacity = ACCESS_CTRL_RULE_MAX;
    logEvent<LOG_ACL_INIT_OK>();
    return 0;
}

int l_ucAccessCtrlAdjust(AccessCtrlEntry *e) {
    if (!e || !e->name[0] || e->mode > 1) return -1;
    e->name[35] = '\0';
    for (AccessCtrlSubnetList *l : {&e->subnets, &e->exceptSubnets}) {
        if (l->count > uint32_t(ACCESS_CTRL_SUBNET_MAX)) return -1;
        for (uint32_t i = 0; i < l->count; ++i) {
            if (l->items[i].prefix > 32) return -1;
            l->items[i].address &= mask(l->items[i].prefix);
        }
    }
    return 0;
}

// Looks the name up in the store: 0 means an entry has it, -1 that none does.
int ucAccessCtrlEntryNameIsValid(const char *name) {
    if (!ready() || !name) return -1;
    PalLock g(g_mutex);
    return l_entry(name) ? 0 : -1;
}

int ucAccessCtrlEntryAdd(const AccessCtrlEntry *entry) {
    if (!ready() || !entry) return -1;
    AccessCtrlEntry copy = *entry;
    if (l_ucAccessCtrlAdjust(&copy) != 0 || !accessCtrlNameValid(copy.name)) {
        ACL_DBG("l_ucAccessCtrlAdjust failed\n\r\n");
        return -1;
    }
    PalLock g(g_mutex);
    if (g_entries->count >= uint32_t(ACCESS_CTRL_ENTRY_MAX)) {
        ACL_DBG("entry rules are full\n\r\n");
        return -1;
    }
    // The lookup and the append share one lock, so two callers cannot both add the same name.
    if (l_entry(copy.name)) {
        ACL_DBG("entry name has been used %s\n\r\n", copy.name);
        return -1;
    }
    logEvent<LOG_ACL_ADD_ENTRY>(static_cast<const char *>(copy.name));
    g_entries->entries[g_entries->count++] = copy;
    accessCtrl_notifyEntryAdd(&copy);
    return 0;
}

int ucAccessCtrlEntryDelByName(const char *name) {
    if (!ready() || !name) return -1;
    PalLock g(g_mutex);
    AccessCtrlEntry *e = l_entry(name);
    if (!e) {
        ACL_DBG("del entry %s not found\n\r\n", name);
        return -1;
    }
    char gone[36];
    // The shift below overwrites this row, so the name is saved for the messages and the binding
    // search.
    l_copy(gone, e->name);
    const uint32_t i = uint32_t(e - g_entries->entries);
    // Moves later rows down one place, which keeps their order; the vacated last row is then
    // zeroed.
    for (uint32_t k = i; k + 1 < g_entries->count; ++k) g_entries->entries[k] = g_entries->entries[k + 1];
    std::memset(&g_entries->entries[--g_entries->count], 0, sizeof(AccessCtrlEntry));
    accessCtrl_notifyEntryDel(gone);
    for (int s = 0; s < ACCESS_CTRL_RULE_MAX; ++s)
        if (g_rules->rules[s].ifName[0] && std::strncmp(g_rules->rules[s].entryName, gone, 33) == 0) l_unbindSlot(s);
    logEvent<LOG_ACL_DEL_ENTRY>(static_cast<const char *>(gone));
    return 0;
}

int ucAccessCtrlEntryMod(const AccessCtrlEntry *entry, const char *oldName) {
    if (!ready() || !entry || !oldName) return -1;
    AccessCtrlEntry copy = *entry;
    if (l_ucAccessCtrlAdjust(&copy) != 0 || !accessCtrlNameValid(copy.name)) {
        ACL_DBG("l_ucAccessCtrlAdjust failed\n\r\n");
        return -1;
    }
    PalLock g(g_mutex);
    const bool renamed = std::strncmp(copy.name, oldName, 33) != 0;
    // Checked before anything is written, so a refused rename leaves the old entry untouched.
    if (renamed && l_entry(copy.name)) {
        ACL_DBG("while change %s to %s, newName has already used\n\r\n", oldName, copy.name);
        return -1;
    }
    AccessCtrlEntry *e = l_entry(oldName);
    if (!e) {
        ACL_DBG("mod not found %s\n\r\n", oldName);
        return -1;
    }
    char old[36];
    l_copy(old, e->name);
    *e = copy;
    if (!renamed) {
        accessCtrl_notifyEntryMod(&copy);
        return 0;
    }
    // A new name goes out as a delete and an add, and then each binding of the old name is taken
    // off and sent again under the new one.
    accessCtrl_notifyEntryDel(old);
    accessCtrl_notifyEntryAdd(&copy);
    for (int s = 0; s < ACCESS_CTRL_RULE_MAX; ++s) {
        AccessCtrlSsidRule &r = g_rules->rules[s];
        if (!r.ifName[0] || std::strncmp(r.entryName, old, 33) != 0) continue;
        accessCtrl_notifyDelSSIDRule(r.ssid, r.ifName);
        l_copy(r.entryName, copy.name);
        accessCtrl_notifyAddSSIDRule(r.ssid, r.ifName, r.entryName);
        logEvent<LOG_ACL_SET_WIRELESS>(static_cast<const char *>(r.entryName), static_cast<const char *>(r.ssid),
                                       static_cast<const char *>(r.ifName));
    }
    return 0;
}

// The name in entry is the query and the whole struct is the answer; on a miss the other fields
// stay as they were.
int ucAccessCtrlGetEntryByName(AccessCtrlEntry *entry) {
    if (!ready() || !entry) return -1;
    entry->name[35] = '\0';
    PalLock g(g_mutex);
    const AccessCtrlEntry *e = l_entry(entry->name);
    if (!e) return -1;
    *entry = *e;
    return 0;
}

int ucAccessCtrlGetAllEntries(AccessCtrlEntryTable *table) {
    if (!ready() || !table) return -1;
    PalLock g(g_mutex);
    *table = *g_entries;
    return 0;
}

int ucAccessCtrlGetRuleTable(AccessCtrlSsidRuleTable *table) {
    if (!ready() || !table) return -1;
    PalLock g(g_mutex);
    *table = *g_rules;
    return 0;
}

// Returns 0 for unusable arguments too, where the other calls here give -1.
int ucAccessCtrl_isSsidInRuleTbl(const char *ssid, const char *ifName) {
    if (!ready() || !ssid || !ifName) return 0;
    PalLock g(g_mutex);
    return l_ruleSlot(ssid, ifName) >= 0 ? 1 : 0;
}

int ucAccessCtrl_api_addRule(const char *ssid, const char *ifName, const char *entry) {
    if (!ready() || !l_fits(ssid, 32) || !l_fits(ifName, 16) || !l_fits(entry, 32) || !ifName[0]) return -1;
    PalLock g(g_mutex);
    // A binding holds just a name, so the entry must exist before it is bound.
    if (!l_entry(entry)) {
        ACL_DBG("while add ssid rule, %s is not valid\n\r\n", entry);
        return -1;
    }
    return l_bind(ssid, ifName, entry);
}

int ucAccessCtrl_api_delRule(const char *ssid, const char *ifName) {
    if (!ready() || !l_fits(ssid, 32) || !l_fits(ifName, 16)) return -1;
    PalLock g(g_mutex);
    const int slot = l_ruleSlot(ssid, ifName);
    if (slot < 0) {
        ACL_DBG("del rule  not found %s %s\n\r\n", ssid, ifName);
        // A pair that is not bound counts as done.
        return 0;
    }
    l_unbindSlot(slot);
    return 0;
}

int ucAccessCtrl_api_renameRule(const char *oldSsid, const char *newSsid, const char *ifName) {
    if (!ready() || !l_fits(oldSsid, 32) || !l_fits(newSsid, 32) || !l_fits(ifName, 16)) return -1;
    PalLock g(g_mutex);
    const int slot = l_ruleSlot(oldSsid, ifName);
    if (slot < 0) return 0;
    char entry[33];
    // Unbinding zeroes the slot, so the entry name is copied out first.
    l_copy(entry, g_rules->rules[slot].entryName);
    l_unbindSlot(slot);
    if (!l_entry(entry)) return 0;
    // If the new pair is already bound, l_bind switches it to this entry instead of taking a
    // second slot.
    return l_bind(newSsid, ifName, entry);
}

int ucAccessCtrlClear() {
    if (!ready()) return 0;  // nothing stored yet
    PalLock g(g_mutex);
    // The names are read from the table, so the deletes are sent before it is zeroed.
    for (uint32_t i = 0; i < g_entries->count; ++i) accessCtrl_notifyEntryDel(g_entries->entries[i].name);
    std::memset(g_entries, 0, sizeof *g_entries);
    g_entries->capacity = ACCESS_CTRL_ENTRY_MAX;
    return 0;
}

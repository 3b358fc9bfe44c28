/*
 * Passes access-control calls on to the uc layer and tells other modules when an entry is removed
 * or renamed. Changes arrive by direct calls, or through two notification handlers that turn SSID
 * bind, rename and delete messages into rule changes. An entry event is published only after the
 * store has accepted the change, and it carries the old name so that listeners can find their
 * references.
 */
#include "access/swAccessCtrl.h"

#include <cstring>

#include "core/events.h"
#include "pal/notify.h"

namespace {

// Zeroing the array and copying at most N - 1 bytes leaves a terminated string for any source: 40
// characters into a 33-byte array keep the first 32. A null source gives an empty string.
template <size_t N>
void l_copy(char (&dst)[N], const char *src) {
    std::memset(dst, 0, N);
    if (src) std::memcpy(dst, src, strnlen(src, N - 1));
}

// The scan stops at 33 bytes, so an unterminated name is not read further. 32 characters pass, 33
// do not.
bool l_nameOk(const char *name) { return name && strnlen(name, 33) <= 32; }

}  // namespace

int swAccessCtrlInit() {
    ucAccessCtrlInit();
    accessCtrlCliRegister();
    accessCtrlVelacsRegister();
    notify_reg(NOTIFY_WLAN_SSID_ACCESS_CTRL, swAccessCtrlSsidBindHandler, 10);
    notify_reg(NOTIFY_WLAN_SSID, swAccessCtrlSsidChangeHandler, 10);
    return 0;
}

int swAccessCtrlEntryNameIsValid(const char *name) { return name ? ucAccessCtrlEntryNameIsValid(name) : -1; }

int swAccessCtrlEntryAdd(const AccessCtrlEntry *entry) { return entry ? ucAccessCtrlEntryAdd(entry) : -1; }

// Event type 1 reports a removal; newName stays empty from the memset.
int swAccessCtrlEntryDel(const char *name) {
    if (!l_nameOk(name)) return -1;
    if (ucAccessCtrlEntryDelByName(name) != 0) return -1;
    AccessCtrlEntryEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.type = 1;
    l_copy(ev.name, name);
    eventPublish(NOTIFY_ACCESS_CTRL_ENTRY, ev);
    return 0;
}

int swAccessCtrlEntryMod(const AccessCtrlEntry *entry, const char *oldName) {
    if (!entry || !l_nameOk(oldName)) return -1;
    if (ucAccessCtrlEntryMod(entry, oldName) != 0) return -1;
    // Only a changed name is announced, as type 2 with both names. A change to the entry's other
    // content publishes nothing.
    if (std::strncmp(entry->name, oldName, 33) != 0) {
        AccessCtrlEntryEvent ev;
        std::memset(&ev, 0, sizeof ev);
        ev.type = 2;
        l_copy(ev.name, oldName);
        l_copy(ev.newName, entry->name);
        eventPublish(NOTIFY_ACCESS_CTRL_ENTRY, ev);
    }
    return 0;
}

// The name inside the structure is the search key, so the caller must fill it before the call.
int swAccessCtrlGetEntryByName(AccessCtrlEntry *entry) {
    if (!entry || !entry->name[0]) return -1;
    return ucAccessCtrlGetEntryByName(entry);
}

int swAccessCtrlGetAllEntries(AccessCtrlEntryTable *table) { return table ? ucAccessCtrlGetAllEntries(table) : -1; }

int swAccessCtrlGetTableSize() { return int(sizeof(AccessCtrlEntryTable)); }

int swAccessCtrlGetRuleTable(AccessCtrlSsidRuleTable *table) { return ucAccessCtrlGetRuleTable(table); }

int swAccessCtrlClearConfig() { return ucAccessCtrlClear(); }

int swAccessCtrlAddSsidRule(const char *ssid, const char *ifName, const char *entry) {
    return ucAccessCtrl_api_addRule(ssid, ifName, entry);
}

int swAccessCtrlDelSsidRule(const char *ssid, const char *ifName) { return ucAccessCtrl_api_delRule(ssid, ifName); }

int swAccessCtrlShowSsidRules(ZuxEnv *env) {
    AccessCtrlSsidRuleTable t;
    if (ucAccessCtrlGetRuleTable(&t) != 0) return -1;
    for (const AccessCtrlSsidRule &r : t.rules)
        if (r.ifName[0]) zux_printf(env, "SSID:\t%s\tAccess Ctrl:\t%s\r\n", r.ssid, r.entryName);
    return 0;
}

// The entry name "None" in a bind message means no access control, so it removes the rule just as
// an unbind does.
void swAccessCtrlSsidBindHandler(void *payload) {
    if (!payload) return;
    WlanSsidNotifyMsg m;
    std::memcpy(&m, payload, sizeof m);
    char ssid[33], ifName[17], entry[33];
    l_copy(ssid, m.essid);
    l_copy(ifName, m.ifname);
    l_copy(entry, m.name);
    if (m.op == NOTIFY_WLAN_SSID_ACCESS_CTRL_BIND) {
        if (std::strcmp(entry, "None") == 0)
            ucAccessCtrl_api_delRule(ssid, ifName);
        else
            ucAccessCtrl_api_addRule(ssid, ifName, entry);
    } else if (m.op == NOTIFY_WLAN_SSID_ACCESS_CTRL_UNBIND) {
        ucAccessCtrl_api_delRule(ssid, ifName);
    }
}

void swAccessCtrlSsidChangeHandler(void *payload) {
    if (!payload) return;
    WlanSsidNotifyMsg m;
    std::memcpy(&m, payload, sizeof m);
    char ssid[33], old[33], ifName[17];
    l_copy(ssid, m.essid);
    l_copy(old, m.oldEssid);
    l_copy(ifName, m.ifname);
    if (m.op == NOTIFY_WLAN_SSID_CHANGE) {
        // The binding keeps the entry it names: the message names none for a rename.
        ucAccessCtrl_api_renameRule(old, ssid, ifName);
    } else if (m.op == NOTIFY_WLAN_SSID_DELETE) {
        // An SSID without a rule is normal here, so the table is asked first and the delete is
        // skipped.
        if (ucAccessCtrl_isSsidInRuleTbl(ssid, ifName)) ucAccessCtrl_api_delRule(ssid, ifName);
    }
}

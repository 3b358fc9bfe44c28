// Access-control store: named entries of allowed or blocked subnets with
// their exceptions, the SSID bindings, and the kernel messages that mirror
// both in the portal and access module.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int ACCESS_CTRL_ENTRY_MAX = 16;
constexpr int ACCESS_CTRL_SUBNET_MAX = 16;
constexpr int ACCESS_CTRL_RULE_MAX = 16;

struct AccessCtrlSubnet {
    uint32_t address;  // host order; the network address in the store
    uint32_t prefix;   // 0 to 32
};

struct AccessCtrlSubnetList {
    uint32_t count;
    AccessCtrlSubnet items[ACCESS_CTRL_SUBNET_MAX];
};

// The same bytes as the kernel's entry payload before normalisation.
struct AccessCtrlEntry {
    char name[36];
    uint32_t mode;  // 0 block, 1 allow
    AccessCtrlSubnetList subnets;
    AccessCtrlSubnetList exceptSubnets;
};
static_assert(sizeof(AccessCtrlEntry) == 304 && offsetof(AccessCtrlEntry, mode) == 36);
static_assert(offsetof(AccessCtrlEntry, subnets) == 40 && offsetof(AccessCtrlEntry, exceptSubnets) == 172);

struct AccessCtrlEntryTable {
    uint32_t count;
    uint32_t capacity;  // 16
    AccessCtrlEntry entries[ACCESS_CTRL_ENTRY_MAX];
};

struct AccessCtrlSsidRule {
    char ssid[33];
    char ifName[17];  // empty: the slot is free
    char entryName[33];
};

struct AccessCtrlSsidRuleTable {
    uint32_t inUse;
    uint32_t capacity;  // 16
    AccessCtrlSsidRule rules[ACCESS_CTRL_RULE_MAX];
};

// A name the saved configuration can carry: 1 to 32 characters, no control
// character (the lines print it as one CLI word).
bool accessCtrlNameValid(const char *name);

int ucAccessCtrlInit();
int l_ucAccessCtrlAdjust(AccessCtrlEntry *entry);
int ucAccessCtrlEntryNameIsValid(const char *name);
int ucAccessCtrlEntryAdd(const AccessCtrlEntry *entry);
int ucAccessCtrlEntryDelByName(const char *name);
int ucAccessCtrlEntryMod(const AccessCtrlEntry *entry, const char *oldName);
int ucAccessCtrlGetEntryByName(AccessCtrlEntry *entry);
int ucAccessCtrlGetAllEntries(AccessCtrlEntryTable *table);
int ucAccessCtrlGetRuleTable(AccessCtrlSsidRuleTable *table);
int ucAccessCtrl_isSsidInRuleTbl(const char *ssid, const char *ifName);
int ucAccessCtrl_api_addRule(const char *ssid, const char *ifName, const char *entry);
int ucAccessCtrl_api_delRule(const char *ssid, const char *ifName);
// An SSID renamed: its binding, with the entry it names, moves to the new
// name (unbind the old pair, bind the new one). 0, also when it was not bound.
int ucAccessCtrl_api_renameRule(const char *oldSsid, const char *newSsid, const char *ifName);
int ucAccessCtrlClear();

// Kernel messages.
int accessCtrlNormaliseSubnets(AccessCtrlSubnetList *list);
int accessCtrl_notifyEntryAdd(const AccessCtrlEntry *entry);
int accessCtrl_notifyEntryMod(const AccessCtrlEntry *entry);

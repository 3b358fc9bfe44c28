// Access control: entries of subnets that the clients of an SSID may (or may
// not) reach, bound to SSIDs by the SSID module's events, mirrored in the
// portal and access kernel module.
#pragma once
#include "access/ucAccessCtrl.h"
#include "engine/zux.h"

int swAccessCtrlInit();
// 0 when an entry of that name exists, else -1.
int swAccessCtrlEntryNameIsValid(const char *name);
int swAccessCtrlEntryAdd(const AccessCtrlEntry *entry);
int swAccessCtrlEntryDel(const char *name);
int swAccessCtrlEntryMod(const AccessCtrlEntry *entry, const char *oldName);
int swAccessCtrlGetEntryByName(AccessCtrlEntry *entry);
int swAccessCtrlGetAllEntries(AccessCtrlEntryTable *table);
int swAccessCtrlGetTableSize();
int swAccessCtrlGetRuleTable(AccessCtrlSsidRuleTable *table);
int swAccessCtrlClearConfig();
int swAccessCtrlAddSsidRule(const char *ssid, const char *ifName, const char *entry);
int swAccessCtrlDelSsidRule(const char *ssid, const char *ifName);
int swAccessCtrlShowSsidRules(ZuxEnv *ptr_env);
void swAccessCtrlSsidBindHandler(void *payload);
void swAccessCtrlSsidChangeHandler(void *payload);

// Front ends (accessCtrlCli.cpp, accessCtrlCtl.cpp).
int accessCtrlCliRegister();
int accessCtrlVelacsRegister();
int zux_accessCtrl_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);

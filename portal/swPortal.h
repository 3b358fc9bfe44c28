// Captive portal apply layer: the facts the kernel module needs, the SSID
// rules, the table of authenticated clients with its ageing, all mirrored to
// the portal kernel module.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/zux.h"
#include "portal/portalUtil.h"
#include "portal/ucPortal.h"

inline constexpr uint32_t PORTAL_RULE_MAX = 16;
inline constexpr uint32_t PORTAL_AUTHED_MAX = 200;
inline constexpr uint32_t PORTAL_AGEING_SECONDS = 5;

struct PortalRule {
    char ssid[33];
    char ifName[16];
    uint32_t band;  // 0 2.4 GHz, 1 5 GHz
};

struct PortalRuleTable {
    uint32_t count;
    uint32_t capacity;
    PortalRule rules[PORTAL_RULE_MAX];
};

enum : uint32_t { PORTAL_USER_WAITING = 0, PORTAL_USER_AUTHED = 1, PORTAL_USER_UNAUTHED = 2 };

struct PortalAuthedUser {
    uint8_t mac[6];
    char ifName[16];
    char ssid[33];
    uint32_t band;
    uint32_t elapsed;  // seconds, in ageing steps
    uint32_t timeout;  // session length of an authed client
    uint32_t status;
    uint32_t report;  // 1 = not yet reported to the controller
};

struct PortalAuthedNode {
    PortalListNode node;
    PortalAuthedUser user;
    uint32_t kernelStale;  // the last send of this entry to the module failed
};

struct PortalVelacsInfo {
    uint32_t ip;  // host order
    uint16_t port;
    uint16_t manageMode;  // 1: the controller takes the logins
};

int swPortalInit();
int swPortalSetHttpPort(uint16_t port);
int swPortalGetHttpPort(uint16_t *port);
int swPortalSetDevIp(uint32_t ip);
int swPortalGetDevIp(uint32_t *ip);
int swPortalSetDevMac();
int swPortalSetVelacsIp(uint32_t ipNet);
int swPortalSetVelacsPort(uint16_t port);
int swPortalSetVelacsManageMode(uint16_t mode);
int swPortalGetVelacsInfo(uint32_t *manageMode, uint32_t *ip, uint16_t *port);

int portal_api_addRule(const char *ssid, const char *ifName, uint8_t radioId);
int portal_api_delRule(const char *ssid, const char *ifName);
int swPortalIsRule(const char *ssid, const char *ifName);
int swPortalGetRuleBand(const char *ifName, uint32_t *band);
int swPortalShowSsidList(ZuxEnv *env);

int _portal_addAuthedUser(const PortalAuthedUser *user);
int _portal_delAuthedUser(const PortalAuthedUser *key);
// Removes the entry of the client on the interface it is associated on now;
// -1 when it is not associated.
int swPortalDelAuthedUserByMac(const uint8_t mac[6]);
int swPortalDelAuthedUserForVelacs(const uint8_t mac[6], const char *ifName);
int swPortalIsUserAuthed(const uint8_t mac[6], const char *ssid, const char *ifName);
int swPortalGetUserElapsed(const uint8_t mac[6], const char *ssid, const char *ifName, uint32_t *elapsed);
// Login of a client: need 1 when its SSID has the portal and it is not
// authenticated. -1 when clientMAC is none or the client is not associated.
int swPortalNeedAuth(const char *clientMAC, int *need);
// 0 when handled, with outcome 0 logged in (or no login needed), -1 refused,
// -2 no RADIUS answer in time, -3 the RADIUS client gave up.
int swPortalAuthenticate(const char *username, const char *password, const char *clientMAC, int *outcome);
int velacsShowUserList(ZuxEnv *env);
int swPortalShowUserList(ZuxEnv *env);
int swPortalClearFreeRules();
int pPortal_getMacByIp(const char *ip, uint8_t mac[6]);
void swPortalAgeingTimer(void *arg);

// Event receivers (38, 42, 41, 46).
void swPortalWebServerCtlNotify(void *payload);
void swPortalSsidPortalNotify(void *payload);
void swPortalSsidNotify(void *payload);
void swPortalMgmtIpNotify(void *payload);

// The store's operations as the front ends reach them.
int swGetPortalEntry(PortalEntry *entry);
int swSetPortalEntry(PortalEntry *entry);
int swGetPortalFreeRuleTable(PortalFreeRuleTable *table);
size_t swGetPortalFreeRuleTableSize();
int swGetPortalFreeRuleByName(PortalFreeRuleEntry *rule, const char *name);
int swGetPortalFreeRuleById(PortalFreeRuleEntry *rule, uint32_t id);
int swAddPortaFreeRuleEntry(PortalFreeRuleEntry *rule);
int swModifyPortalFreeRuleEntry(PortalFreeRuleEntry *rule);
int swPortalFreeRuleNameConflict(const char *name, uint32_t id);
int swRemovePortalFreeRuleById(uint32_t id);
int swRemovePortalFreeRuleByName(const char *name);


namespace portal_test {
// Entries in list order; read while nothing else changes them.
size_t authedCount();
PortalAuthedUser authedAt(size_t i);
const PortalHashTable *hash();
const PortalMemPool *pool();
PortalRuleTable rules();
int ageingTimer();
}  // namespace portal_test

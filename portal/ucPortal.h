// Portal configuration store: the one portal configuration of the access
// point, repaired on every store, and the free-authentication rules.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t { PORTAL_AUTH_NONE = 1, PORTAL_AUTH_LOCAL = 2, PORTAL_AUTH_RADIUS = 3 };
enum : uint32_t {
    PORTAL_TIMEOUT_1H = 1,
    PORTAL_TIMEOUT_8H = 2,
    PORTAL_TIMEOUT_24H = 3,
    PORTAL_TIMEOUT_7D = 4,
    PORTAL_TIMEOUT_CUSTOM = 5,
};
enum : uint32_t { PORTAL_WEB_LOCAL = 1, PORTAL_WEB_EXTERNAL = 2 };

struct PortalEntry {
    uint32_t authType;
    char password[33];
    uint32_t radiusServer;  // IPv4, host order; 0 none
    uint32_t radiusPort;    // 0 none
    char radiusSecret[33];
    uint32_t timeoutType;
    uint16_t timeoutDays;
    uint16_t timeoutHours;
    uint16_t timeoutMinutes;
    uint32_t redirect;
    char redirectUrl[257];
    uint32_t webType;
    char title[33];
    char term[1025];
    uint32_t accept;
    char externalUrl[257];
};

struct PortalFreeRuleEntry {
    uint32_t id;  // 10..65535 when allocated
    char name[33];
    char srcIp[18];  // dotted, masked to srcMask; empty for any
    uint32_t srcMask;
    char dstIp[18];
    uint32_t dstMask;
    char srcMac[18];  // "aa:bb:cc:dd:ee:ff"; empty for any
    uint32_t dstPort;
    uint32_t status;  // 1 enabled (in the kernel module)
};

inline constexpr uint32_t PORTAL_FREE_RULE_MAX = 16;

struct PortalFreeRuleTable {
    uint32_t count;
    uint32_t capacity;  // PORTAL_FREE_RULE_MAX
    PortalFreeRuleEntry rules[PORTAL_FREE_RULE_MAX];
};

int ucPortalInit();
void ucPortal_setFactory();
int ucGetPortalEntry(PortalEntry *entry);
// Repairs the record in place, then stores it whole.
int ucSetPortalEntry(PortalEntry *entry);
uint32_t ucGetPortalTimeoutSecs();
void lRepairPortalEntry(PortalEntry *entry);
// The stored server as dotted text (16 bytes), the port and at most 32
// characters of the secret (33 bytes), whatever the auth type.
int portal_api_getRadiusParas(char *server, uint16_t *port, char *secret);

int ucGetPortalFreeRuleTable(PortalFreeRuleTable *table);
int ucGetPortalFreeRuleByName(PortalFreeRuleEntry *rule, const char *name);
int ucGetPortalFreeRuleById(PortalFreeRuleEntry *rule, uint32_t id);
// 1 when the name is null or another rule (other id) has exactly this name.
int ucPortalFreeRuleNameConflict(const char *name, uint32_t id);
// Both normalise the rule in place. A source MAC that is not six hexadecimal
// pairs is refused: the module would read it as "any source".
int ucAddPortalFreeRuleEntry(PortalFreeRuleEntry *rule);
int ucModifyPortalFreeRuleEntry(PortalFreeRuleEntry *rule);
int ucRemovePortalFreeRuleById(uint32_t id);
int ucRemovePortaFreeRuleByName(const char *name);
void lNormalizeFreeRule(PortalFreeRuleEntry *rule);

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

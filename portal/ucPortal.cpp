#include "portal/ucPortal.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>

#include "core/debugSwitch.h"
#include "pal/conv.h"
#include "core/palLock.h"
#include "pal/pal.h"
#include "portal/radiusTask.h"

namespace {

struct PortalStore {
    PortalEntry entry;
};

PalMutex g_mutex = nullptr;
PortalStore *g_store = nullptr;

void l_storeEntry(const PortalEntry &entry) {
    g_store->entry = entry;
    if (entry.authType == PORTAL_AUTH_RADIUS) {
        char server[16];
        IpInt2Str(htonl(entry.radiusServer), server);
        radius_api_notify_server_change(server, uint16_t(entry.radiusPort), entry.radiusSecret);
    }
    if (debugPortal) std::printf("<portal>[debug]%s(): %d  -> set portal\n\r\n", __func__, __LINE__);
}

}  // namespace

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

int ucPortalInit() {
    g_mutex = pal_mutex_create("ucPortal_mutex");
    if (!g_mutex) return -1;
    g_store = static_cast<PortalStore *>(pal_calloc(1, sizeof(PortalStore), "portal"));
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
}

int ucGetPortalEntry(PortalEntry *entry) {
    if (!entry || !g_store) return -1;
    PalLock lock(g_mutex);
    *entry = g_store->entry;
    return 0;
}

int ucSetPortalEntry(PortalEntry *entry) {
    if (!entry || !g_store) return -1;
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
    default: return 3600;
    }
}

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

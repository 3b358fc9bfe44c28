#include "portal/swPortal.h"

#include "core/cli_core.h"
#include "pal/pal.h"
#include "platform/swSys.h"
#include "portal/portalNotify.h"
#include "portal/ucPortal.h"

namespace {
PalMutex g_swPortalMutex = nullptr;
}

int swPortalInit() {
    g_swPortalMutex = pal_mutex_create("swPortal_mutex");
    if (!g_swPortalMutex) return -1;
    ucPortalInit();
    zux_function_register(37, "zux_portal_config_get", zux_portal_config_get);
    cli_running_config_register(kCoreProcess, 37, "zux_portal_config_get", 50);
    portal_notifySocketOpen();
    // The module learns the web port and the device MAC first.
    portal_notifySetHttpPort(80);
    uint8_t mac[6] = {};
    if ((swSysGetDefaultMac(mac) & 0xFF) == 0) portal_notifySetDevMac(mac);
    return 0;
}

int swPortalClearFreeRules() { return 0; }

int zux_portal_config_get(ZuxEnv *, ZuxParams *) { return -1; }

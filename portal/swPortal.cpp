#include "portal/swPortal.h"
#include "core/cli_core.h"

int swPortalInit() {
    zux_function_register(37, "zux_portal_config_get", zux_portal_config_get);
    cli_running_config_register(kCoreProcess, 37, "zux_portal_config_get", 50);
    return 0;
}

int swPortalClearFreeRules() { return 0; }

int zux_portal_config_get(ZuxEnv *, ZuxParams *) { return -1; }

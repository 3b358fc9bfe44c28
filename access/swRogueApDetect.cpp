#include "access/swRogueApDetect.h"
#include "core/cli_core.h"

int swRogueApDetectInit() {
    zux_function_register(1, "zux_RAD_config_get", zux_RAD_config_get);
    cli_running_config_register(kCoreProcess, 1, "zux_RAD_config_get", 50);
    return 0;
}

int swRogueApDetectClearCfg() { return 0; }

int zux_RAD_config_get(ZuxEnv *, ZuxParams *) { return -1; }

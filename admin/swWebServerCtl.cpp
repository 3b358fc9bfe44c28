#include "admin/swWebServerCtl.h"
#include "core/cli_core.h"

void swWebServerCtlInit() {
    zux_function_register(1, "zux_CliWebCtlConfig_set", zux_CliWebCtlConfig_set);
    cli_running_config_register(kCoreProcess, 0, "zux_CliWebCtlConfig_set", 50);
}

int zux_CliWebCtlConfig_set(ZuxEnv *, ZuxParams *) { return -1; }

#include "admin/swManagerAccess.h"
#include "core/cli_core.h"

void swManagerAccessInit() {
    zux_function_register(1, "zux_CliManagerAccessConfig_set", zux_CliManagerAccessConfig_set);
    cli_running_config_register(kCoreProcess, 0, "zux_CliManagerAccessConfig_set", 50);
}

int zux_CliManagerAccessConfig_set(ZuxEnv *, ZuxParams *) { return -1; }

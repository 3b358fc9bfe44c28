#include "access/swMacFilter.h"
#include "core/cli_core.h"

void swMacFilterInit() {
    zux_function_register(1, "zux_Cli_MacFilterConfig_get", zux_Cli_MacFilterConfig_get);
    cli_running_config_register(kCoreProcess, 0, "zux_Cli_MacFilterConfig_get", 50);
}

int swMacFilterDelAllList() { return 0; }

int zux_Cli_MacFilterConfig_get(ZuxEnv *, ZuxParams *) { return -1; }

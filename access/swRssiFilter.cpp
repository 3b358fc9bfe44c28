#include "access/swRssiFilter.h"
#include "core/cli_core.h"

int swRssiFilterInit() {
    zux_function_register(44, "zux_cli_rssiFilter_config_get", zux_cli_rssiFilter_config_get);
    cli_running_config_register(kCoreProcess, 44, "zux_cli_rssiFilter_config_get", 50);
    return 0;
}

int zux_cli_rssiFilter_config_get(ZuxEnv *, ZuxParams *) { return -1; }

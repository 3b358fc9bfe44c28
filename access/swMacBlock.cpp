#include "access/swMacBlock.h"
#include "core/cli_core.h"

int swMacBlockInit() {
    zux_function_register(43, "zux_cli_macblock_config_get", zux_cli_macblock_config_get);
    cli_running_config_register(kCoreProcess, 43, "zux_cli_macblock_config_get", 50);
    return 0;
}

int swMacBlockClear() { return 0; }

int zux_cli_macblock_config_get(ZuxEnv *, ZuxParams *) { return -1; }

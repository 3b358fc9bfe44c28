#include "access/swAccessCtrl.h"
#include "core/cli_core.h"

int swAccessCtrlInit() {
    zux_function_register(42, "zux_accessCtrl_config_get", zux_accessCtrl_config_get);
    cli_running_config_register(kCoreProcess, 42, "zux_accessCtrl_config_get", 40);
    return 0;
}

int swAccessCtrlClearConfig() { return 0; }

int zux_accessCtrl_config_get(ZuxEnv *, ZuxParams *) { return -1; }

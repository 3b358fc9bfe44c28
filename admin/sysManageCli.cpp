#include "admin/sysManageCli.h"
#include "core/cli_core.h"

int sysManageCliRegister() {
    zux_function_register(19, "zux_cli_sysManage_config_get", zux_cli_sysManage_config_get);
    cli_running_config_register(kCoreProcess, 19, "zux_cli_sysManage_config_get", 50);
    return 0;
}

int zux_cli_sysManage_config_get(ZuxEnv *, ZuxParams *) { return -1; }

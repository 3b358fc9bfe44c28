#include "admin/swUser.h"
#include "core/cli_core.h"

int swUserInit() {
    zux_function_register(9, "zux_cli_usrManage_config_get", zux_cli_usrManage_config_get);
    cli_running_config_register(kCoreProcess, 9, "zux_cli_usrManage_config_get", 50);
    return 0;
}

int swUserAddDefaultAccount() { return 0; }

int swUserResetDefaultAccount() { return 0; }

int zux_cli_usrManage_config_get(ZuxEnv *, ZuxParams *) { return -1; }

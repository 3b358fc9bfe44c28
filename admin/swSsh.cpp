#include "admin/swSsh.h"
#include "core/cli_core.h"
#include "pal/product.h"

int swSshInit() {
    int included = 0;
    getIncludeSsh(&included);
    if (!included) return 0;
    zux_function_register(34, "zux_cli_ssh_config_get", zux_cli_ssh_config_get);
    cli_running_config_register(kCoreProcess, 34, "zux_cli_ssh_config_get", 50);
    return 0;
}

int zux_cli_ssh_config_get(ZuxEnv *, ZuxParams *) { return -1; }

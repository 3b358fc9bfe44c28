#include "admin/swSnmp.h"
#include "core/cli_core.h"

int swSnmpInit() {
    zux_function_register(25, "zux_cli_snmp_config_get", zux_cli_snmp_config_get);
    cli_running_config_register(kCoreProcess, 25, "zux_cli_snmp_config_get", 50);
    return 0;
}

int zux_cli_snmp_config_get(ZuxEnv *, ZuxParams *) { return -1; }

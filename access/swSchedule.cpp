#include "access/swSchedule.h"
#include "core/cli_core.h"

int swScheduleInit() {
    zux_function_register(1, "zux_cli_schedule_config_get", zux_cli_schedule_config_get);
    cli_running_config_register(kCoreProcess, 0, "zux_cli_schedule_config_get", 50);
    return 0;
}

int swScheduleClearCfg() { return 0; }

int zux_cli_schedule_config_get(ZuxEnv *, ZuxParams *) { return -1; }

// Time schedules that switch SSIDs and radios off and on.
#pragma once
#include "engine/zux.h"

int swScheduleInit();
int swScheduleClearCfg();
// Running-configuration producer; prints nothing yet.
int zux_cli_schedule_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);

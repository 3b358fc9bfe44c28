// MAC filter lists bound to SSIDs.
#pragma once
#include "engine/zux.h"

void swMacFilterInit();
int swMacFilterDelAllList();
// Running-configuration producer; prints nothing yet.
int zux_Cli_MacFilterConfig_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);

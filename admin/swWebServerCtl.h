// Web server settings.
#pragma once
#include "engine/zux.h"

void swWebServerCtlInit();
// Running-configuration producer; prints nothing yet.
int zux_CliWebCtlConfig_set(ZuxEnv *ptr_env, ZuxParams *ptr_args);

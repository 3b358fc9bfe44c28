// Rogue AP detection.
#pragma once
#include "engine/zux.h"

int swRogueApDetectInit();
int swRogueApDetectClearCfg();
// Running-configuration producer; prints nothing yet.
int zux_RAD_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);

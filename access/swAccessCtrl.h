// Access-control entries bound to SSIDs.
#pragma once
#include "engine/zux.h"

int swAccessCtrlInit();
int swAccessCtrlClearConfig();
// Running-configuration producer; prints nothing yet.
int zux_accessCtrl_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);

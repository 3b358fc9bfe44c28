// Management-access MAC list.
#pragma once
#include "engine/zux.h"

void swManagerAccessInit();
// Running-configuration producer; prints nothing yet.
int zux_CliManagerAccessConfig_set(ZuxEnv *ptr_env, ZuxParams *ptr_args);

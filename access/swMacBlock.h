// MAC block list.
#pragma once
#include "engine/zux.h"

int swMacBlockInit();
int swMacBlockClear();
// Running-configuration producer; prints nothing yet.
int zux_cli_macblock_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);

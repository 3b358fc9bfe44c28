// Region CLI: set and reset the region, and its running-configuration line.
#pragma once
#include "engine/zux.h"

int zuxCliRegionInit();
// The region the product fixes (flash, then product information), 0 for none.
int regionFixedCode();
// The fixed region, or 276.
int regionFactoryCode();

int zux_cli_region_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_region_setcode(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_region_resetcode(ZuxEnv *ptr_env, ZuxParams *ptr_args);

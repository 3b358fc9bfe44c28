// Region controller handlers.
#pragma once
#include "engine/zux.h"

int zuxXcsRegionInit();

// Returns 0 even when the region cannot be read.
int zux_xcs_region_get_code(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_xcs_region_set_code(ZuxEnv *ptr_env, ZuxParams *ptr_args);

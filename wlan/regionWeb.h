// Region web handlers: the region, and the channels and channel widths a
// radio may be offered.
#pragma once
#include "engine/zux.h"

int zuxHttpRegionInit();

int zux_http_region_get_channel(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_http_region_get_chanwidth(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_http_region_get_code(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_http_region_set_code(ZuxEnv *ptr_env, ZuxParams *ptr_args);

// The requested region, 0 to 65535; -1 when missing or out of range.
int regionRequestedCode(ZuxParams *ptr_args);
// swRegionSetConfig, with the front ends' log event on failure.
int regionSetFromFrontEnd(int code);

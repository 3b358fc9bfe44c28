// Error lines of the MAC filter module (printed whatever the switches say).
#pragma once

#include "core/dbg.h"
#include "core/debugSwitch.h"

#define MACF_ERR(fmt, ...) AP_LINE("[MACFILTER_ERROR],[%s,%d]", fmt __VA_OPT__(, ) __VA_ARGS__)

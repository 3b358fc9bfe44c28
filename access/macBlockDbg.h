// Error lines of the MAC block list.
#pragma once

#include "core/dbg.h"
#include "core/debugSwitch.h"

#define MACBLOCK_ERR(fmt, ...) AP_DEBUG(stderr, debugMacblock, "<macblock>[error]%s(%d): ", fmt __VA_OPT__(, ) __VA_ARGS__)

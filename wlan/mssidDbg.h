// Debug lines of the SSID module.
#pragma once

#include "core/dbg.h"
#include "core/debugSwitch.h"

#define MSSID_ASSERT(cond) AP_ASSERT_PRINT("<mssid>", cond)
// __VA_OPT__ drops the comma when only a format is given, so a call without further arguments
// still compiles.
#define MSSID_ERR(fmt, ...) AP_DEBUG(stdout, debugMssid, AP_TAGGED("mssid", "error"), fmt __VA_OPT__(, ) __VA_ARGS__)
#define MSSID_DBG(fmt, ...) AP_DEBUG(stdout, debugMssid, AP_TAGGED("mssid", "debug"), fmt __VA_OPT__(, ) __VA_ARGS__)

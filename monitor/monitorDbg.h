// Debug lines of the monitoring module.
#pragma once

#include "core/dbg.h"
#include "core/debugSwitch.h"

#define MON_DBG(fmt, ...) AP_DEBUG(stdout, debugMonitoring, "<monitoring>[debug]%s(): %d  -> ", fmt __VA_OPT__(, ) __VA_ARGS__)

// Debug lines of the portal and its RADIUS task; the error lines and the
// RADIUS task's lines print whatever the switches say.
#pragma once

#include "core/dbg.h"
#include "core/debugSwitch.h"

#define PORTAL_DBG(fmt, ...) AP_DEBUG(stdout, debugPortal, "<portal>[debug]%s(): %d  -> ", fmt __VA_OPT__(, ) __VA_ARGS__)
#define PORTAL_ERR(fmt, ...) AP_LINE("<portal>[error]%s(): %d  -> ", fmt __VA_OPT__(, ) __VA_ARGS__)
// A failed call of the controller handler of this name.
#define PORTAL_CS_DBG(name) AP_DEBUG_FN(stdout, debugPortal, "<portal>[cs debug]%s(): %d  -> ", name, "failed\r\n")
#define RADIUS_DBG(fmt, ...) AP_LINE("<radius>[debug]%s(): %d  -> ", fmt __VA_OPT__(, ) __VA_ARGS__)

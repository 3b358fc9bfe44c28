// Debug lines of the access-control module.
#pragma once

#include "core/dbg.h"
#include "core/debugSwitch.h"

#define ACL_DBG(fmt, ...) AP_DEBUG(stdout, debugAccessCtrl, "<accessCtrl>[debug]%s(): %d  -> ", fmt __VA_OPT__(, ) __VA_ARGS__)

// Debug lines of the rogue AP detection.
#pragma once

#include "core/dbg.h"
#include "core/debugSwitch.h"

#define RAD_DBG(fmt, ...) AP_DEBUG(stdout, debugRogueAp, "RogueApDetect fun:%s,line%d:", fmt __VA_OPT__(, ) __VA_ARGS__)

// Debug lines of the schedule module; SCHED_DIAG prints whatever the switches say.
#pragma once

#include "core/dbg.h"
#include "core/debugSwitch.h"

#define SCHED_DBG(fmt, ...) AP_DEBUG(stdout, debugSchedule, "<schedule>[debug][%s:%d]", fmt "\r\n" __VA_OPT__(, ) __VA_ARGS__)
#define SCHED_DIAG(text) AP_LINE("[%s:%d]", "%s\r\n", text)
#define SCHED_DIAG_AT(func, line, text) AP_LINE_AT("[%s:%d]", func, line, "%s\r\n", text)

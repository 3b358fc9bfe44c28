// The wireless events now stand with every other event in core/events.h.
#pragma once
#include "core/events.h"

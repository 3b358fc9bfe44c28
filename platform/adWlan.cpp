/*
 * Reports 1 when the NVRAM key rftestflag reads as decimal 1, and 0 when it is unset or different.
 */
#include "platform/adWlan.h"

#include <cstdlib>

#include "device/nvram.h"

int adWlanRfTestFlagGet() {
    const char *value = nvram_get("rftestflag");
    return value && std::strtol(value, nullptr, 10) == 1 ? 1 : 0;
}

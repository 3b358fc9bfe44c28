// Radio apply layer.
#pragma once

// 1 when the device runs in normal mode ("rftestflag" is 1), else 0.
#include <cstdint>

int swRadioRfTestFlagGet();
// Hands the device base MAC to the driver layer; -1 for a missing pointer.
int swRadioSetMac(const uint8_t *mac);

// SSID module: the questions other wireless modules ask of it.
#pragma once
#include <cstdint>

// 1 when an SSID of the radio uses WEP or TKIP, 0 when none, -1 for an
// invalid RadioId.
int swMssidWepTkipIsSet(uint32_t radioID);

// The device's name on the network: system name and device MAC.
#pragma once
#include <cstddef>

// Writes "<system name>-aa-bb-cc-dd-ee-ff" (the name cut at 65 characters,
// at most 83 characters in all) into out, cut to size - 1 characters and
// always terminated. 0, or -1 when the name or the MAC cannot be read or no
// room is given (out then untouched).
int swMonitoringGetDevNameMac(char *out, size_t size);

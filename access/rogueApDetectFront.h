// What the rogue AP web handlers and controller handlers build alike.
#pragma once
#include <cstdint>

#include "access/swRogueApDetect.h"
#include "engine/zux.h"

struct cJSON;

// The rogue AP rows (the first 100) and the trusted AP rows into array, under
// the controller's member names or the web's. False, after printing why, at
// an SSID that cannot be shown; the rows before it stay in array.
bool rogueApAddRaRows(cJSON *array, const RogueApCache &t, bool controller);
bool rogueApAddTaRows(cJSON *array, const TrustedApView &t, bool controller);
// A BSSID parameter in any of the separators the check takes; -1 when absent
// or not a MAC.
int rogueApBssidParam(ZuxParams *args, const char *name, uint8_t *mac);

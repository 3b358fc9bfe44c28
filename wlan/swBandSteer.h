// Band-steering apply layer: the four settings go to the driver when they
// change, then to the store.
#pragma once
#include "wlan/ucBandSteer.h"

int swBandSteerInit();
int swBandSteerGetConfig(BandSteerCfg *config);
// Ranges checked; the driver written when anything differs; stored only
// once the driver took every value.
int swBandSteerSetConfig(const BandSteerCfg *config);
// The stored record to the driver; the results combined.
int _bandSteerDefaultSet();

#include "wlan/zuxRegion.h"

// The region front ends register nothing yet.
int zuxCliRegionInit() { return 0; }
int zuxHttpRegionInit() { return 0; }
int zuxXcsRegionInit() { return 0; }

#include "wlan/swRadio.h"

#include "platform/adWlan.h"

int swRadioRfTestFlagGet() { return adWlanRfTestFlagGet(); }

#include "wlan/swRadio.h"

#include "platform/adWlan.h"

int swRadioRfTestFlagGet() { return adWlanRfTestFlagGet(); }

// The radios' addresses follow the device MAC once the radio layer sets them.
int swRadioSetMac(const uint8_t *mac) { return mac ? 0 : -1; }

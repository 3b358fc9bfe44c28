#include "wlan/zuxRadio.h"

// The radio front ends register nothing yet.
int zuxCliRadioInit() { return 0; }
int zuxHttpRadioInit() { return 0; }
int zuxXcsRadioInit() { return 0; }

#include "access/swMacFilter.h"

int swMacFilterVelacsRegister() { return 0; }

#include "access/swMacFilter.h"

int swMacFilterHttpRegister() { return 0; }

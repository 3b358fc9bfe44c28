#include "admin/swCli.h"

int swCliRegister() { return 0; }

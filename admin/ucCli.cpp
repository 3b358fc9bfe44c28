#include "admin/ucCli.h"

int ucCliInit() { return 0; }

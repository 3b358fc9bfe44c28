#include "portal/radiusTask.h"

int radius_task_init() { return 0; }

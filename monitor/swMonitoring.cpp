#include "monitor/swMonitoring.h"

int swMonitoringInit() { return 0; }

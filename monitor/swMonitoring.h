// Monitoring: statistics and client tracking.
#pragma once

int swMonitoringInit();

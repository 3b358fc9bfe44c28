// Process entry of the daemon.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

#include "core/core.h"
#include "core/logCodes.h"
#include "pal/qnmsg.h"

int main() {
    // Files the daemon makes are its own: the saved configuration and others
    // hold keys and shared secrets.
    umask(077);
    // Diagnostic lines reach the console file as they are printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Local time is the time module's own work; no thread may see another zone.
    setenv("TZ", "UTC", 1);
    tzset();
    logRelatedTblCount();
    appStartUpRsp("core");
    coreCpuPlacement();
    if (coreSelectMode() == 1) coreNormalModeInit();
    coreCalibrationModeInit();
}

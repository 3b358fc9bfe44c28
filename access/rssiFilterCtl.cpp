#include <cstdio>

#include "access/swRssiFilter.h"
#include "core/cmdRow.h"
#include "core/logCodes.h"

namespace {
CmdTable l_cmds;
}

// Thresholds and switch values as the command line takes them, so that what
// the controller sets replays the same from the saved configuration.
int zux_velacs_rssiFilterSet(ZuxEnv *, ZuxParams *args) {
    RssiFilterCfg cfg{};
    zux_param_get_uint(args, "radioId", &cfg.radioIndex);
    zux_param_get_uint(args, "enable", &cfg.enable);
    zux_param_get_int(args, "threshold", &cfg.threshold);
    if (cfg.enable > 1 || cfg.threshold < -95 || cfg.threshold > 0) {
        std::printf("[%s:%d]enable %u or threshold %d is invalid.\r\n", __func__, __LINE__, unsigned(cfg.enable),
                    int(cfg.threshold));
        return -1;
    }
    if (swRssiFilterSetCfg(&cfg) != 0) {
        logEvent<LOG_RSSI_FAIL_SET_PARAMS_RADIO>(int(cfg.radioIndex));
        return -1;
    }
    logEvent<LOG_RSSI_SET_PARAMS_RADIO>(int(cfg.radioIndex));
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_rssiFilterSet, "radioId:int enable:int threshold:int", "0; -1 enable other than 0 or 1, threshold outside -95 to 0, or a refused change");

int rssiFilterVelacsRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

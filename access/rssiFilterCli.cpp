/*
 * Command-line handlers that read, change and print the RSSI filter of a radio. The two setters go
 * through l_radio, which turns the port into a radio index and loads the current settings; they
 * then change one field and write the whole structure back, so the other field survives. The show
 * and configuration handlers walk the radio indexes directly. What the configuration handler
 * prints has to stay within the command patterns registered here, or it could not be replayed.
 */
#include <cstdio>

#include "access/swRssiFilter.h"
#include "core/cli_core.h"
#include "core/cmdRow.h"
#include "core/logCodes.h"
#include "pal/product.h"

namespace {

CmdTable l_cmds;

int fail(ZuxEnv *env, const char *text) {
    zux_print(env, text);
    return -1;
}

// The radio index of "radioPort" (a RadioId); -1 after the message.
int l_radio(ZuxEnv *env, ZuxParams *args, RssiFilterCfg &cfg) {
    // The high four bits name the band and the low four the radio within it. 0x21 gives index 1;
    // 0x50 gives index 1 on a device with one 2.4 GHz radio, because 5 GHz radios are numbered
    // after those. A port left at 0 has band 0 and is refused.
    int32_t port = 0;
    zux_param_get_int(args, "radioPort", &port);
    const int band = (port >> 4) & 0xF, low = port & 0xF;
    const int index = band == 2 ? low : band == 5 ? low + getRadioNum2g() : -1;
    // The shift above masks off higher bits, so 0x121 would pass for 0x21 without the upper limit
    // on port.
    if (port < 0 || port > 0xFF || index < 0 || index >= getRadioNum()) return fail(env, " Invalid radio index.\r\n");
    cfg = {};
    cfg.radioIndex = uint32_t(index);
    return swRssiFilterGetCfg(&cfg) == 0 ? index : fail(env, " Invalid radio index.\r\n");
}

}  // namespace

int zux_cli_rssiFilterEnable(ZuxEnv *env, ZuxParams *args) {
    RssiFilterCfg cfg;
    const int r = l_radio(env, args, cfg);
    if (r < 0) return -1;
    uint32_t v = 0;
    zux_param_get_uint(args, "rssiFilter-enable", &v);
    // An unchanged value counts as success, with no write and no log entry.
    if (v == cfg.enable) return 0;
    cfg.enable = v;
    if (swRssiFilterSetCfg(&cfg) != 0) return fail(env, " Set rssiFilter failed.\r\n");
    v ? logEvent<LOG_RSSI_RADIO_ENABLE>(r) : logEvent<LOG_RSSI_RADIO_DISABLE>(r);
    return 0;
}
CLI_CMD(l_cmds, zux_cli_rssiFilterEnable, CliMode::Radio, "rssi-filter enable {rssiFilter-enable=1}",
        "Disconnect weak clients of this radio");
CLI_CMD(l_cmds, zux_cli_rssiFilterEnable, CliMode::Radio, "no rssi-filter enable {rssiFilter-enable=0}",
        "No RSSI filter on this radio");

int zux_cli_rssiFilterThreshold(ZuxEnv *env, ZuxParams *args) {
    RssiFilterCfg cfg;
    const int r = l_radio(env, args, cfg);
    if (r < 0) return -1;
    // 1 lies outside the accepted -95 to 0, so a threshold that is never stored is refused and not
    // taken as 0.
    int32_t t = 1;
    zux_param_get_int(args, "threshold", &t);
    if (t < -95 || t > 0) return fail(env, " Invalid threshold.\r\n");
    if (t == cfg.threshold) return 0;
    cfg.threshold = t;
    if (swRssiFilterSetCfg(&cfg) != 0) {
        logEvent<LOG_RSSI_FAIL_SET_PARAMS_RADIO>(r);
        return fail(env, " Set rssiFilter threshold failed.\r\n");
    }
    logEvent<LOG_RSSI_SET_PARAMS_RADIO>(r);
    return 0;
}
CLI_CMD(l_cmds, zux_cli_rssiFilterThreshold, CliMode::Radio, "rssi-filter threshold {threshold:int}",
        "Weakest signal kept, -95 to 0 dBm");

int zux_cli_showRssiFilter(ZuxEnv *env, ZuxParams *) {
    for (int r = 0; r < getRadioNum(); ++r) {
        RssiFilterCfg cfg{};
        cfg.radioIndex = uint32_t(r);
        swRssiFilterGetCfg(&cfg);
        zux_print(env, "\r\n");
        zux_printf(env, " %-20s1/%d/1\r\n", "interface: ", r);
        zux_printf(env, " %-20s%s\r\n", "RSSI Filter: ", cfg.enable ? "Enabled" : "Disabled");
        zux_printf(env, " %-20s%d\r\n", "threshold: ", int(cfg.threshold));
        zux_print(env, "\r\n");
    }
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showRssiFilter, CliMode::Privileged, "show rssi-filter", "Show the RSSI filter of each radio");

int zux_cli_rssiFilter_config_get(ZuxEnv *env, ZuxParams *args) {
    int32_t type = -1;
    zux_param_get_int(args, "config_type", &type);
    if (type != 1) return -1;
    for (int r = 0; r < getRadioNum(); ++r) {
        RssiFilterCfg cfg{};
        cfg.radioIndex = uint32_t(r);
        if (swRssiFilterGetCfg(&cfg) != 0) {
            zux_print(env, " Get rssiFilter config failed.\r\n");
            return -1;
        }
        // A radio with the filter off gets no block at all, not even its threshold.
        if (!cfg.enable) continue;
        const bool g5 = r >= getRadioNum2g();
        // The middle number is the band and the last one counts from 1 within it. With one 2.4 GHz
        // radio, index 0 prints 1/0/1, index 1 prints 1/1/1 and index 2 prints 1/1/2.
        zux_printf(env, "interface dot11radio 1/%d/%d", g5 ? 1 : 0, (g5 ? r - getRadioNum2g() : r) + 1);
        zux_print(env, "rssi-filter enable");
        zux_printf(env, "rssi-filter threshold %d", int(cfg.threshold));
        zux_print(env, "#");
    }
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_cli_rssiFilter_config_get, "config_type:int", "0 its lines of the running configuration printed; -1 config_type missing or not 1, or a radio's settings unreadable");

int rssiFilterCliRegister() {
    // The handler is registered by its name as text, so renaming the function means changing this
    // string too.
    cli_running_config_register(kCoreProcess, ZUX_MOD_RSSI_FILTER, "zux_cli_rssiFilter_config_get", 50);
    return cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
}

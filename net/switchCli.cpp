// Switch-port front ends: CLI handlers and the trunk lines of the running
// configuration, web handlers and the controller's trunk setter.
#include <cjson/cJSON.h>

#include <cstdio>
#include <string>

#include "core/cli_core.h"
#include "core/cmdRow.h"
#include "core/dbg.h"
#include "core/logCodes.h"
#include "engine/cli_grammar.h"
#include "engine/zux.h"
#include "net/swSwitch.h"
#include "pal/product.h"

// fmt has to be a string literal, because the line end is joined to it; __VA_OPT__ adds the comma
// only when arguments follow.
#define SWITCH_PRINT(fmt, ...) AP_LINE("[%s:%d]", fmt "\r\n" __VA_OPT__(, ) __VA_ARGS__)

// Indexed by trunk mode. The words have to stay the ones the "trunk mode" command accepts, in the
// order of its values 0 to 2, since the running configuration prints them as that command.
static const char *const kTrunkModeWord[] = {"mac_da_sa", "mac_da", "mac_sa"};
static const char *const kTrunkModeShow[] = {"MAC_DA_SA", "MAC_DA", "MAC_SA"};

// Reads "userPort" and the port's stored record; a port the device lacks
// is refused in the session.
static int l_userPortCfg(ZuxEnv *env, ZuxParams *args, SwitchPortCfg *cfg) {
    // A missing userPort stays 0, which cliPort2swPort refuses just as it does a number above the
    // port count.
    uint32_t user = 0;
    zux_param_get_uint(args, "userPort", &user);
    *cfg = SwitchPortCfg{};
    if (cliPort2swPort(static_cast<int>(user), &cfg->portId) != 0) {
        zux_printf(env, "%% No such port: %u (the ports are 1-%d).\r\n", user, getPortNumber());
        return -1;
    }
    return swSwitchGetPortConfig(cfg);
}

// Changes one field with f; applies when it changed (or always when forced).
template <typename F>
static int l_portChange(ZuxEnv *env, ZuxParams *args, bool always, F f) {
    SwitchPortCfg cfg;
    if (l_userPortCfg(env, args, &cfg) != 0) return -1;
    SwitchPortCfg next = cfg;
    // f edits a copy, and a nonzero result drops it, so a rejected value leaves the port as it
    // was.
    if (f(next) != 0) return -1;
    // Forced callers reach swSwitchSetPortConfig even without a change, but that function compares
    // with the stored record again and sends the chip only what differs.
    if (!always && next.enable == cfg.enable && next.flowCtrl == cfg.flowCtrl && next.ngMode == cfg.ngMode) return 0;
    return swSwitchSetPortConfig(&next) == 0 ? 0 : -1;
}

#define PORT "port {userPort:uint} "

namespace {
// The command and handler rows below gather in this table, which switch_front_register hands over
// as a whole.
CmdTable l_cmds;
}  // namespace

int zux_cli_duplex(ZuxEnv *env, ZuxParams *args) {
    // Duplex is not a field of its own but part of ngMode: half turns mode 4 into 3, while a port
    // in auto or at 1000 keeps its mode. A value above 1 is refused before the mode is touched.
    return l_portChange(env, args, true, [&](SwitchPortCfg &c) {
        uint32_t duplex = 0;
        zux_param_get_uint(args, "duplex", &duplex);
        if (duplex > 1) {
            SWITCH_PRINT("Error duplex: %d", static_cast<int>(duplex));
            return -1;
        }
        c.ngMode = switch_mode_after_duplex(c.ngMode, duplex);
        return 0;
    });
}
CLI_CMD(l_cmds, zux_cli_duplex, CliMode::Config, PORT "duplex (full {duplex=0} | half {duplex=1})", "Set the port's duplex");

int zux_cli_noDuplex(ZuxEnv *env, ZuxParams *args) {
    return l_portChange(env, args, true, [](SwitchPortCfg &c) {
        // The 0 asks for full duplex, so mode 1 becomes 2, mode 3 becomes 4 and other modes stay.
        c.ngMode = switch_mode_after_duplex(c.ngMode, 0);
        return 0;
    });
}
CLI_CMD(l_cmds, zux_cli_noDuplex, CliMode::Config, PORT "no duplex", "Full duplex");

int zux_cli_flowControl(ZuxEnv *env, ZuxParams *args) {
    // The comma expression sets the field and then returns 0, which l_portChange takes as success;
    // the next three handlers have the same form. Not being forced, they write nothing when the
    // port is already in the wanted state.
    return l_portChange(env, args, false, [](SwitchPortCfg &c) { return c.flowCtrl = 1, 0; });
}
CLI_CMD(l_cmds, zux_cli_flowControl, CliMode::Config, PORT "flow-control", "Flow control on");
int zux_cli_noFlowControl(ZuxEnv *env, ZuxParams *args) {
    return l_portChange(env, args, false, [](SwitchPortCfg &c) { return c.flowCtrl = 0, 0; });
}
CLI_CMD(l_cmds, zux_cli_noFlowControl, CliMode::Config, PORT "no flow-control", "Flow control off");
int zux_cli_shutdown(ZuxEnv *env, ZuxParams *args) {
    return l_portChange(env, args, false, [](SwitchPortCfg &c) { return c.enable = 0, 0; });
}
CLI_CMD(l_cmds, zux_cli_shutdown, CliMode::Config, PORT "shutdown", "Power the port down");
int zux_cli_noShutdown(ZuxEnv *env, ZuxParams *args) {
    return l_portChange(env, args, false, [](SwitchPortCfg &c) { return c.enable = 1, 0; });
}
CLI_CMD(l_cmds, zux_cli_noShutdown, CliMode::Config, PORT "no shutdown", "Power the port up");


int zux_cli_speed(ZuxEnv *env, ZuxParams *args) {
    return l_portChange(env, args, true, [&](SwitchPortCfg &c) {
        uint32_t speed = 0;
        zux_param_get_uint(args, "speed", &speed);
        // The duplex part of the mode is carried over: a port at 100 half, mode 3, set to 10 goes
        // to mode 1. Mode 5, for 1000, counts as full, so going back to 100 gives mode 4.
        c.ngMode = switch_mode_after_speed(c.ngMode, speed);
        return 0;
    });
}
CLI_CMD(l_cmds, zux_cli_speed, CliMode::Config, PORT "speed (auto {speed=0} | 10 {speed=1} | 100 {speed=2} | 1000 {speed=3})",
        "Set the port's speed (Mbit/s)");

int zux_cli_noSpeed(ZuxEnv *env, ZuxParams *args) {
    return l_portChange(env, args, false, [](SwitchPortCfg &c) {
        // Mode 0 is auto, the same result as "speed auto", except that a port already in it is
        // left alone.
        c.ngMode = 0;
        return 0;
    });
}
CLI_CMD(l_cmds, zux_cli_noSpeed, CliMode::Config, PORT "no speed", "Auto-negotiation");

// The switchport VLAN commands have no effect in this system.
int zux_cli_accessVlan(ZuxEnv *, ZuxParams *) { return 0; }
CLI_CMD(l_cmds, zux_cli_accessVlan, CliMode::Config, PORT "switchport access vlan {vlan:uint}", "Access VLAN");
int zux_cli_noAccessVlan(ZuxEnv *, ZuxParams *) { return 0; }
CLI_CMD(l_cmds, zux_cli_noAccessVlan, CliMode::Config, PORT "no switchport access vlan", "No access VLAN");
int zux_cli_setAccessMode(ZuxEnv *, ZuxParams *) { return 0; }
CLI_CMD(l_cmds, zux_cli_setAccessMode, CliMode::Config, PORT "switchport mode access", "Access mode");
int zux_cli_setTrunkMode(ZuxEnv *, ZuxParams *) { return 0; }
CLI_CMD(l_cmds, zux_cli_setTrunkMode, CliMode::Config, PORT "switchport mode trunk", "Trunk mode");
int zux_cli_switchportPvid(ZuxEnv *, ZuxParams *) { return 0; }
CLI_CMD(l_cmds, zux_cli_switchportPvid, CliMode::Config, PORT "switchport pvid {vlan:uint}", "Port VLAN id");
int zux_cli_trunkAllowedVlan(ZuxEnv *, ZuxParams *) { return 0; }
CLI_CMD(l_cmds, zux_cli_trunkAllowedVlan, CliMode::Config, PORT "switchport trunk allowed vlan {vlan-list:word(127)}",
        "VLANs allowed on the trunk");
int zux_cli_noTrunkAllowedVlan(ZuxEnv *, ZuxParams *) { return 0; }
CLI_CMD(l_cmds, zux_cli_noTrunkAllowedVlan, CliMode::Config, PORT "no switchport trunk allowed vlan", "No allowed VLANs");

static void l_statusRow(std::string &out, int userPort) {
    const int n = getPortNumber();
    char row[64];
    snprintf(row, sizeof row, "%4d    ", userPort);
    out += row;
    SwitchPortState st{};
    st.port = static_cast<uint8_t>(n - userPort);
    // A port whose state cannot be read is shown as down, like one without a link.
    if (swSwitchGetPortState(&st) == 0 && st.link == 1) {
        static const char *const speeds[] = {"10", "100", "1000"};
        // The speed read from the chip counts 0, 1, 2 for 10, 100, 1000, unlike the speed command,
        // where 0 is auto and 1 is 10. A value outside that range leaves the column blank.
        snprintf(row, sizeof row, "  Up%15s      %s\r\n", st.speed >= 0 && st.speed <= 2 ? speeds[st.speed] : "",
                 st.duplex == 1 ? "FULL" : "HALF");
        out += row;
    } else {
        out += "Down\r\n";
    }
}

static int l_showPorts(ZuxEnv *env, int first, int last) {
    zux_print(env, "\r\n");
    // The table is built whole and printed in one call. A number outside the device's ports adds
    // no row, so "show port 9" on a two-port device prints only the headings.
    std::string text = "Port    Link    Speed(Mbps)    Duplex\r\n----    ----    -----------    ------\r\n";
    for (int u = first; u <= last; u++)
        if (u >= 1 && u <= getPortNumber()) l_statusRow(text, u);
    zux_print(env, text.c_str());
    return 0;
}

int zux_cli_showPortStatus(ZuxEnv *env, ZuxParams *args) {
    uint32_t user = 0;
    zux_param_get_uint(args, "userPort", &user);
    return l_showPorts(env, static_cast<int>(user), static_cast<int>(user));
}
CLI_CMD(l_cmds, zux_cli_showPortStatus, CliMode::Exec, "show port {userPort:uint}", "Show a port's link");

int zux_cli_showAllPortStatus(ZuxEnv *env, ZuxParams *) { return l_showPorts(env, 1, getPortNumber()); }
CLI_CMD(l_cmds, zux_cli_showAllPortStatus, CliMode::Exec, "show port all", "Show every port's link");

int zux_cli_trunkEnable(ZuxEnv *, ZuxParams *args) {
    uint32_t want = 0, enable = 0, mode = 0;
    zux_param_get_uint(args, "trunk-enable", &want);
    // swSwitchSetTrunk sets both values together, so the present mode is read first and passed
    // back unchanged.
    if (swSwitchGetTrunk(&enable, &mode) != 0) return -1;
    if (want == enable) return 0;
    return swSwitchSetTrunk(want, mode) == 0 ? 0 : -1;
}
CLI_CMD(l_cmds, zux_cli_trunkEnable, CliMode::Config, "trunk enable {trunk-enable=1}", "Aggregate the Ethernet ports");
// The same handler serves both forms; the value fixed in the pattern, 1 or 0, tells it which one
// was typed.
CLI_CMD(l_cmds, zux_cli_trunkEnable, CliMode::Config, "no trunk enable {trunk-enable=0}", "No link aggregation");

int zux_cli_trunkMode(ZuxEnv *, ZuxParams *args) {
    uint32_t want = 0, enable = 0, mode = 0;
    zux_param_get_uint(args, "trunk-mode", &want);
    if (want > 2) {
        SWITCH_PRINT("Error trunk mode: %d", static_cast<int>(want));
        return -1;
    }
    if (swSwitchGetTrunk(&enable, &mode) != 0) return -1;
    if (want == mode) return 0;
    return swSwitchSetTrunk(enable, want) == 0 ? 0 : -1;
}
CLI_CMD(l_cmds, zux_cli_trunkMode, CliMode::Config, "trunk mode (mac_da_sa {trunk-mode=0} | mac_da {trunk-mode=1} | mac_sa {trunk-mode=2})",
        "Hash of the aggregated link");

int zux_cli_showTrunk(ZuxEnv *env, ZuxParams *) {
    uint32_t enable = 0, mode = 0;
    swSwitchGetTrunk(&enable, &mode);
    zux_print(env, "\r\n");
    zux_printf(env, " %-20s%s\r\n", "Trunk Enable: ", enable ? "Enabled" : "Disabled");
    // A mode above 2 falls back to entry 0, so the table is not read past its three words.
    zux_printf(env, " %-20s%s\r\n", "Trunk Mode: ", kTrunkModeShow[mode <= 2 ? mode : 0]);
    zux_print(env, "\r\n");
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showTrunk, CliMode::Exec, "show trunk", "Show link aggregation");

int zux_cli_switch_config_get(ZuxEnv *env, ZuxParams *args) {
    int32_t type = -1;
    if (zux_param_get_int(args, "config_type", &type) != 0 || type != 1) return -1;
    uint32_t enable = 0, mode = 0;
    if (swSwitchGetTrunk(&enable, &mode) != 0) {
        printf(" Get trunk config failed.\r\n");
        return -1;
    }
    // A disabled trunk prints no lines, and its mode is left out too.
    if (!enable) return 0;
    zux_print(env, "trunk enable");
    zux_printf(env, "trunk mode %s", kTrunkModeWord[mode <= 2 ? mode : 0]);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_cli_switch_config_get, "config_type:int", "0 its lines of the running configuration printed; -1 config_type missing or not 1, or the trunk settings unreadable");

int zux_http_switch_trunk_print(ZuxEnv *env, int result, uint32_t enable, uint32_t mode) {
    cJSON *root = cJSON_CreateObject();
    cJSON_AddNumberToObject(root, "errCode", result);
    cJSON_AddBoolToObject(root, "success", result == 0);
    cJSON *data = cJSON_AddObjectToObject(root, "data");
    cJSON_AddBoolToObject(data, "trunkEnable", enable != 0);
    cJSON_AddNumberToObject(data, "trunkMode", mode);
    // The printed text is allocated apart from the tree, so both are released: the string with
    // cJSON_free, and data along with root, which owns it. When the allocation fails, text is null
    // and no body is printed.
    char *text = cJSON_PrintUnformatted(root);
    if (text) zux_print(env, text);
    cJSON_free(text);
    cJSON_Delete(root);
    return 0;
}

int zux_http_switchTrunkSet(ZuxEnv *env, ZuxParams *args) {
    uint32_t enable = 0, mode = 0;
    if (zux_param_get_uint(args, "trunk-enable", &enable) != 0 || zux_param_get_uint(args, "trunk-mode", &mode) != 0 ||
        enable > 1 || mode > 2) {
        SWITCH_PRINT("parameters error.");
        return -1;
    }
    int rc = swSwitchSetTrunk(enable, mode);
    zux_http_switch_trunk_print(env, rc, enable, mode);
    // The outcome travels in errCode, and this value says that the reply is already written, so a
    // setting that was refused ends here as well.
    return ZUX_HTTP_REPLY_DONE;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_switchTrunkSet, "trunk-enable:int trunk-mode:int", "17893 (the reply says whether it was applied); -1 trunk-enable other than 0 or 1, or trunk-mode above 2");

int zux_http_switchTrunkGet(ZuxEnv *env, ZuxParams *) {
    uint32_t enable = 0, mode = 0;
    int rc = swSwitchGetTrunk(&enable, &mode);
    // A failed read shows only in errCode and success; the handler returns 0 either way.
    zux_http_switch_trunk_print(env, rc, enable, mode);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_switchTrunkGet, "", "0");

int zux_http_portNumGet(ZuxEnv *env, ZuxParams *) {
    // The body is fixed text around one integer, so nothing needs escaping and no cJSON tree is
    // built.
    zux_printf(env, "{\"errCode\":0,\"success\":true,\"data\":{\"num\":%d}}", getPortNumber());
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_portNumGet, "", "0");

int zux_velacs_switchTrunkSet(ZuxEnv *, ZuxParams *args) {
    uint32_t enable = 0, mode = 0;
    // The names here are trunkEnable and trunkMode, without the hyphen of the web parameters, and
    // an absent one is taken as 0 instead of being refused.
    zux_param_get_uint(args, "trunkEnable", &enable);
    zux_param_get_uint(args, "trunkMode", &mode);
    if (enable > 1 || mode > 2) {
        SWITCH_PRINT("parameters error.");
        return -1;
    }
    if (swSwitchSetTrunk(enable, mode) != 0) {
        logEvent<LOG_TRUNK_SET_CONTRL_DISABLE>();
        return -1;
    }
    logEvent<LOG_TRUNK_SET_CONTROL_MODE>(enable ? "enable" : "disable", static_cast<int>(mode));
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_switchTrunkSet, "trunkEnable:int trunkMode:int", "0; -1 trunkEnable other than 0 or 1, trunkMode above 2, or refused");

#undef PORT

int switch_front_register() {
    const int rc = cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
    // The printer of the running configuration is given by name, so the string has to match the
    // handler's own name. The result returned is that of the table registration alone.
    cli_running_config_register(kCoreProcess, ZUX_MOD_SWITCH, "zux_cli_switch_config_get", 50);
    return rc;
}

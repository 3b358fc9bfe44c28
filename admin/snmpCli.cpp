// SNMP commands of the CLI, the show command and the running-configuration
// lines, which read back through the same commands.
#include <cstdio>
#include <cstring>

#include "admin/swSnmp.h"
#include "core/cli_core.h"
#include "core/cmdRow.h"
#include "core/logCodes.h"
#include "pal/conv.h"

namespace {

// Reads and changes the SNMP settings from the CLI. Each change follows one path: read the stored
// record, replace one field, write the whole record back, then log the event; a value equal to the
// stored one ends early with success, without a write or a log entry. The text commands share
// setText and are generated by a macro, while the enable command has its own handler. The
// running-configuration handler prints what differs from the defaults in the form these commands
// accept.
CmdTable l_cmds;

using TextField = char (SnmpCfg::*)[kSnmpTextMax + 1];

// Stores one text of the record; the field's CLI word names it in a refusal.
int setText(ZuxEnv *env, ZuxParams *args, const char *param, TextField field) {
    // The buffer starts zeroed and has the size of the field, as TextField demands. The later copy
    // of the full size therefore replaces the old text completely, including what followed its
    // end.
    char text[kSnmpTextMax + 1] = {};
    if (zux_param_get_str(args, param, text) != 0) {
        zux_printf(env, " Invalid %s: %s.\r\n", param, swSnmpFieldRule(param));
        return -1;
    }
    SnmpCfg cfg;
    if (swSnmpGetCfg(&cfg) != 0) {
        zux_print(env, " Set snmp config failed.\r\n");
        return -1;
    }
    if (std::strcmp(cfg.*field, text) == 0) return 0;
    std::memcpy(cfg.*field, text, sizeof text);
    if (!cfg.getSource[0]) std::snprintf(cfg.getSource, sizeof cfg.getSource, "0.0.0.0");
    if (!cfg.setSource[0]) std::snprintf(cfg.setSource, sizeof cfg.setSource, "0.0.0.0");
    // The whole record is checked, not just the new text, so the refusal can name another field
    // than the one typed: setting sys-name may report a bad get-source already in the record.
    if (const char *bad = swSnmpCheckCfg(&cfg)) {
        zux_printf(env, " Invalid %s: %s.\r\n", bad, swSnmpFieldRule(bad));
        return -1;
    }
    if (swSnmpSetCfg(&cfg) != 0) {
        zux_print(env, " Set snmp config failed.\r\n");
        logEvent<LOG_SNMP_FAIL_SET_PARAMS>();
        return -1;
    }
    logEvent<LOG_SNMP_SET_PARAMS>();
    return 0;
}

// "snmp KEY TEXT" in the token form the CLI reads back.
void printTextLine(ZuxEnv *env, const char *key, const char *text) {
    // The token has room for 139 characters and the end, over twice the 64 a text command accepts,
    // in case the CLI form is longer than the text.
    char token[140];
    conv2CliStr(text, static_cast<int>(std::strlen(text)), token, sizeof token);
    zux_printf(env, "%s %s", key, token);
}

}  // namespace

int zux_cli_snmp_config_get(ZuxEnv *env, ZuxParams *args) {
    int32_t type = -1;
    if (zux_param_get_int(args, "config_type", &type) != 0 || type != 1) return -1;
    SnmpCfg c;
    if (swSnmpGetCfg(&c) != 0) return -1;
    if (c.snmpEnable) zux_print(env, "snmp enable");
    if (c.sysContact[0]) printTextLine(env, "snmp sys-contact", c.sysContact);
    if (c.sysName[0]) printTextLine(env, "snmp sys-name", c.sysName);
    if (c.sysLocation[0]) printTextLine(env, "snmp sys-location", c.sysLocation);
    // The factory communities come from functions, so a line appears only when the stored value
    // differs from what the device starts with.
    if (std::strcmp(c.getCommunity, ucSnmpFactoryGetCommunity()) != 0)
        printTextLine(env, "snmp get-community", c.getCommunity);
    if (std::strcmp(c.getSource, "0.0.0.0") != 0) zux_printf(env, "snmp get-source %s", c.getSource);
    if (std::strcmp(c.setCommunity, ucSnmpFactorySetCommunity()) != 0)
        printTextLine(env, "snmp set-community", c.setCommunity);
    if (std::strcmp(c.setSource, "0.0.0.0") != 0) zux_printf(env, "snmp set-source %s", c.setSource);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_cli_snmp_config_get, "config_type:int", "0 its lines of the running configuration printed; -1 config_type missing or not 1, or the settings unreadable");

int zux_cli_snmpEnable(ZuxEnv *env, ZuxParams *args) {
    // The start value 2 is outside the valid range, so a missing parameter is refused by the same
    // test as a wrong number.
    uint32_t on = 2;
    zux_param_get_uint(args, "snmp-enable", &on);
    if (on >= 2) {
        zux_print(env, " Invalid snmp state.\r\n");
        return -1;
    }
    SnmpCfg cfg;
    if (swSnmpGetCfg(&cfg) != 0) {
        zux_print(env, " Set snmp config failed.\r\n");
        return -1;
    }
    if (cfg.snmpEnable == on) return 0;
    cfg.snmpEnable = on;
    if (swSnmpSetCfg(&cfg) != 0) {
        zux_print(env, " Set snmp config failed.\r\n");
        return -1;
    }
    // The event is logged only once the record has been stored.
    if (on)
        logEvent<LOG_SNMP_ENABLE>();
    else
        logEvent<LOG_SNMP_DISABLE>();
    return 0;
}
CLI_CMD(l_cmds, zux_cli_snmpEnable, CliMode::Config, "snmp enable {snmp-enable=1}", "Start the SNMP agent");
CLI_CMD(l_cmds, zux_cli_snmpEnable, CliMode::Config, "no snmp enable {snmp-enable=0}", "Stop the SNMP agent");

// The word must be a string literal, because it is joined into the syntax: "sys-name" gives "snmp
// sys-name {sys-name:text(64)}". It is also the parameter setText reads and the name
// swSnmpFieldRule gets, so the three can't drift apart.
#define SNMP_TEXT_CMD(fn, word, field, help)                                                       \
    int fn(ZuxEnv *env, ZuxParams *args) { return setText(env, args, word, &SnmpCfg::field); } \
    CLI_CMD(l_cmds, fn, CliMode::Config, "snmp " word " {" word ":text(64)}", help)

SNMP_TEXT_CMD(zux_cli_snmpSysContact, "sys-contact", sysContact, "Contact of the device (at most 64 characters)");
SNMP_TEXT_CMD(zux_cli_snmpSysName, "sys-name", sysName, "System name given to the agent (at most 64 characters)");
SNMP_TEXT_CMD(zux_cli_snmpSysLocation, "sys-location", sysLocation, "Location of the device (at most 64 characters)");
SNMP_TEXT_CMD(zux_cli_snmpGetCommunity, "get-community", getCommunity, "Read community (no blanks)");
SNMP_TEXT_CMD(zux_cli_snmpGetSource, "get-source", getSource, "Read source: A.B.C.D, A.B.C.D/N or any");
SNMP_TEXT_CMD(zux_cli_snmpSetCommunity, "set-community", setCommunity, "Write community (no blanks)");
SNMP_TEXT_CMD(zux_cli_snmpSetSource, "set-source", setSource, "Write source: A.B.C.D, A.B.C.D/N or any");

int zux_cli_showSnmp(ZuxEnv *env, ZuxParams *) {
    SnmpCfg c;
    // With unreadable settings the command prints nothing and still returns 0.
    if (swSnmpGetCfg(&c) != 0) return 0;
    zux_print(env, "\r\n");
    zux_printf(env, " %-25s%s\r\n", "SNMP Agent: ", c.snmpEnable ? "Enabled" : "Disabled");
    zux_printf(env, " %-25s%s\r\n", "SysContact: ", c.sysContact);
    zux_printf(env, " %-25s%s\r\n", "SysName: ", c.sysName);
    zux_printf(env, " %-25s%s\r\n", "SysLocation: ", c.sysLocation);
    zux_printf(env, " %-25s%s\r\n", "Get Source: ", c.getSource);
    zux_printf(env, " %-25s%s\r\n", "Set Source: ", c.setSource);
    zux_print(env, "\r\n");
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showSnmp, CliMode::Privileged, "show snmp", "Show the SNMP settings");

int snmpCliRegister() {
    const int rc = cmdRegister(ZUX_MOD_SNMP, l_cmds);
    cli_running_config_register(kCoreProcess, ZUX_MOD_SNMP, "zux_cli_snmp_config_get", 50);
    return rc;
}

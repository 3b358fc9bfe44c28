// Web server commands of the CLI, the show command and the
// running-configuration lines, which read back through the same commands.
#include "admin/swWebServerCtl.h"
#include "core/cli_core.h"
#include "core/cmdRow.h"

namespace {

// The CLI_CMD and ZUX_HANDLER_DOC lines below fill this table as they go, and
// webServerCtlCliRegister hands it over in one call.
CmdTable l_cmds;

using Field = int (*)(WebServerCtl &, int32_t);

// One field of the stored record changed; a refusal is told to the user
// with its reason and leaves everything as it was.
int setField(ZuxEnv *env, ZuxParams *args, const char *param, Field set) {
    // The param name has to match the placeholder in the command's pattern, such as port in
    // {port:int}; otherwise the read fails and the command ends here without a message.
    int32_t value = 0;
    if (zux_param_get_int(args, param, &value) != 0) return -1;
    WebServerCtl cfg;
    // The whole record is read first, so the three settings this command does not touch go on to
    // the check and the store with their present values.
    if (ucWebServerCtlGet(&cfg) != 0) return -1;
    if (set(cfg, value) != 0) {
        zux_printf(env, " %s\r\n", webServerCtlReason(-1));
        return -1;
    }
    // The changed copy is offered before anything is stored. The last argument is where the web
    // handler receives its relogin flag; a CLI session has no use for it.
    const int rc = swWebServerCtlConfig(env, &cfg, nullptr);
    if (rc != 0) {
        zux_printf(env, " %s\r\n", webServerCtlReason(rc));
        return -1;
    }
    // Storing comes last, so a value refused above never reaches the stored record.
    ucWebServerCtlSet(&cfg);
    return 0;
}

// The range is tested before the cast because a wider value would wrap: 65616 would turn into port
// 80. Only the fit into 16 bits is decided here, so 81 passes and goes on to swWebServerCtlConfig.
int port16(uint16_t &field, int32_t value) {
    if (value < 0 || value > 65535) return -1;
    field = static_cast<uint16_t>(value);
    return 0;
}

}  // namespace

int zux_CliWebServerCtlHttpPort(ZuxEnv *env, ZuxParams *args) {
    return setField(env, args, "port", [](WebServerCtl &c, int32_t v) { return port16(c.httpPort, v); });
}
CLI_CMD(l_cmds, zux_CliWebServerCtlHttpPort, CliMode::Config, "web-control http-port {port:int}",
        "HTTP port of the web server (80 or 1024-65535)");

int zux_CliWebServerCtlHttpsPort(ZuxEnv *env, ZuxParams *args) {
    return setField(env, args, "httpsPort", [](WebServerCtl &c, int32_t v) { return port16(c.httpsPort, v); });
}
CLI_CMD(l_cmds, zux_CliWebServerCtlHttpsPort, CliMode::Config, "web-control https-port {httpsPort:int}",
        "HTTPS port of the web server (443 or 1024-65535)");

// Serves both forms of the command. Neither takes a typed value: the pattern itself supplies
// httpsEnable, 1 for the plain form and 0 for the "no" form.
int zux_CliWebServerCtlHttpsEnable(ZuxEnv *env, ZuxParams *args) {
    return setField(env, args, "httpsEnable", [](WebServerCtl &c, int32_t v) {
        c.httpsEnable = v;
        return 0;
    });
}
CLI_CMD(l_cmds, zux_CliWebServerCtlHttpsEnable, CliMode::Config, "web-control https-enable {httpsEnable=1}",
        "Serve the web interface over HTTPS too");
CLI_CMD(l_cmds, zux_CliWebServerCtlHttpsEnable, CliMode::Config, "no web-control https-enable {httpsEnable=0}",
        "Stop serving HTTPS");

int zux_CliWebServerCtlTimeout(ZuxEnv *env, ZuxParams *args) {
    return setField(env, args, "timeout", [](WebServerCtl &c, int32_t v) {
        // A negative number must stop here, since the cast below would turn -1 into 4294967295
        // minutes.
        if (v < 0) return -1;
        c.sessionTimeout = static_cast<uint32_t>(v);
        return 0;
    });
}
CLI_CMD(l_cmds, zux_CliWebServerCtlTimeout, CliMode::Config, "web-control session-time {timeout:int}",
        "Idle minutes before a web session ends (1-60)");

int zux_CliWebServerCtlShow(ZuxEnv *env, ZuxParams *) {
    WebServerCtl c;
    if (ucWebServerCtlGet(&c) != 0) return 0;
    zux_print(env, "https status:\n");
    zux_printf(env, "\t%s\n", c.httpsEnable ? "enabled" : "disabled");
    zux_print(env, "http port:\n");
    zux_printf(env, "\t%d\n", c.httpPort);
    zux_print(env, "https port:\n");
    zux_printf(env, "\t%d\n", c.httpsPort);
    zux_print(env, "session timeout(minute):\n");
    zux_printf(env, "\t%d\n", static_cast<int>(c.sessionTimeout));
    return 0;
}
CLI_CMD(l_cmds, zux_CliWebServerCtlShow, CliMode::Privileged, "show web-control", "Show the web server settings");

// Prints just the settings that differ from HTTPS on, ports 80 and 443, and 15 minutes. With only
// the HTTP port changed to 8080, the one line is "web-control http-port 8080". These numbers must
// stay equal to the defaults in force before a replay, or a setting left out here would come back
// different.
int zux_CliWebCtlConfig_set(ZuxEnv *env, ZuxParams *args) {
    int32_t type = -1;
    if (zux_param_get_int(args, "config_type", &type) != 0 || type != 1) return -1;
    WebServerCtl c;
    if (ucWebServerCtlGet(&c) != 0) return -1;
    if (!c.httpsEnable) zux_print(env, "no web-control https-enable");
    if (c.httpPort != 80) zux_printf(env, "web-control http-port %d", c.httpPort);
    if (c.httpsPort != 443) zux_printf(env, "web-control https-port %d", c.httpsPort);
    if (c.sessionTimeout != 15) zux_printf(env, "web-control session-time %d", static_cast<int>(c.sessionTimeout));
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_CliWebCtlConfig_set, "config_type:int", "0 its lines of the running configuration printed; -1 config_type missing or not 1, or the settings unreadable");

int webServerCtlCliRegister() {
    const int rc = cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
    // The handler is named by a string, so renaming the function means changing this text too; the
    // compiler does not notice a mismatch.
    cli_running_config_register(kCoreProcess, 0, "zux_CliWebCtlConfig_set", 50);
    return rc;
}

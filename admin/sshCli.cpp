// SSH commands of the CLI, the show command and the running-configuration
// lines, which read back through the same commands.
#include <cstring>

#include "admin/swSsh.h"
#include "core/cli_core.h"
#include "core/cmdRow.h"
#include "core/logCodes.h"

namespace {

// Changes the SSH server settings one field at a time and prints them. Each command checks its
// range, reads the stored record, replaces its field and passes the record to apply, which hands
// it to swSshConfigSet and turns the result into a message. The show command adds the public host
// key, and the running-configuration handler prints only the settings that differ from the
// defaults. That handler sits in a table of its own, registered first.
CmdTable l_cmds;
CmdTable l_producer;  // registered before the commands, as it always was

// One field of the stored record replaced and applied; the result for the CLI.
int apply(ZuxEnv *env, const SshServerCfg &cfg) {
    // The result is unsigned while the clash codes are signed, hence the casts in the comparisons.
    // Both clashes print their own message and return their code, skipping the general error text
    // below.
    const uint32_t rc = swSshConfigSet(&cfg);
    if (rc == 0) return 0;
    if (rc == static_cast<uint32_t>(kSshHttpClash)) {
        zux_print(env, "SSH port is conflicted with http port.\r\n");
        return kSshHttpClash;
    }
    if (rc == static_cast<uint32_t>(kSshHttpsClash)) {
        zux_print(env, "SSH port is conflicted with https port.\r\n");
        return kSshHttpsClash;
    }
    // The fields are checked by now: the server itself refused (a port in use).
    if (rc == kSshRefused && cfg.enable == 1) zux_printf(env, " The SSH server cannot listen on port %d.\r\n", cfg.port);
    return zux_cli_error(env, static_cast<int>(rc), -1);
}

// Text printed in lines of at most 80 characters, each newline a CR LF.
void printWrapped(ZuxEnv *env, const std::string &text) {
    std::string line;
    for (char ch : text) {
        if (ch == '\n') {
            zux_print(env, (line + "\r\n").c_str());
            line.clear();
            continue;
        }
        line += ch;
        // A full piece goes out without a CR LF, since only a newline in the text produces one. A
        // run of 200 characters is printed as 80, 80 and 40, and a newline right after the 80th
        // character prints just the CR LF.
        if (line.size() == 80) {
            zux_print(env, line.c_str());
            line.clear();
        }
    }
    if (!line.empty()) zux_print(env, line.c_str());
}

}  // namespace

int zux_cli_sshEnable(ZuxEnv *env, ZuxParams *args) {
    // Starting at 2 makes a missing parameter fail the range test below.
    uint32_t on = 2;
    zux_param_get_uint(args, "ssh-enable", &on);
    if (on > 1) {
        zux_print(env, " Invalid SSH server state.\r\n");
        return 1;
    }
    SshServerCfg c;
    if (swSshGetConfig(&c) != 0) return -1;
    // Asking for the state already stored succeeds without handing the record to the server again.
    if (c.enable == static_cast<int32_t>(on)) return 0;
    c.enable = static_cast<int32_t>(on);
    return apply(env, c);
}
CLI_CMD(l_cmds, zux_cli_sshEnable, CliMode::Config, "ip ssh server {ssh-enable=1}", "Start the SSH server");
CLI_CMD(l_cmds, zux_cli_sshEnable, CliMode::Config, "no ip ssh server {ssh-enable=0}", "Stop the SSH server");

int zux_cli_sshVersion(ZuxEnv *env, ZuxParams *args) {
    // Both start at 2, so a missing version or state is refused like a wrong one.
    uint32_t version = 2, state = 2;
    zux_param_get_uint(args, "ssh-version", &version);
    zux_param_get_uint(args, "ssh-version-enable", &state);
    if (version > 1) {
        zux_print(env, " Invalid SSH version.\r\n");
        return 1;
    }
    if (state > 1) {
        zux_print(env, " Invalid SSH version state.\r\n");
        return 1;
    }
    SshServerCfg c;
    if (swSshGetConfig(&c) != 0) return -1;
    (version == 0 ? c.v1Enable : c.v2Enable) = static_cast<int32_t>(state);
    return apply(env, c);
}
CLI_CMD(l_cmds, zux_cli_sshVersion, CliMode::Config,
        "ip ssh version (v1 {ssh-version=0} | v2 {ssh-version=1}) {ssh-version-enable=1}",
        "Allow an SSH protocol version (version 1 is never served)");
CLI_CMD(l_cmds, zux_cli_sshVersion, CliMode::Config,
        "no ip ssh version (v1 {ssh-version=0} | v2 {ssh-version=1}) {ssh-version-enable=0}",
        "Refuse an SSH protocol version");

int zux_cli_sshTimeout(ZuxEnv *env, ZuxParams *args) {
    // Zero is below the range, so a missing value is refused by the same test.
    uint32_t v = 0;
    zux_param_get_uint(args, "ssh-timeout", &v);
    if (v < 1 || v > 120) {
        zux_print(env, " Invalid idle-timeout value. It should be 1-120.\r\n");
        return 1;
    }
    SshServerCfg c;
    if (swSshGetConfig(&c) != 0) return -1;
    c.idleTimeout = static_cast<int32_t>(v);
    return apply(env, c);
}
CLI_CMD(l_cmds, zux_cli_sshTimeout, CliMode::Config, "ip ssh timeout {ssh-timeout:uint}",
        "Idle seconds before an SSH session ends (1-120)");

int zux_cli_sshMaxClient(ZuxEnv *env, ZuxParams *args) {
    uint32_t v = 0;
    zux_param_get_uint(args, "ssh-max-client", &v);
    if (v < 1 || v > 5) {
        zux_print(env, " Invalid SSH clients number. It should be 1-5.\r\n");
        return 1;
    }
    SshServerCfg c;
    if (swSshGetConfig(&c) != 0) return -1;
    c.maxClients = static_cast<int32_t>(v);
    return apply(env, c);
}
CLI_CMD(l_cmds, zux_cli_sshMaxClient, CliMode::Config, "ip ssh max-client {ssh-max-client:uint}",
        "SSH sessions at once (1-5)");

int zux_cli_sshPort(ZuxEnv *env, ZuxParams *args) {
    uint32_t v = 0;
    zux_param_get_uint(args, "ssh-port", &v);
    // Of the ports up to 1024 only 22 is accepted: 23 and 1024 are refused, 1025 is taken.
    if (!(v == 22 || (v >= 1025 && v <= 65535))) {
        zux_print(env, " Invalid SSH port. It should be 22,1025-65535.\r\n");
        return 1;
    }
    SshServerCfg c;
    if (swSshGetConfig(&c) != 0) return -1;
    if (c.port == static_cast<int32_t>(v)) return 0;
    c.port = static_cast<int32_t>(v);
    const int rc = apply(env, c);
    // The port change is logged only after the server has accepted it; a clash or a port in use
    // leaves no entry.
    if (rc == 0) logEvent<LOG_SSH_CHANGE_PORT>(static_cast<int>(v));
    return rc;
}
CLI_CMD(l_cmds, zux_cli_sshPort, CliMode::Config, "ip ssh port {ssh-port:uint}", "SSH server port (22, 1025-65535)");

int zux_cli_showSsh(ZuxEnv *env, ZuxParams *) {
    SshServerCfg c;
    const uint32_t rc = swSshGetConfig(&c);
    if (rc != 0) return zux_cli_error(env, static_cast<int>(rc), -1);
    zux_print(env, "\r\n");
    zux_printf(env, " %-20s%s\r\n", "SSH Server: ", c.enable ? "Enabled" : "Disabled");
    zux_printf(env, " %-20s%d\r\n", "Server Port: ", c.port);
    zux_print(env, "\r\n");
    // Only the public half of the host key: the private key never leaves the device.
    const std::string pub = swSshPublicKey();
    // Without a public key the key part is left out, and the command still succeeds.
    if (!pub.empty()) {
        zux_printf(env, " %-20s%s\r\n", "Key Type: ", "SSH-2 RSA/DSA");
        zux_printf(env, " %-20s\r\n", "Key File: ");
        printWrapped(env, pub);
        zux_print(env, "\r\n");
    }
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showSsh, CliMode::Privileged, "show ssh", "Show the SSH server settings");

int zux_cli_ssh_config_get(ZuxEnv *env, ZuxParams *args) {
    int32_t type = -1;
    if (zux_param_get_int(args, "config_type", &type) != 0 || type != 1) return -1;
    SshServerCfg c;
    swSshGetConfig(&c);
    int printed = 0;
    // Printing through this lambda also records that there was output, which becomes the return
    // value: 1 with lines, 0 with none. A new setting should print through it too.
    auto line = [&](const char *text) {
        zux_print(env, text);
        printed = 1;
    };
    if (c.enable == 1) line("ip ssh server ");
    // Both versions count as allowed by default, so only the "no" form is ever printed for them.
    if (c.v1Enable == 0) line("no ip ssh version v1");
    if (c.v2Enable == 0) line("no ip ssh version v2");
    char text[48];
    // The numbers here and in the next two tests are the defaults: 120 seconds, 5 sessions, port
    // 22. A changed default must be changed here as well, or a setting that differs from it could
    // go missing from the running configuration.
    if (c.idleTimeout != 120) {
        std::snprintf(text, sizeof text, "%s %d", "ip ssh timeout", c.idleTimeout);
        line(text);
    }
    if (c.maxClients != 5) {
        std::snprintf(text, sizeof text, "%s %d", "ip ssh max-client", c.maxClients);
        line(text);
    }
    if (c.port != 22) {
        std::snprintf(text, sizeof text, "%s %d", "ip ssh port", c.port);
        line(text);
    }
    return printed;
}
ZUX_HANDLER_DOC(l_producer, zux_cli_ssh_config_get, "config_type:int", "1 its lines of the running configuration printed; 0 all at their defaults; -1 config_type missing or not 1");

int sshCliRegister() {
    // The table with the running-configuration handler goes in before its name is registered on
    // the next line. The returned result is that of the command table.
    cmdRegister(ZUX_MOD_DEFAULT, l_producer);
    cli_running_config_register(kCoreProcess, 34, "zux_cli_ssh_config_get", 50);
    return cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
}

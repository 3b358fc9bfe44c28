/*
 * Blocks and unblocks client MAC addresses from the command line, empties and prints the block
 * list, and has its lines added to the running configuration. Blocking and unblocking share l_set
 * and differ only in the operation code, 0 to add and 1 to remove.
 */
#include <cstdio>
#include <cstring>
#include <memory>

#include "access/swMacBlock.h"
#include "core/cli_core.h"
#include "core/cmdRow.h"
#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "pal/conv.h"

#include "access/macBlockDbg.h"

namespace {

CmdTable l_cmds;

// A malformed address is reported to the user, while a refusal by swMacBlockSet goes to the
// module's error line on stderr.
int l_set(ZuxEnv *env, ZuxParams *args, int op) {
    char text[32] = {};
    zux_param_get_str(args, "mac", text);
    MacBlockEntry e{};
    e.operation = op;
    if (str2ether(text, e.mac) != 0) {
        zux_print(env, "Invalid mac format\n");
        return -1;
    }
    if (swMacBlockSet(&e) != 0) {
        MACBLOCK_ERR("failed to set mac block\n");
        return -1;
    }
    return 0;
}

}  // namespace

int zux_cli_macblock_set(ZuxEnv *env, ZuxParams *args) { return l_set(env, args, 0); }
CLI_CMD(l_cmds, zux_cli_macblock_set, CliMode::Config, "mac-block mac {mac:mac}", "Keep a client off every SSID");

int zux_cli_macblock_unset(ZuxEnv *env, ZuxParams *args) { return l_set(env, args, 1); }
CLI_CMD(l_cmds, zux_cli_macblock_unset, CliMode::Config, "no mac-block mac {mac:mac}", "Let a blocked client back");

int zux_cli_macblock_clear(ZuxEnv *, ZuxParams *) {
    if (swMacBlockClear() != 0) {
        MACBLOCK_ERR("failed to clear block list\n");
        return -1;
    }
    return 0;
}
CLI_CMD(l_cmds, zux_cli_macblock_clear, CliMode::Config, "no mac-block", "Empty the block list");

int zux_cli_macblock_show(ZuxEnv *env, ZuxParams *) {
    std::unique_ptr<MacBlockList> l(new MacBlockList{});
    if (swMacBlockGet(l.get()) != 0) return -1;
    zux_printf(env, "Total macblock list:\n");
    for (uint32_t i = 0; i < l->count; ++i) {
        // Six pairs of digits, five separators and the terminator: 12 + 5 + 1 = 18.
        char mac[18];
        ether2str(l->rows[i].mac, mac, 1);
        zux_printf(env, "%s\n", mac);
    }
    return 0;
}
CLI_CMD(l_cmds, zux_cli_macblock_show, CliMode::Privileged, "show mac-block", "Show the blocked clients");

// The type starts at -1, so a missing parameter is refused in the same way as a wrong one.
int zux_cli_macblock_config_get(ZuxEnv *env, ZuxParams *args) {
    int32_t type = -1;
    zux_param_get_int(args, "config_type", &type);
    if (type != 1) return -1;
    ucMacBlock_setCfg(env);
    return 1;
}
ZUX_HANDLER_DOC(l_cmds, zux_cli_macblock_config_get, "config_type:int", "1 its lines of the running configuration printed; -1 config_type missing or not 1");

// The producer is found by the name given as text here, so the string and the function must be
// renamed together. The result covers the command table only.
int macBlockCliRegister() {
    cli_running_config_register(kCoreProcess, ZUX_MOD_MACBLOCK, "zux_cli_macblock_config_get", 50);
    return cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
}

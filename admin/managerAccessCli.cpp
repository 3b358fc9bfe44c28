// Management-access commands of the CLI, the show command and the
// running-configuration lines, which read back through the same commands.
#include <cstdio>
#include <cstring>

#include "admin/swManagerAccess.h"
#include "core/cli_core.h"
#include "core/cmdRow.h"
#include "pal/conv.h"

namespace {

// Edits the list of host MAC addresses that may reach the web management, and prints it. Each
// configuration command first changes the stored record through swManagerAccess and then passes
// that record to swManagerAccessApply, so both steps are needed for a change to take effect. The
// show command and the running-configuration handler only read the record. Handlers collect in one
// table, which managerAccessCliRegister hands to the command core.
CmdTable l_cmds;

// A slot holding six zero bytes counts as free. The address stays in text in its colon form, so a
// caller can print it without converting again.
bool slotUsed(const uint8_t *mac, char (&text)[18]) {
    ether2str(mac, text, 0);
    return std::strcmp(text, "00:00:00:00:00:00") != 0;
}

}  // namespace

int zux_CliManagerAccessAddMac(ZuxEnv *env, ZuxParams *args) {
    char mac[18] = {};
    // The buffer holds the 17 characters of a colon-separated MAC address and the end.
    if (zux_param_get_str(args, "macAddr", mac) != 0) {
        std::printf("[MNGACCS_ERROR],[%s,%d]invalid param\n", __func__, __LINE__);
        return -1;
    }
    if (swManagerAccessMacAdd(mac) != 0) {
        zux_printf(env, " The access MAC list is full (%d addresses).\r\n", kManagerMacSlots);
        return -1;
    }
    swManagerAccessApply(swManagerAccessGetCfg());
    return 0;
}
CLI_CMD(l_cmds, zux_CliManagerAccessAddMac, CliMode::Config, "access-mac mac-addr {macAddr:mac}",
        "Add a host MAC address that may reach the web management");

int zux_CliManagerAccessDelMac(ZuxEnv *env, ZuxParams *args) {
    char mac[18] = {};
    if (zux_param_get_str(args, "macAddr", mac) != 0) {
        std::printf("[MNGACCS_ERROR],[%s,%d]invalid param\n", __func__, __LINE__);
        return -1;
    }
    if (swManagerAccessMacDel(mac) != 0) {
        zux_printf(env, " MAC address %s is not in the access list.\r\n", mac);
        return -1;
    }
    swManagerAccessApply(swManagerAccessGetCfg());
    return 0;
}
CLI_CMD(l_cmds, zux_CliManagerAccessDelMac, CliMode::Config, "no access-mac mac-addr {macAddr:mac}",
        "Remove a host MAC address from the access list");

int zux_CliManagerAccessEnable(ZuxEnv *, ZuxParams *args) {
    int32_t enable = 0;
    if (zux_param_get_int(args, "enable", &enable) != 0) {
        std::printf("[MNGACCS_ERROR],[%s,%d]invalid param\n", __func__, __LINE__);
        return -1;
    }
    // The getter gives a read-only pointer, so the change is made in a copy. Only the flag
    // differs, and the listed addresses survive turning the control on or off.
    ManagerAccessCfg cfg = *swManagerAccessGetCfg();
    cfg.enable = static_cast<uint32_t>(enable);
    swManagerAccessSetCfg(&cfg);
    swManagerAccessApply(swManagerAccessGetCfg());
    return 0;
}
CLI_CMD(l_cmds, zux_CliManagerAccessEnable, CliMode::Config, "access-mac enable {enable=1}",
        "Let only the listed hosts reach the web management");
CLI_CMD(l_cmds, zux_CliManagerAccessEnable, CliMode::Config, "no access-mac enable {enable=0}",
        "Let every host reach the web management");

int zux_CliManagerAccessCleanMac(ZuxEnv *, ZuxParams *) {
    // Value initialisation zeroes every slot, which is the free form slotUsed tests for. The flag
    // is carried over, so clearing the list doesn't switch the control itself.
    ManagerAccessCfg cfg{};
    cfg.enable = swManagerAccessGetCfg()->enable;
    swManagerAccessSetCfg(&cfg);
    swManagerAccessApply(swManagerAccessGetCfg());
    return 0;
}
CLI_CMD(l_cmds, zux_CliManagerAccessCleanMac, CliMode::Config, "no access-mac mac-addr all",
        "Remove every host MAC address from the access list");

int zux_CliManagerAccessShow(ZuxEnv *env, ZuxParams *) {
    const ManagerAccessCfg *cfg = swManagerAccessGetCfg();
    zux_print(env, "Manager access control status:\n");
    zux_printf(env, "\t%s\n", cfg->enable ? "enabled" : "disabled");
    for (int i = 0; i < kManagerMacSlots; ++i) {
        char text[18];
        if (slotUsed(cfg->mac[i], text))
            zux_printf(env, "\taccess mac%d : %s\n", i, text);
        else
            zux_printf(env, "\taccess mac%d : empty\n", i);
    }
    return 0;
}
CLI_CMD(l_cmds, zux_CliManagerAccessShow, CliMode::Privileged, "show access-mac",
        "Show the management access list");

int zux_CliManagerAccessConfig_set(ZuxEnv *env, ZuxParams *args) {
    int32_t type = -1;
    // The starting value -1 makes a missing config_type fail the same test as a wrong one.
    if (zux_param_get_int(args, "config_type", &type) != 0 || type != 1) return -1;
    const ManagerAccessCfg *cfg = swManagerAccessGetCfg();
    if (!cfg->enable) return 0;
    zux_print(env, "access-mac enable");
    // Free slots print nothing, so addresses in slots 0 and 3 give two lines and no slot numbers.
    for (const auto &slot : cfg->mac) {
        char text[18];
        if (slotUsed(slot, text)) zux_printf(env, "access-mac mac-addr %s", text);
    }
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_CliManagerAccessConfig_set, "config_type:int", "0 its lines of the running configuration printed (none while management access is off); -1 config_type missing or not 1");

int managerAccessCliRegister() {
    const int rc = cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
    // The handler is named here as text, so renaming the function means changing this string too.
    cli_running_config_register(kCoreProcess, 0, "zux_CliManagerAccessConfig_set", 50);
    return rc;
}

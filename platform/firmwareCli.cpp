// CLI handlers of the firmware upgrade: a whole image, or one partition of
// it, fetched by TFTP, checked and written.
#include "core/cmdRow.h"
#include "platform/nmFirmCheck.h"
#include "platform/nmFirmware.h"

namespace {

CmdTable l_cmds;

// Returns rc unchanged, so a handler can report and return in one expression; 0 prints nothing.
int said(ZuxEnv *env, int rc) {
    if (rc != 0) zux_printf(env, " Firmware upgrade failed, error code %d.\r\n", rc);
    return rc;
}

}  // namespace

// The code of the check is passed on even when it is not 0. What the command reports and returns
// is the result of swUpgradeThread, not r.errCode itself.
int zux_CliFirmwareUpgrade(ZuxEnv *env, ZuxParams *args) {
    char ip[16] = "", fileName[64] = "";
    zux_param_get_str(args, "ip", ip);
    zux_param_get_str(args, "filename", fileName);
    FirmCheckResult r;
    nm_tftpFetchAndCheck(ip, fileName, &r);
    if (r.errCode == 0) zux_printf(env, " Writing firmware %s, the device reboots when done.\r\n", r.softVer);
    return said(env, swUpgradeThread(r.errCode));
}
CLI_CMD(l_cmds, zux_CliFirmwareUpgrade, CliMode::Privileged, "firmware upgrade {ip:ipv4} {filename:text(63)}",
        "Fetch a firmware image by TFTP, check and write it");

// The three partition commands differ only in the name given to block_Upgrade, which gets the raw
// arguments and reads them itself.
int zux_CliSystemUpgrade(ZuxEnv *env, ZuxParams *args) { return said(env, block_Upgrade("os-image", args)); }
CLI_CMD(l_cmds, zux_CliSystemUpgrade, CliMode::Privileged, "firmware os-image {ip:ipv4} {filename:text(63)}",
        "Write the os-image partition of a checked image fetched by TFTP");

int zux_CliRootfsUpgrade(ZuxEnv *env, ZuxParams *args) { return said(env, block_Upgrade("rootfs", args)); }
CLI_CMD(l_cmds, zux_CliRootfsUpgrade, CliMode::Privileged, "firmware rootfs {ip:ipv4} {filename:text(63)}",
        "Write the rootfs partition of a checked image fetched by TFTP");

int zux_CliAppUpgrade(ZuxEnv *env, ZuxParams *args) { return said(env, block_Upgrade("app", args)); }
CLI_CMD(l_cmds, zux_CliAppUpgrade, CliMode::Privileged, "firmware app {ip:ipv4} {filename:text(63)}",
        "Write the app partition of a checked image fetched by TFTP");

int firmwareCliRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

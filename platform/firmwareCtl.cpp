// Controller handler of the firmware upgrade: fetch, check and upgrade.
#include <cstdio>

#include "core/cmdRow.h"
#include "platform/nmFirmCheck.h"
#include "platform/nmFirmware.h"

namespace {
CmdTable l_cmds;
}  // namespace

// With "ip" and "filename" the image is fetched by TFTP first.
int zux_velacs_UpgradeFirmware(ZuxEnv *, ZuxParams *args) {
    char ip[16] = "", fileName[64] = "";
    FirmCheckResult r;
    if (zux_param_get_str(args, "ip", ip) == 0 && zux_param_get_str(args, "filename", fileName) == 0)
        nm_tftpFetchAndCheck(ip, fileName, &r);
    else
        swCheckFirm(&r);
    std::printf("result.errCode:%d \r\n", r.errCode);
    swUpgradeThreadStart(r.errCode);
    return r.errCode;
}
ZUX_HANDLER(l_cmds, zux_velacs_UpgradeFirmware);

int firmwareCtlRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

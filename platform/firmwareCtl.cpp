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
ZUX_HANDLER_DOC(l_cmds, zux_velacs_UpgradeFirmware, "ip:text filename:text", "0 checked, the upgrade started (fetched by TFTP from ip when ip and filename are given, else the stored upload); 50001 a bad file; 50002 the same version; 50003 not for this product; 50004 another check or upgrade running; -1 the file unreadable");

int firmwareCtlRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

#include "platform/swSys.h"

#include "admin/cfgBackup.h"
#include "admin/swCli.h"
#include "admin/sysManageCli.h"
#include "admin/ucCli.h"

int swSysInit() {
    ucCliInit();
    sysManageCliRegister();
    cfgBackupHttpRegister();
    swCliRegister();
    return 0;
}

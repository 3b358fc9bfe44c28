#include "admin/cfgBackup.h"

int cfgBackupHttpRegister() { return 0; }

// System-management CLI.
#pragma once
#include "engine/zux.h"

int sysManageCliRegister();
// Running-configuration producer; prints nothing yet.
int zux_cli_sysManage_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);

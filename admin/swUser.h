// User accounts.
#pragma once
#include "engine/zux.h"

int swUserInit();
int swUserAddDefaultAccount();
int swUserResetDefaultAccount();
// Running-configuration producer; prints nothing yet.
int zux_cli_usrManage_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);

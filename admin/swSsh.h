// SSH server settings.
#pragma once
#include "engine/zux.h"

int swSshInit();
// Running-configuration producer; prints nothing yet.
int zux_cli_ssh_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);

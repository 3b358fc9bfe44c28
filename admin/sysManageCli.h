// System-management CLI: name, location, contact, system information,
// upgrade, backup and load dialogues, reboot and factory reset; registers the
// enable-password and line commands in the same sequence.
#pragma once
#include "engine/zux.h"

int sysManageCliRegister();
int zux_cli_sysManage_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);

// SNMP agent settings.
#pragma once
#include "engine/zux.h"

int swSnmpInit();
// Running-configuration producer; prints nothing yet.
int zux_cli_snmp_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);

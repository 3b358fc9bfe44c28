// RSSI filter that disconnects weak clients.
#pragma once
#include "engine/zux.h"

int swRssiFilterInit();
// Running-configuration producer; prints nothing yet.
int zux_cli_rssiFilter_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);

// Captive portal.
#pragma once
#include "engine/zux.h"

int swPortalInit();
int swPortalClearFreeRules();
// Running-configuration producer; prints nothing yet.
int zux_portal_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);

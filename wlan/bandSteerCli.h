// Band-steering CLI: the commands, the show command and the producer.
#pragma once
#include "engine/zux.h"

// The result reports the row registration alone, not that of the producer.
int bandSteerCliRegister();

// Registered by name as text in bandSteerCliRegister, so a rename must be made there too.
int zux_cli_bandsteer_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_bandsteer_enable(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_bandsteer_threshold(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_bandsteer_noThreshold(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_bandsteer_gap(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_bandsteer_noGap(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_bandsteer_maxreject(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_bandsteer_noMaxreject(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_bandsteer_show(ZuxEnv *ptr_env, ZuxParams *ptr_args);

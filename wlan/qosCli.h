// WMM CLI: commands in a radio's interface block, the show command and the
// running-configuration producer with its own radio blocks.
#pragma once
#include "engine/zux.h"

int qosCliRegister();

int zux_cli_qos_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_qosEnable(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_qosApEdcaAifs(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_qosApEdcaCW(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_qosApEdcaMaxburst(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_qosStaEdcaAifs(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_qosStaEdcaCW(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_qosStaEdcaTxoplimit(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_qosNoAck(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_qosUapsd(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_showQos(ZuxEnv *ptr_env, ZuxParams *ptr_args);

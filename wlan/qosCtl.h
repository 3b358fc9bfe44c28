// WMM controller handlers.
#pragma once
#include "engine/zux.h"
#include "wlan/ucQos.h"

// Declares the WMM read and write handlers, the JSON printer behind the read, and their
// registration.
int qosVelacsRegister();

int zux_velacs_qosGet(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_velacs_qosSet(ZuxEnv *ptr_env, ZuxParams *ptr_args);
void zux_velacs_qos_print(ZuxEnv *ptr_env, const WmmCfg *record, int result);

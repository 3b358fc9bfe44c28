// WMM web handlers, and the set request both the web and the controller send.
#pragma once
#include "engine/zux.h"
#include "wlan/ucQos.h"

int qosHttpRegister();

int zux_http_qosGet(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_http_qosSet(ZuxEnv *ptr_env, ZuxParams *ptr_args);
void zux_http_qos_print(ZuxEnv *ptr_env, const WmmCfg *record, int result);

// Reads a set request into record and applies it (swQosSetWmmCfg), with its
// log event. 0, or -1 for a malformed request or a refused apply.
int qosApplySetRequest(ZuxParams *ptr_args, WmmCfg *record);

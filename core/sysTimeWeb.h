// Web and controller handlers of the time module (controller ones in
// sysTimeCtl.cpp).
#pragma once
#include "engine/zux.h"

struct cJSON;

int sysTimeHttpRegister();
int sysTimeVelacsRegister();
// Daylight saving off, logged; the result code of the change.
uint32_t sysTimeDisableDst();
// The replies as the web prints them (the caller deletes the tree).
cJSON *sysTimeDateTimeReply(bool success);
cJSON *sysTimeDstReply(bool success);

int zux_http_DateTimeCfgVskHtmGet(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_http_DateTimeCfgVskHtmSet(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_http_DateTimeCfgVskHtmGmt(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_http_DstCfgVskHtmGet(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_http_DstCfgVskHtmSet(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_velacs_DateTimeCfgSet(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_velacs_DstCfgSet(ZuxEnv *ptr_env, ZuxParams *ptr_args);

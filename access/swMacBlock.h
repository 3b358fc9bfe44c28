// MAC block list: listed clients are kept off every SSID of every radio by
// the driver's block list and disconnected when they are added.
#pragma once
#include "access/ucMacBlock.h"
#include "engine/zux.h"

int swMacBlockInit();
int swMacBlockSet(const MacBlockEntry *entry);
int swMacBlockGet(MacBlockList *list);
int swMacBlockClear();

// Front ends (macBlockCli.cpp, macBlockCtl.cpp).
int macBlockCliRegister();
int macBlockVelacsRegister();
int zux_cli_macblock_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);

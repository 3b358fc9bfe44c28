// RSSI filter: per radio the driver filters weak management frames, and a
// thread disconnects clients whose signal stays below the threshold for
// five readings in a row, three seconds apart.
#pragma once
#include "access/ucRssiFilter.h"
#include "engine/zux.h"

int swRssiFilterInit();
int swRssiFilterGetCfg(RssiFilterCfg *cfg);
int swRssiFilterSetCfg(const RssiFilterCfg *cfg);
int _swRssiFilterSetWireless(const RssiFilterCfg *cfg);
void *swRssiFilterThread(void *arg);
// One cycle of the thread: the readings of every associated client.
void swRssiFilterCycle();

// Front ends (rssiFilterCli.cpp, rssiFilterCtl.cpp).
int rssiFilterCliRegister();
int rssiFilterVelacsRegister();
int zux_cli_rssiFilter_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);

namespace swRssiFilter_test {
void resetCounts();
}

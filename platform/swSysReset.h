// Reset and reboot: the factory reset, the reboot and GPIO requests to the
// system process, and the management address the web reset reply names.
#pragma once
#include <cstdint>

struct ZuxEnv;
struct ZuxParams;

int swSysResetInit();
int zux_velacs_resetSys(ZuxEnv *env, ZuxParams *args);
int zux_velacs_rebootSys(ZuxEnv *env, ZuxParams *args);
int swSysGpioConfig(int32_t redLed, int32_t greenLed, int32_t yellowLed, int32_t resetKey, int32_t rebootKey);
void swSysSetDefaultIp(void *payload);
const char *swSysGetDefaultIp();

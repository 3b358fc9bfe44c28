// System information: the device MAC, model, software version, uptime,
// local time, system description and the saved file's model test.
#pragma once
#include <cstdint>

#include "platform/ucSystemDescri.h"

uint32_t swSysInit();
// The device MAC from the flash into memory: part of swSysInit, and on its
// own in calibration mode, where the factory protocol reads it.
uint32_t swSysLoadDefaultMac();
uint32_t swSysGetDefaultMac(uint8_t *mac);
uint32_t swSysSetDefaultMac(const uint8_t *mac);
int swSysMacIsValid(const uint8_t *mac);
uint32_t swSysGetSystemDescri(SysDescription *out);
uint32_t swSysSetSystemDescri(const SysDescription *in);
uint32_t swSysResetSysName();
uint32_t swSysResetSysLocation();
uint32_t swSysResetSysContact();
uint32_t swSysGetModelName(char *buffer);
uint32_t swSysGetSoftVersion(char *buffer);  // 64 bytes
uint32_t swSysGetRunTime(char *buffer);
uint32_t swSysGetSysTime(char *buffer);
uint32_t swSysGetSystemInfo(SysInfoBlock *out);
int swSysGetSysName(char *buffer);  // 66 bytes
uint32_t swSysFactoryReset();
uint32_t swSysSaveConfig();
uint32_t swSysReadConfig(char **text, int *length);
uint32_t swSysReboot(int flag);
int swSysFlashLogWriteBack();
int swSysCheckConfigHeader(char *line, const char *model);
int swSysConfigFileMatchesModel();

// The uptime text for a number of seconds (uptime in swSysGetRunTime).
void swSysFormatRunTime(uint64_t seconds, char *buffer, int size);

namespace swSys_test {
// The device MAC as swSysInit would load it from the flash.
void setDefaultMac(const uint8_t *mac);
}  // namespace swSys_test

// CLI of the time module: shows, manual and NTP settings, daylight saving,
// and the running-configuration producer with the grammar that replays it.
#pragma once
#include <cstdint>

#include "engine/zux.h"

int sysTimeCliRegister();
// Time text of the daylight-saving commands: "H", "HH:MM"; 0 or -1.
int sysTimeParseHourMin(const char *text, int *hour, int *minute);
// Zone text "UTC", "UTC+05:30", "UTC-00:30" to the CLI's zone code; 0 or -1.
int sysTimeZoneCode(const char *word, int32_t *code);

int zux_sysTime_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_showSysTime(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_showSysTimeDst(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_showSysTimeNtp(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_sysTimeManual(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_sysTimeNtp(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_sysTimeDstDate(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_sysTimeDstPredefined(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_noSysTimeDst(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_sysTimeDstRecurring(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_TimeMinutesOffset(ZuxEnv *ptr_env, ZuxParams *ptr_args);

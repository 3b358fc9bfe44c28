// Schedule front ends: CLI commands with the running-configuration producer,
// web handlers and controller handlers, and the pieces they share.
#pragma once
#include <cstdint>
#include <string>

#include "access/ucSchedule.h"
#include "engine/zux.h"

int scheduleCliRegister();
int scheduleWebRegister();
int scheduleCtlRegister();

// CLI
int zux_cli_scheduleEnable(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_scheduleType(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_scheduleAddProfile(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_scheduleDelProfile(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_scheduleModProfile(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_scheduleAddRule(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_scheduleDelRule(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_scheduleModRule(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_scheduleEditAssoSsid(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_scheduleEditAssoAp(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_showScheduleBasic(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_showScheduleProfile(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_showScheduleProfileAll(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_showScheduleAssoSsid(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_showScheduleAssoAp(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_schedule_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);

// Shared by the front ends.
// A text parameter of at most max characters into dst (max + 1 bytes or
// more); -1 when absent or longer, so that nothing is cut.
int scheduleTextParam(ZuxParams *args, const char *name, char *dst, size_t size, size_t max);
// Six hexadecimal pairs at positions 0, 3, ..., 15; the separators are not
// looked at. -1 for any other text.
int scheduleParseMac(const char *text, uint8_t *mac);
// The system name shown for an AP association.
std::string scheduleApName();

// Schedule front ends: CLI commands with the running-configuration producer,
// web handlers and controller handlers, and the pieces they share.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "access/ucSchedule.h"
#include "core/jsonPrint.h"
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

// The integer parameters of the web and the controller, 0 when absent.
int32_t scheduleIntParam(ZuxParams *args, const char *name);
uint32_t scheduleUintParam(ZuxParams *args, const char *name);
// Prints why a request is refused (the daemon's console); -1.
int scheduleStop(const char *text);
// A member holding a profile name of at most 31 characters; -1 otherwise.
struct cJSON;
int scheduleJsonName(const cJSON *root, const char *key, char (&name)[32]);
// The day mask of a "select days" rule: value(0) Monday .. value(6) Sunday,
// a day taken when bit 0 of its value is set.
template <class Value>
uint32_t scheduleSelectedDays(Value value) {
    uint32_t mask = 0;
    for (int b = 0; b < 7; ++b)
        if (value(b) & 1) mask |= 1u << (6 - b);
    return mask;
}
// The "profileName" parameter's profile id; -1 after printing why.
int scheduleProfileIdParam(ZuxParams *args, int32_t *profileId);
// An AP association from the "mac", "profileName" and "action" parameters;
// -1 after printing why.
int scheduleApAssoParams(ZuxParams *args, ScheduleApAsso *a);
// The rows of the AP association list into arr.
void scheduleAddApAssoRows(cJSON *arr, const ScheduleStruct &s);
using ScheduleJson = JsonOwner;

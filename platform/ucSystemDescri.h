// System description store: the administrator's system name, location and
// contact, and the system information block built around them.
#pragma once
#include <cstddef>
#include <cstdint>

struct SysDescription {
    char sysName[66];
    char sysLocation[66];
    char sysContact[66];
};
static_assert(sizeof(SysDescription) == 198);
static_assert(offsetof(SysDescription, sysContact) == 132);

struct SysInfoBlock {
    char modelName[65];
    char softVersion[65];
    char description[100];
    SysDescription sysDescription;
    char runTime[40];
    char sysTime[40];
};
static_assert(sizeof(SysInfoBlock) == 65 + 65 + 100 + 198 + 40 + 40);

constexpr int SYS_TEXT_MAX = 65;

int ucSystemDescriInit();
int ucSystemDescriGet(SysDescription *out);
int ucSystemDescriSet(const SysDescription *in);
int ucSystemDescriResetName();
int ucSystemDescriResetLocation();
int ucSystemDescriResetContact();

// Access-control entries bound to SSIDs.
#pragma once
#include <string>
#include <vector>

#include "engine/zux.h"

int swAccessCtrlInit();
int swAccessCtrlClearConfig();
// Running-configuration producer; prints nothing yet.
int zux_accessCtrl_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);
// 1 when an access-control entry of that name exists, else 0.
int swAccessCtrlEntryNameIsValid(const char *name);

namespace swAccessCtrl_test {
// Entry names the check knows until the access-control store exists.
void setEntryNames(std::vector<std::string> names);
}

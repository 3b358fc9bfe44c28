#include "access/swAccessCtrl.h"
#include "core/cli_core.h"

int swAccessCtrlInit() {
    zux_function_register(42, "zux_accessCtrl_config_get", zux_accessCtrl_config_get);
    cli_running_config_register(kCoreProcess, 42, "zux_accessCtrl_config_get", 40);
    return 0;
}

int swAccessCtrlClearConfig() { return 0; }

int zux_accessCtrl_config_get(ZuxEnv *, ZuxParams *) { return -1; }

namespace {
std::vector<std::string> g_entryNames;
}

int swAccessCtrlEntryNameIsValid(const char *name) {
    if (!name || !*name) return 0;
    for (const auto &n : g_entryNames)
        if (n == name) return 1;
    return 0;
}

namespace swAccessCtrl_test {
void setEntryNames(std::vector<std::string> names) { g_entryNames = std::move(names); }
}

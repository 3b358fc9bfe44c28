#include "admin/swSsh.h"

#include <cstring>
#include <mutex>

#include "core/cli_core.h"
#include "pal/product.h"

namespace {
std::mutex l_lock;
SshServerCfg *l_cfg;  // only on a product with SSH
}  // namespace

uint32_t swSshGetConfig(SshServerCfg *out) {
    if (!out) return 0xA2200001;
    std::lock_guard lk(l_lock);
    if (l_cfg)
        *out = *l_cfg;
    else
        std::memset(out, 0, sizeof *out);
    return 0;
}

int swSshInit() {
    int included = 0;
    getIncludeSsh(&included);
    if (!included) return 0;
    zux_function_register(34, "zux_cli_ssh_config_get", zux_cli_ssh_config_get);
    cli_running_config_register(kCoreProcess, 34, "zux_cli_ssh_config_get", 50);
    return 0;
}

int zux_cli_ssh_config_get(ZuxEnv *, ZuxParams *) { return -1; }

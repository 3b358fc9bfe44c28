// SSH server settings.
#pragma once
#include <cstdint>

#include "engine/zux.h"

struct SshServerCfg {
    int32_t enable;
    int32_t v1Enable;
    int32_t v2Enable;
    int32_t idleTimeout;  // seconds
    int32_t maxClients;
    int32_t port;
};
static_assert(sizeof(SshServerCfg) == 24, "the server library reads this layout");

int swSshInit();
// The stored record; the all-zero record on a product without SSH (no port
// to clash with). 0, or 0xA2200001 without a buffer.
uint32_t swSshGetConfig(SshServerCfg *out);
// Running-configuration producer.
int zux_cli_ssh_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);

// SSH server: settings, host key and the login checks the server calls.
#pragma once
#include <cstdint>
#include <string>

#include "engine/zux.h"
#include "ssh/ipssh.h"

struct SshServerCfg {
    int32_t enable;
    int32_t v1Enable;
    int32_t v2Enable;
    int32_t idleTimeout;  // seconds
    int32_t maxClients;
    int32_t port;
};
static_assert(sizeof(SshServerCfg) == 24 && sizeof(SshServerCfg) == sizeof(IpsshCfg), "the server reads this layout");

inline constexpr uint32_t kSshRefused = 0xA2200101;
inline constexpr uint32_t kSshNoBuffer = 0xA2200001;
inline constexpr uint32_t kSshKeyGot = 0x22200500;
inline constexpr uint32_t kSshNoKey = 0xA2200501;
inline constexpr int kSshHttpClash = 43002, kSshHttpsClash = 43003;

inline constexpr const char *kSshKeyV1File = "/quolnet/data/ssh1_key.pub";
inline constexpr const char *kSshKeyV2File = "/quolnet/data/ssh2_key.pk2";
inline constexpr const char *kSshDir = "/mnt/rwfs/data/ssh";
// The host key made on the device when no key file was shipped.
inline constexpr const char *kSshOwnKeyFile = "/mnt/rwfs/data/ssh/ssh2_key.pk2";

extern char gSwSshKeyV1[kIpsshKeySize];
extern uint32_t gSshKeyFileFlag;

int swSshInit();
// The stored record; the all-zero record on a product without SSH (no port
// to clash with). 0, or 0xA2200001 without a buffer.
uint32_t swSshGetConfig(SshServerCfg *out);
// 0, 43002, 43003 or 0xA2200101 (refused, also when the server cannot take it).
uint32_t swSshConfigSet(const SshServerCfg *cfg);
int swSshKeyLoad();
uint32_t swSshKeyGet(const char **text, uint32_t *length, int type);
// The public half of the host key, for the show (empty without a key).
std::string swSshPublicKey();

// Front ends.
int sshCliRegister();
int sshHttpRegister();
int zux_cli_ssh_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);

namespace ssh_test {
void setRoot(const std::string &root);  // key files under root
void reset();                           // factory record, keys loaded again
}

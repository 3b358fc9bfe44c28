// The SSH server library: one server thread over libssh serving password
// logins into the CLI. The daemon exports the two login checks and the host
// key text; a program without them has no logins.
#pragma once
#include <cstddef>
#include <cstdint>

// The daemon's settings record, in its layout.
struct IpsshCfg {
    int32_t enable;
    int32_t v1Enable;  // recorded only: SSH-1 is never served
    int32_t v2Enable;
    int32_t idleTimeout;  // seconds without input before a session ends
    int32_t maxClients;   // sessions at once
    int32_t port;
};
static_assert(sizeof(IpsshCfg) == 24);

inline constexpr size_t kIpsshKeySize = 4096;

// Exported by the daemon. 0 lets the user in.
int swSshCheckUser(const char *name) __attribute__((weak));
int swSshLogin(const char *name, const char *password) __attribute__((weak));
// Both checks for a peer at that address, throttled per address; taken
// instead of the two above where the daemon has it.
int swSshLoginFrom(const char *name, const char *password, const char *peer) __attribute__((weak));
// Text of the host's private key (OpenSSH or PEM form), NUL-terminated.
extern char gSwSshKeyV2[kIpsshKeySize] __attribute__((weak));

int ipssh_create();
int ipcom_init();
int ipssh_configure();
int ipssh_usrconf_init(const void *cfg);  // an IpsshCfg
int ipssh_start();
int ipssh_init_finished();
// New settings: 0 taken; non-zero refused (the port cannot be listened on,
// no usable host key), and the server goes on as before.
int ipssh_config_set(const void *cfg);

// A new host key (Ed25519) as OpenSSH private key text: 0, or -1.
int ipssh_key_generate(char *text, size_t size);
// The public half of a private key text, as "ssh-ed25519 AAAA...": 0, or -1.
int ipssh_key_public(const char *privateText, char *out, size_t size);

namespace ipssh_test {
int sessions();       // live sessions
int listeningPort();  // -1 when not listening
void stop();          // closes the listener and every session, ends the thread
}

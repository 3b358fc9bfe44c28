// CLI line settings store: the enable password, the console and telnet (vty)
// lines and the "service password-encryption" flag.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int MAX_VTY = 16;
constexpr int kCliPwdMax = 64;  // stored bytes of an enable or line password

// Handed by the CLI engine to zux_swCliSetEnablePwd as "enablePwdStruct".
struct EnablePwdStruct {
    uint8_t set;     // 1: an enable password guards the privileged mode
    uint8_t secret;  // 1: the digest form is configured
    char password[65];  // text, or cipher bytes when encrypted
    uint8_t pad0;
    uint32_t cipherLen;
    char md5[41];  // 32 hexadecimal digits
    uint8_t encrypted;
    uint8_t pad1[2];
};
static_assert(sizeof(EnablePwdStruct) == 116);
static_assert(offsetof(EnablePwdStruct, password) == 2 && offsetof(EnablePwdStruct, cipherLen) == 68 &&
              offsetof(EnablePwdStruct, md5) == 72 && offsetof(EnablePwdStruct, encrypted) == 113);

struct LinePwdEntry {
    uint8_t set;
    uint8_t encrypted;
    char password[66];  // text of at most 64 characters, or cipher bytes
    uint32_t cipherLen;
};
static_assert(sizeof(LinePwdEntry) == 72 && offsetof(LinePwdEntry, cipherLen) == 68);

struct VtyLineCfg {
    uint32_t loginMode;  // 0 line password, 1 local accounts
    LinePwdEntry pwd;
    uint32_t inUse;
};

struct CliLineCfg {
    EnablePwdStruct enablePwd;
    uint32_t pwdEncryption;
    uint32_t consoleLoginMode;
    uint32_t consoleMediaType;
    LinePwdEntry consolePwd;
    VtyLineCfg vty[MAX_VTY];
};

struct ZuxEnv;

// Each returns 0, or 1 for a missing store, argument or a value out of range.
int ucCliInit();
int ucCli_setFactory();
int ucCliGetEnablePwd(EnablePwdStruct *out);
int ucCliSetEnablePwd(const EnablePwdStruct *in);
int ucCliGetConsolePwd(LinePwdEntry *out);
int ucCliSetConsolePwd(const LinePwdEntry *in);
int ucCliGetConsoleMode(uint32_t *out);
int ucCliSetConsoleMode(uint32_t mode);
int ucCliGetConsoleMediaType(uint32_t *out);
int ucCliSetConsoleMediaType(uint32_t type);
int ucCliGetVtyPwd(LinePwdEntry *out, uint32_t line);
int ucCliSetVtyPwd(const LinePwdEntry *in, uint32_t line);
int ucCliGetVtyMode(uint32_t *out, uint32_t line);
int ucCliSetVtyMode(uint32_t mode, uint32_t line);
// The lowest free vty line, now in use; -1 when all are taken.
int ucCliAcquireFreeVty();
int ucCliAcquireVty(uint32_t line);
int ucCliGetVtyInUse(uint32_t line, uint32_t *out);
int ucCliReleaseVty(uint32_t line);
uint32_t ucCliGetPwdEncryption();
int ucCliSetPwdEncryption(uint32_t value);
// The enable and password-encryption lines of the running configuration;
// 0 when the store is missing, else 1.
int ucCli_setGlobal(ZuxEnv *context);

namespace ucCli_test {
void drop();  // as if the store could not be made
}

/*
 * Keeps the CLI line settings in one heap block behind one mutex. ucCliInit makes both and fills
 * in the factory values; until then the getters and setters that return a status answer 1. Most of
 * them check their range and the block, then pass one field to l_get or l_set, which copy it under
 * the lock, so a caller works on its own copy and never holds a pointer into the store. The vty
 * in-use marks are handed out and taken back under the same lock. ucCli_setGlobal turns the stored
 * values back into configuration lines.
 */
#include "admin/ucCli.h"

#include <cstring>

#include "core/logCodes.h"
#include "engine/zux.h"
#include "pal/crypto.h"
#include "core/palLock.h"
#include "pal/pal.h"
#include "pal/product.h"

namespace {

// Created once and kept when the block is replaced or dropped, so a later ucCliInit goes on with
// the same lock.
PalMutex g_mutex = nullptr;
CliLineCfg *g_cfg = nullptr;

// The store's mutex held; ok() also needs the store itself.
struct Hold {
    PalLock lock{g_mutex};
    bool ok() const { return lock.ok() && g_cfg; }
};

uint32_t ucCliMemSize() { return getMemSize(sizeof(CliLineCfg), 1); }

void ucCli_setBaseAddr(void *block) { g_cfg = static_cast<CliLineCfg *>(block); }

// The field arrives as a reference, so the caller has to test g_cfg before it names the field:
// with a null store the expression itself would already be invalid, before the check in here could
// run.
template <typename T>
int l_get(T *out, const T &field) {
    Hold h;
    if (!h.ok() || !out) return 1;
    std::memcpy(out, &field, sizeof(T));
    return 0;
}

template <typename T>
int l_set(const T *in, T &field) {
    Hold h;
    if (!h.ok() || !in) return 1;
    // An equal value is left unwritten and still counts as success.
    if (std::memcmp(&field, in, sizeof(T)) != 0) std::memcpy(&field, in, sizeof(T));
    return 0;
}

}  // namespace

int ucCliInit() {
    if (!g_mutex) g_mutex = pal_mutex_create("ucCli_mutex");
    void *block = g_mutex ? pal_calloc(1, ucCliMemSize(), "ucCli") : nullptr;
    if (!block) {
        logEvent<LOG_SYSMNG_INIT_FAIL>();
        return -1;
    }
    {
        // The old block is freed only after g_cfg points to the new one, both under the lock. If
        // the allocation fails, the function has already returned and the old store stays in use.
        // The scope ends this hold before ucCli_setFactory takes its own.
        Hold h;
        CliLineCfg *old = g_cfg;
        ucCli_setBaseAddr(block);
        pal_free(old);
    }
    return ucCli_setFactory();
}

// Resets the flag, the console and the vty login settings. The enable password and the in-use
// marks are not touched here; after ucCliInit they hold what the fresh block holds.
int ucCli_setFactory() {
    Hold h;
    if (!h.ok()) return 1;
    // Stays 0 if the call writes nothing, which gives the vty lines the line password mode; a
    // value other than 0 gives them local accounts.
    int direct = 0;
    getAcceptTelnetDirectly(&direct);
    g_cfg->pwdEncryption = 0;
    g_cfg->consoleLoginMode = 0;
    g_cfg->consoleMediaType = 0;
    g_cfg->consolePwd = LinePwdEntry{};
    for (auto &v : g_cfg->vty) {
        v.loginMode = direct ? 1 : 0;
        v.pwd = LinePwdEntry{};
    }
    return 0;
}

int ucCliGetEnablePwd(EnablePwdStruct *out) { return g_cfg ? l_get(out, g_cfg->enablePwd) : 1; }
int ucCliSetEnablePwd(const EnablePwdStruct *in) { return g_cfg ? l_set(in, g_cfg->enablePwd) : 1; }
int ucCliGetConsolePwd(LinePwdEntry *out) { return g_cfg ? l_get(out, g_cfg->consolePwd) : 1; }
int ucCliSetConsolePwd(const LinePwdEntry *in) { return g_cfg ? l_set(in, g_cfg->consolePwd) : 1; }
int ucCliGetConsoleMode(uint32_t *out) { return g_cfg ? l_get(out, g_cfg->consoleLoginMode) : 1; }
int ucCliGetConsoleMediaType(uint32_t *out) { return g_cfg ? l_get(out, g_cfg->consoleMediaType) : 1; }

int ucCliSetConsoleMode(uint32_t mode) {
    // Modes 0 to 2 are accepted; 3 returns 1 and leaves the stored mode alone.
    if (mode > 2 || !g_cfg) return 1;
    return l_set(&mode, g_cfg->consoleLoginMode);
}

int ucCliSetConsoleMediaType(uint32_t type) {
    if (type > 2 || !g_cfg) return 1;
    return l_set(&type, g_cfg->consoleMediaType);
}

int ucCliGetVtyPwd(LinePwdEntry *out, uint32_t line) {
    if (line >= MAX_VTY || !g_cfg) return 1;
    return l_get(out, g_cfg->vty[line].pwd);
}

int ucCliSetVtyPwd(const LinePwdEntry *in, uint32_t line) {
    if (line >= MAX_VTY || !g_cfg) return 1;
    return l_set(in, g_cfg->vty[line].pwd);
}

int ucCliGetVtyMode(uint32_t *out, uint32_t line) {
    if (line >= MAX_VTY || !g_cfg) return 1;
    return l_get(out, g_cfg->vty[line].loginMode);
}

int ucCliSetVtyMode(uint32_t mode, uint32_t line) {
    if (mode > 2 || line >= MAX_VTY || !g_cfg) return 1;
    return l_set(&mode, g_cfg->vty[line].loginMode);
}

int ucCliAcquireFreeVty() {
    Hold h;
    if (!h.ok()) return -1;
    for (int i = 0; i < MAX_VTY; i++) {
        if (!g_cfg->vty[i].inUse) {
            g_cfg->vty[i].inUse = 1;
            return i;
        }
    }
    return -1;
}

// Marks the line whether or not it was free, so a result of 0 does not tell that nobody had it.
int ucCliAcquireVty(uint32_t line) {
    Hold h;
    if (!h.ok() || line >= MAX_VTY) return 1;
    g_cfg->vty[line].inUse = 1;
    return 0;
}

int ucCliGetVtyInUse(uint32_t line, uint32_t *out) {
    if (line >= MAX_VTY || !g_cfg) return 1;
    return l_get(out, g_cfg->vty[line].inUse);
}

int ucCliReleaseVty(uint32_t line) {
    Hold h;
    if (!h.ok() || line >= MAX_VTY) return 1;
    g_cfg->vty[line].inUse = 0;
    return 0;
}

uint32_t ucCliGetPwdEncryption() { return g_cfg ? g_cfg->pwdEncryption : 0; }

int ucCliSetPwdEncryption(uint32_t value) {
    Hold h;
    if (!h.ok()) return 1;
    if (value <= 1) g_cfg->pwdEncryption = value;
    return 0;
}

int ucCli_setGlobal(ZuxEnv *context) {
    // Works on a copy, so the lock is not held while the lines are printed.
    EnablePwdStruct e{};
    if (ucCliGetEnablePwd(&e) != 0) return 0;
    if (e.set == 1) {
        e.md5[sizeof e.md5 - 1] = '\0';
        if (e.secret == 1) zux_printf(context, "%s %s 5 %s", "enable", "secret", e.md5);
        // Cipher bytes may begin with a zero byte, so the length also counts as a sign that a
        // password is there.
        if (e.encrypted == 1 && (e.password[0] || e.cipherLen)) {
            // Two digits for each byte and the end mark: 64 bytes need 129 characters. The length
            // test below has to come before the conversion, since a larger stored length would run
            // past this buffer. If the conversion fails, the line is left out.
            char text[2 * kCliPwdMax + 1] = "";
            if (e.cipherLen <= kCliPwdMax &&
                ConvertAesHexToStr(reinterpret_cast<const uint8_t *>(e.password), int(e.cipherLen), text) == 0)
                zux_printf(context, "%s %s 7 %s", "enable", "password", text);
        } else if (e.encrypted == 0 && e.password[0]) {
            // The field is copied in as raw bytes by the setter, so the text is closed here before
            // it is printed with %s.
            e.password[sizeof e.password - 1] = '\0';
            zux_printf(context, "%s %s %s", "enable", "password", e.password);
        }
    }
    if (ucCliGetPwdEncryption() == 1) zux_print(context, "service password-encryption");
    return 1;
}

namespace ucCli_test {
void drop() {
    // The pointer is cleared under the same hold, so the next Hold finds the lock but no store,
    // and ok() is false.
    Hold h;
    pal_free(g_cfg);
    g_cfg = nullptr;
}
}  // namespace ucCli_test

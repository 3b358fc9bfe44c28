/*
 * Keeps the SSH server's settings and host keys and answers its login checks. On a product with
 * SSH, swSshInit makes the lock and the record, fills the record with factory values, which also
 * loads the keys, and hands a copy to the server before starting it. Later changes go through
 * swSshConfigSet, which checks the ports against the web server's, offers the record to the server
 * and stores it only when accepted. l_mutex guards the record; the key buffers and their flags are
 * read without it. Until the record exists, reads give zeros and changes are refused.
 */
#include "admin/swSsh.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "admin/swUser.h"
#include "admin/swWebServerCtl.h"
#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "core/logCodes.h"
#include "core/shr_err.h"
#include "device/runner.h"
#include "core/palLock.h"
#include "pal/pal.h"
#include "pal/product.h"

// swSshKeyGet hands out pointers into these buffers, so a later swSshKeyLoad changes the text
// under a caller that kept one.
char gSwSshKeyV1[kIpsshKeySize];
char gSwSshKeyV2[kIpsshKeySize];
uint32_t gSshKeyFileFlag;

namespace {

PalMutex l_mutex = nullptr;  // "swSsh mutex lock", made by the start-up on a product with SSH
SshServerCfg *l_cfg;  // only on a product with SSH
std::string l_root;

// Version changes have codes but no text in the log table.
constexpr uint32_t kLogV1On = 0x6a100003, kLogV1Off = 0x6a100004, kLogV2On = 0x6a100005, kLogV2Off = 0x6a100006;

constexpr int kNoName = -1060, kNoAccount = -1131, kRefused = -1130;

// Bits of gSshKeyFileFlag. With only the version 2 key loaded the value is 1 + 8 = 9, with both
// keys 8, with neither 1 + 2 = 3.
constexpr uint32_t kNoV1Key = 1u << 0, kNoV2Key = 1u << 1, kSomeKey = 1u << 3;

bool portValid(int32_t port) { return port == 22 || (port >= 1025 && port <= 65535); }

// The text of a key file; false when it is missing or empty (an empty file
// counts as absent, and the next file is still read).
bool readKey(const std::string &path, char (&buf)[kIpsshKeySize]) {
    // Cleared first, so a failed read leaves an empty text; fread leaves the last byte alone,
    // which keeps the string terminated.
    std::memset(buf, 0, sizeof buf);
    FILE *f = std::fopen(path.c_str(), "re");
    if (!f) return false;
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    return n > 0;
}

// Written whole or not at all: a half-written key would lock SSH out.
bool writePrivate(const std::string &path, const char *text) {
    const std::string tmp = path + ".new";
    ::unlink(tmp.c_str());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const size_t n = std::strlen(text);
    // A short write counts as a failure. The data is synced before the rename, so the final name
    // does not come to stand for content still waiting to be written.
    bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, text, n) == static_cast<ssize_t>(n) && ::fsync(fd) == 0;
    // close comes first in the expression so that it also runs after an earlier failure.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

// Without a shipped key every device would share one: this one makes its
// own, once, kept where only root reads it.
bool makeOwnKey() {
    const std::string dir = l_root + kSshDir, path = l_root + kSshOwnKeyFile;
    // A key made on an earlier start is used again, so clients keep seeing the same host key.
    if (readKey(path, gSwSshKeyV2)) return true;
    char text[kIpsshKeySize] = {};
    if (ipssh_key_generate(text, sizeof text) != 0) return false;
    ::mkdir(dir.c_str(), 0700);
    const bool ok = writePrivate(path, text);
    // Taken into use only once it is stored; otherwise the buffer stays empty and swSshKeyLoad
    // marks the key absent.
    if (ok) std::memcpy(gSwSshKeyV2, text, std::strlen(text) + 1);
    explicit_bzero(text, sizeof text);
    return ok;
}

// enable stays 0 from the memset, so SSH is off by default with both versions allowed. Both
// callers hold l_mutex.
void ucSsh_setFactory(SshServerCfg *c) {
    std::memset(c, 0, sizeof *c);
    c->v1Enable = 1;
    c->v2Enable = 1;
    c->idleTimeout = 120;
    c->maxClients = 5;
    c->port = 22;
    swSshKeyLoad();
}

// An empty handler makes a write to a closed connection fail with EPIPE instead of ending the
// process. Unlike SIG_IGN, it is not inherited by programs started through exec.
void onSigpipe(int) {}

}  // namespace

namespace ssh_test {
void setRoot(const std::string &root) { l_root = root; }
void reset() {
    PalLock lk(l_mutex);
    if (l_cfg) ucSsh_setFactory(l_cfg);
}
}  // namespace ssh_test

int swSshKeyLoad() {
    gSshKeyFileFlag = 0;
    if (!readKey(l_root + kSshKeyV1File, gSwSshKeyV1)) gSshKeyFileFlag |= kNoV1Key;
    // The shipped file wins; the device's own key is read or made only without it. Version 1 has
    // no such fallback.
    if (!readKey(l_root + kSshKeyV2File, gSwSshKeyV2) && !makeOwnKey()) gSshKeyFileFlag |= kNoV2Key;
    if ((gSshKeyFileFlag & (kNoV1Key | kNoV2Key)) != (kNoV1Key | kNoV2Key)) gSshKeyFileFlag |= kSomeKey;
    return 0;
}

uint32_t swSshKeyGet(const char **text, uint32_t *length, int type) {
    const char *buf = type == 1 ? gSwSshKeyV1 : type == 2 ? gSwSshKeyV2 : nullptr;
    // Any type other than 1 picks the version 2 bit, but buf is null for unknown types and refuses
    // them.
    const uint32_t absent = type == 1 ? kNoV1Key : kNoV2Key;
    if (!text || !length || !buf || (gSshKeyFileFlag & absent)) {
        if (text) *text = nullptr;
        if (length) *length = 0;
        return kSshNoKey;
    }
    *text = buf;
    *length = static_cast<uint32_t>(strnlen(buf, kIpsshKeySize));
    return kSshKeyGot;
}

std::string swSshPublicKey() {
    char out[1024];
    return ipssh_key_public(gSwSshKeyV2, out, sizeof out) == 0 ? std::string(out) : std::string();
}

uint32_t swSshGetConfig(SshServerCfg *out) {
    if (!out) return kSshNoBuffer;
    PalLock lk(l_mutex);
    if (l_cfg)
        *out = *l_cfg;
    else
        std::memset(out, 0, sizeof *out);
    return 0;
}

uint32_t swSshConfigSet(const SshServerCfg *cfg) {
    auto bit = [](int32_t v) { return v == 0 || v == 1; };
    if (!cfg || !bit(cfg->enable) || !bit(cfg->v1Enable) || !bit(cfg->v2Enable) || cfg->idleTimeout < 1 ||
        cfg->idleTimeout > 120 || cfg->maxClients < 1 || cfg->maxClients > 5)
        return kSshRefused;
    {
        // The lock is held just for this test, because swSshGetConfig below takes it itself. The
        // record is never freed, so the answer stays true.
        PalLock lk(l_mutex);
        if (!l_cfg) return kSshRefused;
    }
    WebServerCtl web{};
    swWebServerCtlGet(&web);
    if (!portValid(cfg->port)) {
        logEvent<LOG_SSH_FAIL_CHANGE_PORT>();
        return kSshRefused;
    }
    // A clash is refused even when cfg leaves SSH disabled.
    if (cfg->port == web.httpPort) {
        logEvent<LOG_SSH_PORT_CONFLICTED_HTTP>();
        return kSshHttpClash;
    }
    if (cfg->port == web.httpsPort) {
        logEvent<LOG_SSH_PORT_CONFLICTED_HTTPS>();
        return kSshHttpsClash;
    }
    // The server decides before anything is stored: on its refusal the old record stays and no
    // change event is logged.
    if (ipssh_config_set(cfg) != 0) return kSshRefused;
    SshServerCfg old;
    swSshGetConfig(&old);
    {
        PalLock lk(l_mutex);
        *l_cfg = *cfg;
    }
    if (old.enable != cfg->enable) cfg->enable == 1 ? logEvent<LOG_SSH_ENABLE>() : logEvent<LOG_SSH_DISABLE>();
    if (old.v1Enable != cfg->v1Enable) cfg->v1Enable == 1 ? logEventUntexted<kLogV1On>() : logEventUntexted<kLogV1Off>();
    if (old.v2Enable != cfg->v2Enable) cfg->v2Enable == 1 ? logEventUntexted<kLogV2On>() : logEventUntexted<kLogV2Off>();
    AP_DEBUG(stdout, debugSsh, "<SSH>[debug][%s:%d]", "SSH set, enable:%d, port:%d\r\n", cfg->enable, cfg->port);
    return 0;
}

int swSshInit() {
    int included = 0;
    if (getIncludeSsh(&included) != 1 || included != 1) return 0;
    struct sigaction sa {};
    sa.sa_handler = onSigpipe;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGPIPE, &sa, nullptr);
    dev_run_argv({"mkdir", "-p", l_root + kSshDir});
    // The null tests let a repeated call keep the lock and the record, though the record returns
    // to factory values.
    if (!l_mutex) l_mutex = pal_mutex_create("swSsh mutex lock");
    {
        PalLock lk(l_mutex);
        if (!l_cfg) l_cfg = static_cast<SshServerCfg *>(pal_alloc(sizeof(SshServerCfg), "ssh"));
        if (!l_cfg) return -1;
        ucSsh_setFactory(l_cfg);
    }
    // Registered once the record exists, since swSshConfigSet refuses everything without it.
    sshCliRegister();
    sshHttpRegister();
    SshServerCfg cfg;
    swSshGetConfig(&cfg);
    ipssh_create();
    ipcom_init();
    ipssh_configure();
    ipssh_usrconf_init(&cfg);
    ipssh_start();
    ipssh_init_finished();
    logEvent<LOG_SSH_INIT_OK>();
    return 0;
}

// The server's login checks, here so that the start-up that starts the
// server also links them in. Only enabled administrators log in.
int swSshCheckUser(const char *name) {
    if (!name || !*name) return kNoName;
    UserAccount a{};
    if (!shrErrOk(swUserGetByName(name, &a))) return kNoAccount;
    std::memset(a.password, 0, sizeof a.password);
    // Status 0 means enabled. A disabled account or a lower level gets the same answer as an
    // unknown name.
    return a.status != 0 || a.level != USER_LEVEL_ADMIN ? kNoAccount : 0;
}

int swSshLogin(const char *name, const char *password) {
    if (!name || !*name || !password || !*password) return kNoName;
    AP_DEBUG(stdout, debugSsh, "<SSH>[debug][%s:%d]", "login of %s\r\n", name);
    UserAccount a{};
    if (!shrErrOk(swUserGetByName(name, &a))) {
        // The same work as for a real account, so the answer's time tells nothing.
        char digest[41];
        swUserPwdMd5Hex(digest, password, std::strlen(password));
        swUserDigestEqual(digest, "00000000000000000000000000000000");
        return kNoAccount;
    }
    // Compared before status and level are looked at, so a disabled account costs the same
    // comparison as an enabled one.
    const bool match = swUserTypedMatches(a, password);
    std::memset(a.password, 0, sizeof a.password);
    if (a.status != 0 || a.level != USER_LEVEL_ADMIN) return kRefused;
    return match ? 0 : kRefused;
}

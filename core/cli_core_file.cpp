// Saved configuration file: save only on a real change, show through the CLI
// server, read back and replay at boot; the operator edition's default.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "core/bootReplay.h"
#include "core/cli_core.h"
#include "core/logCodes.h"
#include "core/md5.h"
#include "device/runner.h"
#include "pal/clock.h"
#include "platform/nmProductInfo.h"

namespace {

// Held while the producers write their text in l_build. It is null until cli_core_mutex_init has
// run, and l_build returns -1 as long as it is null.
PalMutex g_buildMutex = nullptr;
// Held by ucSave over both the compare and the replace. Every replace of one path goes through the
// same ".tmp" name, so two saves at once would write into each other's temporary file.
PalMutex g_saveMutex = nullptr;

std::string &l_root() {
    static std::string root;
    return root;
}

constexpr mode_t kConfigFileMode = 0600;  // it holds keys and shared secrets
const char kReplayKey[] = "usrParseConfig";

struct PalBuffer {
    void operator()(void *p) const { pal_free(p); }
};
using BufferPtr = std::unique_ptr<char, PalBuffer>;

// Creates each folder above the last component: "/tmp/conf/x" makes /tmp and /tmp/conf, never x.
// The search starts at 1 to pass over the leading slash. mkdir results are ignored because an
// existing folder also fails; a folder that is really missing shows up when the caller opens its
// file.
void l_makeParents(const std::string &path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0755);
}

// write may take fewer bytes than asked, so the loop advances by what was taken. A return of 0
// counts as a failure, otherwise the loop could spin without progress.
int l_writeAll(int fd, const char *text, size_t length) {
    while (length) {
        const ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        text += n;
        length -= size_t(n);
    }
    return 0;
}

// A rename is a change to the folder, so the folder has to be flushed as well as the file. "/a/b"
// gives "/a", "/a" gives "/", and a bare "a" gives ".".
int l_fsyncDir(const std::string &path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int rc = fsync(fd);
    close(fd);
    return rc;
}

// The file holds either its old content or all of the new text, whatever
// point a crash or power loss hits: the text goes to a temporary file in the
// same folder, is flushed, and is renamed over the file.
int l_replaceFile(const std::string &path, const char *text, size_t length, mode_t mode) {
    l_makeParents(path);
    const std::string tmp = path + ".tmp";
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    // open applies the umask to the mode and ignores it for a leftover temporary file, so fchmod
    // sets the exact bits. The fsync has to come before the rename, or the final name could point
    // at text that is not on disk yet.
    const bool ok = l_writeAll(fd, text, length) == 0 && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    // close stands first so that the descriptor is released on every path; the rename is reached
    // only when all before it succeeded.
    if (close(fd) != 0 || !ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return -1;
    }
    // The result is dropped: the new file is already in place under its name.
    l_fsyncDir(path);
    return 0;
}

// Reads at most limit bytes of the open file; -1 on a read error.
ssize_t l_readUpTo(int fd, char *buf, size_t limit) {
    size_t got = 0;
    while (got < limit) {
        const ssize_t n = read(fd, buf + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += size_t(n);
    }
    return ssize_t(got);
}

// 0 when the file holds exactly the text, 1 when it differs, -1 when it
// cannot be compared.
int l_compare(int fd, const char *text, size_t length) {
    // The extra byte lets a longer file be told apart: it reads as kConfigBufSize + 1 bytes, which
    // no text that fits the buffer can equal.
    BufferPtr buf(static_cast<char *>(pal_alloc(kConfigBufSize + 1, "cli")));
    if (!buf) return -1;
    const ssize_t n = l_readUpTo(fd, buf.get(), kConfigBufSize + 1);
    if (n < 0) return -1;
    if (size_t(n) != length) return 1;  // also a file longer than the buffer
    uint8_t want[16];
    md5_digest(want, text, length);
    return md5_digest_check(want, buf.get(), size_t(n)) ? 0 : 1;
}

// One build into a fresh buffer, with the terminating NUL counted so that a
// save keeps it. 0, -1 without memory or mutex, -2 when the text could not
// be started.
struct Build {
    // env.pConfigData points into buffer, so env is usable only while its Build lives.
    BufferPtr buffer;
    ConfigEnv env{};
};

int l_build(Build &b) {
    if (!g_buildMutex) return -1;
    // Zeroed memory supplies the NUL that the added 1 in length counts; nothing in this function
    // writes one.
    b.buffer.reset(static_cast<char *>(pal_calloc(1, kConfigBufSize, "cli")));
    if (!b.buffer) return -1;
    b.env.pConfigData = b.buffer.get();
    if (ucPreGetConfig(&b.env) != 0) return -2;
    {
        // The lock covers just the producers' run; the buffer and env belong to this call alone.
        CliCoreLock lock(g_buildMutex);
        if (!lock.ok()) return -1;
        cli_build_running_config(&b.env, 0, ucModuleOutput);
    }
    b.env.length += 1;
    return 0;
}

// The result is dropped, so a line that fails does not stop the rest of the replay.
void l_replayCall(const char *name, ZuxParams *block) {
    zux_execute(const_cast<char *>(kReplayKey), 0, kCliServerProcess, name, block);
}

}  // namespace

namespace cli_core_path {
std::string config() { return l_root() + "/mnt/rwfs/data/conf/config.qn"; }
std::string showTemp() { return l_root() + "/tmp/conf/cfg_mem.tmp"; }
std::string marker() { return l_root() + "/mnt/rwfs/cs_cfg_version"; }
std::string spainDefault() { return l_root() + "/mnt/quolnet/data/spain_config.default"; }
std::string spainBackup() { return l_root() + "/mnt/rwfs/data/conf/spain_config.backup"; }
}  // namespace cli_core_path

PalMutex cliCoreBuildMutex() { return g_buildMutex; }
PalMutex cliCoreSaveMutex() { return g_saveMutex; }

// A failure on the first mutex returns at once and leaves both null.
void cli_core_mutex_init() {
    g_buildMutex = pal_mutex_create("cfg mutex");
    if (!g_buildMutex) {
        std::printf("cfg mutex failed to create!\r\n");
        return;
    }
    g_saveMutex = pal_mutex_create("cfg mutex");
    if (!g_saveMutex) std::printf("savecfg mutex failed to create!\r\n");
}

// Returns 1 even when a mutex could not be made; the failure then appears in each later build.
int cli_core_init() {
    cli_core_mutex_init();
    return 1;
}

// Returns 0 both when the file was written and when it already held the text, so a caller cannot
// tell the two apart. Equal content is never rewritten.
int ucWriteFileIfChanged(const char *path, const char *text, size_t length) {
    if (!path || !text || length == 0) return -1;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a file that does not exist is created. Any other open error ends here and leaves
        // the file as it is.
        if (errno != ENOENT) return -1;
        return l_replaceFile(path, text, length, kConfigFileMode);
    }
    struct stat st{};
    // The mask strips the file type and keeps the permission bits: 0100644 becomes 0644. The
    // replacement is a new file, so without this the old permissions would be lost.
    const mode_t mode = fstat(fd, &st) == 0 ? (st.st_mode & 07777) : kConfigFileMode;
    const int diff = l_compare(fd, text, length);
    close(fd);
    // Covers equal (0) and not comparable (-1): a file that could not be read back is not
    // overwritten.
    if (diff <= 0) return diff;
    if (l_replaceFile(path, text, length, mode) != 0) return -1;
    dev_systemf("rm -rf %s 2>/dev/null", cli_core_path::marker().c_str());
    std::printf("save config success\n");
    return 0;
}

int ucSave(ConfigEnv *env) {
    if (!env) {
        std::printf("%s:%d pEnv ailed.\r\n", "ucSave", __LINE__);
        return -1;
    }
    // A truncated build is refused so that a partial configuration never replaces a complete one.
    // The length is checked before the cast to size_t, which would turn a negative value into a
    // huge one.
    if (env->truncated || !env->pConfigData || env->length <= 0) return -1;
    CliCoreLock lock(g_saveMutex);
    if (!lock.ok()) return -1;
    return ucWriteFileIfChanged(cli_core_path::config().c_str(), env->pConfigData, size_t(env->length));
}

// ptr_env may be null; the save and its log events are then the same and only the texts to the
// caller are left out.
int cli_save_running_config(ZuxEnv *ptr_env, ZuxParams *) {
    if (ptr_env) zux_print(ptr_env, " Start to save user config......\r\n");
    Build b;
    const int rc = l_build(b);
    if (rc == -2) logEvent<LOG_SYSMNG_FAIL_SAVE_SYSTEM_CFG>();
    if (rc != 0) return -1;
    if (ucSave(&b.env) != 0) {
        logEvent<LOG_SYSMNG_FAIL_SAVE_SYSTEM_CFG>();
        if (ptr_env) zux_print(ptr_env, " Failed to save user config!\r\n");
        return -1;
    }
    if (ptr_env) zux_print(ptr_env, " Saving user config OK!\r\n");
    logEvent<LOG_SYSMNG_SAVED_SYSTEM_CFG_FILE>();
    return 0;
}

// The same build and save for callers inside the program, without CLI texts or log events.
int ucSaveRunningConfig() {
    Build b;
    if (l_build(b) != 0) return -1;
    if (ucSave(&b.env) != 0) {
        std::printf("Failed to save user config\n");
        return -1;
    }
    return 0;
}

// The copy for the CLI server is private to this show (readable by root
// only, its own name so that two shows never mix) and removed once shown; it
// is not the saved file, so it never touches the controller's marker.
int cli_show_running_config(ZuxEnv *ptr_env, ZuxParams *) {
    if (!ptr_env) return -1;
    std::string path;
    {
        // The inner scope frees the build buffer before the CLI server is called; only the path is
        // needed after it.
        Build b;
        if (l_build(b) != 0) {
            zux_print(ptr_env, "% Cannot build the running configuration: out of memory.\r\n");
            return -1;
        }
        // mkstemp replaces the six X in place, so from then on path holds the real name that is
        // passed on and unlinked.
        path = cli_core_path::showTemp() + ".XXXXXX";
        l_makeParents(path);
        const int fd = mkstemp(path.data());
        if (fd < 0) {
            const int e = errno;
            zux_printf(ptr_env, "%% Cannot show the running configuration: %s (%s).\r\n", std::strerror(e),
                       cli_core_path::showTemp().c_str());
            return -1;
        }
        const bool ok = l_writeAll(fd, b.env.pConfigData, size_t(b.env.length)) == 0;
        // Taken before close, which may overwrite errno. The message uses this value for a failed
        // write and the current errno for a failed close.
        const int e = errno;
        if (close(fd) != 0 || !ok) {
            zux_printf(ptr_env, "%% Cannot show the running configuration: %s (%s).\r\n",
                       std::strerror(ok ? errno : e), path.c_str());
            unlink(path.c_str());
            return -1;
        }
    }
    zux_add_conn_env(0, ptr_env);
    int rc;
    {
        ZuxParamsHolder block;
        zux_param_set_uint(block, "sequence", zux_env_sequence(ptr_env));
        zux_param_set_str(block, "cfg_file", path.c_str());
        rc = zux_execute(ptr_env, 0, kCliServerProcess, "zux_cli_show_cfg_file", block);
    }
    zux_delete_conn_env(0, ptr_env);
    unlink(path.c_str());
    return rc;
}

// The caller owns the returned text and releases it with pal_free. size receives the bytes read,
// without the NUL added after them; when the file cannot be opened or read it is left untouched,
// so callers set it beforehand.
char *ucGetConfig(int *size) {
    if (!size) {
        std::printf("%s:%d len failed.\r\n", "ucGetConfig", __LINE__);
        return nullptr;
    }
    const int fd = open(cli_core_path::config().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fflush(stdout);
        return nullptr;
    }
    BufferPtr work(static_cast<char *>(pal_calloc(1, kConfigBufSize, "cli")));
    const ssize_t n = work ? l_readUpTo(fd, work.get(), kConfigBufSize) : -1;
    close(fd);
    if (n < 0) return nullptr;
    // Copied to a block of the exact size, so the full-size work buffer is freed on return. An
    // empty file gives a one-byte empty string, not null.
    char *copy = static_cast<char *>(pal_alloc(size_t(n) + 1, "cli"));
    if (!copy) {
        *size = 0;
        return nullptr;
    }
    std::memcpy(copy, work.get(), size_t(n));
    copy[n] = '\0';
    *size = int(n);
    return copy;
}

// Cuts the text in place and returns pointers into it, so lines live only as long as the caller's
// buffer. Text after the last line feed is not returned: "a\nb" gives "a" and then null. The NUL
// that a save keeps at the end of the file is passed over this way.
char *ucConfigGetNextLine(ConfigLineCursor *cursor) {
    if (!cursor) {
        std::printf("%s:%d confiData failed.\r\n", "ucConfigGetNextLine", __LINE__);
        return nullptr;
    }
    if (!cursor->pos || cursor->pos >= cursor->end) return nullptr;
    char *lf = static_cast<char *>(std::memchr(cursor->pos, '\n', size_t(cursor->end - cursor->pos)));
    if (!lf) return nullptr;
    *lf = '\0';
    char *line = cursor->pos;
    cursor->pos = lf + 1;
    return line;
}

void ucRestoreSpecialDefaultConfig() {
    if (!nm_forSpainCardova()) return;
    if (access(cli_core_path::spainDefault().c_str(), F_OK) != 0) return;
    std::printf("default config file exist!\n");
    // The backup doubles as the mark that the default was already restored; without this check
    // each boot would overwrite the user's saved configuration.
    if (access(cli_core_path::spainBackup().c_str(), F_OK) == 0) return;
    std::printf("restore default config for Cardova!\n");
    dev_systemf("cp %s %s", cli_core_path::spainDefault().c_str(), cli_core_path::spainBackup().c_str());
    dev_systemf("cp %s %s", cli_core_path::spainBackup().c_str(), cli_core_path::config().c_str());
}

void ucLoadStartupConfig() {
    int size = 0;
    BufferPtr copy(ucGetConfig(&size));
    // Without a saved file nothing is replayed and the engine is not called at all.
    if (!copy) return;
    ConfigLineCursor cursor{copy.get(), copy.get() + size};
    void *key = const_cast<char *>(kReplayKey);
    zux_add_conn_env(0, key);

    // Asks once a second until the answer is 1, with no upper limit, so the start-up steps after
    // this one wait too.
    for (;;) {
        ZuxParamsHolder block;
        if (zux_execute(key, 0, kCliServerProcess, "zux_cli_is_cliserver_ready", block) == 1) break;
        plat_sleep(1);
    }
    {
        ZuxParamsHolder block;
        l_replayCall("zux_cli_create", block);
    }
    {
        ZuxParamsHolder block;
        l_replayCall("zux_cli_config", block);
    }
    bootReplayBegin();
    while (char *line = ucConfigGetNextLine(&cursor)) {
        // Skips indentation, so "  vlan 5" is sent as "vlan 5", and a line holding just a carriage
        // return becomes empty and is dropped below.
        line += std::strspn(line, " \t\r\n\v\f");
        if (*line == '\0' || *line == '!') continue;
        if (*line == '#') {
            // A module's block ends: what it settled reaches the device before the next module's lines.
            bootReplaySettle();
            ZuxParamsHolder end, config;
            l_replayCall("zux_cli_end", end);
            l_replayCall("zux_cli_config", config);
            continue;
        }
        bootReplayLine(line);
        ZuxParamsHolder block;
        zux_param_set_jumbo_str(block, "cmd", line);
        l_replayCall("zux_cli_exec", block);
    }
    bootReplayDone();
    // Every line pointed into this buffer, so it may go only after the loop.
    copy.reset();
    {
        ZuxParamsHolder block;
        l_replayCall("zux_cli_close", block);
    }
    zux_delete_conn_env(0, key);
}

namespace cli_core_test {
void setPathRoot(const std::string &root) { l_root() = root; }

// Sets both back to null, so builds are refused until cli_core_mutex_init runs again.
void dropMutexes() {
    if (g_buildMutex) pal_mutex_destroy(g_buildMutex);
    if (g_saveMutex) pal_mutex_destroy(g_saveMutex);
    g_buildMutex = g_saveMutex = nullptr;
}
}  // namespace cli_core_test

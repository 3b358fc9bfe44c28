// The nvram store. Each process keeps the whole store in a hash map and
// works on it in memory; the live store shared by the device's processes is
// one text file under $AP_NVRAM_DIR, guarded by an flock'd lock file:
//  - changes are written to the live file lazily: by a flusher thread within
//    ~10 ms, before every command the runner starts (nvram_sync) and at exit;
//  - changes of other processes are picked up by a stat of the live file at
//    most every 20 ms, and after every command the runner ran;
//  - keys this process changed and has not yet written win over the file.
// This keeps the start-up's ~160 000 unsets of absent keys at a hash lookup
// each. nvram_commit writes the store to $AP_NVRAM_COMMITTED, from which a
// fresh live store (a new /tmp after a reboot) is loaded.
// Without $AP_NVRAM_DIR the store is private to the process (unit tests).
#include "device/nvram.h"

#include "device/journal.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace {

// Looked up by the caller's text without building a std::string.
struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view k) const { return std::hash<std::string_view>{}(k); }
};
using Map = std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>>;

constexpr const char *kDefaultCommitted = "/mnt/quolnet/nvram.committed";
constexpr int64_t kRefreshNs = 20 * 1000 * 1000;
constexpr auto kFlushDelay = std::chrono::milliseconds(10);

struct FileSig {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileSig &) const = default;
};

struct Store {
    std::mutex mutex;
    bool loaded = false;
    bool memory = true;
    Map map;
    // File mode: keys changed here and not yet in the live file (nullopt = unset).
    std::unordered_map<std::string, std::optional<std::string>, KeyHash, std::equal_to<>> dirty;
    Map committedMem;  // memory mode: what a restart returns to
    std::string dir, livePath, lockPath, committedPath;
    int lockFd = -1;
    FileSig sig;
    int64_t lastCheckNs = 0;
    uint64_t absentUnsets = 0;
    bool failing = false;
    std::string failingKey;  // a set of this key fails
    bool exitHook = false;
    // flusher thread
    bool flusherStarted = false;
    bool flushRequested = false;
    std::condition_variable cv;
};

Store &store() {
    static Store *s = new Store;  // never destroyed: the flusher and atexit use it
    return *s;
}

int64_t monoNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

FileSig statSig(const std::string &path) {
    FileSig sig;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return sig;
    sig.exists = true;
    sig.dev = st.st_dev;
    sig.ino = st.st_ino;
    sig.size = st.st_size;
    sig.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return sig;
}

class FileLock {
public:
    explicit FileLock(int fd) : fd_(fd) {
        if (fd_ >= 0)
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {}
    }
    ~FileLock() {
        if (fd_ >= 0) flock(fd_, LOCK_UN);
    }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

private:
    int fd_;
};

// File form: one "key=value" line per entry; a backslash and a newline in a
// value are written as "\\" and "\n".
std::string encode(const Map &map, bool sorted) {
    std::vector<const Map::value_type *> rows;
    rows.reserve(map.size());
    for (const auto &kv : map) rows.push_back(&kv);
    if (sorted)
        std::sort(rows.begin(), rows.end(), [](auto *a, auto *b) { return a->first < b->first; });
    std::string out;
    out.reserve(map.size() * 32);
    for (const auto *kv : rows) {
        out += kv->first;
        out += '=';
        for (char c : kv->second) {
            if (c == '\\') out += "\\\\";
            else if (c == '\n') out += "\\n";
            else out += c;
        }
        out += '\n';
    }
    return out;
}

void decode(const std::string &text, Map &map) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        size_t eq = text.find('=', pos);
        if (eq != std::string::npos && eq < end && eq > pos) {
            std::string value;
            value.reserve(end - eq - 1);
            for (size_t i = eq + 1; i < end; ++i) {
                char c = text[i];
                if (c == '\\' && i + 1 < end) {
                    char n = text[++i];
                    value += n == 'n' ? '\n' : n;
                } else {
                    value += c;
                }
            }
            map[text.substr(pos, eq - pos)] = std::move(value);
        }
        pos = end + 1;
    }
}

bool readFile(const std::string &path, std::string &out) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

// Replaces the file in one rename so readers see the old or the new store.
// The store holds the radios' keys in clear: only the owner may read it.
int writeFileAtomic(const std::string &path, const std::string &data, bool durable) {
    std::string tmp = path + ".tmp." + std::to_string(getpid());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    bool ok = done == data.size() && (!durable || fsync(fd) == 0);
    if (close(fd) != 0) ok = false;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return -1;
    }
    return 0;
}

void mkdirs(const std::string &path) {
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

// Takes the file's content, keeping this process's unwritten changes.
void mergeFrom(Store &s, const Map &file) {
    for (auto it = s.map.begin(); it != s.map.end();) {
        if (!file.count(it->first) && !s.dirty.count(it->first)) it = s.map.erase(it);
        else ++it;
    }
    for (const auto &[k, v] : file) {
        if (s.dirty.count(k)) continue;
        auto it = s.map.find(k);
        if (it == s.map.end()) s.map.emplace(k, v);
        else if (it->second != v) it->second = v;  // unchanged values keep their address
    }
}

// With the file lock held.
void writeLiveLocked(Store &s) {
    if (writeFileAtomic(s.livePath, encode(s.map, false), false) == 0) s.dirty.clear();
    else std::fprintf(stderr, "nvram: cannot write %s: %s\n", s.livePath.c_str(), strerror(errno));
    s.sig = statSig(s.livePath);
}

// With the file lock held: picks up the live file when another process replaced it.
void syncFromFileLocked(Store &s) {
    FileSig now = statSig(s.livePath);
    if (now == s.sig) return;
    std::string text;
    if (!now.exists || !readFile(s.livePath, text)) {
        // The live store vanished under us: it is rebuilt from this process's view.
        for (const auto &kv : s.map) s.dirty[kv.first] = kv.second;
        writeLiveLocked(s);
        return;
    }
    Map file;
    decode(text, file);
    mergeFrom(s, file);
    s.sig = now;
}

void ensureLoaded(Store &s);

void flushLocked(Store &s) {
    if (s.memory || s.dirty.empty()) return;
    FileLock lock(s.lockFd);
    syncFromFileLocked(s);
    if (!s.dirty.empty()) writeLiveLocked(s);
}

void refreshLocked(Store &s) {
    if (s.memory) return;
    if (statSig(s.livePath) == s.sig) return;
    FileLock lock(s.lockFd);
    syncFromFileLocked(s);
}

void maybeRefresh(Store &s) {
    if (s.memory) return;
    int64_t now = monoNs();
    if (now - s.lastCheckNs < kRefreshNs) return;
    s.lastCheckNs = now;
    refreshLocked(s);
}

void flusherMain() {
    Store &s = store();
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        s.cv.wait(lock, [&] { return s.flushRequested; });
        // Let a burst of sets finish before the file is written.
        s.cv.wait_for(lock, kFlushDelay);
        s.flushRequested = false;
        flushLocked(s);
    }
}

void markDirty(Store &s, const std::string &key, std::optional<std::string> value) {
    if (s.memory) return;
    s.dirty[key] = std::move(value);
    if (!s.flusherStarted) {
        s.flusherStarted = true;
        std::thread(flusherMain).detach();
    }
    if (!s.flushRequested) {
        s.flushRequested = true;
        s.cv.notify_all();
    }
}

void atExitFlush() {
    Store &s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    flushLocked(s);
}

void ensureLoaded(Store &s) {
    if (s.loaded) return;
    s.loaded = true;
    s.map.clear();
    s.dirty.clear();
    s.sig = FileSig{};
    s.lastCheckNs = monoNs();
    if (s.lockFd >= 0) {
        close(s.lockFd);
        s.lockFd = -1;
    }
    const char *dir = getenv("AP_NVRAM_DIR");
    s.memory = !dir || !*dir;
    if (s.memory) return;
    s.dir = dir;
    s.livePath = s.dir + "/nvram.live";
    s.lockPath = s.dir + "/nvram.lock";
    const char *committed = getenv("AP_NVRAM_COMMITTED");
    s.committedPath = committed && *committed ? committed : kDefaultCommitted;
    mkdirs(s.dir);
    s.lockFd = open(s.lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (s.lockFd < 0) {
        std::fprintf(stderr, "nvram: cannot open %s: %s; the store stays in this process\n",
                     s.lockPath.c_str(), strerror(errno));
        s.memory = true;
        return;
    }
    if (!s.exitHook) {
        s.exitHook = true;
        atexit(atExitFlush);
    }
    FileLock lock(s.lockFd);
    std::string text;
    if (readFile(s.livePath, text)) {
        decode(text, s.map);
        s.sig = statSig(s.livePath);
        return;
    }
    if (readFile(s.committedPath, text)) decode(text, s.map);
    for (const auto &kv : s.map) s.dirty[kv.first] = kv.second;
    writeLiveLocked(s);
}

// Keys whose values are secrets: the journal file shows them masked.
bool isSecretKey(const char *name) {
    static const char *const suffixes[] = {"wpa_psk", "radius_key", "_key1", "_key2",
                                           "_key3", "_key4", "passwd", "password"};
    size_t n = strlen(name);
    for (const char *suf : suffixes) {
        size_t m = strlen(suf);
        if (n >= m && memcmp(name + n - m, suf, m) == 0) return true;
    }
    return false;
}

bool validKey(const char *name) {
    return name && *name && !strchr(name, '=') && !strchr(name, '\n');
}

}  // namespace

char *nvram_get(const char *name) {
    if (!name) return nullptr;
    Store &s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    ensureLoaded(s);
    maybeRefresh(s);
    auto it = s.map.find(std::string_view(name));
    return it == s.map.end() ? nullptr : it->second.data();
}

const char *nvram_safe_get(const char *name) {
    const char *v = nvram_get(name);
    return v ? v : "";
}

int nvram_set(const char *name, const char *value) {
    if (!validKey(name) || !value) return -1;
    Store &s = store();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.failing || (!s.failingKey.empty() && s.failingKey == name)) return -1;
        ensureLoaded(s);
        maybeRefresh(s);
        auto it = s.map.find(std::string_view(name));
        if (it == s.map.end()) s.map.emplace(name, value);
        else if (it->second != value) it->second = value;
        markDirty(s, name, std::string(value));
    }
    std::string text = std::string(name) + "=" + value;
    if (isSecretKey(name)) journal::recordMasked(journal::Kind::NvramSet, text, std::string(name) + "=***");
    else journal::record(journal::Kind::NvramSet, std::move(text));
    return 0;
}

int nvram_unset(const char *name) {
    if (!name || !*name) return -1;
    Store &s = store();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.failing) return -1;
        ensureLoaded(s);
        maybeRefresh(s);
        auto it = s.map.find(std::string_view(name));
        if (it == s.map.end()) {
            ++s.absentUnsets;
            return 0;
        }
        s.map.erase(it);
        markDirty(s, name, std::nullopt);
    }
    journal::record(journal::Kind::NvramUnset, name);
    return 0;
}

int nvram_commit() {
    Store &s = store();
    int rc = 0;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.failing) return -1;
        ensureLoaded(s);
        if (s.memory) {
            s.committedMem = s.map;
        } else {
            FileLock flock(s.lockFd);
            syncFromFileLocked(s);
            if (!s.dirty.empty()) writeLiveLocked(s);
            size_t slash = s.committedPath.rfind('/');
            if (slash != std::string::npos && slash > 0) mkdirs(s.committedPath.substr(0, slash));
            rc = writeFileAtomic(s.committedPath, encode(s.map, true), true);
            if (rc != 0)
                std::fprintf(stderr, "nvram: cannot write %s: %s\n", s.committedPath.c_str(),
                             strerror(errno));
        }
    }
    journal::record(journal::Kind::NvramCommit, "");
    return rc;
}

void nvram_sync() {
    Store &s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    ensureLoaded(s);
    if (s.memory) return;
    FileLock flock(s.lockFd);
    syncFromFileLocked(s);
    if (!s.dirty.empty()) writeLiveLocked(s);
    s.lastCheckNs = monoNs();
}

std::vector<std::pair<std::string, std::string>> nvram_entries() {
    Store &s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    ensureLoaded(s);
    maybeRefresh(s);
    std::vector<std::pair<std::string, std::string>> out(s.map.begin(), s.map.end());
    std::sort(out.begin(), out.end());
    return out;
}

namespace nvram_test {

namespace {
// loaded && memory: a fresh private store; !loaded: $AP_NVRAM_DIR is read at next use.
void startOver(bool memory) {
    Store &s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.loaded = memory;
    s.memory = memory;
    s.map.clear();
    s.dirty.clear();
    s.committedMem.clear();
    s.absentUnsets = 0;
    s.failing = false;
    s.failingKey.clear();
}
}  // namespace

void useMemoryStore() { startOver(true); }

void useEnvironmentStore() { startOver(false); }

void reset() {
    Store &s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.absentUnsets = 0;
    s.failing = false;
    if (s.loaded && s.memory) {
        s.map = s.committedMem;
        return;
    }
    s.loaded = false;  // the cache goes, unwritten changes with it
    s.map.clear();
    s.dirty.clear();
}

uint64_t absentUnsets() {
    Store &s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.absentUnsets;
}

void setFailing(bool on) {
    Store &s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failing = on;
}

void setFailingKey(const std::string &key) {
    Store &s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failingKey = key;
}

}  // namespace nvram_test

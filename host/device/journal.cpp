// The device journal. In-process entries for tests; with $AP_JOURNAL set,
// every entry is also appended to that file as "<seq> <time> <kind> <text>"
// (the host's UTC time, to the millisecond: a person reads it beside the
// terminal and the other logs; the device's clock is the daemon's). The
// daemon and the stand-in tools it runs share one sequence through a small
// counter file beside the journal ("<journal>.seq"), so the file's numbers
// stay in order across processes.
#include "device/journal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace journal {
namespace {

struct FileSink {
    std::string path;       // the $AP_JOURNAL this sink was opened for
    int fd = -1;
    uint64_t *counter = nullptr;  // shared sequence, mapped from "<path>.seq"
};

struct State {
    std::mutex mutex;
    std::deque<Entry> entries;  // the latest ringSize
    size_t ringSize = kRingEntries;
    uint64_t seq = 0;
    bool muted = false;
    FileSink sink;
};

State &state() {
    static State *s = new State;  // never destroyed: tools record from atexit handlers
    return *s;
}

void closeSink(FileSink &sink) {
    if (sink.counter) munmap(sink.counter, sizeof(uint64_t));
    if (sink.fd >= 0) close(sink.fd);
    sink = FileSink{};
}

// Follows $AP_JOURNAL, which tests may change between cases.
FileSink *currentSink(State &s) {
    const char *path = getenv("AP_JOURNAL");
    if (!path || !*path) {
        if (s.sink.fd >= 0) closeSink(s.sink);
        return nullptr;
    }
    if (s.sink.fd >= 0 && s.sink.path == path) return &s.sink;
    closeSink(s.sink);
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    std::string seqPath = std::string(path) + ".seq";
    int cfd = open(seqPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    void *map = MAP_FAILED;
    if (cfd >= 0) {
        struct stat st;
        if (fstat(cfd, &st) == 0 && st.st_size < static_cast<off_t>(sizeof(uint64_t)))
            (void)ftruncate(cfd, sizeof(uint64_t));
        map = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, cfd, 0);
        close(cfd);
    }
    s.sink.path = path;
    s.sink.fd = fd;
    s.sink.counter = map == MAP_FAILED ? nullptr : static_cast<uint64_t *>(map);
    return &s.sink;
}

// One line per entry; a newline inside the text would split the record.
std::string oneLine(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

// "2026-01-02T03:04:05.678Z"
std::string timeStamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t secs = now.tv_sec;
    tm utc{};
    gmtime_r(&secs, &utc);
    char buf[64];
    snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
             utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
    return buf;
}

void writeLine(FileSink &sink, uint64_t seq, Kind kind, const std::string &text) {
    std::string line = std::to_string(seq) + " " + timeStamp() + " " + kindName(kind);
    if (!text.empty()) {
        line += ' ';
        line += oneLine(text);
    }
    line += '\n';
    // One write on an O_APPEND descriptor: lines of concurrent processes never interleave.
    (void)!write(sink.fd, line.data(), line.size());
}

void recordImpl(Kind kind, std::string text, const std::string *fileText) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.muted) return;
    FileSink *sink = currentSink(s);
    uint64_t seq;
    if (sink && sink->counter) {
        flock(sink->fd, LOCK_EX);
        seq = ++*sink->counter;
        s.seq = seq;
        writeLine(*sink, seq, kind, fileText ? *fileText : text);
        flock(sink->fd, LOCK_UN);
    } else {
        seq = ++s.seq;
        if (sink) writeLine(*sink, seq, kind, fileText ? *fileText : text);
    }
    if (s.entries.size() >= s.ringSize) s.entries.pop_front();
    s.entries.push_back(Entry{seq, kind, std::move(text)});
}

}  // namespace

const char *kindName(Kind k) {
    switch (k) {
    case Kind::NvramSet: return "NvramSet";
    case Kind::NvramUnset: return "NvramUnset";
    case Kind::NvramCommit: return "NvramCommit";
    case Kind::Ioctl: return "Ioctl";
    case Kind::Iovar: return "Iovar";
    case Kind::Command: return "Command";
    case Kind::Event: return "Event";
    case Kind::Log: return "Log";
    case Kind::Sleep: return "Sleep";
    case Kind::Netlink: return "Netlink";
    case Kind::Flash: return "Flash";
    case Kind::Message: return "Message";
    case Kind::Note: return "Note";
    case Kind::Kernel: return "Kernel";
    }
    return "?";
}

void record(Kind kind, std::string text) { recordImpl(kind, std::move(text), nullptr); }

void recordMasked(Kind kind, std::string text, std::string fileText) {
    recordImpl(kind, std::move(text), &fileText);
}

void recordf(Kind kind, const char *format, ...) {
    char small[256];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(small, sizeof small, format, ap);
    va_end(ap);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
        record(kind, std::string(small, n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(ap, format);
    vsnprintf(big.data(), big.size(), format, ap);
    va_end(ap);
    big.resize(n);
    record(kind, std::move(big));
}

std::vector<Entry> entries() {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return std::vector<Entry>(s.entries.begin(), s.entries.end());
}

std::vector<std::string> texts(Kind kind) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<std::string> out;
    for (const Entry &e : s.entries)
        if (e.kind == kind) out.push_back(e.text);
    return out;
}

void clear() {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.entries.clear();
}

void setRingSize(size_t n) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.ringSize = n ? n : kRingEntries;
    while (s.entries.size() > s.ringSize) s.entries.pop_front();
}

void setMuted(bool muted) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.muted = muted;
}

}  // namespace journal

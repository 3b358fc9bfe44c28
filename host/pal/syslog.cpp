// System log service. The text of a code comes from the daemon's exported
// table; the renderer walks the text itself and reads only the six argument
// words, so a text with more placeholders than words, or a null text word,
// never reads outside what the caller passed.
#include "pal/syslog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>

#include "device/journal.h"
#include "pal/clock.h"

// Host tests link without the daemon's table.
extern "C" __attribute__((weak)) const LogRelatedEntry logRelatedTbl_en[];

namespace {

constexpr size_t kRingSize = 2048;
constexpr uint32_t kTableEnd = 0xFFFFFFFFu;

struct LogState {
    std::mutex lock;
    std::deque<syslog_test::Record> ring;
    FILE *file = nullptr;
    bool fileTried = false;
    const LogRelatedEntry *table = nullptr;
    bool tableSet = false;
};
LogState &state() {
    static LogState *s = new LogState;
    return *s;
}

const LogRelatedEntry *currentTable() {
    LogState &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.tableSet) return s.table;
    return logRelatedTbl_en;
}

// One conversion: flags, width and precision are kept (bounded), a length
// modifier is dropped because every word is a 32-bit value on the device.
bool renderOne(std::string &out, const char *&p, const LogWord *words, int &next) {
    const char *start = p;  // at '%'
    ++p;
    std::string conversion = "%";
    while (*p && std::strchr("-+ 0#", *p)) conversion += *p++;
    int digits = 0;
    while (*p >= '0' && *p <= '9' && digits < 2) conversion += *p++, ++digits;
    if (*p == '.') {
        conversion += *p++;
        digits = 0;
        while (*p >= '0' && *p <= '9' && digits < 3) conversion += *p++, ++digits;
    }
    while (*p == 'l' || *p == 'h') ++p;
    char conv = *p;
    if (!conv || !std::strchr("sdiuxXc", conv) || (*p >= '0' && *p <= '9') || next >= 6) {
        // Unknown, too wide or beyond the sixth word: shown as written.
        size_t n = conv ? size_t(p - start + 1) : size_t(p - start);
        out.append(start, n);
        if (conv) ++p;
        return false;
    }
    ++p;
    LogWord w = words[next++];
    if (conv == 's' || conv == 'c') {  // numeric flags mean nothing to text
        std::string kept;
        for (char c : conversion)
            if (!std::strchr("+ 0#", c)) kept += c;
        conversion = kept;
    }
    char buf[512];
    switch (conv) {
    case 's': {
        const char *text = reinterpret_cast<const char *>(w);
        std::snprintf(buf, sizeof buf, (conversion + 's').c_str(), text ? text : "(null)");
        break;
    }
    case 'd':
    case 'i':
    case 'c':
        std::snprintf(buf, sizeof buf, (conversion + (conv == 'c' ? 'c' : 'd')).c_str(), int32_t(w));
        break;
    default:
        std::snprintf(buf, sizeof buf, (conversion + conv).c_str(), uint32_t(w));
        break;
    }
    out += buf;
    return true;
}

void writeFile(LogState &s, uint32_t code, const std::string &text) {
    if (!s.fileTried) {
        s.fileTried = true;
        const char *path = std::getenv("AP_LOG_FILE");
        s.file = std::fopen(path && *path ? path : "/tmp/apd.log", "a");
    }
    if (!s.file) return;
    time_t now = plat_time(nullptr);
    struct tm tm;
    gmtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::fprintf(s.file, "%s 0x%08X %s\n", stamp, code, text.c_str());
    std::fflush(s.file);
}

}  // namespace

// First match in table order: some codes appear twice and the first wins.
const char *syslogLookup(uint32_t code) {
    const LogRelatedEntry *t = currentTable();
    if (!t) return nullptr;
    for (; t->code != kTableEnd; ++t)
        if (t->code == code) return t->text;
    return nullptr;
}

std::string syslogRender(uint32_t code, const LogWord words[6]) {
    static const LogWord zeros[6] = {};
    if (!words) words = zeros;
    std::string out;
    const char *text = syslogLookup(code);
    if (!text) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "code 0x%08X", code);
        out = buf;
        for (int i = 0; i < 6; ++i) {
            std::snprintf(buf, sizeof buf, " 0x%lx", static_cast<unsigned long>(words[i]));
            out += buf;
        }
        return out;
    }
    size_t n = strnlen(text, sizeof(LogRelatedEntry::text));
    std::string fmt(text, n);
    int next = 0;
    for (const char *p = fmt.c_str(); *p;) {
        if (*p != '%') {
            out += *p++;
        } else if (p[1] == '%') {
            out += '%';
            p += 2;
        } else {
            renderOne(out, p, words, next);
        }
    }
    return out;
}

int syslogAddWords(uint32_t code, const LogWord words[6]) {
    syslog_test::Record r{};
    r.code = code;
    if (words) std::memcpy(r.words, words, sizeof r.words);
    r.text = syslogRender(code, r.words);
    journal::recordf(journal::Kind::Log, "log 0x%08X %s", code, r.text.c_str());
    LogState &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    writeFile(s, code, r.text);
    s.ring.push_back(std::move(r));
    if (s.ring.size() > kRingSize) s.ring.pop_front();
    return 0;
}

void debugInfo(uint32_t id, int debugSwitch, const char *format, ...) {
    if (!debugSwitch || !format) return;
    va_list ap;
    va_start(ap, format);
    std::vprintf(format, ap);
    va_end(ap);
    std::fflush(stdout);
}

namespace syslog_test {

std::vector<Record> records() {
    LogState &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return {s.ring.begin(), s.ring.end()};
}

void clear() {
    LogState &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.ring.clear();
}

void useTable(const LogRelatedEntry *table) {
    LogState &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.table = table;
    s.tableSet = true;
}

void useLogFile(const char *path) {
    LogState &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.file) std::fclose(s.file);
    s.file = path ? std::fopen(path, "a") : nullptr;
    s.fileTried = true;
}

void useDaemonTable() {
    LogState &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.tableSet = false;
}

}  // namespace syslog_test

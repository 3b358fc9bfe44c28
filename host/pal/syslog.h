// System log service. Argument words are pointer-sized on the host (they
// hold 32-bit text pointers on the device); the text of a code comes from the
// daemon's exported table, rendered with %s %d %x %% only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

using LogWord = intptr_t;
static_assert(sizeof(LogWord) == sizeof(void *), "a word holds a text pointer");
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(LogWord) == 4, "the device's argument words are 32 bits");
#endif

// One record of the daemon's exported log text table: 220 bytes, the code
// little-endian, then the text NUL-padded. The table ends with code
// 0xFFFFFFFF. The daemon defines it; the log service only reads it.
struct LogRelatedEntry {
    uint32_t code;
    char text[216];
};
static_assert(sizeof(LogRelatedEntry) == 220);
static_assert(offsetof(LogRelatedEntry, text) == 4);
extern "C" const LogRelatedEntry logRelatedTbl_en[];

int syslogAddWords(uint32_t code, const LogWord words[6]);

template <typename T>
constexpr LogWord toLogWord(T v) {
    if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
        return reinterpret_cast<LogWord>(v);
    else if constexpr (std::is_enum_v<T>)
        return static_cast<LogWord>(static_cast<std::underlying_type_t<T>>(v));
    else
        return static_cast<LogWord>(v);
}

template <typename... A>
inline int syslogAdd(uint32_t code, A... args) {
    static_assert(sizeof...(A) <= 6, "syslogAdd takes at most six argument words");
    LogWord w[6] = {toLogWord(args)...};
    return syslogAddWords(code, w);
}

// Prints the line to standard output when the debug switch is set.
void debugInfo(uint32_t id, int debugSwitch, const char *format, ...) __attribute__((format(printf, 3, 4)));

// The table text of a code (first match in table order), null when absent.
const char *syslogLookup(uint32_t code);

// Text of a code with its argument words rendered; used by the log service
// and by tests. Conversions: %s (a null word shows "(null)"), %d %i %c as
// signed 32-bit, %u %x %X as unsigned 32-bit, %% a percent sign, with flags,
// a width up to 99 and a precision; anything else, and every conversion after
// the sixth word, is shown as written. A code missing from the table renders
// as "code 0x%08X" followed by its six words in hex.
std::string syslogRender(uint32_t code, const LogWord words[6]);

namespace syslog_test {
struct Record {
    uint32_t code;
    LogWord words[6];
    std::string text;
};
std::vector<Record> records();  // oldest first, bounded ring
void clear();
// Renders from this table instead of the daemon's (null: as if absent).
void useTable(const LogRelatedEntry *table);
void useDaemonTable();
// Appends to this file from now on (null: no file).
void useLogFile(const char *path);
}  // namespace syslog_test

// Records go to a ring (syslog_test::records), to the journal (Kind::Log)
// and as lines to the file $AP_LOG_FILE (default /tmp/apd.log).

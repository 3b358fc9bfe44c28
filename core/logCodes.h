// Event codes of the system log, one name per record of the log text table
// (core/logTable.inc, in table order). The log service reads the texts from
// logRelatedTbl_en; nothing in the daemon takes a code apart.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>

#include "pal/syslog.h"

#define LOG_REC(code, name, text) inline constexpr uint32_t name = code;
#include "core/logTable.inc"
#undef LOG_REC

inline constexpr uint32_t LOG_TABLE_END = 0xFFFFFFFF;
inline constexpr int LOG_TABLE_RECORDS = 308;  // the end record included

// Records in logRelatedTbl_en. The log service refers to the table weakly,
// so start-up calls this to link the table into the daemon.
int logRelatedTblCount();

namespace logcodes {
struct Text {
    uint32_t code;
    const char *text;
};
inline constexpr Text kTexts[] = {
#define LOG_REC(code, name, text) {code, text},
#include "core/logTable.inc"
#undef LOG_REC
};
static_assert(std::size(kTexts) + 1 == LOG_TABLE_RECORDS);

// Placeholder kinds in order: 's' a text, 'n' a number (%d, %x, %08x).
constexpr char placeholderKind(const char *text, size_t index) {
    for (const char *p = text; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p >= '0' && *p <= '9') ++p;
        char kind = *p == 's' ? 's' : (*p == 'd' || *p == 'x') ? 'n' : '?';
        if (index-- == 0) return kind;
        if (!*p) break;
    }
    return 0;
}

constexpr size_t placeholderCount(const char *text) {
    size_t n = 0;
    while (placeholderKind(text, n)) ++n;
    return n;
}

template <typename T>
constexpr bool fits(char kind) {
    using U = std::decay_t<T>;
    if (kind == 's')
        return std::is_same_v<U, const char *> || std::is_same_v<U, char *>;
    if (kind == 'n') return std::is_integral_v<U> || std::is_enum_v<U>;
    return false;
}

template <typename... A, size_t... I>
constexpr bool argsFit(const char *text, std::index_sequence<I...>) {
    (void)text;  // a code without arguments reads no placeholder
    return (fits<A>(placeholderKind(text, I)) && ...);
}
}  // namespace logcodes

// Text of the first record with the code (the table's own lookup rule), or
// null for a code without a record.
constexpr const char *logCodeText(uint32_t code) {
    for (const auto &t : logcodes::kTexts)
        if (t.code == code) return t.text;
    return nullptr;
}

// syslogAdd with the code's text checked at compile time: the code has a
// record, and the arguments match its placeholders in number and kind, so a
// number never reaches a %s.
template <uint32_t Code, typename... A>
inline int logEvent(A... args) {
    constexpr const char *text = logCodeText(Code);
    static_assert(text != nullptr, "log code without a text record");
    static_assert(logcodes::placeholderCount(text) == sizeof...(A), "argument count differs from the text");
    static_assert(logcodes::argsFit<A...>(text, std::index_sequence_for<A...>{}), "argument kind differs from the text");
    return syslogAdd(Code, args...);
}

// A code raised without a record in the table, so with no text (the SSH
// version switches): the code is checked to have none.
template <uint32_t Code>
inline int logEventUntexted() {
    static_assert(logCodeText(Code) == nullptr, "log code with a text record: raise it with logEvent");
    return syslogAdd(Code);
}

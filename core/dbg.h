// Debug output of the modules, in two kinds with distinct names:
//   AP_DEBUG, AP_LINE, AP_ASSERT_PRINT and AP_FAIL_PRINT only print;
//   AP_CHECK_RET prints and returns from the caller when the check fails.
// Each module names its forms once, e.g.
//   #define MSSID_DBG(fmt, ...) AP_DEBUG(stdout, debugMssid, AP_TAGGED("mssid", "debug"), fmt __VA_OPT__(,) __VA_ARGS__)
#pragma once
#include <atomic>
#include <cstdio>

// head is a format taking the function name and the line, then fmt follows.
#define AP_DEBUG(stream, flag, head, fmt, ...) AP_DEBUG_FN(stream, flag, head, __func__, fmt __VA_OPT__(, ) __VA_ARGS__)
// The same for a line that names another function than the one it is in.
#define AP_DEBUG_FN(stream, flag, head, func, fmt, ...)                                            \
    do {                                                                                           \
        if ((flag).load(std::memory_order_relaxed))                                                \
            std::fprintf(stream, head fmt, func, __LINE__ __VA_OPT__(, ) __VA_ARGS__);             \
    } while (0)
// The same line on standard output whatever the switches say.
#define AP_LINE(head, fmt, ...) AP_LINE_AT(head, __func__, __LINE__, fmt __VA_OPT__(, ) __VA_ARGS__)
// The same in a helper, in its caller's name and line.
#define AP_LINE_AT(head, func, line, fmt, ...) std::printf(head fmt, func, line __VA_OPT__(, ) __VA_ARGS__)
// "<mssid>[debug]func(line): "
#define AP_TAGGED(tag, level) "<" tag ">[" level "]%s(%d): "

// "[ASSERT]<head>func(line): cond" on standard error; carries on.
#define AP_ASSERT_PRINT(head, cond) AP_ASSERT_PRINT_AT(head, __func__, __LINE__, #cond)
// The same for a check made in a helper, in its caller's name and line.
#define AP_ASSERT_PRINT_AT(head, func, line, text) std::fprintf(stderr, "[ASSERT]" head "%s(%d): %s\n", func, line, text)

// "[func line]what assert failed: !!!text!!!" on standard output.
#define AP_FAIL_PRINT(func, what, ...)                                 \
    do {                                                               \
        std::printf("[%s %d]" what " assert failed: !!!", func, __LINE__); \
        std::printf(__VA_ARGS__);                                      \
        std::printf("!!!\r\n");                                        \
    } while (0)
// When cond is false: the line above, then return ret.
#define AP_CHECK_RET(cond, ret, what, ...)                \
    do {                                                  \
        if (!(cond)) {                                    \
            AP_FAIL_PRINT(__func__, what, __VA_ARGS__);   \
            return ret;                                   \
        }                                                 \
    } while (0)

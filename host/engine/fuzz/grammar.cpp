// Fuzz target: CLI lines through the tokenizer, the matcher, "?" help,
// completion and a session, over a table shaped like the device's.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/cli_grammar.h"
#include "engine/cli_server.h"
#include "engine/engine_host.h"
#include "engine/zux.h"

namespace {

// Runs arbitrary bytes through the command grammar, first by direct calls to the tokenizer,
// matcher, help and completion, then line by line in one session. The first byte picks the mode
// and the rest is the text. Setup fills a table whose patterns all lead to one handler, which
// prints the parameter t, or an empty text when there is none.
int l_ok(ZuxEnv *env, ZuxParams *args) {
    std::string v;
    zux_param_get_jumbo_str(args, "t", v);
    zux_print(env, v.c_str());
    return 0;
}

int l_conv(const char *w, int32_t *v) {
    if (w[0] != 'U') return -1;
    *v = static_cast<int32_t>(std::string(w).size());
    return 0;
}

// The first number picks the base and the second counts from 1: 1/0/1 gives 0x20 and 1/1/3 gives
// 0x52.
int l_radio(const char *w, int32_t *v) {
    int b = 0, n = 0;
    if (std::sscanf(w, "1/%d/%d", &b, &n) != 2 || b < 0 || b > 1 || n < 1 || n > 16) return -1;
    *v = (b ? 0x50 : 0x20) + n - 1;
    return 0;
}

int l_register() {
    zux_function_register(1, "h", l_ok);
    return 0;
}

void l_setup() {
    engine_config().consoleFile = "/dev/null";
    zux_process_init(l_register, nullptr, 2);
    cli_grammar_converter("tz", l_conv, "UTC");
    cli_grammar_converter("dot11radio", l_radio, "1/B/N");
    static const char *patterns[] = {
        "system-time ntp {a:tz} {b:ipv4} {c:ipv4} {d:int(1-30)}",
        "system-time manual {t:text(32)} [{u:int}]",
        "access-ctrl {t:word} subnet {ip:ipaddr} {m:int(0-32)}",
        "access-ctrl {t:word} mode (allow {x=1} | deny {x=0})",
        "mac-block mac {t:mac} [vlan {v:uint(1-4094)}]",
        "radio-mode {t:enum(dot11b=1|dot11g=2|dot11ng=4)}",
        "band {t:enum(2.4GHz|5GHz)}",
        "description {t:line}",
        "scheduler profile rule add profile-name {t:text} [day (Monday|Tuesday) {d:int(0-1)}] [start-time {s:word}]",
        "[no] shutdown",
    };
    for (const char *p : patterns) cli_grammar_add(CliMode::Config, p, "h");
    cli_grammar_add(CliMode::Radio, "channel {t:int(0-196)}", "h");
    cli_grammar_add_block(CliMode::Config, "ssid {t:text(32)} dot11radio {radioPort:dot11radio}", "h", CliMode::Ssid);
    cli_grammar_add(CliMode::Ssid, "security wpa-psk version {v:int(1-3)} key {t:text(64)}", "h");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A static initialiser runs once per process, so repeated inputs do not add the patterns
    // again.
    static bool ready = (l_setup(), true);
    (void)ready;
    if (size == 0) return 0;
    auto mode = static_cast<CliMode>(data[0] % 5);
    std::string line(reinterpret_cast<const char *>(data + 1), size - 1);
    std::vector<CliToken> toks;
    size_t col;
    cli_tokenize(line, toks, &col);
    CliMatch m = cli_grammar_match(mode, line);
    // An error column equal to the line's length is allowed, as the error may lie at the end of
    // the line.
    if (m.status == CliMatchStatus::Invalid && m.errCol > line.size()) __builtin_trap();
    cli_grammar_help(mode, line);
    cli_grammar_complete(mode, line);
    // The session starts in Exec or Config only; the other modes picked above fall back to Config.
    CliSession *s = cli_session_new(mode == CliMode::Exec ? CliMode::Exec : CliMode::Config, [](const char *) {},
                                    nullptr);
    size_t b = 0;
    // The <= also runs the empty rest after a final newline: "a\n" executes "a" and then "".
    while (b <= line.size()) {  // each line of the input in one session
        size_t e = line.find('\n', b);
        if (e == std::string::npos) e = line.size();
        cli_session_exec(s, line.substr(b, e - b));
        b = e + 1;
    }
    cli_session_free(s);
    return 0;
}

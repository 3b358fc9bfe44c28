// Engine figures: handler dispatch by name, and CLI lines per second through
// the grammar with a table of a few hundred patterns.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/cli_grammar.h"
#include "engine/cli_server.h"
#include "engine/engine_host.h"
#include "engine/zux.h"

namespace {

// Three benchmarks share l_setup, which registers 400 handlers that do nothing and ties one
// Config-mode pattern to each, so the figures show the engine's own cost and not a handler's. One
// runs handlers straight by name, one only matches lines against the patterns, and one passes a
// whole line through a CLI session. Each calls l_setup first, so they can run alone or in any
// order.
constexpr int kHandlers = 400;
int l_nop(ZuxEnv *, ZuxParams *) { return 0; }
std::vector<std::string> g_names;

// The benchmark library may call a benchmark function several times while it settles the iteration
// count; the flag keeps handlers and patterns from being added twice.
void l_setup() {
    static bool done = false;
    if (done) return;
    done = true;
    engine_config().consoleFile = "/dev/null";
    zux_process_init(nullptr, nullptr, 2);
    for (int i = 0; i < kHandlers; i++) {
        g_names.push_back("zux_cli_module" + std::to_string(i / 10) + "_cmd" + std::to_string(i));
        zux_function_register(1, g_names.back().c_str(), l_nop);
    }
    // Patterns shaped like the device's: a module word, a verb, typed values.
    for (int i = 0; i < kHandlers; i++) {
        // For i = 120 this gives "module12 verb0" with the integer shape, as 120 % 4 is 0, bound
        // to zux_cli_module12_cmd120; "module12 verb0 500" fits it.
        std::string m = "module" + std::to_string(i / 10), v = "verb" + std::to_string(i % 10);
        std::string p;
        switch (i % 4) {
        case 0: p = m + " " + v + " {value:int(0-1000)}"; break;
        case 1: p = m + " " + v + " {name:text(32)} [priority {prio:int(1-8)}]"; break;
        case 2: p = m + " " + v + " {ip:ipv4} {mask:int(0-32)}"; break;
        case 3: p = m + " " + v + " (enable {status=1} | disable {status=0})"; break;
        }
        cli_grammar_add(CliMode::Config, p.c_str(), g_names[static_cast<size_t>(i)].c_str());
    }
}

void BM_ExecuteByName(benchmark::State &state) {
    l_setup();
    static int key;
    zux_add_conn_env(0, &key);
    ZuxParamsHolder p;
    zux_param_set_int(p, "config_type", 1);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zux_execute(&key, 0, 2, g_names[i].c_str(), p));
        // 7 shares no factor with 400, so the walk visits every name before repeating: 0, 7, ...
        // 399, then 6.
        i = (i + 7) % g_names.size();
    }
    zux_delete_conn_env(0, &key);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExecuteByName);

void BM_GrammarMatch(benchmark::State &state) {
    l_setup();
    const std::vector<std::string> lines = {
        "module12 verb0 500", "module7 verb1 \"Guest Net\" priority 3", "module33 verb2 192.168.1.0 24",
        "module39 verb3 enable", "mod20 verb1 plain",
    };
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cli_grammar_match(CliMode::Config, lines[i]));
        i = (i + 1) % lines.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("lines through a table of " + std::to_string(kHandlers) + " patterns");
}
BENCHMARK(BM_GrammarMatch);

void BM_SessionLine(benchmark::State &state) {
    l_setup();
    CliSession *s = cli_session_new(CliMode::Config, [](const char *) {}, nullptr);
    // The session is in Config mode, where the patterns were added, and its output callback drops
    // the text.
    for (auto _ : state) benchmark::DoNotOptimize(cli_session_exec(s, "module12 verb0 500\r"));
    cli_session_free(s);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SessionLine);

}  // namespace

// Running configuration: a build of about 1 MB from many producers, an
// unchanged save of it, and the boot replay's lines per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cli_core.h"
#include "core/core.h"
#include "device/nvram.h"
#include "engine/cli_grammar.h"
#include "engine/engine_host.h"
#include "pal/product.h"

namespace {

constexpr int kProducers = 40;
constexpr int kLinesEach = 1300;  // about 25 bytes a line: ~1.3 MB in all

int l_bigProducer(ZuxEnv *env, ZuxParams *args) {
    int32_t type = -1;
    zux_param_get_int(args, "config_type", &type);
    if (type != 1) return -1;
    for (int i = 0; i < kLinesEach; ++i) zux_printf(env, "mac-filter add %06d list", i);
    return 1;
}

// Counts the calls of l_noop, which lets BM_ReplayMixedLines prove that its lines were really
// carried out.
int g_calls = 0;
int l_noop(ZuxEnv *, ZuxParams *) {
    g_calls++;
    return 0;
}

// Also the mark that l_setup has run: empty means not yet.
std::string g_root;

void l_cleanup() { std::filesystem::remove_all(g_root); }

void l_setup() {
    if (!g_root.empty()) return;
    // A writable array is needed because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/cfgbenchXXXXXX";
    g_root = mkdtemp(tmpl);
    // Registered after g_root was constructed, so at exit it runs before that string is destroyed.
    std::atexit(l_cleanup);
    const char *src = std::getenv("AP_SOURCE_DIR");
    std::string conf = std::string(src ? src : ".") + "/host/pal/product.default.conf";
    if (!product::load(conf).empty()) std::abort();
    // Paths and nvram are redirected ahead of the init calls, so what those read and write stays
    // in the temporary folder and in memory.
    cli_core_test::setPathRoot(g_root);
    nvram_test::useMemoryStore();
    zux_test_reset();
    do_zux_process_init();
    cli_core_init();
    // The reset has to come before the loop, or it would take the bench producers away again.
    cli_core_test::resetRegistry();
    for (int i = 0; i < kProducers; ++i) {
        const std::string name = "bench_producer_" + std::to_string(i);
        // The same name is used twice: first it is bound to the function, then the running
        // configuration refers to the producer by it.
        zux_function_register(1, name.c_str(), l_bigProducer);
        cli_running_config_register(kCoreProcess, 0, name.c_str(), 50);
    }
    cli_server_set_ready(true);
}

// After l_build, env points into buf. A copy of this struct would still point into the original's
// buffer, so it is passed by reference.
struct Built {
    std::vector<char> buf = std::vector<char>(kConfigBufSize);
    ConfigEnv env{};
};

// Clears the text and the environment, so that each build starts from the same state and no length
// carries over from the last one.
void l_build(Built &b) {
    std::fill(b.buf.begin(), b.buf.end(), '\0');
    b.env = ConfigEnv{};
    // Must follow the assignment above, which wipes the pointer.
    b.env.pConfigData = b.buf.data();
    ucPreGetConfig(&b.env);
    CliCoreLock lock(cliCoreBuildMutex());
    cli_build_running_config(&b.env, 0, ucModuleOutput);
}

void BM_BuildRunningConfig(benchmark::State &state) {
    l_setup();
    Built b;
    for (auto _ : state) {
        l_build(b);
        benchmark::DoNotOptimize(b.env.length);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * b.env.length);
    state.counters["bytes"] = double(b.env.length);
}
BENCHMARK(BM_BuildRunningConfig)->Unit(benchmark::kMillisecond);

void BM_UnchangedSave(benchmark::State &state) {
    l_setup();
    Built b;
    l_build(b);
    // Takes in one more byte, which the fill in l_build left zero; the files written for the
    // replays below end in a zero byte too.
    b.env.length += 1;
    // The first save is done outside the timed loop, so the saves inside it meet a configuration
    // that is already stored.
    if (ucSave(&b.env) != 0) state.SkipWithError("first save failed");
    for (auto _ : state) benchmark::DoNotOptimize(ucSave(&b.env));
    state.SetBytesProcessed(int64_t(state.iterations()) * b.env.length);
}
BENCHMARK(BM_UnchangedSave)->Unit(benchmark::kMillisecond);

void BM_ReplayLines(benchmark::State &state) {
    l_setup();
    zux_function_register(1, "bench_replay_noop", l_noop);
    cli_grammar_add(CliMode::Config, "benchreplay {n:int} name {s:word}", "bench_replay_noop");
    const int lines = int(state.range(0));
    std::string text = "!bench\r\n#\r\n";
    for (int i = 0; i < lines; ++i) text += "benchreplay " + std::to_string(i) + " name w" + std::to_string(i) + "\r\n";
    text += "end\r\n";
    const std::string file = cli_core_path::config();
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the first load reads it.
    std::ofstream(file, std::ios::binary) << text << '\0';
    for (auto _ : state) ucLoadStartupConfig();
    state.SetItemsProcessed(int64_t(state.iterations()) * lines);
}
BENCHMARK(BM_ReplayLines)->Arg(5000)->Unit(benchmark::kMillisecond);

// The replay's cost per line besides its handlers' own work: a grammar the
// size of the daemon's (40 command words of 15 patterns each, with numbers,
// texts, addresses, word choices, optional parts and blocks) and lines
// spread over all of it, each reaching a handler that does nothing.
void l_mixedGrammar() {
    // The benchmark calls this for each line count, but the patterns may be added only once per
    // process.
    static bool done = false;
    if (done) return;
    done = true;
    zux_function_register(1, "bench_mixed_noop", l_noop);
    // The mode must exist before the block command that enters it and the inner commands that live
    // in it.
    const CliMode block = cli_grammar_mode_add("benchBlock", "config-bench");
    for (int w = 0; w < 40; ++w) {
        const std::string k = "word" + std::to_string(w);
        const std::string forms[] = {
            k + " enable {status=1}",
            k + " disable {status=0}",
            k + " name {name:text(32)}",
            k + " port {port:int(1-8)} speed {speed:enum(auto=0|ten=1|hundred=2)}",
            k + " server {server:ipaddr} [backup {backup:ipaddr}]",
            k + " list {name:text(32)} subnet {ip:ipaddr} {mask:int(0-32)}",
            k + " mac {mac:mac} (allow {mode=1} | deny {mode=0})",
            k + " timeout {seconds:uint(1-3600)}",
            k + " mode {mode:enum(a|b|c|d)}",
            k + " description {text:line}",
            "no " + k + " name",
            "no " + k + " server",
            "no " + k + " list {name:text(32)}",
            "no " + k + " mac {mac:mac}",
            k + " level {level:int(0-7)} [priority {prio:int(0-7)}]",
        };
        for (const auto &f : forms) cli_grammar_add(CliMode::Config, f.c_str(), "bench_mixed_noop", "A bench command");
    }
    cli_grammar_add_block(CliMode::Config, "benchblock {id:int(1-16)}", "bench_mixed_noop", block, "A block");
    for (int w = 0; w < 10; ++w)
        cli_grammar_add(block, ("inner" + std::to_string(w) + " {value:int(0-100)} [{name:text(16)}]").c_str(),
                        "bench_mixed_noop", "A block command");
}

// Picks the word by i % 40 and the form by i % 12, and keeps the values within the patterns'
// ranges. For i = 14 that is word14 and case 2, with port 1 + 14 % 8 = 7: "word14 port 7 speed
// hundred".
std::string l_mixedLine(int i) {
    const std::string k = "word" + std::to_string(i % 40);
    switch (i % 12) {
    case 0: return k + " enable";
    case 1: return k + " name \"guest list " + std::to_string(i) + "\"";
    case 2: return k + " port " + std::to_string(1 + i % 8) + " speed hundred";
    case 3: return k + " server 10.0." + std::to_string(i % 250) + ".1 backup 10.1.0.1";
    case 4: return k + " list lab" + std::to_string(i % 9) + " subnet 192.168." + std::to_string(i % 250) + ".0 24";
    // 10 + i % 90 stays between 10 and 99, so the last part of the address has two digits.
    case 5: return k + " mac 00:11:22:33:44:" + std::to_string(10 + i % 90) + " deny";
    case 6: return k + " timeout " + std::to_string(1 + i % 3600);
    case 7: return k + " description the hall, floor " + std::to_string(i % 9);
    case 8: return "no " + k + " list lab" + std::to_string(i % 9);
    case 9: return k + " level 3 priority 5";
    // Opens the block that the next line, case 11, needs, so lines must be produced with i rising
    // by one. Both line counts used, 10000 and 50000, end on another case and leave no block open.
    case 10: return "benchblock " + std::to_string(1 + i % 16);
    default: return "inner" + std::to_string(i % 10) + " 42 x";
    }
}

void BM_ReplayMixedLines(benchmark::State &state) {
    l_setup();
    l_mixedGrammar();
    const int lines = int(state.range(0));
    std::string text = "!bench\r\n#\r\n";
    for (int i = 0; i < lines; ++i) {
        text += l_mixedLine(i) + "\r\n";
        if (i % 12 == 11) text += "#\r\n";  // the block ends as a module's does
    }
    text += "end\r\n";
    const std::string file = cli_core_path::config();
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << text << '\0';
    // Earlier runs counted too, so the total starts again here.
    g_calls = 0;
    for (auto _ : state) ucLoadStartupConfig();
    state.SetItemsProcessed(int64_t(state.iterations()) * lines);
    // A line that the grammar refused would cost less and flatter the figure. The header, "#" and
    // "end" lines reach no handler and are not part of the expected count.
    if (g_calls != int(state.iterations()) * lines) state.SkipWithError("a line did not reach its handler");
}
BENCHMARK(BM_ReplayMixedLines)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

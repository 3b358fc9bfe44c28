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

int l_noop(ZuxEnv *, ZuxParams *) { return 0; }

std::string g_root;

void l_cleanup() { std::filesystem::remove_all(g_root); }

void l_setup() {
    if (!g_root.empty()) return;
    char tmpl[] = "/tmp/cfgbenchXXXXXX";
    g_root = mkdtemp(tmpl);
    std::atexit(l_cleanup);
    const char *src = std::getenv("AP_SOURCE_DIR");
    std::string conf = std::string(src ? src : ".") + "/host/pal/product.default.conf";
    if (!product::load(conf).empty()) std::abort();
    cli_core_test::setPathRoot(g_root);
    nvram_test::useMemoryStore();
    zux_test_reset();
    do_zux_process_init();
    cli_core_init();
    cli_core_test::resetRegistry();
    for (int i = 0; i < kProducers; ++i) {
        const std::string name = "bench_producer_" + std::to_string(i);
        zux_function_register(1, name.c_str(), l_bigProducer);
        cli_running_config_register(kCoreProcess, 0, name.c_str(), 50);
    }
    cli_server_set_ready(true);
}

struct Built {
    std::vector<char> buf = std::vector<char>(kConfigBufSize);
    ConfigEnv env{};
};

void l_build(Built &b) {
    std::fill(b.buf.begin(), b.buf.end(), '\0');
    b.env = ConfigEnv{};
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
    b.env.length += 1;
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
    std::ofstream(file, std::ios::binary) << text << '\0';
    for (auto _ : state) ucLoadStartupConfig();
    state.SetItemsProcessed(int64_t(state.iterations()) * lines);
}
BENCHMARK(BM_ReplayLines)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

// The interface subsystem's frequent paths: a switch port's state through
// the et tool (the LAN link watch reads one or two a second; target: median
// under 10 ms), interface lookups by name, and the CLI's vlan-list parsing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/cli_core.h"
#include "core/core.h"
#include "engine/engine_host.h"
#include "net/hlistHash.h"
#include "net/netifCli.h"
#include "net/swNetif.h"
#include "net/swSwitch.h"
#include "pal/product.h"

namespace {

void BM_SwitchPortState(benchmark::State &state) {
    std::string root = std::string(AP_BENCH_SOURCE_DIR);
    product::load(root + "/host/pal/product.default.conf");
    unsetenv("AP_JOURNAL");
    std::string tools = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools";
    setenv("PATH", (tools + ":" + getenv("PATH")).c_str(), 1);
    char tmpl[] = "/tmp/netbench-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    setenv("ET_STATE", (dir + "/et_state").c_str(), 1);
    unsetenv("ET_LOG");
    // Link up at 1000 full: the full four reads of a port state.
    std::string preset = "echo 'reg 1 0 1' > " + dir + "/et_state && echo 'reg 1 4 2' >> " + dir +
                         "/et_state && echo 'reg 1 8 1' >> " + dir + "/et_state";
    if (system(preset.c_str()) != 0) state.SkipWithError("cannot preset the switch registers");
    for (auto _ : state) {
        SwitchPortState st{};
        st.port = 0;
        benchmark::DoNotOptimize(swSwitchGetPortState(&st));
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SwitchPortState)->Unit(benchmark::kMillisecond);

struct Obj {
    char name[32];
    hlist_hash_node node;
};

void BM_HashLookup(benchmark::State &state) {
    hlist_hash *t = hlist_hash_new(
        [](const void *o) { return hlist_hash_string(static_cast<const Obj *>(o)->name, uint32_t(strlen(static_cast<const Obj *>(o)->name)), 0); },
        [](const void *k) { return hlist_hash_string(k, uint32_t(strlen(static_cast<const char *>(k))), 0); },
        [](const void *o, const void *k) { return int(strcmp(static_cast<const Obj *>(o)->name, static_cast<const char *>(k)) == 0); },
        [](void *o) { return &static_cast<Obj *>(o)->node; },
        [](hlist_hash_node *n) { return static_cast<void *>(reinterpret_cast<char *>(n) - offsetof(Obj, node)); }, 1024);
    std::vector<Obj> objs(size_t(state.range(0)));
    for (size_t i = 0; i < objs.size(); i++) {
        snprintf(objs[i].name, sizeof objs[i].name, "wl%zu.%zu", i / 8, i % 8);
        hlist_hash_add(t, &objs[i]);
    }
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(hlist_hash_get(t, objs[i++ % objs.size()].name));
    hlist_hash_free(t);
}
BENCHMARK(BM_HashLookup)->Arg(16)->Arg(1000);

void BM_VlanList(benchmark::State &state) {
    std::vector<VlanRange> out;
    for (auto _ : state) benchmark::DoNotOptimize(netif_cli_vlan_list("bench", "1-4,7,9-12,20,30-33", out));
}
BENCHMARK(BM_VlanList);

// The boot replay of "vlan N" lines for VLANs that already exist (a second
// replay of the same file): the switch already holds each entry.
void BM_VlanReplay(benchmark::State &state) {
    const std::string root = std::string(AP_BENCH_SOURCE_DIR);
    product::load(root + "/host/pal/product.default.conf");
    unsetenv("AP_JOURNAL");
    const std::string tools = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools";
    setenv("PATH", (tools + ":" + getenv("PATH")).c_str(), 1);
    char tmpl[] = "/tmp/netbench-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    setenv("ET_STATE", (dir + "/et_state").c_str(), 1);
    unsetenv("ET_LOG");
    cli_core_test::setPathRoot(dir);
    zux_test_reset();
    do_zux_process_init();
    cli_core_init();
    netif_cli_register();
    cli_server_set_ready(true);
    const int lines = int(state.range(0));
    std::string text = "!bench\r\n#\r\n";
    for (int i = 0; i < lines; ++i) text += "vlan " + std::to_string(2 + i) + "\r\n";
    text += "end\r\n";
    const std::string file = cli_core_path::config();
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << text << '\0';
    ucLoadStartupConfig();  // the first replay creates the VLANs and their switch entries
    for (auto _ : state) ucLoadStartupConfig();
    state.SetItemsProcessed(int64_t(state.iterations()) * lines);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_VlanReplay)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

// The wireless driver's start-up (register set-up, ~168 000 parameter
// removals, the defaults, the interface map) and the station paths that
// monitoring and the MAC filter run often. Target: the whole start-up well
// under a second; a 128-station list well under a millisecond.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "device/journal.h"
#include "device/nvram.h"
#include "device/runner.h"
#include "device/wlsim.h"
#include "pal/product.h"
#include "platform/adWlanFrame.h"
#include "platform/adWlanSta.h"

namespace {

void prepare() {
    std::string root = std::filesystem::path(__FILE__).parent_path().parent_path();
    product::load(root + "/host/pal/product.default.conf");
    unsetenv("AP_JOURNAL");
    runner_test::setDryRun(true, 0);
    wlsim_test::useMemoryState();
}

void BM_DriverStartUp(benchmark::State &state) {
    prepare();
    nvram_test::useMemoryStore();
    for (auto _ : state) {
        benchmark::DoNotOptimize(adWlanInit());
        journal::clear();
    }
}
BENCHMARK(BM_DriverStartUp)->Unit(benchmark::kMillisecond);

// As in the sandbox: the shared live store and the journal file.
void BM_DriverStartUpShared(benchmark::State &state) {
    prepare();
    char tmpl[] = "/tmp/wldrvbench-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    setenv("AP_NVRAM_DIR", (dir + "/live").c_str(), 1);
    setenv("AP_NVRAM_COMMITTED", (dir + "/committed").c_str(), 1);
    setenv("AP_JOURNAL", (dir + "/journal.log").c_str(), 1);
    nvram_test::useEnvironmentStore();
    for (auto _ : state) {
        benchmark::DoNotOptimize(adWlanInit());
        nvram_sync();
        journal::clear();
    }
    nvram_test::useMemoryStore();
    unsetenv("AP_NVRAM_DIR");
    unsetenv("AP_NVRAM_COMMITTED");
    unsetenv("AP_JOURNAL");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DriverStartUpShared)->Unit(benchmark::kMillisecond);

void addStations(const char *bss, int n) {
    for (int i = 0; i < n; i++) {
        wlsim::Station t;
        t.mac = {0x00, 0x1A, 0x2B, 0x3C, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
        t.rssi[0] = -50;
        wlsim_test::addStation(bss, t);
    }
}

void BM_StationList128(benchmark::State &state) {
    prepare();
    nvram_test::useMemoryStore();
    nvram_set("wl0.1_ifname", "wl0.1");
    addStations("wl0.1", 128);
    std::vector<WlanStaInfo> rows(kWlanStaListMax);
    uint32_t count = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(adWlanStationListGet("wl0.1", &count, rows.data()));
        journal::clear();
    }
}
BENCHMARK(BM_StationList128)->Unit(benchmark::kMicrosecond);

// Allow mode with an empty list removes all 128 stations: one tool run each.
void BM_RestrictModeDeauth128(benchmark::State &state) {
    prepare();
    nvram_test::useMemoryStore();
    addStations("wl0.1", 128);
    for (auto _ : state) {
        benchmark::DoNotOptimize(adWlanMacRestrictModeSet("wl0.1", 2));
        journal::clear();
    }
}
BENCHMARK(BM_RestrictModeDeauth128)->Unit(benchmark::kMicrosecond);

}  // namespace

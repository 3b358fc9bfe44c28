// The driver start-up's nvram churn: ~163 600 unsets, mostly of absent keys,
// then ~170 sets. Target: well under a second for the whole start-up.
#include "device/journal.h"
#include "device/nvram.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr const char *kVapKeys[] = {
    "ssid", "ipconfig_index", "guest", "closed", "wpa_psk", "auth", "wep", "auth_mode",
    "crypto", "akm", "bss_enabled", "bss_maxassoc", "wme_bss_disable", "ifname", "unit",
    "ap_isolate", "macmode", "maclist", "maxassoc", "mode", "radio", "radius_ipaddr",
    "radius_port", "radius_key", "key", "key1", "key2", "key3", "key4", "wpa_gtk_rekey", "nas_dbg"};

// The shape of the start-up: per unit, 127 radio keys and the per-VAP clearing.
void startUpChurn() {
    char key[100];
    for (int unit = 0; unit < 256; ++unit) {
        for (int k = 0; k < 127; ++k) {
            snprintf(key, sizeof key, "wl%d_param%d", unit, k);
            nvram_unset(key);
        }
        for (int j = 0; j < 16; ++j)
            for (const char *p : kVapKeys) {
                snprintf(key, sizeof key, "wl%d.%d_%s", unit, j, p);
                nvram_unset(key);
            }
    }
    for (int i = 0; i < 170; ++i) {
        snprintf(key, sizeof key, "wl_default%d", i);
        nvram_set(key, "value");
    }
}

void BM_StartUpChurnMemory(benchmark::State &state) {
    unsetenv("AP_JOURNAL");
    nvram_test::useMemoryStore();
    for (auto _ : state) {
        startUpChurn();
        journal::clear();
    }
}
BENCHMARK(BM_StartUpChurnMemory)->Unit(benchmark::kMillisecond);

// As in the sandbox: the shared live store and the journal file.
void BM_StartUpChurnShared(benchmark::State &state) {
    char tmpl[] = "/tmp/nvbench-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    setenv("AP_NVRAM_DIR", (dir + "/live").c_str(), 1);
    setenv("AP_NVRAM_COMMITTED", (dir + "/committed").c_str(), 1);
    setenv("AP_JOURNAL", (dir + "/journal.log").c_str(), 1);
    nvram_test::useEnvironmentStore();
    for (auto _ : state) {
        startUpChurn();
        nvram_sync();
        journal::clear();
    }
    nvram_test::useMemoryStore();
    unsetenv("AP_NVRAM_DIR");
    unsetenv("AP_JOURNAL");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StartUpChurnShared)->Unit(benchmark::kMillisecond);

}  // namespace

// Monitoring figures: the once-a-second statistics cycle at full tables (256
// stations, 256 learnt hosts, 17 interfaces) against the floor of reading
// /proc/stat, /proc/meminfo and /proc/net/dev once each, and the client list
// page with 256 clients (build and print).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/engine_host.h"
#include "engine/zux.h"
#include "monitor/monitorPages.h"
#include "monitor/swMonitoring.h"
#include "monitor/swMonitoringClient.h"
#include "monitor/swMonitoringInterface.h"
#include "pal/product.h"
#include "platform/swSys.h"
#include "platform/ucSystemDescri.h"
#include "wlan/swMssid.h"
#include "wlan/tests/ssidStations.h"

namespace {

namespace fs = std::filesystem;
constexpr int kStations = 256;

std::string l_read(const char *path) {
    FILE *f = std::fopen(path, "r");
    std::string out;
    if (!f) return out;
    char buf[8192];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
    return out;
}

// Two radios' SSIDs with 128 stations each.
bool l_associate() {
    if (!ssidsta::start() || ssidsta::add(0x20, "Office") != "eth1" || ssidsta::add(0x50, "Office-5G") != "eth2")
        return false;
    for (int i = 0; i < kStations; ++i) {
        wlsim::Station s = ssidsta::station(0, uint8_t(i >> 8), uint8_t(i), uint32_t(i));
        s.rssi[0] = -52, s.noise[0] = -92;  // SNR 40
        s.txRate = 144400, s.txBytes = uint64_t(i) * 1000, s.rxBytes[0] = uint64_t(i) * 500;
        wlsim_test::addStation(i < 128 ? "eth1" : "eth2", s);
    }
    return true;
}

bool l_setup() {
    static bool done = false, ok = false;
    if (done) return ok;
    done = true;
    product::load(std::string(AP_BENCH_SOURCE_DIR) + "/host/pal/product.default.conf");  // 2 radios x 128 stations
    engine_config().consoleFile = "/dev/null";
    if (!l_associate()) return false;
    // A /proc of the device: the host's /proc/stat, a net/dev with the 17
    // interfaces and a few more.
    const fs::path dir = fs::temp_directory_path() / ("monbench" + std::to_string(getpid()));
    fs::create_directories(dir / "net");
    std::ofstream(dir / "stat") << l_read("/proc/stat");
    std::ofstream dev(dir / "net/dev");
    dev << "Inter-|   Receive |  Transmit\n face |bytes    packets errs drop fifo frame compressed multicast|bytes\n";
    for (const char *n : {"lo", "eth0.1", "br1", "eth0", "eth1", "eth2", "air-eth1", "sta021122334455"})
        dev << "  " << n << ": 123456 789 0 0 0 0 0 0 654321 987 0 0 0 0 0 0\n";
    for (int r = 0; r < 2; ++r)
        for (int v = 1; v < 8; ++v) dev << "  wl" << r << "." << v << ": 1000 10 0 0 0 0 0 0 2000 20 0 0 0 0 0 0\n";
    dev.close();
    swMonitoring_test::setProcRoot(dir.string());
    ucSystemDescriInit();
    const uint8_t mac[6] = {0, 0x0a, 0xeb, 0x13, 0x7b, 0};
    swSys_test::setDefaultMac(mac);
    swMonitoringApDevinfoReadStatisInit();
    swMonitoringClient_test::initTables();
    // 256 learnt hosts, each one of the stations.
    for (int i = 0; i < kStations; ++i) {
        char mac[18];
        std::snprintf(mac, sizeof mac, "02-00-00-00-%02x-%02x", i >> 8, i & 0xFF);
        l_swMonitoringDhcpHostUpdate(mac, 0xC0A80000u + uint32_t(i), "host");
    }
    ok = true;
    return ok;
}

void BM_ProcFloor(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(l_read("/proc/stat"));
        benchmark::DoNotOptimize(l_read("/proc/meminfo"));
        benchmark::DoNotOptimize(l_read("/proc/net/dev"));
    }
}
BENCHMARK(BM_ProcFloor);

// One second's work of the statistics thread, the station table read from
// the simulated driver included.
void BM_StatisticsCycle(benchmark::State &state) {
    if (!l_setup()) {
        state.SkipWithError("the SSIDs or their stations did not start");
        return;
    }
    for (auto _ : state) {
        swMonitoringApDevinfoReadStatis();
        swMonitoringInterfaceSample();
        swMonitoringClientRefresh();
    }
}
BENCHMARK(BM_StatisticsCycle);

void BM_ClientListPage256(benchmark::State &state) {
    if (!l_setup()) {
        state.SkipWithError("the SSIDs or their stations did not start");
        return;
    }
    swMonitoringClientRefresh();
    static bool registered = false;
    if (!registered) {
        zux_process_init(nullptr, nullptr, 2);
        zuxHttpMonitorRegister();
        registered = true;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        ZuxCallResult r = zux_test_call(2, "zux_http_monitorClientClientVskHtmLoad");
        bytes = r.output.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["reply_bytes"] = double(bytes);
}
BENCHMARK(BM_ClientListPage256);

}  // namespace

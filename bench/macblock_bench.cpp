// The boot replay of a full MAC block list (500 addresses) with every SSID
// of every radio configured, in the device sandbox: the time from the
// daemon's start until it serves (start-up and replay done) and the programs
// it starts. The same configuration without the block list starts in turn
// with it, so that the machine's load changes both alike: "replay_ms" is the
// median of the differences, "commands" what the block list adds.
// The replayed addresses reach the driver in one run of its tool once the
// list's lines are in ("listed": runs that add); an address added while the
// device runs is also cut off on every SSID, but during the replay the SSIDs'
// interfaces are not up yet, so no station can be there to cut off
// ("cutOff"). Needs root or user namespaces.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/tests/system/sandboxRun.h"

namespace fs = std::filesystem;
using sandbox_test::readFile;
using sandbox_test::run;

namespace {

constexpr int kEntries = 500;

struct Counts {
    size_t commands = 0, listed = 0, cutOff = 0;
};

Counts l_count(const std::string &journal) {
    Counts c;
    std::istringstream in(journal);
    for (std::string line; std::getline(in, line);) {
        if (line.find(" Command ") == std::string::npos) continue;
        ++c.commands;
        c.listed += line.find(" macblocklist add ") != std::string::npos;
        c.cutOff += line.find(" deauthenticate ") != std::string::npos;
    }
    return c;
}

// A device folder whose saved file has one more SSID on each radio (every
// SSID the product has) and `entries` blocked addresses.
struct Device {
    fs::path dir;
    std::string sandbox, build = AP_BENCH_BINARY_DIR;

    bool make(int entries) {
        char tmpl[] = "/tmp/macblockbenchXXXXXX";
        if (!mkdtemp(tmpl)) return false;
        dir = tmpl;
        sandbox = std::string(AP_BENCH_SOURCE_DIR) + "/scripts/sandbox --build " + build + " --device " + (dir / "dev").string();
        if (run(sandbox + " --background " + (dir / "pid").string() + " -- " + build + "/apd").status != 0) return false;
        std::string lines = "configure terminal\nssid Bench-2G dot11radio 1/0/1\nstatus enable\nexit\n"
                            "ssid Bench-5G dot11radio 1/1/1\nstatus enable\nexit\n";
        for (int i = 0; i < entries; ++i) {
            char mac[48];
            std::snprintf(mac, sizeof mac, "mac-block mac 02:00:5e:00:%02x:%02x\n", i >> 8, i & 0xff);
            lines += mac;
        }
        lines += "end\nwrite memory\n";
        std::ofstream(dir / "lines") << lines;
        const bool ok = run(build + "/tools/apcli --console " + (dir / "dev/run/console.sock").string() + " < " +
                            (dir / "lines").string())
                            .status == 0;
        run(sandbox + " --stop");
        return ok;
    }
    // Seconds until the daemon serves, or -1; the journal of that start.
    double start(Counts *c) {
        const size_t from = readFile(dir / "dev/journal.log").size();
        const auto t0 = std::chrono::steady_clock::now();
        if (run(sandbox + " --background " + (dir / "pid").string() + " --no-wait -- " + build + "/apd").status != 0) return -1;
        if (!sandbox_test::waitServing(dir / "dev", 300)) return -1;
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        *c = l_count(readFile(dir / "dev/journal.log").substr(from));
        run(sandbox + " --stop");
        return s;
    }
    ~Device() {
        if (dir.empty()) return;
        run(sandbox + " --stop");
        fs::remove_all(dir);
    }
};

void BM_ReplayMacBlockList(benchmark::State &state) {
    if (run(std::string(AP_BENCH_SOURCE_DIR) + "/scripts/sandbox --check").status != 0) {
        state.SkipWithError("no device sandbox here (root or user namespaces)");
        return;
    }
    Device without, with;
    if (!without.make(0) || !with.make(kEntries)) {
        state.SkipWithError("the configuration was not taken");
        return;
    }
    Counts base, c;
    std::vector<double> diffs;
    for (auto _ : state) {
        const double a = without.start(&base), b = with.start(&c);
        if (a < 0 || b < 0) {
            state.SkipWithError("the daemon did not serve");
            return;
        }
        state.SetIterationTime(b);
        diffs.push_back(b - a);
    }
    std::sort(diffs.begin(), diffs.end());
    state.counters["replay_ms"] = diffs.empty() ? 0 : diffs[diffs.size() / 2] * 1000;
    state.counters["commands"] = double(c.commands - base.commands);
    state.counters["listed"] = double(c.listed);
    state.counters["cutOff"] = double(c.cutOff);
}
BENCHMARK(BM_ReplayMacBlockList)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The boot replay of a full MAC block list (500 addresses) with every SSID
// of every radio configured, in the device sandbox: the time from the
// daemon's start until it serves (start-up and replay done) and the programs
// it starts, against the same configuration without a block list (Arg 0).
// Each replayed address runs the driver tool once to list it ("listed"); an
// address added while the device runs is also cut off on every SSID, but
// during the replay the SSIDs' interfaces are not up yet, so no station can
// be there to cut off ("cutOff"). Needs root or user namespaces.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "device/tests/system/sandboxRun.h"

namespace fs = std::filesystem;
using sandbox_test::readFile;
using sandbox_test::run;

namespace {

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

void BM_ReplayMacBlockList(benchmark::State &state) {
    const int entries = int(state.range(0));
    const std::string build = AP_BENCH_BINARY_DIR;
    if (run(std::string(AP_BENCH_SOURCE_DIR) + "/scripts/sandbox --check").status != 0) {
        state.SkipWithError("no device sandbox here (root or user namespaces)");
        return;
    }
    char tmpl[] = "/tmp/macblockbenchXXXXXX";
    if (!mkdtemp(tmpl)) {
        state.SkipWithError("no folder");
        return;
    }
    const fs::path dir = tmpl, dev = dir / "dev";
    const std::string sandbox = std::string(AP_BENCH_SOURCE_DIR) + "/scripts/sandbox --build " + build + " --device " + dev.string();
    const std::string start = sandbox + " --background " + (dir / "pid").string() + " -- " + build + "/apd";
    auto fail = [&](const char *why) {
        state.SkipWithError(why);
        run(sandbox + " --stop");
        fs::remove_all(dir);
    };

    // The saved file: one more SSID on each radio (every SSID the product
    // has) and the block list.
    if (run(start).status != 0) return fail("the daemon did not start");
    std::string lines = "configure terminal\nssid Bench-2G dot11radio 1/0/1\nstatus enable\nexit\n"
                        "ssid Bench-5G dot11radio 1/1/1\nstatus enable\nexit\n";
    for (int i = 0; i < entries; ++i) {
        char mac[48];
        std::snprintf(mac, sizeof mac, "mac-block mac 02:00:5e:00:%02x:%02x\n", i >> 8, i & 0xff);
        lines += mac;
    }
    lines += "end\nwrite memory\n";
    std::ofstream(dir / "lines") << lines;
    const auto r = run(build + "/tools/apcli --console " + (dev / "run/console.sock").string() + " < " + (dir / "lines").string());
    run(sandbox + " --stop");
    if (r.status != 0) return fail("the configuration was not taken");

    Counts c;
    double fastest = -1;  // start-up times vary with the machine's load
    for (auto _ : state) {
        const size_t from = readFile(dev / "journal.log").size();
        const auto t0 = std::chrono::steady_clock::now();
        if (run(sandbox + " --background " + (dir / "pid").string() + " --no-wait -- " + build + "/apd").status != 0)
            return fail("the daemon did not start");
        if (!sandbox_test::waitServing(dev, 300)) return fail("the daemon did not serve");
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(secs);
        fastest = fastest < 0 || secs < fastest ? secs : fastest;
        c = l_count(readFile(dev / "journal.log").substr(from));
        run(sandbox + " --stop");
    }
    state.counters["commands"] = double(c.commands);
    state.counters["listed"] = double(c.listed);
    state.counters["cutOff"] = double(c.cutOff);
    state.counters["fastest_ms"] = fastest * 1000;
    fs::remove_all(dir);
}
BENCHMARK(BM_ReplayMacBlockList)->Arg(0)->Arg(500)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

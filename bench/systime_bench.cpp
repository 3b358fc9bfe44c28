// Local time as the per-second callers (schedules, monitoring, portal) ask for
// it: one record copy under the store mutex and the daylight-saving period of
// the year. Target: at most 2 us per call, so well over 500 000 calls a second.
#include <benchmark/benchmark.h>

#include "core/sysTime.h"
#include "pal/clock.h"

namespace {

void setUp(bool dst) {
    ucSysTimeInit();
    SysTimeCfg c;
    ucSysTimeGetConfig(&c);
    c.zone = -300;
    if (dst) {
        c.dstEnable = 1;
        swDstGetPredefined(0, &c.rule);
    }
    ucSysTimeSetConfig(&c);
    clock_test::freeze(1719835200);  // 2024-07-01 12:00 UTC, inside the period
}

void BM_LocalTime(benchmark::State &state) {
    setUp(state.range(0) != 0);
    struct tm tm {};
    for (auto _ : state) {
        swSysTimeGetLocalTime(&tm);
        benchmark::DoNotOptimize(tm);
    }
    state.counters["calls/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LocalTime)->Arg(0)->Arg(1)->ArgName("dst")->ThreadRange(1, 4);

void BM_DstIsActive(benchmark::State &state) {
    setUp(true);
    int64_t t = 1719835200;
    for (auto _ : state) benchmark::DoNotOptimize(swDstIsActive(t++));
    state.counters["calls/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DstIsActive);

}  // namespace

// The web session check every web request makes: the state query of a
// logged-in cookie in a full table, as a module call and as the engine's
// handler call (parameter block and dispatch by name). Target: 10^6
// queries well under 0.2 s, with no allocation in the module call.
#include <benchmark/benchmark.h>

#include <string>

#include "admin/httpSession.h"
#include "admin/swUser.h"
#include "engine/engine_host.h"
#include "engine/engine_internal.h"
#include "engine/zux.h"

namespace {

constexpr int kTable = 16;
const char *kCookie = "0123456789abcdef0123456789abcdef";

void l_setup() {
    static bool done = false;
    if (done) return;
    done = true;
    engine_config().consoleFile = "/dev/null";
    zux_process_init(nullptr, nullptr, 2);
    httpSessionInit();
    for (int i = 1; i < kTable; i++) httpSessionAdd(("other" + std::to_string(i)).c_str());
    httpSessionAdd(kCookie);  // the last entry: the longest search
    httpSessionLogin(kCookie, USER_LEVEL_ADMIN);
}

void BM_SessionStateQuery(benchmark::State &state) {
    l_setup();
    for (auto _ : state) benchmark::DoNotOptimize(httpSessionGetState(kCookie));
}
BENCHMARK(BM_SessionStateQuery);

void BM_SessionStateHandler(benchmark::State &state) {
    l_setup();
    for (auto _ : state) {
        ZuxParamsHolder p;
        zux_param_set_str(p, "cookie", kCookie);
        ZuxEnvScope quiet(ZUX_ENV_CALL, 0);
        bool found = false;
        benchmark::DoNotOptimize(zux_engine::dispatch(quiet.env(), "zux_http_SessionStateGet", p, &found));
    }
}
BENCHMARK(BM_SessionStateHandler);

}  // namespace

// The portal's 5-second ageing tick over a full table of 200 clients.
#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>

#include "pal/timer.h"
#include "bench/portalModuleSink.h"
#include "portal/swPortal.h"

namespace {

void setUp() {
    static bool done = [] {
        portalModuleSink();  // read and dropped, so the sends never wait
        portal_notifySocketOpen();
        timer_test::useVirtualTime(true);  // the bench calls the tick itself
        swPortalInit();
        for (int i = 0; i < int(PORTAL_AUTHED_MAX); ++i) {
            PortalAuthedUser u{};
            const uint8_t mac[6] = {0x02, 0, 0, 0, uint8_t(i >> 8), uint8_t(i)};
            std::memcpy(u.mac, mac, 6);
            std::strcpy(u.ifName, i % 2 ? "wl0.1" : "wl1.1");
            std::strcpy(u.ssid, "guest");
            u.status = PORTAL_USER_AUTHED;
            _portal_addAuthedUser(&u);
            u.timeout = 0xFFFFFFF0u;  // never ends while the bench runs
            _portal_addAuthedUser(&u);
        }
        return true;
    }();
    (void)done;
}

void BM_AgeingTick200(benchmark::State &state) {
    setUp();
    if (portal_test::authedCount() != PORTAL_AUTHED_MAX) {
        state.SkipWithError("the table is not full");
        return;
    }
    for (auto _ : state) swPortalAgeingTimer(nullptr);
    state.counters["entries"] = double(portal_test::authedCount());
}
BENCHMARK(BM_AgeingTick200)->Unit(benchmark::kMicrosecond);

}  // namespace

// The captive page under wrk: the web server in this process, the portal
// with 200 authenticated clients, 256 stations associated in the simulated
// driver and in the last refresh's station table, so each page asks the
// driver once for its client. Two clients: one still sent to the login page
// (a page written by the handler), one logged in (the welcome page, a file
// of the page folder). BM_CaptivePage: 1 and 8 connections, 5 s each;
// BM_CaptivePageVsNginx: the login client's page against nginx serving the
// same bytes, 1 and 16 connections.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>

#include "core/cli_core.h"
#include "core/core.h"
#include "engine/engine_host.h"
#include "engine/zux.h"
#include "monitor/swMonitoringClient.h"
#include "pal/product.h"
#include "pal/timer.h"
#include "bench/portalModuleSink.h"
#include "bench/sideBySide.h"
#include "device/journal.h"
#include "device/wlsim.h"
#include "portal/swPortal.h"
#include "wlan/swMssid.h"
#include "wlan/tests/ssidStations.h"

namespace {

constexpr int kStations = 256;
constexpr int kAuthed = 200;

// Two radios' portal SSIDs (each radio's second: its first has no station)
// with 128 stations each.
bool l_associate() {
    if (!ssidsta::start() || ssidsta::add(0x20, "Staff") != "eth1" || ssidsta::add(0x50, "Staff-5G") != "eth2" ||
        ssidsta::add(0x20, "Guest") != "wl0.1" || ssidsta::add(0x50, "Guest-5G") != "wl1.1")
        return false;
    for (int i = 0; i < kStations; ++i)
        wlsim_test::addStation(i < 128 ? "wl0.1" : "wl1.1", ssidsta::station(0, uint8_t(i >> 8), uint8_t(i), uint32_t(i)));
    return true;
}

std::string l_mac(int i) {
    char m[18];
    std::snprintf(m, sizeof m, "02:00:00:00:%02x:%02x", i >> 8, i & 0xFF);
    return m;
}

int l_port = -1;

void l_setup() {
    static bool done = [] {
        product::load(std::string(AP_BENCH_SOURCE_DIR) + "/host/pal/product.default.conf");  // 2 radios x 128 stations
        engine_config().consoleFile = "/dev/null";
        portalModuleSink();  // read and dropped, so the sends never wait
        timer_test::useVirtualTime(true);  // no ageing while it runs
        do_zux_process_init();
        cli_core_mutex_init();
        if (!l_associate()) return false;
        swPortalInit();
        swMonitoringClient_test::initTables();
        swMonitoringClientRefresh();
        swPortalSetDevIp(0xC0A800FE);
        portal_api_addRule("Guest", "wl0.1", 0x20);
        portal_api_addRule("Guest-5G", "wl1.1", 0x50);
        PortalEntry e{};
        swGetPortalEntry(&e);
        e.authType = PORTAL_AUTH_NONE;
        swSetPortalEntry(&e);
        int outcome = -1;
        for (int i = 0; i < kAuthed; ++i) swPortalAuthenticate("", "", l_mac(i).c_str(), &outcome);
        EngineConfig &cfg = engine_config();
        cfg.httpPort = 0;
        cfg.httpsEnabled = false;
        cfg.webRoot = std::string(AP_BENCH_SOURCE_DIR) + "/host/device/image/web";
        if (zux_httpWebV4HeadInit() != 0) return false;
        zux_set_system_ready(1);
        l_port = web_http_port();
        return portal_test::authedCount() == size_t(kAuthed);
    }();
    (void)done;
}

std::string l_run(const std::string &cmd) {
    std::string out;
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

double l_ms(const std::string &value, const std::string &unit) {
    const double v = std::atof(value.c_str());
    return unit == "us" ? v / 1000 : unit == "s" ? v * 1000 : v;
}

// args: connections, client (0: must log in, 1: logged in)
void BM_CaptivePage(benchmark::State &state) {
    if (l_run("command -v wrk").empty()) {
        state.SkipWithError("needs wrk (scripts/setup installs it)");
        return;
    }
    l_setup();
    if (l_port < 0 || portal_test::authedCount() != size_t(kAuthed)) {
        state.SkipWithError("the portal or the web server did not start");
        return;
    }
    const int connections = int(state.range(0));
    // A client after the logged-in ones, or one in the middle of them.
    const std::string mac = state.range(1) ? l_mac(kAuthed / 2) : l_mac(kStations - 1);
    const std::string url = "http://127.0.0.1:" + std::to_string(l_port) + "/zux/zux_http_PortalEntryVskHtm?clientMAC=" + mac;
    const std::string body = l_run("curl -s '" + url + "'");
    if (body.find(state.range(1) ? "id=\"welcome\"" : "portal_login.html?clientMAC=" + mac) == std::string::npos) {
        state.SkipWithError(("not the expected page: " + body.substr(0, 200)).c_str());
        return;
    }
    double rps = 0, p99 = 0, non2xx = 0;
    for (auto _ : state) {
        const std::string out = l_run("wrk -t" + std::to_string(connections > 1 ? 2 : 1) + " -c" +
                                      std::to_string(connections) + " -d5s --latency '" + url + "'");
        std::smatch m;
        if (std::regex_search(out, m, std::regex("Requests/sec:\\s+([0-9.]+)"))) rps = std::atof(m[1].str().c_str());
        if (std::regex_search(out, m, std::regex("99%\\s+([0-9.]+)(us|ms|s)"))) p99 = l_ms(m[1], m[2]);
        if (std::regex_search(out, m, std::regex("Non-2xx or 3xx responses: ([0-9]+)"))) non2xx = std::atof(m[1].str().c_str());
        state.SetIterationTime(5);
    }
    state.counters["rps"] = rps;
    state.counters["p99_ms"] = p99;
    state.counters["non2xx"] = non2xx;
}
BENCHMARK(BM_CaptivePage)
    ->ArgNames({"conns", "loggedIn"})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({1, 1})
    ->Args({8, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// One page costs one driver request and no station list: else the figure
// is not the one of the path a client's page takes.
bool l_oneDriverRequest(const std::string &url) {
    journal::clear();
    side_by_side::run("curl -s -o /dev/null '" + url + "'");
    return journal::texts(journal::Kind::Iovar).size() == 1 && journal::texts(journal::Kind::Ioctl).empty();
}

// args: connections
void BM_CaptivePageVsNginx(benchmark::State &state) {
    if (!side_by_side::toolsThere()) {
        state.SkipWithError("needs wrk and nginx (scripts/setup installs them)");
        return;
    }
    l_setup();
    if (l_port < 0 || portal_test::authedCount() != size_t(kAuthed)) {
        state.SkipWithError("the portal or the web server did not start");
        return;
    }
    const std::string mac = l_mac(kStations - 1);
    const std::string url = "http://127.0.0.1:" + std::to_string(l_port) + "/zux/zux_http_PortalEntryVskHtm?clientMAC=" + mac;
    const std::string body = side_by_side::run("curl -s '" + url + "'");
    if (body.find("portal_login.html?clientMAC=" + mac) == std::string::npos) {
        state.SkipWithError(("not the expected page: " + body.substr(0, 200)).c_str());
        return;
    }
    if (!l_oneDriverRequest(url)) {
        state.SkipWithError("the page did not take the one-request path");
        return;
    }
    side_by_side::Nginx nginx;
    if (!nginx.start(body, "text/html", l_port + 1)) {
        state.SkipWithError("nginx does not start");
        return;
    }
    for (auto _ : state)
        side_by_side::compare(state, url, getpid(), "", "http://127.0.0.1:" + std::to_string(l_port + 1) + "/page",
                              nginx.worker, 5, 2, static_cast<int>(state.range(0)));
    state.counters["page_bytes"] = double(body.size());
}
BENCHMARK(BM_CaptivePageVsNginx)->ArgName("conns")->Arg(1)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

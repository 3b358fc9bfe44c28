// The front ends as people and peers feel them:
//   BM_CliFiftyCommands: fifty CLI commands, each waiting for its reply, over
//     the forwarded host port of the daemon running in the device sandbox
//     (needs root or user namespaces);
//   BM_StatusPageVsNginx: a JSON status page of the web server, and nginx
//     (one worker) serving the same bytes as a file, side by side in one run
//     (bench/sideBySide.h), at 1 and 16 connections;
//   BM_StaticPageVsNginx: the same for a static page of the page folder;
//   BM_ReadsUnderWrites: the SSID get rate of 40 clients with none and with
//     10 % of them setting SSIDs (each set holding the apply lock);
//   BM_MemoryOverReplayAndAnHour: resident memory after a 50,000-line
//     replay's journal and an hour of simulated requests (10 a second).
#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/jsonPrint.h"
#include "device/journal.h"
#include "engine/engine_host.h"
#include "engine/tests/netClient.h"
#include "engine/zux.h"
#include "sideBySide.h"

namespace fs = std::filesystem;

namespace {

std::string l_run(const std::string &cmd) {
    std::string out;
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

std::string l_read(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

long l_rssKb() {
    std::istringstream in(l_read("/proc/self/status"));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// ---- CLI round trips over the forwarded port ----

void BM_CliFiftyCommands(benchmark::State &state) {
    const std::string src = AP_BENCH_SOURCE_DIR, bin = AP_BENCH_BINARY_DIR;
    if (l_run(src + "/scripts/sandbox --check").find("cannot") != std::string::npos) {
        state.SkipWithError("no device sandbox here");
        return;
    }
    char tmpl[] = "/tmp/clibenchXXXXXX";
    if (!mkdtemp(tmpl)) return;
    const fs::path dir = tmpl;
    const std::string sandbox = src + "/scripts/sandbox --build " + bin + " --device " + (dir / "dev").string();
    l_run(sandbox + " --background " + (dir / "pid").string() + " -- " + bin + "/apd");
    int port = -1;
    {
        std::istringstream in(l_read(dir / "dev" / "ports"));
        std::string name, addr;
        int p;
        while (in >> name >> addr >> p)
            if (name == "cli") port = p;
    }
    int fd = port > 0 ? net_client::connectTo(port) : -1;
    if (fd < 0) {
        state.SkipWithError("the device's CLI is not reachable");
    } else {
        // The factory account's login (the batch mode asks with "\0?"), then privileged mode.
        std::string got;
        const std::string asks("\0?\n", 3), done = std::string("\0", 1) + "0\n";
        bool in = true;
        for (const auto &[line, until] : {std::pair{"#!batch\n", asks}, {"admin\n", asks}, {"admin\n", done},
                                          std::pair{"enable\n", done}}) {
            got.clear();
            net_client::sendAll(fd, line);
            in = in && net_client::readUntil(fd, until, got);
        }
        if (!in) state.SkipWithError("no login on the device's CLI");
        for (auto _ : state) {
            if (!in) break;
            auto t0 = std::chrono::steady_clock::now();
            int answered = 0;
            for (int i = 0; i < 50; i++) {
                got.clear();
                net_client::sendAll(fd, "show system-time\n");
                if (!net_client::readUntil(fd, done, got)) break;  // the output, then its result
                answered += got.find("Current system time") != std::string::npos;
            }
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            if (answered != 50) {
                state.SkipWithError("a command went unanswered");
                break;
            }
        }
        ::close(fd);
    }
    l_run(sandbox + " --stop");
    fs::remove_all(dir);
}
BENCHMARK(BM_CliFiftyCommands)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- a status page against nginx ----

cJSON *l_statusTree() {
    cJSON *t = cJSON_CreateObject();
    cJSON_AddStringToObject(t, "model", "AP-2000");
    cJSON_AddStringToObject(t, "version", "1.0.3");
    cJSON_AddNumberToObject(t, "uptime", 86400);
    for (int r = 0; r < 2; r++) {
        cJSON *radio = cJSON_CreateObject();
        cJSON_AddNumberToObject(radio, "radioID", r ? 80 : 32);
        cJSON_AddNumberToObject(radio, "channel", r ? 36 : 6);
        cJSON_AddNumberToObject(radio, "txPower", 100);
        cJSON_AddNumberToObject(radio, "clients", 12 + r);
        cJSON_AddNumberToObject(radio, "rxBytes", 123456789.0 + r);
        cJSON_AddNumberToObject(radio, "txBytes", 987654321.0 + r);
        cJSON_AddNumberToObject(radio, "noise", -92);
        cJSON_AddStringToObject(radio, "ssid", r ? "QUOLNET_5G_000200" : "QUOLNET_2.4G_000100");
        cJSON_AddItemToObject(t, r ? "radio5g" : "radio2g", radio);
    }
    return t;
}

int zux_http_benchStatusRead(ZuxEnv *env, ZuxParams *) {
    cJSON *t = l_statusTree();
    httpJsonPrint(env, t);
    cJSON_Delete(t);
    return 0;
}

int l_registerStatus() { return zux_function_register(1, "zux_http_benchStatusRead", zux_http_benchStatusRead); }

void BM_StatusPageVsNginx(benchmark::State &state) {
    if (!side_by_side::toolsThere()) {
        state.SkipWithError("needs wrk and nginx (scripts/setup installs them)");
        return;
    }
    zux_process_init(l_registerStatus, nullptr, ZUX_PROCESS_DAEMON);
    EngineConfig &cfg = engine_config();
    cfg.httpPort = 0;
    cfg.httpsEnabled = false;
    cfg.webWorkers = 1;
    if (zux_httpWebV4HeadInit() != 0) {
        state.SkipWithError("the web server does not start");
        return;
    }
    const int ap = web_http_port();
    const std::string page = net_client::body(net_client::http(ap, "GET", "/zux/zux_http_benchStatusRead"));
    {
        side_by_side::Nginx nginx;
        if (!nginx.start(page, "application/json", ap + 1)) {
            state.SkipWithError("nginx does not start");
        } else {
            for (auto _ : state)
                side_by_side::compare(state, "http://127.0.0.1:" + std::to_string(ap) + "/zux/zux_http_benchStatusRead",
                                      getpid(), "", "http://127.0.0.1:" + std::to_string(ap + 1) + "/page",
                                      nginx.worker, 5, 2, static_cast<int>(state.range(0)));
        }
    }
    web_server_stop();
    state.counters["page_bytes"] = double(page.size());
}
BENCHMARK(BM_StatusPageVsNginx)->Arg(1)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A static page (the captive login page's size) from the page folder against
// nginx serving the same file, at 1 and 16 connections.
void BM_StaticPageVsNginx(benchmark::State &state) {
    if (!side_by_side::toolsThere()) {
        state.SkipWithError("needs wrk and nginx (scripts/setup installs them)");
        return;
    }
    char tmpl[] = "/tmp/webrootbenchXXXXXX";
    if (!mkdtemp(tmpl)) {
        state.SkipWithError("no folder");
        return;
    }
    const fs::path root = tmpl;
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Login</title></head><body>\n";
    while (page.size() < 3000) page += "<p>Welcome to the guest network. Please log in to continue.</p>\n";
    page += "</body></html>\n";
    fs::create_directories(root / "pages");
    std::ofstream(root / "pages" / "login.html") << page;
    EngineConfig &cfg = engine_config();
    cfg.webRoot = root.string();
    cfg.httpPort = 0;
    cfg.httpsEnabled = false;
    if (zux_httpWebV4HeadInit() != 0) {
        state.SkipWithError("the web server does not start");
        fs::remove_all(root);
        return;
    }
    const int ap = web_http_port();
    {
        side_by_side::Nginx nginx;
        if (!nginx.start(page, "text/html", ap + 1)) {
            state.SkipWithError("nginx does not start");
        } else {
            for (auto _ : state)
                side_by_side::compare(state, "http://127.0.0.1:" + std::to_string(ap) + "/pages/login.html", getpid(),
                                      "", "http://127.0.0.1:" + std::to_string(ap + 1) + "/page", nginx.worker, 5, 2,
                                      static_cast<int>(state.range(0)));
        }
    }
    web_server_stop();
    fs::remove_all(root);
    state.counters["page_bytes"] = double(page.size());
}
BENCHMARK(BM_StaticPageVsNginx)->Arg(1)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// ---- reads while SSID sets hold the apply lock ----

std::mutex g_applyLock;
int zux_http_benchMssidSet(ZuxEnv *env, ZuxParams *) {
    std::lock_guard apply(g_applyLock);  // an SSID apply: driver down and up
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    zux_print(env, "{\"success\":true}");
    return 0;
}
int zux_http_benchMssidGet(ZuxEnv *env, ZuxParams *) {
    zux_print(env, "{\"success\":true,\"data\":[{\"ssid\":\"QUOLNET_2.4G_000100\",\"broadcast\":1}]}");
    return 0;
}
int l_registerMssid() {
    zux_function_register(1, "zux_http_benchMssidSet", zux_http_benchMssidSet);
    zux_function_register(1, "zux_http_benchMssidGet", zux_http_benchMssidGet);
    return 0;
}

// Gets answered 200 per second by 40 clients for 3 s, with none of them
// setting and with 10 % of them (4) setting an SSID the whole time (each set
// holds the apply lock 0.35 s, the figure measured on the device): the share
// of the get rate the writers leave is the figure.
void BM_ReadsUnderWrites(benchmark::State &state) {
    zux_process_init(l_registerMssid, nullptr, ZUX_PROCESS_DAEMON);
    EngineConfig &cfg = engine_config();
    cfg.httpPort = 0;
    cfg.httpsEnabled = false;
    cfg.webWorkers = 4;
    if (zux_httpWebV4HeadInit() != 0) {
        state.SkipWithError("the web server does not start");
        return;
    }
    const int ap = web_http_port();
    auto run = [ap](int writers) {
        constexpr int kClients = 40;
        std::atomic<bool> stop{false};
        std::atomic<long> gets{0};
        std::vector<std::thread> clients;
        for (int i = 0; i < kClients; i++)
            clients.emplace_back([&, i] {
                const bool writer = i < writers;
                while (!stop) {
                    const std::string r = net_client::http(
                        ap, writer ? "POST" : "GET",
                        writer ? "/zux/zux_http_benchMssidSet" : "/zux/zux_http_benchMssidGet", writer ? "ssid=a" : "");
                    if (!writer && net_client::status(r) == 200) gets++;
                }
            });
        std::this_thread::sleep_for(std::chrono::seconds(3));
        stop = true;
        for (auto &t : clients) t.join();
        return double(gets) / 3.0 / double(kClients - writers);  // per reading client
    };
    for (auto _ : state) {
        const double quiet = run(0), loaded = run(4);
        state.counters["gets_per_client_s_no_writers"] = quiet;
        state.counters["gets_per_client_s_10pct_writers"] = loaded;
        state.counters["share_kept"] = quiet > 0 ? loaded / quiet : 0;
        state.SetIterationTime(6);
    }
    web_server_stop();
}
BENCHMARK(BM_ReadsUnderWrites)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// ---- memory ----

void BM_MemoryOverReplayAndAnHour(benchmark::State &state) {
    zux_process_init(l_registerStatus, nullptr, ZUX_PROCESS_DAEMON);
    EngineConfig &cfg = engine_config();
    cfg.httpPort = 0;
    cfg.httpsEnabled = false;
    if (zux_httpWebV4HeadInit() != 0) {
        state.SkipWithError("the web server does not start");
        return;
    }
    const int port = web_http_port();
    long before = 0, afterReplay = 0, afterHour = 0;
    for (auto _ : state) {
        journal::clear();
        before = l_rssKb();
        // What a 50,000-line replay leaves in the journal: a command and an
        // nvram write per line.
        for (int i = 0; i < 50000; i++) {
            journal::recordf(journal::Kind::Command, "wl -i eth1 ssid QUOLNET_2.4G_%06d", i);
            journal::recordf(journal::Kind::NvramSet, "wl0_ssid=QUOLNET_2.4G_%06d", i);
        }
        afterReplay = l_rssKb();
        // An hour at ten requests a second, each leaving a journal entry.
        for (int i = 0; i < 36000; i++) {
            net_client::http(port, "GET", "/zux/zux_http_benchStatusRead");
            journal::recordf(journal::Kind::Note, "request %d", i);
        }
        afterHour = l_rssKb();
    }
    web_server_stop();
    state.counters["rss_start_kb"] = double(before);
    state.counters["rss_after_replay_kb"] = double(afterReplay);
    state.counters["rss_after_hour_kb"] = double(afterHour);
}
BENCHMARK(BM_MemoryOverReplayAndAnHour)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

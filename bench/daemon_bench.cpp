// The daemon as a device runs it, in the device sandbox on a fresh device
// folder with the default configuration: the time from the daemon's start
// until it serves (DEVICE/run/serving), the same beside a full configuration
// (the programs its replay starts), and what it costs over 60 seconds
// in which nothing happens: wake-ups (context switches of its threads), CPU
// (its own and its children's) and programs it starts. Needs root or user
// namespaces. $AP_BENCH_BUILD names the build whose daemon runs (default:
// this build), so two builds can be compared with one benchmark binary.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sideBySide.h"

namespace fs = std::filesystem;

namespace {

std::string l_run(const std::string &cmd, int *status = nullptr) {
    std::string out;
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int raw = pclose(p);
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

std::string l_read(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

double l_boottimeNow() {
    timespec t{};
    clock_gettime(CLOCK_BOOTTIME, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Field n (1-based, as in proc(5)) of /proc/PID/stat.
long long l_statField(int pid, int n) {
    const std::string s = l_read("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = s.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream in(s.substr(close + 2));
    std::string f;
    for (int i = 3; i <= n && in >> f; ++i)
        if (i == n) return std::stoll(f);
    return -1;
}

struct Device {
    fs::path dir;
    std::string sandbox, build;

    bool make() {
        const char *b = std::getenv("AP_BENCH_BUILD");
        build = b && *b ? b : AP_BENCH_BINARY_DIR;
        int st = -1;
        l_run(std::string(AP_BENCH_SOURCE_DIR) + "/scripts/sandbox --check", &st);
        if (st != 0) return false;
        char tmpl[] = "/tmp/apbenchXXXXXX";
        if (!mkdtemp(tmpl)) return false;
        dir = tmpl;
        sandbox = std::string(AP_BENCH_SOURCE_DIR) + "/scripts/sandbox --build " + build + " --device " + (dir / "dev").string();
        l_run(sandbox + " -- true", &st);  // the device folder from the default image
        return st == 0;
    }
    bool start() {
        int st = -1;
        l_run(sandbox + " --background " + (dir / "pid").string() + " -- " + build + "/apd", &st);
        return st == 0;
    }
    bool waitServing(int seconds) {
        for (int i = 0; i < seconds * 200; ++i) {
            if (fs::exists(dir / "dev/run/serving")) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // The daemon's host pid: the process named apd below the device's first process.
    int daemon() {
        const std::string first = l_read(dir / "dev/run/device.pid");
        const int root = first.empty() ? -1 : std::atoi(first.c_str());
        DIR *d = opendir("/proc");
        int found = -1;
        while (dirent *e = d ? readdir(d) : nullptr) {
            const int pid = std::atoi(e->d_name);
            if (pid <= 0) continue;
            std::string comm = l_read("/proc/" + std::to_string(pid) + "/comm");
            if (comm != "apd\n") continue;
            for (int p = pid; p > 1; p = int(l_statField(p, 4)))
                if (p == root) found = pid;
            if (found > 0) break;
        }
        if (d) closedir(d);
        return found;
    }
    // Seconds from the daemon's start to its serving mark.
    double readySeconds(int pid) {
        struct stat st {};
        if (stat((dir / "dev/run/serving").c_str(), &st) != 0) return -1;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const double realNow = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
        const double servingBoot =
            double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9 - (realNow - l_boottimeNow());
        const double startBoot = double(l_statField(pid, 22)) / double(sysconf(_SC_CLK_TCK));
        return servingBoot - startBoot;
    }
    void stop() {
        if (!sandbox.empty()) l_run(sandbox + " --stop");
    }
    ~Device() {
        stop();
        if (!dir.empty()) fs::remove_all(dir);
    }
};

void BM_StartUpToServing(benchmark::State &state) {
    for (auto _ : state) {
        Device d;
        if (!d.make()) {
            state.SkipWithError("no device sandbox here (root or user namespaces)");
            return;
        }
        if (!d.start() || !d.waitServing(60)) {
            state.SkipWithError("the daemon did not start serving");
            return;
        }
        const int pid = d.daemon();
        const double s = pid > 0 ? d.readySeconds(pid) : -1;
        if (s < 0) {
            state.SkipWithError("no daemon process found");
            return;
        }
        state.SetIterationTime(s);
    }
}
BENCHMARK(BM_StartUpToServing)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The saved configuration of a device with every feature a site uses at
// once: both SSIDs of each radio (one with the captive portal), the portal's
// login and a free rule, the SNMP agent with its texts, SSH, a schedule.
constexpr const char *kFullConfiguration =
    "configure terminal\n"
    "ssid Guest dot11radio 1/0/1\nportal enable\nstatus enable\nexit\n"
    "ssid Staff-5G dot11radio 1/1/1\nstatus enable\nexit\n"
    "portal auth-type local-account Secret1\n"
    "portal local-web title \"Hotel Lobby\"\n"
    "portal free-rule dns dst-ip 192.0.2.53 dst-mask 32 dst-port 53 status enable\n"
    "snmp sys-name ap-lab\nsnmp sys-contact \"ops desk\"\nsnmp sys-location \"floor 2\"\nsnmp enable\n"
    "ip ssh server\n"
    "scheduler profile add name lunch\n"
    "scheduler profile rule add profile-name lunch day Monday 1 Tuesday 1 Wednesday 1 Thursday 1 Friday 1 "
    "Saturday 0 Sunday 0 start-time 12:00 end-time 13:00\n"
    "scheduler association-ssid ssid-name Guest band 2GHz profile-name lunch action radio-off\n"
    "scheduler enable\n"
    "end\nwrite memory\n";

// A device folder whose saved file holds these CLI lines (none: the default).
bool l_configure(Device &d, const char *lines) {
    if (!d.make()) return false;
    if (!lines) return true;
    if (!d.start() || !d.waitServing(60)) return false;
    {
        std::ofstream(d.dir / "lines") << lines;
    }
    int st = -1;
    l_run(d.build + "/tools/apcli --console " + (d.dir / "dev/run/console.sock").string() + " < " + (d.dir / "lines").string(),
          &st);
    d.stop();
    return st == 0 && fs::exists(d.dir / "dev/rwfs/data/conf/config.qn");
}

// Programs the daemon started, by name, in the journal past `from`.
std::map<std::string, int> l_programs(const std::string &journal, size_t from) {
    std::map<std::string, int> n;
    std::istringstream in(journal.substr(std::min(from, journal.size())));
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(" Command ");
        if (at == std::string::npos) continue;
        std::string word = line.substr(at + 9, line.find(' ', at + 9) - at - 9);
        if (const size_t slash = word.rfind('/'); slash != std::string::npos) word = word.substr(slash + 1);
        ++n[word];
    }
    return n;
}

// One start: seconds until it serves (-1 on failure) and, once the start-up's
// background steps are over, the programs it ran.
double l_timedStart(Device &d, std::map<std::string, int> *programs) {
    const size_t from = l_read(d.dir / "dev/journal.log").size();
    if (!d.start() || !d.waitServing(60)) return -1;
    const int pid = d.daemon();
    const double s = pid > 0 ? d.readySeconds(pid) : -1;
    std::this_thread::sleep_for(std::chrono::seconds(3));
    *programs = l_programs(l_read(d.dir / "dev/journal.log"), from);
    d.stop();
    return s;
}

// Start-up to serving with the full configuration against the default one,
// in turns so that the machine's load bends both alike: the medians, their
// ratio, and the programs the full configuration's start runs (all, and the
// driver and interface tools, the firewall and the SNMP agent by name) beside
// the default's.
void BM_StartUpFullConfigurationVsDefault(benchmark::State &state) {
    Device plain, full;
    if (!l_configure(plain, nullptr) || !l_configure(full, kFullConfiguration)) {
        state.SkipWithError("no device sandbox here, or the full configuration was not saved");
        return;
    }
    std::vector<double> a, b;
    std::map<std::string, int> pa, pb;
    for (auto _ : state) {
        const double x = l_timedStart(plain, &pa), y = l_timedStart(full, &pb);
        if (x < 0 || y < 0) {
            state.SkipWithError("the daemon did not start serving");
            return;
        }
        a.push_back(x);
        b.push_back(y);
        state.SetIterationTime(y);
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    const double ma = a[a.size() / 2], mb = b[b.size() / 2];
    state.counters["default_ms"] = ma * 1000;
    state.counters["full_ms"] = mb * 1000;
    state.counters["full_per_default"] = mb / ma;
    int all = 0, allDefault = 0;
    for (const auto &[name, n] : pb) all += n;
    for (const auto &[name, n] : pa) allDefault += n;
    state.counters["programs"] = all;
    state.counters["programs_default"] = allDefault;
    for (const char *name : {"wl", "wlconf", "ifconfig", "ip", "iptables", "snmpd"}) state.counters[name] = pb[name];
    const std::string saved = l_read(full.dir / "dev/rwfs/data/conf/config.qn");
    state.counters["lines"] = double(std::count(saved.begin(), saved.end(), '\n'));
}
BENCHMARK(BM_StartUpFullConfigurationVsDefault)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

struct Sample {
    long long switches = 0, voluntary = 0;
    double cpu = 0;  // seconds, children included
    std::map<std::string, long long> perThread;  // "tid name" -> voluntary switches
};

Sample l_sample(int pid) {
    Sample s;
    const std::string task = "/proc/" + std::to_string(pid) + "/task";
    for (const auto &t : fs::directory_iterator(task)) {
        std::string name = l_read(t.path() / "comm");
        if (!name.empty() && name.back() == '\n') name.pop_back();
        std::istringstream in(l_read(t.path() / "status"));
        for (std::string line; std::getline(in, line);) {
            long long v = 0;
            if (std::sscanf(line.c_str(), "voluntary_ctxt_switches: %lld", &v) == 1) {
                s.voluntary += v, s.switches += v;
                s.perThread[t.path().filename().string() + " " + name] = v;
            }
            if (std::sscanf(line.c_str(), "nonvoluntary_ctxt_switches: %lld", &v) == 1) s.switches += v;
        }
    }
    // The threads' own time in nanoseconds (clock ticks are too coarse for
    // an idle minute), the children's in ticks.
    for (const auto &t : fs::directory_iterator(task)) s.cpu += std::atof(l_read(t.path() / "schedstat").c_str()) / 1e9;
    long long ticks = 0;
    for (int f : {16, 17}) ticks += l_statField(pid, f);
    s.cpu += double(ticks) / double(sysconf(_SC_CLK_TCK));
    return s;
}

size_t l_commands(const fs::path &journal) {
    std::istringstream in(l_read(journal));
    size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(" Command ") != std::string::npos;
    return n;
}

void BM_IdleCost(benchmark::State &state) {
    const int seconds = int(state.range(0));
    for (auto _ : state) {
        Device d;
        if (!d.make() || !d.start() || !d.waitServing(60)) {
            state.SkipWithError("no device sandbox here, or the daemon did not start serving");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(5));  // start-up's background steps end
        const int pid = d.daemon();
        if (pid <= 0) {
            state.SkipWithError("no daemon process found");
            return;
        }
        const fs::path journal = d.dir / "dev/journal.log";
        const Sample a = l_sample(pid);
        const size_t ca = l_commands(journal);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const Sample b = l_sample(pid);
        const size_t cb = l_commands(journal);
        state.counters["wakeups_per_s"] = double(b.voluntary - a.voluntary) / seconds;
        state.counters["switches_per_s"] = double(b.switches - a.switches) / seconds;
        state.counters["cpu_ms_per_s"] = (b.cpu - a.cpu) * 1000.0 / seconds;
        state.counters["programs_per_s"] = double(cb - ca) / seconds;
        // Which threads woke, so a figure can be traced to its loop.
        for (const auto &[thread, n] : b.perThread) {
            auto it = a.perThread.find(thread);
            const long long d = n - (it == a.perThread.end() ? 0 : it->second);
            if (d > 0) std::fprintf(stderr, "  wake-ups/s %6.2f  thread %s\n", double(d) / seconds, thread.c_str());
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_IdleCost)->Arg(60)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A busy loop on every CPU of the machine while it lives.
struct BusyCores {
    std::vector<pid_t> kids;
    explicit BusyCores(bool on) {
        const long n = on ? sysconf(_SC_NPROCESSORS_ONLN) : 0;
        for (long i = 0; i < n; i++) {
            pid_t k = fork();
            if (k == 0)
                for (volatile unsigned long x = 0;;) x = x + 1;
            if (k > 0) kids.push_back(k);
        }
    }
    ~BusyCores() {
        for (pid_t k : kids) kill(k, SIGKILL);
        for (pid_t k : kids) waitpid(k, nullptr, 0);
    }
};

// The monitoring status page (device, CPU, memory, time) as a person's
// browser asks for it: logged in, over the forwarded host port, against nginx
// serving the same bytes on the host's loopback. The daemon's cost per
// request is its own; the port forwarder's hop is in its latency only.
// Argument 1: with a busy loop on every core beside them.
void BM_MonitorStatusPageVsNginx(benchmark::State &state) {
    if (!side_by_side::toolsThere()) {
        state.SkipWithError("needs wrk and nginx (scripts/setup installs them)");
        return;
    }
    Device d;
    if (!d.make() || !d.start() || !d.waitServing(60)) {
        state.SkipWithError("no device sandbox here, or the daemon did not start serving");
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));  // the first CPU samples are taken
    const int pid = d.daemon();
    int port = -1;
    {
        std::istringstream in(l_read(d.dir / "dev/ports"));
        std::string name, addr;
        int p;
        while (in >> name >> addr >> p)
            if (name == "web") port = p;
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/zux/";
    std::smatch m;
    const std::string login = l_run("curl -s -D - -o /dev/null '" + base +
                                    "zux_http_LoginCheck?name=admin&password=21232F297A57A5A743894A0E4A801FC3'");
    const std::string cookie =
        std::regex_search(login, m, std::regex("ZUXSID=([0-9a-f]+)")) ? "ZUXSID=" + m[1].str() : "";
    const std::string list = l_run("curl -s -H '" + std::string("Cookie: ") + cookie + "' '" + base +
                                   "zux_http_monitorApAplistVskHtmLoad'");
    const std::string mac = std::regex_search(list, m, std::regex("\"MAC\":\\s*\"([^\"]+)\"")) ? m[1].str() : "";
    const std::string url = base + "zux_http_monitorApDevinfoVskHtmRead?apMac=" + mac;
    const std::string page = l_run("curl -s -H 'Cookie: " + cookie + "' '" + url + "'");
    if (pid <= 0 || cookie.empty() || mac.empty() || page.find("\"success\":\ttrue") == std::string::npos) {
        state.SkipWithError("no logged-in status page from the device");
        return;
    }
    side_by_side::Nginx nginx;
    if (!nginx.start(page, "application/json", port + 1)) {
        state.SkipWithError("nginx does not start");
        return;
    }
    const std::string nginxUrl = "http://127.0.0.1:" + std::to_string(port + 1) + "/page";
    for (auto _ : state) {
        BusyCores busy(state.range(0) != 0);
        side_by_side::compare(state, url, pid, "-H 'Cookie: " + cookie + "'", nginxUrl, nginx.worker, 3);
    }
    state.counters["page_bytes"] = double(page.size());
}
BENCHMARK(BM_MonitorStatusPageVsNginx)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

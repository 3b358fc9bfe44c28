// A web page of ours against nginx serving the same bytes as a file, side by
// side in one run: wrk with one connection, the two servers in turns so a
// machine that gets busier meanwhile bends both alike, the median of the
// turns reported. Besides requests/s and the 99th percentile, each server's
// CPU time and context switches per request: figures that other work on the
// machine hardly moves.
#pragma once
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace side_by_side {

namespace fs = std::filesystem;

// Runs cmd through the shell and returns what it printed, stderr included. The exit status is
// dropped, so callers judge by the text alone; a failed popen looks like a command that printed
// nothing.
inline std::string run(const std::string &cmd) {
    std::string out;
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

// A file that cannot be opened reads as an empty string. Reading to the end of the stream matters
// for /proc, where files report a size of 0.
inline std::string read(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// command -v prints the path of a tool it finds and nothing for one it does not.
inline bool toolsThere() { return !run("command -v wrk").empty() && !run("command -v nginx").empty(); }

// CPU seconds (user and system) and context switches of a process's threads.
struct Cost {
    double cpu = 0, switches = 0;
};

// Totals since the process started, so a caller subtracts two readings. A process that has gone
// yields zeros.
inline Cost cost(pid_t pid) {
    Cost c;
    const std::string base = "/proc/" + std::to_string(pid);
    const std::string stat = read(base + "/stat");
    // The program name stands in parentheses and may itself hold spaces or parentheses, so fields
    // are counted from the last one.
    const size_t close = stat.rfind(')');
    if (close != std::string::npos) {
        // Skipping the parenthesis and the space puts field 3, the state letter, first. Fields 14
        // and 15 are user and system ticks: 120 and 30 at 100 ticks a second make 1.5 s.
        std::istringstream in(stat.substr(close + 2));
        std::string f;
        long long ticks = 0;
        for (int i = 3; i <= 15 && in >> f; ++i)
            if (i == 14 || i == 15) ticks += std::stoll(f);
        c.cpu = double(ticks) / double(sysconf(_SC_CLK_TCK));
    }
    std::error_code ec;
    // The kernel reports context switches per thread, so the status of every task is added up.
    for (const auto &t : fs::directory_iterator(base + "/task", ec)) {
        std::istringstream in(read(t.path() / "status"));
        for (std::string line; std::getline(in, line);) {
            long long v = 0;
            // Both patterns match from the start of the line, so the nonvoluntary line is not
            // counted by the first one too.
            if (std::sscanf(line.c_str(), "voluntary_ctxt_switches: %lld", &v) == 1 ||
                std::sscanf(line.c_str(), "nonvoluntary_ctxt_switches: %lld", &v) == 1)
                c.switches += double(v);
        }
    }
    return c;
}

// A figure that wrk's output does not yield stays 0.
struct Turn {
    double rps = 0, p99ms = 0, cpuUs = 0, switches = 0;  // the last two per request
};

// Brings wrk's latency units to milliseconds: 850us gives 0.85, 1.2s gives 1200, and ms passes
// unchanged.
inline double millis(const std::string &value, const std::string &unit) {
    const double v = std::atof(value.c_str());
    return unit == "us" ? v / 1000 : unit == "s" ? v * 1000 : v;
}

// One wrk run against url while pid serves it, over that many connections.
inline Turn turn(const std::string &url, pid_t pid, int seconds, const std::string &wrkArgs, int connections = 1) {
    const Cost before = cost(pid);
    // wrk refuses more threads than connections, so 1 connection gets 1 thread and 10 get 4.
    const std::string threads = std::to_string(std::min(connections, 4));
    // The percentile lines appear only with --latency. The url is quoted against the shell, while
    // wrkArgs goes in raw so that it can carry several options with their own quoting.
    const std::string out = run("wrk -t" + threads + " -c" + std::to_string(connections) + " -d" +
                                std::to_string(seconds) + "s --latency " + wrkArgs + " '" + url + "'");
    const Cost after = cost(pid);
    Turn t;
    std::smatch m;
    double requests = 0;
    if (std::regex_search(out, m, std::regex("Requests/sec:\\s+([0-9.]+)"))) t.rps = std::atof(m[1].str().c_str());
    if (std::regex_search(out, m, std::regex("99%\\s+([0-9.]+)(us|ms|s)"))) t.p99ms = millis(m[1], m[2]);
    if (std::regex_search(out, m, std::regex("([0-9]+) requests in"))) requests = std::atof(m[1].str().c_str());
    // Guards the division when wrk failed. For example, 0.4 s of CPU over 20000 requests is 20 us
    // each.
    if (requests > 0) {
        t.cpuUs = (after.cpu - before.cpu) * 1e6 / requests;
        t.switches = (after.switches - before.switches) / requests;
    }
    return t;
}

// Sorts its own copy, so the caller's order is kept. Five values give the third; an even count
// gives the upper of the middle two.
inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// nginx with one worker serving body as /page on 127.0.0.1:port.
struct Nginx {
    fs::path dir;
    // The worker answers the requests, so its pid is the one to measure; the master is kept for
    // stopping the server.
    pid_t master = -1, worker = -1;

    bool start(const std::string &body, const std::string &type, int port) {
        char tmpl[] = "/tmp/nginxbenchXXXXXX";
        if (!mkdtemp(tmpl)) return false;
        dir = tmpl;
        std::ofstream(dir / "page") << body;
        // With daemon off the forked process stays the master, so its pid can be signalled and
        // waited for. The page has no extension, which makes default_type decide its content type.
        std::ofstream(dir / "nginx.conf") << "daemon off; worker_processes 1; pid " << (dir / "nginx.pid").string()
                                          << "; error_log " << (dir / "error.log").string()
                                          << ";\nevents { worker_connections 64; }\nhttp { access_log off; "
                                          << "default_type " << type << "; server { listen 127.0.0.1:" << port
                                          << "; root " << dir.string() << "; } }\n";
        master = fork();
        if (master == 0) {
            execlp("nginx", "nginx", "-q", "-p", dir.c_str(), "-c", (dir / "nginx.conf").c_str(), nullptr);
            _exit(127);
        }
        // Polls for up to 2 seconds until the master has a child. An empty list converts to 0 and
        // keeps the loop going.
        for (int i = 0; i < 200 && worker <= 0; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const std::string kids = read("/proc/" + std::to_string(master) + "/task/" + std::to_string(master) + "/children");
            worker = std::atoi(kids.c_str());
        }
        // The pid shows up as soon as the worker is forked, so it gets a moment to begin
        // accepting.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return worker > 0;
    }
    // The master is reaped before its folder is removed, so nginx no longer uses the files. A copy
    // of this object would stop the same server when destroyed.
    ~Nginx() {
        if (master > 0) {
            kill(master, SIGTERM);
            waitpid(master, nullptr, 0);
        }
        if (!dir.empty()) fs::remove_all(dir);
    }
};

// Turns of ours and nginx's in alternation; the medians become counters.
inline void compare(benchmark::State &state, const std::string &ourUrl, pid_t ourPid, const std::string &ourWrkArgs,
                    const std::string &nginxUrl, pid_t nginxPid, int turns = 5, int seconds = 2,
                    int connections = 1) {
    std::vector<double> arps, ap99, acpu, asw, nrps, np99, ncpu, nsw;
    for (int i = 0; i < turns; i++) {
        const Turn a = turn(ourUrl, ourPid, seconds, ourWrkArgs, connections);
        const Turn n = turn(nginxUrl, nginxPid, seconds, "", connections);
        arps.push_back(a.rps), ap99.push_back(a.p99ms), acpu.push_back(a.cpuUs), asw.push_back(a.switches);
        nrps.push_back(n.rps), np99.push_back(n.p99ms), ncpu.push_back(n.cpuUs), nsw.push_back(n.switches);
    }
    // Each median is taken on its own, so the reported figures may come from different turns.
    const double ar = median(arps), nr = median(nrps);
    state.counters["ap_rps"] = ar;
    state.counters["nginx_rps"] = nr;
    state.counters["ap_share_of_nginx"] = nr > 0 ? ar / nr : 0;
    state.counters["ap_p99_ms"] = median(ap99);
    state.counters["nginx_p99_ms"] = median(np99);
    state.counters["ap_cpu_us_per_req"] = median(acpu);
    state.counters["nginx_cpu_us_per_req"] = median(ncpu);
    state.counters["ap_switches_per_req"] = median(asw);
    state.counters["nginx_switches_per_req"] = median(nsw);
    // Counts only with UseManualTime. It is the nominal wrk time, 2 servers x 5 turns x 2 s = 20 s
    // by default, not a measured one.
    state.SetIterationTime(double(2 * turns * seconds));
}

}  // namespace side_by_side

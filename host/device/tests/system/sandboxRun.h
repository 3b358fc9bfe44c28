// Shell helpers of the tests that start the daemon in the device sandbox.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

namespace sandbox_test {

struct Result {
    int status;       // exit status, -1 when it did not exit
    std::string out;  // standard output and error together
};

inline Result run(const std::string &cmd) {
    Result r{-1, ""};
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

// The output alone; the status where asked for.
inline std::string runOutput(const std::string &cmd, int *status = nullptr) {
    Result r = run(cmd);
    if (status) *status = r.status;
    return r.out;
}

inline std::string readFile(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A wait on the device of `seconds` on a quiet machine, stretched by the
// machine's load per CPU; at most 500 s, so that a test's own timeout (600 s)
// never ends it before it can say why.
inline int loadScaled(int seconds) {
    double load = 0;
    const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    const double perCpu = ::getloadavg(&load, 1) == 1 && cpus > 0 ? load / double(cpus) : 0;
    return int(std::min(500.0, seconds * std::max(1.0, 2 * perCpu)));
}

// Whether the device folder's sandbox (its supervisor) still runs; a folder
// whose device has not written its pid yet counts as running.
inline bool sandboxRuns(const std::filesystem::path &device) {
    std::ifstream in(device / "run" / "sandbox.pid");
    long pid = 0;
    if (!(in >> pid)) return true;
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Until the condition holds (true), the device's sandbox stops or a
// load-scaled deadline passes (false).
inline bool waitDevice(const std::filesystem::path &device, const std::function<bool()> &cond, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(loadScaled(seconds));
    while (std::chrono::steady_clock::now() < until) {
        if (cond()) return true;
        if (!sandboxRuns(device)) return cond();
        ::usleep(100000);
    }
    return cond();
}

// Waits until the daemon in the device folder has finished its start-up and
// serves people (DEVICE/run/serving); false when its sandbox stopped or it
// did not in time (see loadScaled).
inline bool waitServing(const std::filesystem::path &device, int seconds = 60) {
    return waitDevice(device, [&] { return std::filesystem::exists(device / "run" / "serving"); }, seconds);
}

// The last lines of a file.
inline std::string tailOf(const std::filesystem::path &p, size_t lines) {
    const std::string text = readFile(p);
    size_t at = text.size();
    for (size_t n = 0; at > 0 && n <= lines; --at)
        if (text[at - 1] == '\n') ++n;
    return text.substr(at == 0 ? 0 : at + 1);
}

// Why a device is not serving: its sandbox's messages and the ends of its
// console and journal.
inline std::string deviceReport(const std::filesystem::path &device) {
    double load = 0;
    ::getloadavg(&load, 1);
    return "device " + device.string() + (sandboxRuns(device) ? " (sandbox running" : " (sandbox stopped") +
           ", load " + std::to_string(load) + ")\n--- sandbox.log:\n" + tailOf(device / "sandbox.log", 20) +
           "--- console.log (end):\n" + tailOf(device / "console.log", 40) + "--- journal.log (end):\n" +
           tailOf(device / "journal.log", 30);
}

}  // namespace sandbox_test

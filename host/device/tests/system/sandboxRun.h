// Shell helpers of the tests that start the daemon in the device sandbox.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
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

// Waits until the daemon in the device folder has finished its start-up and
// serves people (DEVICE/run/serving); false when it did not in time.
inline bool waitServing(const std::filesystem::path &device, int seconds = 60) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (std::filesystem::exists(device / "run" / "serving")) return true;
        ::usleep(100000);
    }
    return false;
}

}  // namespace sandbox_test

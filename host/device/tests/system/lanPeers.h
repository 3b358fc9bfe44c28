// Peers of the device's LAN for daemon tests: small web servers in the LAN
// namespace, each on an address of its own with a page that names it,
// stopped by pid when the test ends.
#pragma once
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "device/tests/system/sandboxRun.h"

namespace sandbox_test {

class LanWebServers {
public:
    LanWebServers(const std::string &sandbox, const std::filesystem::path &dir) : sandbox_(sandbox), dir_(dir) {}
    ~LanWebServers() {
        for (const std::string &pid : pids_) run("kill " + pid + " 2>/dev/null");
    }
    // A server on addr:80 whose page reads text; false when it does not answer.
    bool add(const std::string &addr, const std::string &text) {
        const std::filesystem::path root = dir_ / ("www-" + addr);
        std::filesystem::create_directories(root);
        std::ofstream(root / "index.html") << text << "\n";
        run(sandbox_ + " --lan -- sh -c 'ip addr add " + addr + "/24 dev lan0 2>/dev/null; ip link set lan0 up'");
        const std::string pid = runOutput("cd " + root.string() + " && { " + sandbox_ + " --lan -- python3 -m http.server 80 --bind " +
                                          addr + " </dev/null >/dev/null 2>&1 & echo $!; }");
        pids_.push_back(pid.substr(0, pid.find('\n')));
        for (int i = 0; i < 100; ++i) {
            if (run(sandbox_ + " --lan -- curl -s -m 1 -o /dev/null http://" + addr + "/").status == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

private:
    std::string sandbox_;
    std::filesystem::path dir_;
    std::vector<std::string> pids_;
};

}  // namespace sandbox_test

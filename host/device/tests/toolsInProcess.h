// The driver tools' commands (wl, wlconf) go to their in-process stand-ins,
// as in the sandbox; every other command is only recorded.
#pragma once
#include <sstream>
#include <string>
#include <vector>

#include "device/runner.h"
#include "device/wlsim.h"

namespace device_test {

inline void runToolsInProcess() {
    runner_test::setHandler([](const std::string &line, std::string &out) {
        std::istringstream in(line);
        std::vector<std::string> words;
        std::string w;
        while (in >> w) words.push_back(w);
        if (words.empty()) return 0;
        std::vector<std::string> args(words.begin() + 1, words.end());
        if (!args.empty() && args.back() == "2>/dev/null") args.pop_back();
        if (words[0] == "wl") return wlsim::wlTool(args, out);
        if (words[0] == "wlconf") return wlsim::wlconfTool(args, out);
        return 0;
    });
}

}  // namespace device_test

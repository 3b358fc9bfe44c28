// This test process's scratch folder under /tmp, made on first use and
// removed with everything in it when the process ends.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string &testScratchDir() {
    static const struct Dir {
        std::string path;
        Dir() {
            char tmpl[] = "/tmp/aptest-XXXXXX";
            path = mkdtemp(tmpl) ? tmpl : "/tmp";
        }
        ~Dir() {
            std::error_code ec;
            if (path != "/tmp") std::filesystem::remove_all(path, ec);
        }
    } dir;
    return dir.path;
}

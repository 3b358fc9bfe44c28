// Scratch folders for the host device tests.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

struct TestDir {
    std::string path;
    TestDir() {
        char tmpl[] = "/tmp/apdev-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TestDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};

inline std::string readText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::string toolPath(const std::string &name) {
    const char *bin = getenv("AP_BINARY_DIR");
    return std::string(bin ? bin : ".") + "/tools/" + name;
}

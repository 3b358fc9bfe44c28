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

// A journal file's text without the time stamps ("<seq> <time> <kind> ..."
// read as "<seq> <kind> ..."), for tests that compare whole lines.
inline std::string readJournalUntimed(const std::string &path) {
    std::istringstream in(readText(path));
    std::string line, out;
    while (std::getline(in, line)) {
        const size_t seqEnd = line.find(' ');
        const size_t timeEnd = seqEnd == std::string::npos ? seqEnd : line.find(' ', seqEnd + 1);
        out += (timeEnd == std::string::npos ? line : line.substr(0, seqEnd) + line.substr(timeEnd)) + "\n";
    }
    return out;
}

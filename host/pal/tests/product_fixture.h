// Writes a product file from the default one with some keys changed
// ("" as value drops the key); returns its path.
#pragma once
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "pal/tests/scratch_dir.h"

inline std::string writeProductFile(const std::map<std::string, std::string> &changes, const std::string &extra = "") {
    std::ifstream in(std::string(std::getenv("AP_SOURCE_DIR")) + "/host/pal/product.default.conf");
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        std::string key = eq == std::string::npos ? "" : line.substr(0, eq);
        auto it = changes.find(key);
        if (it == changes.end())
            out << line << '\n';
        else if (!it->second.empty())
            out << key << '=' << it->second << '\n';
    }
    out << extra;
    static int n = 0;
    std::string path = testScratchDir() + "/product_" + std::to_string(++n) + ".conf";
    std::ofstream(path) << out.str();
    return path;
}

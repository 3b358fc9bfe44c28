// The device's nvram tool: get, set, unset, commit and show on the live
// store the daemon shares.
//   nvram get KEY | set KEY=VALUE | unset KEY | commit | show
#include "device/nvram.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: nvram [get name] [set name=value] [unset name] [commit] [show]\n");
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return usage();
    int rc = 0;
    // Like the device's tool, several commands may follow one another.
    for (int i = 1; i < argc; ++i) {
        const char *cmd = argv[i];
        if (!strcmp(cmd, "get") && i + 1 < argc) {
            const char *v = nvram_get(argv[++i]);
            if (v) std::printf("%s\n", v);
        } else if (!strcmp(cmd, "set") && i + 1 < argc) {
            std::string arg = argv[++i];
            size_t eq = arg.find('=');
            if (eq == std::string::npos || eq == 0) {
                std::fprintf(stderr, "nvram: set needs name=value: %s\n", arg.c_str());
                rc = 1;
                continue;
            }
            if (nvram_set(arg.substr(0, eq).c_str(), arg.c_str() + eq + 1) != 0) rc = 1;
        } else if (!strcmp(cmd, "unset") && i + 1 < argc) {
            if (nvram_unset(argv[++i]) != 0) rc = 1;
        } else if (!strcmp(cmd, "commit")) {
            if (nvram_commit() != 0) rc = 1;
        } else if (!strcmp(cmd, "show")) {
            size_t bytes = 0;
            for (const auto &[k, v] : nvram_entries()) {
                std::printf("%s=%s\n", k.c_str(), v.c_str());
                bytes += k.size() + v.size() + 2;
            }
            std::fprintf(stderr, "size: %zu bytes\n", bytes);
        } else {
            return usage();
        }
    }
    nvram_sync();
    return rc;
}

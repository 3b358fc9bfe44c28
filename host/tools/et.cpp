// Stand-in for the switch tool: "et robord PAGE OFFSET WIDTH" prints the
// register as "0x...", "et robowr PAGE OFFSET VALUE WIDTH" stores it, both
// through the chip's registers of host/device (device/robo.h). Every command
// line is appended to $ET_LOG when set.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "device/robo.h"

namespace {

void logLine(int argc, char **argv) {
    const char *log = getenv("ET_LOG");
    if (!log || !*log) return;
    std::string line = "et";
    for (int i = 1; i < argc; i++) line += std::string(" ") + argv[i];
    line += "\n";
    int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t n = write(fd, line.data(), line.size());
    (void)n;
    close(fd);
}

int usage() {
    fprintf(stderr, "usage: et robord PAGE OFFSET WIDTH | et robowr PAGE OFFSET VALUE WIDTH\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    logLine(argc, argv);
    if (argc < 2) return usage();
    std::string cmd = argv[1];
    if (cmd == "robord" && argc == 5) {
        unsigned page = unsigned(strtoul(argv[2], nullptr, 0)), off = unsigned(strtoul(argv[3], nullptr, 0));
        unsigned long long v = 0;
        robo_read(page, off, &v);
        printf("0x%llx\n", v);
        return 0;
    }
    if (cmd == "robowr" && argc == 6) {
        unsigned page = unsigned(strtoul(argv[2], nullptr, 0)), off = unsigned(strtoul(argv[3], nullptr, 0));
        return robo_write(page, off, strtoull(argv[4], nullptr, 0)) == 0 ? 0 : 1;
    }
    return usage();
}

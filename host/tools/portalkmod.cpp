// Stand-in for the portal and access kernel module, which a host kernel
// cannot have. "portalkmod start" binds the module's end of the channel (the
// device image's protocol and port id, host/pal/kmod.h) and leaves a process
// behind that applies every message to the state the module would keep,
// writes it to the device journal and keeps the state readable as text;
// start returns once the channel is bound (status 1 when it cannot be).
// "portalkmod show" prints that state. The state file is $AP_PORTALKMOD_STATE,
// inside the device sandbox /run/portalkmod.state; the pid of the running
// stand-in is beside it with the suffix ".pid".
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "device/journal.h"
#include "device/portalkmod.h"
#include "pal/kmod.h"

namespace {

std::string statePath() {
    const char *p = std::getenv("AP_PORTALKMOD_STATE");
    if (p && *p) return p;
    const char *sb = std::getenv("AP_SANDBOX");
    return sb && std::strcmp(sb, "1") == 0 ? "/run/portalkmod.state" : "";
}

void writeFile(const std::string &path, const std::string &text) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::rename(tmp.c_str(), path.c_str());
}

[[noreturn]] void serve(int fd, const std::string &path) {
    portalkmod::State state;
    writeFile(path, portalkmod::show(state));
    static uint8_t buf[65536];
    for (;;) {
        const ssize_t n = recv(fd, buf, sizeof buf, MSG_TRUNC);
        if (n < 0) {
            if (errno == EINTR || errno == ENOBUFS) continue;
            std::perror("portalkmod: recv");
            _exit(1);
        }
        const size_t got = size_t(n) > sizeof buf ? sizeof buf : size_t(n);
        journal::record(journal::Kind::Netlink, "portalkmod " + portalkmod::apply(state, buf, got));
        writeFile(path, portalkmod::show(state));
    }
}

int start() {
    const std::string path = statePath();
    if (path.empty()) {
        std::fprintf(stderr, "portalkmod: no state file (set AP_PORTALKMOD_STATE)\n");
        return 2;
    }
    const KmodChannel channel = kmodChannel("portal", 30);
    const int fd = kmodBindModule(channel);
    if (fd < 0) {
        std::fprintf(stderr, "portalkmod: cannot bind netlink protocol %d port id %u: %s\n", channel.protocol,
                     channel.portId, std::strerror(errno));
        return 1;
    }
    int size = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid > 0) {
        writeFile(path + ".pid", std::to_string(pid) + "\n");
        std::printf("portalkmod: netlink protocol %d port id %u, pid %d\n", channel.protocol, channel.portId, int(pid));
        return 0;
    }
    setsid();
    std::signal(SIGHUP, SIG_IGN);
    serve(fd, path);
}

int show() {
    const std::string path = statePath();
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in) {
        std::fprintf(stderr, "portalkmod: not running (no %s)\n", path.empty() ? "state file" : path.c_str());
        return 1;
    }
    std::ostringstream s;
    s << in.rdbuf();
    std::fputs(s.str().c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "start") return start();
    if (cmd == "show") return show();
    std::fprintf(stderr, "usage: portalkmod start | show\n");
    return 2;
}

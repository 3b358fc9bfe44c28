// Stand-in for the portal and access kernel module, which a host kernel
// cannot have. "portalkmod start" binds the module's end of the channel (the
// device image's protocol and port id, host/pal/kmod.h) and leaves a process
// behind that applies every message to the state the module would keep,
// writes it to the device journal and keeps the state readable as text;
// start returns once the channel is bound (status 1 when it cannot be).
// "portalkmod show" prints that state and the rules in force. The state file
// is $AP_PORTALKMOD_STATE, inside the device sandbox /run/portalkmod.state;
// the pid of the running stand-in is beside it with the suffix ".pid".
// Inside the sandbox the stand-in also enforces the state: after each
// message it loads the netfilter rules the state stands for (portalkmod::
// rules, through iptables-restore) and answers the HTTP of held clients,
// which those rules send to it, with the redirect to the captive page.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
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

bool enforcing() {
    const char *sb = std::getenv("AP_SANDBOX");
    return sb && std::strcmp(sb, "1") == 0 && !std::getenv("AP_PORTALKMOD_STATE");
}

// One program with its input on a pipe; its exit status (-1: not run).
int runWithInput(const char *const argv[], const std::string &input) {
    int p[2];
    if (pipe(p) != 0) return -1;
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        dup2(p[0], 0);
        close(p[0]);
        close(p[1]);
        execvp(argv[0], const_cast<char *const *>(argv));
        _exit(127);
    }
    close(p[0]);
    for (size_t at = 0; at < input.size();) {
        const ssize_t n = write(p[1], input.data() + at, input.size() - at);
        if (n <= 0) break;
        at += size_t(n);
    }
    close(p[1]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int sh(const std::string &line) {
    const char *argv[] = {"sh", "-c", line.c_str(), nullptr};
    return runWithInput(argv, "");
}

// The module's hooks in the device's chains, once; bridged frames pass
// through iptables.
void hook() {
    sh("echo 1 >/proc/sys/net/bridge/bridge-nf-call-iptables 2>/dev/null");
    for (const char *h : {"filter FORWARD PORTALKMOD_FWD", "filter INPUT PORTALKMOD_IN", "nat PREROUTING PORTALKMOD_PRE",
                          "raw PREROUTING PORTALKMOD_RAW"}) {
        char table[16], chain[16], target[32];
        std::sscanf(h, "%15s %15s %31s", table, chain, target);
        const std::string t = table, c = chain, j = target;
        sh("iptables -t " + t + " -N " + j + " 2>/dev/null; iptables -t " + t + " -C " + c + " -j " + j +
           " 2>/dev/null || iptables -t " + t + " -I " + c + " 1 -j " + j);
    }
}

// The client MAC of a held client's address, from the device's ARP table.
std::string macOf(const std::string &ipText) {
    std::ifstream in("/proc/net/arp");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        char a[32] = {}, hw[32] = {};
        unsigned flags = 0;
        if (std::sscanf(line.c_str(), "%31s 0x%*x 0x%x %31s", a, &flags, hw) == 3 && ipText == a && (flags & 0x2)) return hw;
    }
    return "";
}

std::mutex g_lock;
portalkmod::State g_state;  // as the answerer reads it

// Held clients' HTTP, sent here by the rules: every request is answered with
// the redirect to the captive page, with the client's MAC.
void answer(int listener) {
    for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int c = accept(listener, reinterpret_cast<sockaddr *>(&peer), &len);
        if (c < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        timeval tv{2, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char buf[2048];
        (void)recv(c, buf, sizeof buf, 0);  // the request itself says nothing we need
        char ipText[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &peer.sin_addr, ipText, sizeof ipText);
        std::string target;
        {
            std::lock_guard lk(g_lock);
            target = portalkmod::redirectTarget(g_state, macOf(ipText));
        }
        const std::string body = "<html><body><a href=\"" + target + "\">" + target + "</a></body></html>\n";
        const std::string reply = "HTTP/1.1 302 Found\r\nLocation: " + target +
                                  "\r\nCache-Control: no-store\r\nContent-Type: text/html\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        (void)send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
        shutdown(c, SHUT_WR);
        close(c);
    }
}

// A listener on a free port of the device, for the answerer; 0 when none.
uint16_t listenAnswerer() {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(s, 64) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        close(s);
        return 0;
    }
    std::thread(answer, s).detach();
    return ntohs(a.sin_port);
}

std::string g_rules;  // in force

// Loads the rules the state stands for when they changed; the journal and
// the state file tell what is in force.
void enforce(const portalkmod::State &state, uint16_t port) {
    const std::string want = portalkmod::rules(state, port);
    if (want == g_rules) return;
    const char *argv[] = {"iptables-restore", "--noflush", nullptr};
    const int rc = runWithInput(argv, want);
    if (rc == 0) g_rules = want;
    journal::record(journal::Kind::Command, std::string("iptables-restore --noflush (portalkmod rules, ") +
                                                (rc == 0 ? "loaded" : "refused: status " + std::to_string(rc)) + ")\n" + want);
}

std::string shown(const portalkmod::State &state) {
    return portalkmod::show(state) + (g_rules.empty() ? "" : "rules\n" + g_rules);
}

[[noreturn]] void serve(int fd, const std::string &path) {
    portalkmod::State state;
    const bool enforce_ = enforcing();
    uint16_t port = 0;
    if (enforce_) {
        hook();
        port = listenAnswerer();
        enforce(state, port);
    }
    writeFile(path, shown(state));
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
        if (enforce_) {
            {
                std::lock_guard lk(g_lock);
                g_state = state;
            }
            enforce(state, port);
        }
        writeFile(path, shown(state));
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

// Makes the virtual access point's front ends (listening on the loopback of
// the device's network namespace) reachable from the host's loopback.
//   apforward --pid PID --out FILE [--inner FILE] [--prefer FILE] [--bind ADDR]
//             [--map NAME=INNERPORT[:HOSTPORT]]...
// PID is any process inside the device (its network namespace is entered
// for each forwarded connection). Default maps: cli=23, web=80, https=443, ssh=22,
// each on a free host port unless HOSTPORT is given. The inner file, when
// given, holds "NAME ADDRESS PORT" lines written by the engine and wins over
// INNERPORT (the web port can change at run time). FILE receives
// "NAME ADDRESS HOSTPORT" lines for scripts/cli and people (with a
// "controller" line: POST /controller on the web port); it is removed when
// the device stops. The prefer file, when given, keeps the host ports of the
// last run: they are taken again when free.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

struct Map {
    std::string name;
    int innerPort;
    int hostPort;
    int fd = -1;
};

int g_netns = -1;
std::string g_inner;
volatile sig_atomic_t g_stop = 0;
constexpr int kMaxRelays = 256;
int g_halfClosedMs = 10000;  // what a half-closed connection may still take ($AP_FORWARD_HALF_CLOSED_MS)
std::atomic<int> g_relays{0};

void noDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int portIn(const std::string &file, const std::string &name) {
    std::ifstream f(file);
    std::string n, addr;
    int port;
    while (f >> n >> addr >> port)
        if (n == name) return port;
    return -1;
}

int innerPortOf(const Map &m) {
    int p = g_inner.empty() ? -1 : portIn(g_inner, m.name);
    return p > 0 ? p : m.innerPort;
}

void relay(int client, int innerPort) {
    // This thread alone enters the device's network namespace.
    if (setns(g_netns, CLONE_NEWNET) != 0) {
        std::fprintf(stderr, "apforward: setns: %s\n", std::strerror(errno));
        ::close(client);
        return;
    }
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(innerPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(client);
        if (s >= 0) ::close(s);
        return;
    }
    noDelay(client);
    noDelay(s);
    const int fds[2] = {client, s};
    bool reading[2] = {true, true};  // the side has not ended its sending
    char buf[16384];
    while (reading[0] || reading[1]) {
        // A side that has ended is left out: poll would report its hang-up
        // for ever. Once one side has ended, the other gets a while to finish.
        pollfd p[2] = {{reading[0] ? fds[0] : -1, POLLIN, 0}, {reading[1] ? fds[1] : -1, POLLIN, 0}};
        int r = ::poll(p, 2, reading[0] && reading[1] ? -1 : g_halfClosedMs);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        for (int i = 0; i < 2; i++) {
            if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::recv(fds[i], buf, sizeof buf, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                reading[i] = false;
                if (n < 0) reading[0] = reading[1] = false;  // reset: nothing more either way
                else ::shutdown(fds[1 - i], SHUT_WR);
                continue;
            }
            for (ssize_t off = 0; off < n;) {
                ssize_t w = ::send(fds[1 - i], buf + off, static_cast<size_t>(n - off), MSG_NOSIGNAL);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                    reading[0] = reading[1] = false;
                    break;
                }
                off += w;
            }
        }
    }
    ::close(s);
    ::close(client);
}

}  // namespace

int main(int argc, char **argv) {
    int pid = -1;
    std::string out, prefer, bind = "127.0.0.1";
    std::vector<Map> maps;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        std::string v = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--pid") pid = std::atoi(v.c_str()), i++;
        else if (a == "--out") out = v, i++;
        else if (a == "--inner") g_inner = v, i++;
        else if (a == "--prefer") prefer = v, i++;
        else if (a == "--bind") bind = v, i++;
        else if (a == "--map") {
            size_t eq = v.find('='), colon = v.find(':');
            if (eq == std::string::npos) {
                std::fprintf(stderr, "apforward: bad --map %s\n", v.c_str());
                return 2;
            }
            Map m{v.substr(0, eq), std::atoi(v.substr(eq + 1).c_str()),
                  colon == std::string::npos ? 0 : std::atoi(v.substr(colon + 1).c_str())};
            maps.push_back(m);
            i++;
        } else {
            std::fprintf(stderr, "apforward: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (pid <= 0 || out.empty()) {
        std::fprintf(stderr, "usage: apforward --pid PID --out FILE [--inner FILE] [--prefer FILE] [--map NAME=PORT[:HOSTPORT]]...\n");
        return 2;
    }
    if (maps.empty()) maps = {{"cli", 23, 0}, {"web", 80, 0}, {"https", 443, 0}, {"ssh", 22, 0}};
    if (const char *ms = std::getenv("AP_FORWARD_HALF_CLOSED_MS")) g_halfClosedMs = std::max(1, std::atoi(ms));

    std::string ns = "/proc/" + std::to_string(pid) + "/ns/";
    g_netns = ::open((ns + "net").c_str(), O_RDONLY | O_CLOEXEC);
    if (g_netns < 0) {
        std::fprintf(stderr, "apforward: %snet: %s\n", ns.c_str(), std::strerror(errno));
        return 2;
    }
    // A device in a user namespace: join it first (only while single-threaded).
    struct stat mine {}, theirs {};
    if (::stat("/proc/self/ns/user", &mine) == 0 && ::stat((ns + "user").c_str(), &theirs) == 0 &&
        mine.st_ino != theirs.st_ino) {
        int u = ::open((ns + "user").c_str(), O_RDONLY | O_CLOEXEC);
        if (u < 0 || setns(u, CLONE_NEWUSER) != 0)
            std::fprintf(stderr, "apforward: cannot join the device's user namespace: %s\n", std::strerror(errno));
        if (u >= 0) ::close(u);
    }

    std::ostringstream lines;
    for (auto &m : maps) {
        m.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(m.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, bind.c_str(), &a.sin_addr);
        int last = m.hostPort == 0 && !prefer.empty() ? portIn(prefer, m.name) : -1;
        a.sin_port = htons(static_cast<uint16_t>(last > 0 ? last : m.hostPort));
        bool bound = ::bind(m.fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        if (!bound && last > 0) {  // taken meanwhile: any free port
            a.sin_port = htons(static_cast<uint16_t>(m.hostPort));
            bound = ::bind(m.fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        }
        if (!bound || ::listen(m.fd, 64) != 0) {
            std::fprintf(stderr, "apforward: cannot listen for %s on %s:%d: %s\n", m.name.c_str(), bind.c_str(),
                         m.hostPort, std::strerror(errno));
            return 2;
        }
        socklen_t len = sizeof a;
        ::getsockname(m.fd, reinterpret_cast<sockaddr *>(&a), &len);
        m.hostPort = ntohs(a.sin_port);
        lines << m.name << ' ' << bind << ' ' << m.hostPort << '\n';
    }
    for (auto &m : maps)  // the controller is POST /controller on the web port
        if (m.name == "web") lines << "controller " << bind << ' ' << m.hostPort << '\n';
    {
        std::ofstream f(out + ".tmp", std::ios::trunc);
        f << lines.str();
    }
    std::rename((out + ".tmp").c_str(), out.c_str());
    if (!prefer.empty()) std::ofstream(prefer, std::ios::trunc) << lines.str();
    std::fputs(lines.str().c_str(), stdout);
    std::fflush(stdout);

    signal(SIGTERM, [](int) { g_stop = 1; });
    signal(SIGINT, [](int) { g_stop = 1; });
    std::vector<pollfd> p;
    for (auto &m : maps) p.push_back({m.fd, POLLIN, 0});
    while (!g_stop && ::kill(pid, 0) == 0) {
        int r = ::poll(p.data(), p.size(), 1000);
        if (r <= 0) continue;
        for (size_t i = 0; i < p.size(); i++) {
            if (!(p[i].revents & POLLIN)) continue;
            int c = ::accept4(p[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                if (errno == EMFILE || errno == ENFILE) ::poll(nullptr, 0, 100);
                continue;
            }
            if (g_relays.load() >= kMaxRelays) {
                ::close(c);
                continue;
            }
            g_relays++;
            try {
                std::thread([c, port = innerPortOf(maps[i])] {
                    relay(c, port);
                    g_relays--;
                }).detach();
            } catch (const std::system_error &) {
                g_relays--;
                ::close(c);
            }
        }
    }
    ::unlink(out.c_str());
    return 0;
}

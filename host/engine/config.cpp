// Front-end settings from the environment (the sandbox launcher sets them).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include "engine/engine_host.h"
#include "engine/engine_internal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {
// Settings come from environment variables, with an unset or empty variable counting as absent.
// The first engine_config() call reads them once and later calls return the same changeable
// object, from which engine_ports_note takes its file path and bind address. The peer helpers hold
// no state: they classify a socket address or turn it into text, reading it by its family and
// treating null as no match.
std::string l_env(const char *name, const std::string &dflt) {
    const char *v = std::getenv(name);
    return v && *v ? v : dflt;
}
// The whole text must be a number from 0 to 65535: "80x", "-1" and "70000" all give dflt. A
// negative result can therefore come only from dflt.
int l_envInt(const char *name, int dflt) {
    const char *v = std::getenv(name);
    if (!v || !*v) return dflt;
    char *end = nullptr;
    long n = std::strtol(v, &end, 10);
    return (*end || n < 0 || n > 65535) ? dflt : static_cast<int>(n);
}
}  // namespace

EngineConfig &engine_config() {
    static EngineConfig c;
    static std::once_flag once;
    // Concurrent first callers wait here until every field is set. Later calls skip the block, so
    // values changed by code afterwards are kept.
    std::call_once(once, [] {
        c.bindAddress = l_env("AP_MGMT_BIND", c.bindAddress);
        c.cliPort = l_envInt("AP_CLI_PORT", -1);
        c.httpPort = l_envInt("AP_HTTP_PORT", c.httpPort);
        c.httpsPort = l_envInt("AP_HTTPS_PORT", c.httpsPort);
        c.httpsEnabled = l_envInt("AP_HTTPS_ENABLE", c.httpsEnabled ? 1 : 0) != 0;
        c.webRoot = l_env("AP_WEB_ROOT", c.webRoot);
        c.tlsCert = l_env("AP_TLS_CERT", "/quolnet/usrapp/data/ca.crt");
        c.tlsKey = l_env("AP_TLS_KEY", "/quolnet/usrapp/data/ca.key");
        c.portsFile = l_env("AP_PORTS_FILE", "");
        c.consoleFile = l_env("AP_CLI_CONSOLE", "");
        c.readyFile = l_env("AP_READY_FILE", "");
        c.webWorkers = l_envInt("AP_WEB_WORKERS", c.webWorkers);
        c.consoleSocket = l_env("AP_CLI_CONSOLE_SOCKET", "");
    });
    return c;
}

void engine_ports_note(const char *name, int port) {
    static std::mutex lock;
    static std::map<std::string, int> ports;
    // Held until after the rename, because every writer uses the same temporary name.
    std::lock_guard lk(lock);
    if (port < 0)
        ports.erase(name);
    else
        ports[name] = port;
    const std::string &f = engine_config().portsFile;
    if (f.empty()) return;
    std::string tmp = f + ".tmp";
    {
        // The inner scope closes the stream, and so flushes it, before the rename puts the new
        // list in place of the old one.
        std::ofstream out(tmp, std::ios::trunc);
        for (auto &[n, p] : ports) out << n << ' ' << engine_config().bindAddress << ' ' << p << '\n';
    }
    std::rename(tmp.c_str(), f.c_str());
}

namespace zux_engine {
bool isLoopbackPeer(const sockaddr *peer) {
    if (!peer) return false;
    if (peer->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in *>(peer)->sin_addr.s_addr) >> 24) == 127;
    if (peer->sa_family == AF_INET6) {
        const in6_addr &a = reinterpret_cast<const sockaddr_in6 *>(peer)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
        return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
    }
    return false;
}
bool isSelfPeer(const sockaddr *peer) {
    if (!peer) return false;
    if (peer->sa_family == AF_INET)
        return ntohl(reinterpret_cast<const sockaddr_in *>(peer)->sin_addr.s_addr) == INADDR_LOOPBACK;
    if (peer->sa_family == AF_INET6) {
        const in6_addr &a = reinterpret_cast<const sockaddr_in6 *>(peer)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
        return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127 && a.s6_addr[13] == 0 && a.s6_addr[14] == 0 &&
               a.s6_addr[15] == 1;
    }
    return false;
}
std::string addressText(const sockaddr *peer) {
    char text[INET6_ADDRSTRLEN] = "";
    if (peer && peer->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(peer)->sin_addr, text, sizeof text);
    else if (peer && peer->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(peer)->sin6_addr, text, sizeof text);
    return text;
}
std::string socketPeerText(int fd) {
    // Large enough for either family; a failed getpeername, as on an unconnected socket, gives an
    // empty text.
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&ss), &len) != 0) return "";
    return addressText(reinterpret_cast<const sockaddr *>(&ss));
}
}  // namespace zux_engine

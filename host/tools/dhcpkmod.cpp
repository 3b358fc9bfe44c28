// Stand-in for the kernel module that copies DHCP packets to the daemon,
// which a host kernel cannot have. "dhcpkmod start" binds the module's end
// of the channel (the device image's protocol and port id, host/pal/kmod.h)
// and leaves a process behind that waits for the daemon's registration
// (type 0) and then copies every DHCP packet entering a port of the device's
// bridges (the station tool's "air-" bridges left out), Ethernet header
// stripped, to the registered port as a type 1 message. Registrations and
// copies go to the device journal. Start returns once the channel is bound
// (status 1 when it cannot be).
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device/journal.h"
#include "pal/kmod.h"

namespace {

// A port of one of the device's own bridges.
bool bridgePort(int ifindex, std::string &name) {
    char ifn[IF_NAMESIZE] = {};
    if (!if_indextoname(unsigned(ifindex), ifn)) return false;
    name = ifn;
    char target[256] = {};
    const std::string link = "/sys/class/net/" + name + "/master";
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return false;
    const std::string master = std::string(target).substr(std::string(target).rfind('/') + 1);
    struct stat st;
    if (stat(("/sys/class/net/" + master + "/bridge").c_str(), &st) != 0) return false;
    return master.rfind("air-", 0) != 0;
}

[[noreturn]] void serve(int nl, int pk) {
    uint32_t daemonPort = 0;
    static uint8_t frame[2048], out[2048 + 16], reg[64];
    pollfd fds[2] = {{nl, POLLIN, 0}, {pk, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[0].revents & POLLIN) {
            sockaddr_nl from{};
            socklen_t fl = sizeof from;
            const ssize_t n = recvfrom(nl, reg, sizeof reg, 0, reinterpret_cast<sockaddr *>(&from), &fl);
            if (n >= 16 && reg[4] == 0 && reg[5] == 0) {
                uint32_t pid;
                std::memcpy(&pid, reg + 12, 4);
                daemonPort = from.nl_pid;
                journal::recordf(journal::Kind::Netlink, "dhcpkmod registration from port %u (pid field %u)", daemonPort, pid);
            }
        }
        if (!(fds[1].revents & POLLIN)) continue;
        sockaddr_ll ll{};
        socklen_t ll_len = sizeof ll;
        const ssize_t n = recvfrom(pk, frame, sizeof frame, 0, reinterpret_cast<sockaddr *>(&ll), &ll_len);
        if (n < 14 + 20 + 8 || ll.sll_pkttype == PACKET_OUTGOING || !daemonPort) continue;
        if (frame[12] != 0x08 || frame[13] != 0x00) continue;
        const uint8_t *ip = frame + 14;
        const size_t h = size_t(ip[0] & 0x0F) * 4;
        if (ip[9] != 17 || size_t(n) < 14 + h + 8) continue;
        const uint16_t sport = uint16_t(ip[h] << 8 | ip[h + 1]), dport = uint16_t(ip[h + 2] << 8 | ip[h + 3]);
        if (!((sport == 67 && dport == 68) || (sport == 68 && dport == 67))) continue;
        std::string ifn;
        if (!bridgePort(ll.sll_ifindex, ifn)) continue;
        size_t len = size_t(ip[2] << 8 | ip[3]);
        if (len > size_t(n) - 14) len = size_t(n) - 14;
        const uint32_t total = uint32_t(16 + len);
        std::memset(out, 0, 16);
        std::memcpy(out, &total, 4);
        out[4] = 1;
        std::memcpy(out + 16, ip, len);
        sockaddr_nl to{};
        to.nl_family = AF_NETLINK;
        to.nl_pid = daemonPort;
        const ssize_t s = sendto(nl, out, total, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        journal::recordf(journal::Kind::Netlink, "dhcpkmod copy from %s of %zu bytes to port %u%s", ifn.c_str(), len,
                         daemonPort, s == ssize_t(total) ? "" : " failed");
    }
}

int start() {
    const KmodChannel channel = kmodChannel("dhcp", 23);
    const int nl = kmodBindModule(channel);
    if (nl < 0) {
        std::fprintf(stderr, "dhcpkmod: cannot bind netlink protocol %d port id %u: %s\n", channel.protocol,
                     channel.portId, std::strerror(errno));
        return 1;
    }
    const int pk = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (pk < 0) {
        std::fprintf(stderr, "dhcpkmod: no packet socket: %s\n", std::strerror(errno));
        return 1;
    }
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid > 0) {
        std::printf("dhcpkmod: netlink protocol %d port id %u, pid %d\n", channel.protocol, channel.portId, int(pid));
        return 0;
    }
    setsid();
    std::signal(SIGHUP, SIG_IGN);
    serve(nl, pk);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::string(argv[1]) == "start") return start();
    std::fprintf(stderr, "usage: dhcpkmod start\n");
    return 2;
}

/*
 * Resolves a module name to a netlink protocol and port id, then opens sockets for either end of
 * that channel. The settings are read once, in kmodChannel; the resulting struct is passed by
 * reference to the other functions, which keep no state. A returned descriptor belongs to the
 * caller.
 */
#include "pal/kmod.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "pal/product.h"

namespace {

bool l_number(const std::string &text, unsigned long max, unsigned long &out) {
    if (text.empty()) return false;
    errno = 0;
    char *end = nullptr;
    // Base 0 accepts decimal, 0x hex and leading-zero octal, so "0x1f" gives 31. On refusal out is
    // left alone, which keeps the caller's default in force.
    const unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (errno || *end || v > max || text[0] == '-') return false;
    out = v;
    return true;
}

}  // namespace

KmodChannel kmodChannel(const char *name, int deviceProtocol) {
    KmodChannel c{deviceProtocol, 0};
    unsigned long v = 0;
    // The limit is 31 because Linux netlink protocol numbers run from 0 to 31.
    if (l_number(product::value((std::string(name) + "_nl_protocol").c_str()), 31, v)) c.protocol = static_cast<int>(v);
    if (l_number(product::value((std::string(name) + "_nl_port").c_str()), 0xFFFFFFFFul, v)) c.portId = static_cast<uint32_t>(v);
    return c;
}

int kmodSocket(const KmodChannel &channel, bool bindAuto) {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, channel.protocol);
    if (fd < 0 || !bindAuto) return fd;
    sockaddr_nl self{};
    self.nl_family = AF_NETLINK;
    if (bind(fd, reinterpret_cast<sockaddr *>(&self), sizeof self) != 0) {
        // close may change errno, so the bind error is put back for the caller.
        const int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

sockaddr_nl kmodAddress(const KmodChannel &channel) {
    sockaddr_nl a{};
    a.nl_family = AF_NETLINK;
    a.nl_pid = channel.portId;
    a.nl_groups = 0;
    return a;
}

int kmodBindModule(const KmodChannel &channel) {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, channel.protocol);
    if (fd < 0) return -1;
    const sockaddr_nl a = kmodAddress(channel);
    if (bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) {
        const int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

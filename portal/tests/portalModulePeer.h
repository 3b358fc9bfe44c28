// The portal and access module's side of the kernel channel in unit tests:
// a user-socket netlink socket of its own, the daemon's channel pointed at
// it and opened; what arrives builds the module stand-in's state. The
// channel goes back to the device image's values when the peer ends.
#pragma once
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "device/portalkmod.h"
#include "portal/portalNotify.h"

class PortalModulePeer {
public:
    // rcvbuf: a larger receive queue for tests that send many messages at once.
    explicit PortalModulePeer(int rcvbuf = 0) {
        fd_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_USERSOCK);
        if (fd_ < 0) return;
        if (rcvbuf > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
        sockaddr_nl a{};
        a.nl_family = AF_NETLINK;
        socklen_t len = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
            close(fd_);
            fd_ = -1;
            return;
        }
        portId_ = a.nl_pid;
        attach();
    }
    ~PortalModulePeer() {
        if (fd_ < 0) return;
        portalNotify_test::resetToImage();
        close(fd_);
    }
    PortalModulePeer(const PortalModulePeer &) = delete;
    PortalModulePeer &operator=(const PortalModulePeer &) = delete;

    // False where this host gives no user-socket netlink (or the channel did not open).
    bool ok() const { return fd_ >= 0 && opened_; }
    // Points the daemon's channel at this peer again: another peer of the
    // same process may have taken it since, and given it back to the image.
    bool attach() {
        if (fd_ < 0) return false;
        portalNotify_test::reset(NETLINK_USERSOCK, portId_);
        opened_ = portal_notifySocketOpen() == 0;
        return opened_;
    }
    uint32_t portId() const { return portId_; }
    // The next datagram, whole, or nothing within waitMs.
    std::vector<uint8_t> next(int waitMs) {
        pollfd p{fd_, POLLIN, 0};
        if (fd_ < 0 || poll(&p, 1, waitMs) != 1) return {};
        std::vector<uint8_t> b(4096);
        const ssize_t n = recv(fd_, b.data(), b.size(), 0);
        b.resize(n > 0 ? size_t(n) : 0);
        return b;
    }
    // Applies every message that comes within waitMs of the one before; the
    // types since the last take, in order.
    std::vector<int> take(int waitMs = 0) {
        for (std::vector<uint8_t> m; !(m = next(waitMs)).empty();) {
            types_.push_back(m[4] | m[5] << 8);
            portalkmod::apply(state, m.data(), m.size());
        }
        std::vector<int> t;
        t.swap(types_);
        return t;
    }

    portalkmod::State state;

private:
    int fd_ = -1;
    uint32_t portId_ = 0;
    bool opened_ = false;
    std::vector<int> types_;
};

// The portal module's side of the kernel channel for benchmarks: a
// user-socket netlink socket whose datagrams a thread reads and drops, with
// the daemon's channel pointed at it.
#pragma once
#include <linux/netlink.h>
#include <sys/socket.h>

#include <thread>

#include "portal/portalNotify.h"

inline void portalModuleSink() {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_USERSOCK);
    sockaddr_nl a{};
    a.nl_family = AF_NETLINK;
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    std::thread([fd] {
        char b[4096];
        while (recv(fd, b, sizeof b, 0) >= 0) {
        }
    }).detach();
    portalNotify_test::reset(NETLINK_USERSOCK, a.nl_pid);
}

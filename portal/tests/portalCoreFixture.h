// The portal core started once in the test process, its kernel channel
// pointed at a user-socket netlink socket whose datagrams build the module
// stand-in's state; ageing on virtual time.
#pragma once
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "core/cli_core.h"
#include "core/core.h"
#include "device/portalkmod.h"
#include "pal/product.h"
#include "pal/tests/product_fixture.h"
#include "pal/timer.h"
#include "portal/portalNotify.h"
#include "portal/swPortal.h"

namespace {

// The module's side of the channel: a user-socket netlink socket whose
// datagrams build the stand-in's state.
struct Module {
    int fd = -1;
    uint32_t portId = 0;
    portalkmod::State state;
    std::vector<int> types;  // of the messages since the last take
    Module() {
        fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_USERSOCK);
        if (fd < 0) return;
        sockaddr_nl a{};
        a.nl_family = AF_NETLINK;
        bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        portId = a.nl_pid;
    }
    void drain() {
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, 20) == 1) {
            uint8_t b[4096];
            const ssize_t n = recv(fd, b, sizeof b, 0);
            if (n <= 0) break;
            types.push_back(b[4] | b[5] << 8);
            portalkmod::apply(state, b, size_t(n));
        }
    }
    std::vector<int> take() {
        drain();
        std::vector<int> t;
        t.swap(types);
        return t;
    }
};

Module &module() {
    static Module *m = [] {
        auto *x = new Module;
        const std::string product = writeProductFile({});
        product::load(product);
        unlink(product.c_str());
        if (x->fd >= 0) {
            portalNotify_test::reset(NETLINK_USERSOCK, x->portId);
            portal_notifySocketOpen();
            timer_test::useVirtualTime(true);
            do_zux_process_init();  // the daemon's engine process: producers are called in it
            cli_core_mutex_init();  // the producer registry
            swPortalInit();
        }
        return x;
    }();
    return *m;
}

}  // namespace

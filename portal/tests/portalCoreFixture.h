// The portal core started once in the test process, whichever file's tests
// come first, its kernel channel pointed at a user-socket netlink socket
// whose datagrams build the module stand-in's state; ageing on virtual time.
#pragma once
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/cli_core.h"
#include "core/core.h"
#include "device/portalkmod.h"
#include "device/tests/skipInCi.h"
#include "engine/engine_host.h"
#include "portalModulePeer.h"
#include "pal/product.h"
#include "pal/tests/product_fixture.h"
#include "pal/timer.h"
#include "portal/portalNotify.h"
#include "portal/swPortal.h"

namespace portal_core_test {

// The module's side of the channel, with the types of the messages it took.
struct Module : PortalModulePeer {
    std::vector<int> types;  // of the messages since the last take
    // Applies what came, keeping the types for the next take.
    void drain() {
        const std::vector<int> t = PortalModulePeer::take(20);
        types.insert(types.end(), t.begin(), t.end());
    }
    std::vector<int> take() {
        drain();
        std::vector<int> t;
        t.swap(types);
        return t;
    }
};

// Inline, so every test file of the process shares the one core and peer.
inline Module &module() {
    static Module *m = [] {
        auto *x = new Module;
        const std::string product = writeProductFile({});
        product::load(product);
        unlink(product.c_str());
        if (x->ok()) {
            timer_test::useVirtualTime(true);
            do_zux_process_init();  // the daemon's engine process: producers are called in it
            cli_core_mutex_init();  // the producer registry
            swPortalInit();
        }
        return x;
    }();
    return *m;
}

// Removes every authenticated client a few at a time, the module reading
// as they go: a full table's removals at once overflow its queue, and the
// ones dropped would stay in its view for the next test.
inline void removeAllClients() {
    for (int n = 1; portal_test::authedCount(); n++) {
        PortalAuthedUser u = portal_test::authedAt(0);
        _portal_delAuthedUser(&u);
        if (n % 16 == 0) module().drain();
    }
    module().drain();
}

// The shared peer with the daemon's channel on it again (a channel test may
// have taken it); false where this host gives no user-socket netlink.
inline bool moduleAttached() { return module().ok() && module().attach(); }

}  // namespace portal_core_test

namespace {

using portal_core_test::module;
using portal_core_test::moduleAttached;
using portal_core_test::removeAllClients;

// The portal's CLI, web and controller tests: the factory store without
// free rules, the module's messages so far taken.
class PortalFrontTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!moduleAttached()) AP_SKIP_OR_FAIL_IN_CI() << "no user-socket netlink here";
        ucPortal_setFactory();
        swPortalClearFreeRules();
        module().take();
    }
};

// A web or controller handler called with text parameters.
inline ZuxCallResult portalCall(const char *name, const std::vector<std::pair<const char *, std::string>> &params = {}) {
    ZuxParamsHolder p;
    for (const auto &kv : params) zux_param_set_jumbo_str(p, kv.first, kv.second.c_str());
    return zux_test_call(2, name, p);
}

}  // namespace

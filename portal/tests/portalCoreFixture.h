// The portal core started once in the test process, its kernel channel
// pointed at a user-socket netlink socket whose datagrams build the module
// stand-in's state; ageing on virtual time.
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

namespace {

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

Module &module() {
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

// The portal's CLI, web and controller tests: the factory store without
// free rules, the module's messages so far taken.
class PortalFrontTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!module().ok()) AP_SKIP_OR_FAIL_IN_CI() << "no user-socket netlink here";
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

// A fresh simulated device for the driver layer's tests: private nvram and
// driver state, commands recorded but not run, no sleeping.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/debugSwitch.h"
#include "device/journal.h"
#include "device/nvram.h"
#include "device/runner.h"
#include "device/tests/toolsInProcess.h"
#include "device/wlsim.h"
#include "pal/clock.h"
#include "pal/product.h"
#include "pal/tests/product_fixture.h"

class WlanDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(product::load(writeProductFile(productChanges())), "");
        nvram_test::useMemoryStore();
        wlsim_test::useMemoryState();
        runner_test::setDryRun(true, 0);
        clock_test::setSleepScale(0);
        debugAdwlan.store(0);
        journal::clear();
    }
    void TearDown() override {
        runner_test::setHandler(nullptr);
        runner_test::setDryRun(false);
        nvram_test::setFailing(false);
    }
    virtual std::map<std::string, std::string> productChanges() { return {}; }

    // Commands go to the in-process stand-ins, as in the sandbox.
    static void runToolsInProcess() { device_test::runToolsInProcess(); }
    static std::vector<std::string> texts(journal::Kind kind) { return journal::texts(kind); }
    static std::vector<std::string> commands() { return journal::texts(journal::Kind::Command); }
    static std::vector<std::string> sets() { return journal::texts(journal::Kind::NvramSet); }
    static std::string value(const char *key) { return nvram_safe_get(key); }
};

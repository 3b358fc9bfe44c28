// A fresh simulated device for the driver layer's tests: private nvram and
// driver state, commands recorded but not run, no sleeping.
#pragma once
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/debugSwitch.h"
#include "device/journal.h"
#include "device/nvram.h"
#include "device/runner.h"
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
    static void runToolsInProcess() {
        runner_test::setHandler([](const std::string &line, std::string &out) {
            std::istringstream in(line);
            std::vector<std::string> words;
            std::string w;
            while (in >> w) words.push_back(w);
            if (words.empty()) return 0;
            std::vector<std::string> args(words.begin() + 1, words.end());
            if (!args.empty() && args.back() == "2>/dev/null") args.pop_back();
            if (words[0] == "wl") return wlsim::wlTool(args, out);
            if (words[0] == "wlconf") return wlsim::wlconfTool(args, out);
            return 0;
        });
    }
    static std::vector<std::string> texts(journal::Kind kind) { return journal::texts(kind); }
    static std::vector<std::string> commands() { return journal::texts(journal::Kind::Command); }
    static std::vector<std::string> sets() { return journal::texts(journal::Kind::NvramSet); }
    static std::string value(const char *key) { return nvram_safe_get(key); }
};

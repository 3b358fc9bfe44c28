// A fresh device for the wireless module tests: the product with some facts
// changed, private nvram and driver state, commands recorded but not run,
// region files of the test's own, empty region and radio stores.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/cli_core.h"
#include "device/journal.h"
#include "device/nvram.h"
#include "device/runner.h"
#include "device/wlsim.h"
#include "pal/clock.h"
#include "pal/notify.h"
#include "pal/product.h"
#include "pal/syslog.h"
#include "pal/tests/product_fixture.h"
#include "wlan/ucBandSteer.h"
#include "wlan/ucQos.h"
#include "wlan/ucRadio.h"
#include "wlan/ucRegion.h"

namespace wlantest {

// Test regions. 276: 2.4 GHz 1-13 with both 40 MHz directions in the middle,
// 5 GHz 36-64 with 40/80 MHz. 826: 20 MHz only, but for 2.4 GHz channel 1.
// 408: no 5 GHz section. 250: channel 6 without a power limit (0), channel 1
// 17 dBm; its 5 GHz channel 44 has no width flag.
inline const char *kDomain2 =
    "DE:276\n"
    "2412,30000,0,20,0\n2417,30000,0,20,0\n2422,30000,0,20,0\n2427,30000,0,20,0\n"
    "2432,70000,0,20,0\n2437,70000,0,20,0\n2442,70000,0,20,0\n2447,70000,0,20,0\n2452,70000,0,20,0\n"
    "2457,50000,0,20,0\n2462,50000,0,20,0\n2467,50000,0,20,0\n2472,50000,0,20,0\n"
    "\nGB:826\n"
    "2412,30000,0,20,0\n2437,10000,0,20,0\n2472,10000,0,10,0\n"
    "\nKP:408\n"
    "2412,30000,0,20,0\n2437,70000,0,20,0\n"
    "\nFR:250\n"
    "2412,30000,0,20,-3\n2437,70000,0,2,-5\n";
inline const char *kDomain5 =
    "DE:276\n"
    "5180,30100,0,23,0\n5200,50100,0,23,0\n5220,30100,0,23,0\n5240,50100,0,23,0\n"
    "5260,30100,2,23,-3\n5280,50100,2,23,-3\n5300,30100,2,23,-3\n5320,50100,2,23,-3\n"
    "GB:826\n"
    "5180,10100,0,23,0\n5200,10100,0,23,0\n"
    "FR:250\n"
    "5180,30100,0,23,0\n5200,50100,0,23,0\n5220,100,0,23,0\n";

inline void writeFile(const std::string &path, const std::string &data) { std::ofstream(path, std::ios::binary) << data; }

class WlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(product::load(writeProductFile(productChanges())), "");
        nvram_test::useMemoryStore();
        nvram_test::reset();
        wlsim_test::useMemoryState();
        runner_test::setDryRun(true, 0);
        clock_test::setSleepScale(0);
        notify_test::reset();
        char tmpl[] = "/tmp/wlantestXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        writeFile(dir_ + "/REG_DOMAIN2", kDomain2);
        writeFile(dir_ + "/REG_DOMAIN5", kDomain5);
        ucRegion_test::setFileDir(dir_.c_str());
        ucRegion_test::reset();
        ucRadio_test::reset();
        ucQos_test::reset();
        ucBandSteer_test::reset();
        // The front ends register their producers and commands with the core.
        if (!cliCoreBuildMutex()) cli_core_mutex_init();
        cli_core_test::resetRegistry();
        journal::clear();
        syslog_test::clear();
    }
    void TearDown() override {
        ucRegion_test::setFileDir("");
        ucRegion_test::reset();
        ucRadio_test::reset();
        ucQos_test::reset();
        ucBandSteer_test::reset();
        cli_core_test::resetRegistry();
        notify_test::reset();
        runner_test::setDryRun(false);
        nvram_test::setFailing(false);
        std::filesystem::remove_all(dir_);
    }
    virtual std::map<std::string, std::string> productChanges() { return {}; }

    static std::vector<uint32_t> logCodes() {
        std::vector<uint32_t> out;
        for (const auto &r : syslog_test::records()) out.push_back(r.code);
        return out;
    }
    static std::vector<std::string> logTexts() {
        std::vector<std::string> out;
        for (const auto &r : syslog_test::records()) out.push_back(r.text);
        return out;
    }
    static void clearRecords() {
        journal::clear();
        syslog_test::clear();
    }
    std::string dir_;
};

}  // namespace wlantest

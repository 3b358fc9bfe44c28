// The virtual access point's radios at start-up, in the device sandbox.
// Needs root or user namespaces.
#include <gtest/gtest.h>

#include "device/tests/system/daemonFixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

class RadioDaemon : public sandbox_test::DaemonTest {
};

TEST_F(RadioDaemon, BothRadiosComeUpInTheImagesRegion) {
    int status = -1;
    const std::string out = sandbox_test::runOutput(sandbox_ + " --background " + (dir_ / "pid").string() + " -- env AP_CLI_PORT=2324 " +
                                  bin_ + "/apd", &status);
    ASSERT_EQ(status, 0) << out;
    const fs::path dev = dir_ / "dev";
    std::string log;
    // The default SSIDs, made later in start-up, cycle the radios once more.
    for (int i = 0; i < 200 && log.find("Create ssid QUOLNET_5G") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        log = sandbox_test::readFile(dev / "syslog.log");
    }
    const size_t region = log.find("Region initialization OK.");
    const size_t radio2g = log.find("Enabled radio interface 1/0/1.");
    const size_t radio5g = log.find("Enabled radio interface 1/1/1.");
    const size_t radios = log.find("Radio initialization OK.");
    ASSERT_NE(radios, std::string::npos) << log;
    EXPECT_LT(region, radio2g) << log;
    EXPECT_LT(radio2g, radio5g) << log;
    EXPECT_LT(radio5g, radios) << log;
    EXPECT_TRUE(fs::exists(dev / "quolnet/etc/region/REG_DOMAIN2"));
    EXPECT_TRUE(fs::exists(dev / "quolnet/etc/region/REG_DOMAIN5"));

    // The image's region is the United States: its driver country on both radios.
    const std::string journal = sandbox_test::readFile(dev / "journal.log");
    for (const char *key : {"wl0_country_code=Q2", "wl1_country_code=Q2", "wl0_radio=1", "wl1_radio=1",
                            "wlconf eth1 start", "wlconf eth2 start"})
        EXPECT_NE(journal.find(key), std::string::npos) << key;

    // The simulated driver: each radio up with the country it was given.
    const std::string state = sandbox_test::runOutput(sandbox_ + " --exec -- cat /tmp/wlsim/state");
    EXPECT_NE(state.find("radio eth1 0 2 1 1 "), std::string::npos) << state;
    EXPECT_NE(state.find("radio eth2 1 1 1 1 "), std::string::npos) << state;
    const std::string country = sandbox_test::runOutput(sandbox_ + " --exec -- nvram get wl1_country_code");
    EXPECT_EQ(country, "Q2\n");
}

}  // namespace

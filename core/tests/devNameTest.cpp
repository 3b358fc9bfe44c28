/*
 * Checks the device name built from the system name and the MAC, joined by dashes. Each test calls
 * load() first, which writes a product file, sets the system name from it and stores the MAC, and
 * then reads the result of swMonitoringGetDevNameMac. The tests cover the format, the length
 * limits and a later change of the system name.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <string>

#include "core/devName.h"
#include "core/shr_err.h"
#include "device/nvram.h"
#include "device/wlsim.h"
#include "pal/conv.h"
#include "pal/product.h"
#include "platform/swSys.h"
#include "platform/tests/flashImageFixture.h"

namespace {

class DevName : public ::testing::Test {
protected:
    void load(const std::string &model, const std::string &mac) {
        char path[] = "/tmp/devNameXXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        // Set only once the file exists, so TearDown removes nothing if mkstemp failed.
        file_ = path;
        // Start from the default product and replace the two keys.
        std::ifstream def(std::string(std::getenv("AP_SOURCE_DIR")) + "/host/pal/product.default.conf");
        std::ofstream out(file_);
        for (std::string line; std::getline(def, line);)
            if (line.rfind("model_name=", 0) != 0 && line.rfind("mac=", 0) != 0) out << line << "\n";
        out << "model_name=" << model << "\n";
        // Closing flushes the text, which product::load reads back by path on the next line.
        out.close();
        ASSERT_EQ(product::load(file_), "");
        // The system name starts as the model name; the MAC is the flash's.
        ASSERT_EQ(ucSystemDescriInit(), 0);
        flash_.putIndex(kTestIndex);
        nm_api_init();
        // The device MAC also goes to the radios, which the driver names.
        nvram_test::useMemoryStore();
        wlsim_test::useMemoryState();
        nvram_set("wl0_ifname", "eth1");
        nvram_set("wl1_ifname", "eth2");
        uint8_t bytes[6];
        ASSERT_EQ(str2ether(mac.c_str(), bytes), 0);
        ASSERT_TRUE(shrErrOk(swSysSetDefaultMac(bytes)));
    }
    void TearDown() override {
        if (!file_.empty()) std::remove(file_.c_str());
    }
    std::string file_;
    FlashImageFixture flash_;
};

TEST_F(DevName, NameAndMacInLowerCase) {
    load("AP", "00:1A:2B:3C:4D:5E");
    char out[84];
    ASSERT_EQ(swMonitoringGetDevNameMac(out, sizeof out), 0);
    EXPECT_STREQ(out, "AP-00-1a-2b-3c-4d-5e");
}

TEST_F(DevName, LongNamesAreCutAndSmallBuffersNeverOverrun) {
    std::string name(70, 'n');
    load(name, "00:1a:2b:3c:4d:5e");
    char big[100];
    ASSERT_EQ(swMonitoringGetDevNameMac(big, sizeof big), 0);
    // The name is cut to 65 characters and the MAC part adds 18, which makes 83, so 84 bytes with
    // the terminator hold the longest result.
    EXPECT_EQ(std::string(big), std::string(65, 'n') + "-00-1a-2b-3c-4d-5e");
    EXPECT_EQ(std::strlen(big), 83u);

    // The call is told 65 bytes; the 8 behind them are guards. It writes 64 characters and the
    // terminator at index 64, so 65 to 72 must still be '#'. Cutting still returns 0.
    char small[65 + 8];
    std::memset(small, '#', sizeof small);
    ASSERT_EQ(swMonitoringGetDevNameMac(small, 65), 0);
    EXPECT_EQ(std::string(small), std::string(64, 'n'));
    for (size_t i = 65; i < sizeof small; ++i) EXPECT_EQ(small[i], '#');
    // One byte has room for the terminator alone; size 0 has not even that and is refused, as is a
    // null buffer.
    char one[2] = {'#', '#'};
    ASSERT_EQ(swMonitoringGetDevNameMac(one, 1), 0);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(one[1], '#');
    EXPECT_EQ(swMonitoringGetDevNameMac(one, 0), -1);
    EXPECT_EQ(swMonitoringGetDevNameMac(nullptr, 84), -1);
}

TEST_F(DevName, FollowsTheSystemName) {
    load("AP", "00:1a:2b:3c:4d:5e");
    SysDescription d{};
    // Read first and written back whole, so that only the name changes in the description.
    ASSERT_TRUE(shrErrOk(swSysGetSystemDescri(&d)));
    std::strcpy(d.sysName, "lobby");
    ASSERT_TRUE(shrErrOk(swSysSetSystemDescri(&d)));
    char out[84];
    ASSERT_EQ(swMonitoringGetDevNameMac(out, sizeof out), 0);
    EXPECT_STREQ(out, "lobby-00-1a-2b-3c-4d-5e");
}

}  // namespace

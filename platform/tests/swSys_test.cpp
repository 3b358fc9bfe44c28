/*
 * Checks the system record, the device address, the version and time texts, and the test that a
 * saved configuration belongs to this model. The fixture loads the product facts, builds the
 * system record and prepares a flash image before tests that need them; the pure text functions
 * run without it. Results are mostly status words that carry a function number and a reason, so
 * tests go through shrErrOk and shrErrReason instead of comparing with 0.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cli_core.h"
#include "core/shr_err.h"
#include "core/ucSysTime.h"
#include "device/nvram.h"
#include "device/wlsim.h"
#include "pal/clock.h"
#include "pal/product.h"
#include "platform/swSys.h"
#include "platform/tests/flashImageFixture.h"

namespace {

class SwSys : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(product::load(std::string(std::getenv("AP_SOURCE_DIR")) + "/host/pal/product.default.conf"), "");
        // Follows the product load, because the record starts from product facts such as the model
        // name.
        ASSERT_EQ(ucSystemDescriInit(), 0);
        flash_.putIndex(kTestIndex);
        nm_api_init();
        // The device MAC also goes to the radios, which the driver names.
        nvram_test::useMemoryStore();
        wlsim_test::useMemoryState();
        nvram_set("wl0_ifname", "eth1");
        nvram_set("wl1_ifname", "eth2");
    }
    FlashImageFixture flash_;
};

TEST_F(SwSys, DescriptionLengthLimitLeavesTheRecordUnchanged) {
    SysDescription d{};
    ASSERT_TRUE(shrErrOk(swSysGetSystemDescri(&d)));
    SysDescription changed = d;
    // 65 characters is the longest text accepted; the contact below gets 66 and is refused.
    std::memset(changed.sysLocation, 'L', 65);
    uint32_t rc = swSysSetSystemDescri(&changed);
    ASSERT_TRUE(shrErrOk(rc));
    // Success is not a plain 0: the second lowest byte, 0x1B, is function 27, and the low byte is
    // a reason of 0.
    EXPECT_EQ(rc, 0x21301B00u);  // function 27

    SysDescription tooLong = changed;
    std::memset(tooLong.sysContact, 'C', 66);  // no terminator within the field
    rc = swSysSetSystemDescri(&tooLong);
    EXPECT_EQ(shrErrReason(rc), 0x35u);
    SysDescription now{};
    swSysGetSystemDescri(&now);
    // The whole record is compared, so a refused contact must not have changed any other field
    // either.
    EXPECT_EQ(0, std::memcmp(&now, &changed, sizeof now));

    EXPECT_EQ(shrErrReason(swSysGetSystemDescri(nullptr)), 0x01u);
    EXPECT_EQ(shrErrReason(swSysSetSystemDescri(nullptr)), 0x01u);
}

TEST_F(SwSys, ResetsGoBackToTheProductFacts) {
    SysDescription d{};
    swSysGetSystemDescri(&d);
    // Copied into a string because the field itself is overwritten on the next line.
    const std::string model = d.sysName;
    std::strcpy(d.sysName, "other");
    std::strcpy(d.sysContact, "someone");
    swSysSetSystemDescri(&d);
    EXPECT_TRUE(shrErrOk(swSysResetSysName()));
    EXPECT_TRUE(shrErrOk(swSysResetSysContact()));
    swSysGetSystemDescri(&d);
    EXPECT_EQ(model, d.sysName);
    EXPECT_STREQ(getSysContact(), d.sysContact);
}

TEST(SwSysText, RunTime) {
    char text[40];
    struct {
        uint64_t seconds;
        const char *want;
    } cases[] = {
        {90061, "1 day - 1 hour - 1 min - 1 sec"},
        {0, "0 day - 0 hour - 0 min - 0 sec"},
        {3651ull * 86400 + 59, "0 day - 0 hour - 0 min - 59 sec"},  // days above 3650 show as 0
    };
    // 90061 is 86400 + 3600 + 60 + 1, one of each unit. Above the day limit only the day count
    // becomes 0: 3651 days and 59 seconds still shows the 59.
    for (const auto &c : cases) {
        swSysFormatRunTime(c.seconds, text, sizeof text);
        EXPECT_STREQ(c.want, text);
    }
}

TEST(SwSysText, ConfigHeader) {
    struct {
        const char *line;
        int match;
    } cases[] = {
        {"!AP-2000\r\n", 1}, {"!AP-2000  \r\n", 1}, {"!\r\n", 0}, {"!AP-20  \r\n", 0}, {"AP-2000\r\n", 0}, {"!AP-3000\r\n", 0},
        {"!AP-2000X\r\n", 0},
    };
    // A match needs '!', the exact model, optional spaces and the line end. Both a shortened model
    // ("AP-20") and a longer one ("AP-2000X") fail.
    for (const auto &c : cases) {
        char line[64];
        std::strcpy(line, c.line);
        EXPECT_EQ(c.match, swSysCheckConfigHeader(line, "AP-2000")) << c.line;
    }
    EXPECT_EQ(0, swSysCheckConfigHeader(nullptr, "AP-2000"));
}

TEST(SwSysText, MacValidity) {
    const uint8_t good[6] = {0x00, 0x0a, 0xeb, 1, 2, 3};
    // The lowest bit of the first byte marks a group address, which cannot belong to a device.
    const uint8_t group[6] = {0x01, 0, 0, 0, 0, 1};
    const uint8_t zero[6] = {};
    EXPECT_EQ(1, swSysMacIsValid(good));
    EXPECT_EQ(0, swSysMacIsValid(group));
    EXPECT_EQ(0, swSysMacIsValid(zero));
    EXPECT_EQ(0, swSysMacIsValid(nullptr));
}

TEST_F(SwSys, DeviceMacAndVersionFromTheFlash) {
    const uint8_t mac[6] = {0x00, 0x0a, 0xeb, 0x13, 0x7b, 0x42};
    ASSERT_TRUE(shrErrOk(swSysSetDefaultMac(mac)));
    // Drops the flash state held in memory and reads it again, so the address checked below must
    // have reached the image.
    nm_api_resetForTest();
    nm_api_init();
    ASSERT_TRUE(shrErrOk(swSysInit()));
    uint8_t back[6] = {};
    ASSERT_TRUE(shrErrOk(swSysGetDefaultMac(back)));
    EXPECT_EQ(0, std::memcmp(back, mac, 6));

    const uint8_t version[12] = {0, 1, 4, 2, 0, 0, 0, 0x2a, 0, 0, 0, 7};
    // Built with an explicit length because the first byte is 0 and would end a C string. It is
    // stored after nm_api_init and still found, so the version is read when asked for.
    flash_.putText(0x52000, std::string(reinterpret_cast<const char *>(version), 12));
    char text[64];
    ASSERT_TRUE(shrErrOk(swSysGetSoftVersion(text)));
    EXPECT_STREQ("1.4.2 Build 0000002a Rel. 7", text);

    SysInfoBlock info;
    ASSERT_TRUE(shrErrOk(swSysGetSystemInfo(&info)));
    EXPECT_STREQ("1.4.2 Build 0000002a Rel. 7", info.softVersion);
    EXPECT_STREQ(getDevModleName(), info.modelName);
    // Run time changes from run to run, so only the form of the text is checked.
    EXPECT_NE(nullptr, std::strstr(info.runTime, " day - "));
}

TEST_F(SwSys, SavedFileModelTest) {
    char root[] = "/tmp/swsysXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(root));
    // The root goes in front of the fixed configuration path, which keeps the test away from the
    // real file. It is process-wide, so it is reset before the folder is removed.
    cli_core_test::setPathRoot(root);
    EXPECT_EQ(0, swSysConfigFileMatchesModel()) << "no file";
    std::string dir = std::string(root) + "/mnt/rwfs/data/conf";
    ASSERT_EQ(0, system(("mkdir -p " + dir).c_str()));
    FILE *f = std::fopen((dir + "/config.qn").c_str(), "wb");
    std::fprintf(f, "!%s\r\nhostname x\r\n", getDevModleName());
    // Closing flushes the buffered header line, which must be on disk before the match is tried.
    std::fclose(f);
    EXPECT_EQ(1, swSysConfigFileMatchesModel());
    cli_core_test::setPathRoot("");
    (void)!system((std::string("rm -rf ") + root).c_str());
}

}  // namespace

namespace {
TEST(SwSysText, SystemTimeFromTheClockSeam) {
    ASSERT_EQ(ucSysTimeInit(), 0);  // factory zone and daylight saving
    clock_test::freeze(1700000000);  // 2023-11-14 22:13:20 UTC
    char text[40] = {};
    uint32_t rc = swSysGetSysTime(text);
    // Thawed before the assertions, so a failure cannot leave the clock frozen for later tests.
    clock_test::thaw();
    ASSERT_TRUE(shrErrOk(rc));
    EXPECT_EQ(std::strlen(text), 19u) << text;
    // Only year and month are compared: at 22:13 UTC the local day may be the 14th or the 15th,
    // depending on the zone.
    EXPECT_EQ(std::string(text).substr(0, 8), "2023-11-") << text;
    EXPECT_EQ(shrErrReason(swSysGetSysTime(nullptr)), 0x01u);
}
}  // namespace

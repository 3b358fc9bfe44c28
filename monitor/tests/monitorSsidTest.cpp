// The SSID statistics the status pages list: the 5 GHz SSIDs go while the
// region leaves the band unsupported (event 44) and come back with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/events.h"
#include "monitor/swMonitoringSsid.h"
#include "pal/notify.h"
#include "wlan/tests/mssidTestUtil.h"

namespace {

class MonSsid : public mssidtest::MssidTest {
protected:
    void SetUp() override {
        MssidTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked before going on.
        if (HasFatalFailure()) return;
        ASSERT_EQ(swMonitoringSsidStatisInit(), 0);
        add(0x20, "Office");
        add(0x50, "Office5");
        add(0x20, "Guest");
    }
    void TearDown() override {
        // The band flag is static in the module and outlives the fixture; left at unsupported it
        // would hide 5 GHz SSIDs from later tests.
        band(BAND_SUPPORTED);
        MssidTest::TearDown();
    }
    static void band(WlanRadioChangeType type) {
        WlanRadioChangeMsg m{};
        m.type = type;
        m.radioID = 0x50;
        notify_call(NOTIFY_WLAN_RADIO_CHANGE, &m, sizeof m);
    }
    static std::vector<std::string> listed() {
        // Sized by the capacity because the call clears that many records, however few SSIDs
        // exist.
        std::vector<MonSsidStatis> s(static_cast<size_t>(swMonitoringSsidCapacity()));
        // Starting at -1 makes the loop below run zero times if the call fails.
        int n = -1;
        EXPECT_EQ(swMonitoringGetSsidStatis(s.data(), &n), 0);
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(std::string(s[size_t(i)].ssid) + (s[size_t(i)].band ? "/5" : "/2.4"));
        return out;
    }
};

TEST_F(MonSsid, FiveGigahertzSsidsHideWhileTheBandIsUnsupported) {
    const std::vector<std::string> all = listed();
    // Guest was added last but comes before Office5: the table is grouped by radio, not by order
    // of creation.
    ASSERT_EQ(all, (std::vector<std::string>{"Office/2.4", "Guest/2.4", "Office5/5"}));
    band(BAND_UNSUPPORTED);
    EXPECT_EQ(listed(), (std::vector<std::string>{"Office/2.4", "Guest/2.4"}));
    band(BAND_SUPPORTED);
    EXPECT_EQ(listed(), all);
}

}  // namespace

/*
 * Tests the country table, the country and power setters, and the reader that reports the applied
 * country, all against the simulated wireless driver. Setters are judged by their return code and
 * by the writes the journal recorded. The reader needs the configuration tool to have brought the
 * radio up first.
 */
#include <cstring>

#include "platform/adWlanCountry.h"
#include "wlanDriverFixture.h"

namespace {

class AdWlanCountry : public WlanDriverTest {};

TEST_F(AdWlanCountry, TableLookups) {
    int rows = 0;
    // The table ends at a row with a null name, which is not counted.
    for (const WlanCountry *c = adWlanCountryTable(); c->name; c++) rows++;
    EXPECT_EQ(rows, 134);
    EXPECT_EQ(adWlanCountryCodeToId("US"), 841);
    EXPECT_EQ(adWlanCountryCodeToId("JP"), 392);
    EXPECT_EQ(adWlanCountryCodeToId("NL"), 528);
    // Codes match in exact case and length, and 0 means not found.
    EXPECT_EQ(adWlanCountryCodeToId("de"), 0);
    EXPECT_EQ(adWlanCountryCodeToId("DEU"), 0);
    EXPECT_EQ(adWlanCountryCodeToId(nullptr), 0);
    EXPECT_STREQ(adWlanCountryIdToCode(841), "US");
    EXPECT_EQ(adWlanCountryIdToCode(840), nullptr);
    // Two ids share the code "JP": 392 is found by code, while 4006 still maps back to it.
    EXPECT_STREQ(adWlanCountryIdToCode(4006), "JP");
    EXPECT_STREQ(adWlanCountryIdToName(826), "United Kingdom");
    EXPECT_STREQ(adWlanCountryIdToName(4006), "Japan6");
    EXPECT_EQ(adWlanCountryIdToName(0), nullptr);
}

TEST_F(AdWlanCountry, DriverCountryOfTheRadio) {
    struct {
        const char *code;
        int rc;
        const char *driverCode, *rev;
    } cases[] = {
        {"DE", 0, "EU", "79"}, {"US", 0, "Q2", "79"}, {"CN", 0, "CN", "55"}, {"AM", 0, "AM", "0"},
        {"JP", 0, "JP", "76"}, {"GE", 0, "GE", "0"},  {"XX", -1, "", ""},    {"de", -1, "", ""},
        {"DEU", -1, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // Clearing per case means sets() holds this case's writes alone. eth2 is instance 1, hence
        // the wl1_ keys.
        journal::clear();
        EXPECT_EQ(adWlanCountrySet("eth2", c.code), c.rc);
        if (c.rc == 0)
            EXPECT_EQ(sets(), (std::vector<std::string>{std::string("wl1_country_code=") + c.driverCode,
                                                        std::string("wl1_country_rev=") + c.rev}));
        else
            EXPECT_TRUE(sets().empty());
    }
    EXPECT_EQ(adWlanCountrySet("eth9", "DE"), -1);
    EXPECT_EQ(adWlanCountrySet(nullptr, "DE"), -1);
    wlsim_test::failCall("ioctl:14");
    EXPECT_EQ(adWlanCountrySet("eth1", "DE"), -1);
}

TEST_F(AdWlanCountry, TransmitPowerInQuarterDbm) {
    struct {
        int power, rc, quarter;
    } cases[] = {{0, 0, 0}, {30, 0, 120}, {17, 0, 68}, {31, -1, 68}, {-1, -1, 68}};
    // The driver counts in quarter dBm, so 17 becomes 68. The rows build on each other: 31 and -1
    // are refused and must leave the 68 in place.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.power);
        EXPECT_EQ(adWlanPowerOffsetSet("eth1", c.power), c.rc);
        EXPECT_EQ(wlsim::snapshot().radio("eth1")->qtxpower, c.quarter);
    }
    // The last driver write is still the 68, so the refused values never reached the driver.
    EXPECT_EQ(texts(journal::Kind::Iovar).back(), "eth1 set qtxpower 68");
    EXPECT_EQ(adWlanPowerOffsetSet("eth9", 10), -1);
    wlsim_test::failCall("set:qtxpower");
    EXPECT_EQ(adWlanPowerOffsetSet("eth1", 10), -1);
}

TEST_F(AdWlanCountry, ReaderReportsTheAppliedCountry) {
    runToolsInProcess();
    char code[3];
    EXPECT_EQ(adWlanCountryGet("eth1", code), -1);  // nothing written yet
    ASSERT_EQ(adWlanCountrySet("eth1", "DE"), 0);
    std::string out;
    wlsim::wlconfTool({"eth1", "up"}, out);
    ASSERT_EQ(adWlanCountryGet("eth1", code), 0);
    // "DE" was written as driver country "EU", and that reads back as "GB": the way back does not
    // restore the code that was set. "CN" keeps its own driver code and survives the round trip.
    EXPECT_STREQ(code, "GB");
    ASSERT_EQ(adWlanCountrySet("eth2", "CN"), 0);
    wlsim::wlconfTool({"eth2", "up"}, out);
    ASSERT_EQ(adWlanCountryGet("eth2", code), 0);
    EXPECT_STREQ(code, "CN");
    EXPECT_EQ(value("wl1_country_rev"), "55");
}

}  // namespace

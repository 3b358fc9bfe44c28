/*
 * Checks the region module at three levels: the frequency and channel arithmetic, the reader of
 * the region files, and the stored region with its logs and change event. Most reader tests write
 * their own 2.4 GHz file into the test directory and call ucRegionGetInfoFromFile directly, while
 * the module tests start from an initialised module whose records have been cleared. For the
 * event, a static subscriber notes in g_seen both what the payload says and what the store holds
 * at that moment. g_seen outlives a test, so it is emptied before the next.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/logCodes.h"
#include "wlan/swRegion.h"
#include "core/events.h"
#include "wlanTestUtil.h"

namespace {

using wlantest::WlanTest;
using wlantest::writeFile;

TEST(RegionChannel, FromFrequency) {
    // The cases sit around the edges of the ranges. From 2407 a channel is 5 MHz, so 2483 gives 76
    // / 5 = 15, while 2484 is 14 by exception. From 2512 the step is 20 MHz, so 2532 gives 15 + 1
    // = 16. 4920 counts from 4000, 920 / 5 = 184, and 5180 from 5000, 180 / 5 = 36.
    const struct {
        uint32_t freq;
        uint16_t channel;
    } cases[] = {{2412, 1}, {2472, 13}, {2484, 14}, {2483, 15}, {2512, 15}, {2532, 16},
                 {4920, 184}, {4999, 199}, {5180, 36}, {5825, 165}, {6275, 255}};
    for (const auto &c : cases) EXPECT_EQ(ucRegionFreqToChannel(c.freq), c.channel) << c.freq;
    // Below 2407 the unsigned difference wraps; only its low 8 bits remain.
    EXPECT_EQ(ucRegionFreqToChannel(2402), uint16_t(((2402u - 2407u) / 5) & 0xFF));
}

TEST(RegionChannel, PositionInTheKnownList) {
    EXPECT_EQ(ucRegionChannelPosition(1), 0);
    // Positions count from 0. 15 is not in the list, so 16 follows 14 directly, and 255 stands for
    // a channel that is not listed.
    EXPECT_EQ(ucRegionChannelPosition(16), 14);
    EXPECT_EQ(ucRegionChannelPosition(196), 51);
    EXPECT_EQ(ucRegionChannelPosition(15), 255);
}

class RegionFile : public WlanTest {
protected:
    // Reads the section of code from a 2.4 GHz file holding text.
    int read(const std::string &text, uint16_t code, RegionBandInfo &info) {
        writeFile(dir_ + "/REG_DOMAIN2", text);
        // Garbage in the whole struct shows that the reader sets chan_num itself, even when the
        // code has no section. The band is set after the fill because it chooses the file.
        std::memset(&info, 0xA5, sizeof(info));
        info.band = RADIO_BAND_2G;
        return ucRegionGetInfoFromFile(code, &info);
    }
    static std::vector<int> channels(const RegionBandInfo &info) {
        std::vector<int> out;
        for (int i = 0; i < info.chan_num; ++i) out.push_back(info.chans[i].channel);
        return out;
    }
};

TEST_F(RegionFile, SectionsAndEntries) {
    std::string seventy = "ZZ:1\n";
    for (int i = 0; i < 70; ++i) seventy += "2412,10000,0,20,0\n";
    const std::string longHeader = std::string(60, 'x') + ":276\n2437,10000,0,20,0\n";
    const struct {
        const char *what;
        std::string text;
        uint16_t code;
        std::vector<int> channels;
    } cases[] = {
        {"section of the code only", "A:1 2412,10000,0,20,0 B:276 2437,10000,0,20,0 2442,10000,0,20,0 C:3 2412,1,0,1,0",
         276, {6, 7}},
        {"no section of the code", "A:1 2412,10000,0,20,0", 276, {}},
        {"last entry ends the file with a newline", "A:276\n2412,1,0,1,0\n2472,1,0,1,0\n", 276, {1, 13}},
        {"last entry without a newline", "A:276\n2412,1,0,1,0\n2472,1,0,1,0", 276, {1, 13}},
        {"a header before the first entry is skipped", "A:276\nB:5\n2412,1,0,1,0\nC:6\n2437,1,0,1,0\n", 276, {1}},
        {"a token that is no entry ends the section", "A:276 2412,1,0,1,0 junk 2437,1,0,1,0", 276, {1}},
        {"frequency alone is an entry", "A:276 2437", 276, {6}},
        {"at most 66 entries", seventy, 1, std::vector<int>(66, 1)},
        {"a long run is read as several tokens", longHeader, 276, {6}},
        {"text before the colon is not read", "whatever-name:276 2412,1,0,1,0", 276, {1}},
    };
    for (const auto &c : cases) {
        RegionBandInfo info;
        EXPECT_EQ(read(c.text, c.code, info), 0) << c.what;
        EXPECT_EQ(channels(info), c.channels) << c.what;
    }
}

TEST_F(RegionFile, EntryFieldsAndPowerRule) {
    RegionBandInfo info;
    // An entry is frequency, two hexadecimal flag fields, power and adjustment. The fourth entry
    // has a power of -4 and no adjustment: it must end at 0 too, so the floor does not depend on
    // the adjustment.
    ASSERT_EQ(read("X:7 2412,30000,2,20,-3 2437,70100,ff,20,5 2462,50000,0,2,-5 2467,10000,0,-4,0", 7, info), 0);
    ASSERT_EQ(info.chan_num, 4);
    EXPECT_EQ(info.band, RADIO_BAND_2G);
    EXPECT_EQ(info.chans[0].freq, 2412u);
    EXPECT_EQ(info.chans[0].flags, 0x30000u);
    EXPECT_EQ(info.chans[0].flags2, 0x2u);
    EXPECT_EQ(info.chans[0].maxPower, 17u);  // 20 - 3
    EXPECT_EQ(info.chans[1].flags, 0x70100u);
    EXPECT_EQ(info.chans[1].flags2, 0xFFu);
    EXPECT_EQ(info.chans[1].maxPower, 20u);  // a positive adjustment is ignored
    EXPECT_EQ(info.chans[2].maxPower, 0u);   // 2 - 5 floors at 0
    EXPECT_EQ(info.chans[3].maxPower, 0u);
}

TEST_F(RegionFile, RefusedInputs) {
    RegionBandInfo info{};
    info.band = RADIO_BAND_2G;
    EXPECT_EQ(ucRegionGetInfoFromFile(0, &info), -1);
    EXPECT_EQ(ucRegionGetInfoFromFile(276, nullptr), -1);
    std::filesystem::remove(dir_ + "/REG_DOMAIN5");
    info.band = RADIO_BAND_5G;
    EXPECT_EQ(ucRegionGetInfoFromFile(276, &info), -1);
    info.band = 7;  // any other band reads the 2.4 GHz file
    EXPECT_EQ(ucRegionGetInfoFromFile(276, &info), 0);
    EXPECT_EQ(info.chan_num, 13);
}

TEST_F(RegionFile, UpdateInfoStopsAtTheFirstMissingFile) {
    RegionInfo r{};
    r.regionCode = 276;
    std::filesystem::remove(dir_ + "/REG_DOMAIN2");
    // The 2.4 GHz band is read first. Its band field is set even though its file is missing, and
    // the failure ends the update before the 5 GHz part is touched, which keeps the zeros of r.
    EXPECT_EQ(ucRegionUpdateInfo(&r), -1);
    EXPECT_EQ(r.band2g.band, RADIO_BAND_2G);
    EXPECT_EQ(r.band5g.chan_num, 0);
    EXPECT_EQ(r.band5g.band, 0);
}

class Region : public WlanTest {
protected:
    void SetUp() override {
        WlanTest::SetUp();
        ASSERT_EQ(swRegionInit(), 0);
        clearRecords();
        g_seen.clear();
    }
    static RegionInfo stored() {
        RegionInfo r{};
        EXPECT_EQ(swRegionGetConfig(&r), 0);
        return r;
    }
    struct Seen {
        uint16_t payloadCode;
        uint16_t storedCode;
        uint16_t chan2, chan5;
    };
    static inline std::vector<Seen> g_seen;
    // Runs while swRegionSetConfig is still at work, so stored() here reads what another module
    // would read during the event.
    static void subscriber(void *payload) {
        const auto *r = static_cast<const RegionInfo *>(payload);
        g_seen.push_back({r->regionCode, stored().regionCode, r->band2g.chan_num, r->band5g.chan_num});
    }
};

TEST_F(Region, FactoryRegionWithoutRegionItems) {
    const RegionInfo r = stored();
    EXPECT_EQ(r.regionCode, 276);  // neither the flash nor the product information names one
    EXPECT_EQ(r.band2g.band, RADIO_BAND_2G);
    EXPECT_EQ(r.band2g.chan_num, 13);
    EXPECT_EQ(r.band5g.band, RADIO_BAND_5G);
    EXPECT_EQ(r.band5g.chan_num, 8);
    EXPECT_EQ(r.band5g.chans[7].channel, 64);
    EXPECT_EQ(r.band5g.chans[7].flags2, 2u);
    EXPECT_EQ(r.band5g.chans[7].maxPower, 20u);
}

TEST_F(Region, InitLogsItsResult) {
    ucRegion_test::reset();
    ASSERT_EQ(swRegionInit(), 0);
    std::filesystem::remove(dir_ + "/REG_DOMAIN5");
    ucRegion_test::reset();
    // A missing file does not fail the initialisation: it still returns 0, and the log code tells
    // the difference.
    ASSERT_EQ(swRegionInit(), 0);
    EXPECT_EQ(logCodes(), (std::vector<uint32_t>{LOG_REGION_INIT_OK, LOG_REGION_INIT_FAIL}));
    EXPECT_EQ(stored().band2g.chan_num, 13);  // what could be read stays
}

TEST_F(Region, ChangeIsPublishedBeforeItIsStored) {
    notify_reg(NOTIFY_WLAN_REGION_CHANGE, subscriber, 0);
    ASSERT_EQ(swRegionSetConfig(826), 0);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].payloadCode, 826);
    // A subscriber has to take the new region from its payload; asking the module at this point
    // still gives 276.
    EXPECT_EQ(g_seen[0].storedCode, 276);
    EXPECT_EQ(g_seen[0].chan2, 3);
    EXPECT_EQ(g_seen[0].chan5, 2);
    EXPECT_EQ(stored().regionCode, 826);
    EXPECT_EQ(logTexts(), (std::vector<std::string>{
                              "Get channel information successfully, 2G channel number 3, 5G channel number 2.",
                              "Set region United Kingdom."}));
    EXPECT_EQ(journal::texts(journal::Kind::Event), (std::vector<std::string>{"notify 39 len 3708"}));
}

TEST_F(Region, RegionWithoutFiveGigahertzSection) {
    notify_reg(NOTIFY_WLAN_REGION_CHANGE, subscriber, 0);
    // 408 has a 2.4 GHz section but no 5 GHz one. That counts as a region with 0 channels there,
    // not as a failure like a missing file.
    ASSERT_EQ(swRegionSetConfig(408), 0);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].chan2, 2);
    EXPECT_EQ(g_seen[0].chan5, 0);
    EXPECT_EQ(stored().band5g.chan_num, 0);
}

TEST_F(Region, RefusedChanges) {
    notify_reg(NOTIFY_WLAN_REGION_CHANGE, subscriber, 0);
    ASSERT_EQ(swRegionSetConfig(276), 0);  // already set: nothing reread, no event
    EXPECT_EQ(swRegionSetConfig(840), -1);  // no country of that code
    std::filesystem::remove(dir_ + "/REG_DOMAIN5");
    // The 2.4 GHz file is still there, so half of 826 could be read; the checks below show that
    // the old region stays whole.
    EXPECT_EQ(swRegionSetConfig(826), -1);  // file gone: old region stays
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(logCodes(), (std::vector<uint32_t>{LOG_REGION_SET, LOG_REGION_INVALID_CODE,
                                                 LOG_REGION_FAIL_GET_CHANNEL_INFO}));
    EXPECT_EQ(logTexts()[0], "Set region Germany.");
    EXPECT_EQ(logTexts()[1], "Invalid region code 840, please check it.");
    const RegionInfo r = stored();
    EXPECT_EQ(r.regionCode, 276);
    EXPECT_EQ(r.band5g.chan_num, 8);
}

TEST_F(Region, CountryQuestionsAndChannelIndex) {
    EXPECT_STREQ(swRegionGetCountryByCode(276), "DE");
    EXPECT_STREQ(swRegionGetNameByCode(826), "United Kingdom");
    EXPECT_EQ(swRegionGetCodeByCountry("GB"), 826);
    EXPECT_EQ(swRegionGetNameByCode(840), nullptr);
    EXPECT_EQ(swRegionGetCodeByCountry(nullptr), 0);
    EXPECT_EQ(swRegionGetChannelByIndex(2, 0), 1);
    EXPECT_EQ(swRegionGetChannelByIndex(2, 12), 13);
    // The first argument is the band, 2 or 5. The index counts from 0, so the 13 channels of the
    // 2.4 GHz band end at 12.
    EXPECT_EQ(swRegionGetChannelByIndex(5, 1), 40);
    EXPECT_EQ(swRegionGetChannelByIndex(2, 13), -1);
    EXPECT_EQ(swRegionGetChannelByIndex(2, -1), -1);
    EXPECT_EQ(swRegionGetChannelByIndex(3, 0), -1);
    EXPECT_EQ(swRegionGetConfig(nullptr), -1);
}

}  // namespace

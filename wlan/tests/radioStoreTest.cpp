/*
 * Exercises the store of per-radio records and the check that decides whether a record is valid.
 * The fixtures run ucRadioInit on a prepared product description, so factory records follow the
 * product facts; tests then read a record by its id, change the copy and write it back or hand it
 * to swRadioConfigValid. The store is shared module state: it has to be initialised before a get
 * or set can work, and two tests drop it on purpose to see calls fail. The rules for mode, width
 * and ranges sit in one table whose cases start from a fresh factory record.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pal/pal.h"
#include "wlan/swRadio.h"
#include "wlan/ucRadio.h"
#include "wlanTestUtil.h"

namespace {

using wlantest::WlanTest;

class RadioStore : public WlanTest {
protected:
    // The base set-up comes first because the factory records built by ucRadioInit depend on the
    // product facts; the ASSERT stops the test from running without a store.
    void SetUp() override {
        WlanTest::SetUp();
        ASSERT_EQ(ucRadioInit(), 0);
    }
    static RadioConfig get(uint8_t id) {
        // radioID is both input and part of the record: it selects the radio, and the call fills
        // in the rest.
        RadioConfig r{};
        r.radioID = id;
        EXPECT_EQ(ucRadioGetConfig(&r), 0);
        return r;
    }
};

// Describes a product without 11ac and with its own timing defaults. All four timing values differ
// from the usual factory ones, so a test can tell that they were read from the product.
class RadioStoreWithout11ac : public RadioStore {
    std::map<std::string, std::string> productChanges() override {
        return {{"radio_11ac", "0"}, {"radio_beacon_period", "200"}, {"radio_dtim_period", "3"},
                {"radio_rts_threshold", "2000"}, {"radio_frag_threshold", "1500"}};
    }
};

TEST_F(RadioStore, FactoryRecordsOfADualBandProductWith11ac) {
    const RadioConfig r2 = get(0x20), r5 = get(0x50);
    EXPECT_EQ(r2.radioID, 0x20);
    EXPECT_EQ(r2.regionCode, 276);
    EXPECT_EQ(r2.enable, 1u);
    EXPECT_STREQ(r2.description, "");
    EXPECT_EQ(r2.mode, RADIO_MODE_11BGN);
    EXPECT_EQ(r2.channel, 0);
    EXPECT_EQ(r2.chanWidth, RADIO_WIDTH_20_40);
    EXPECT_EQ(r2.txPower, 20);
    EXPECT_EQ(r2.beacon, 100u);
    EXPECT_EQ(r2.dtim, 1u);
    EXPECT_EQ(r2.rts, 2347u);
    EXPECT_EQ(r2.frag, 2346u);
    EXPECT_EQ(r2.maxSta, 0u);
    EXPECT_EQ(r2.lbEnable, 0u);
    EXPECT_EQ(r2.wmm, 1u);
    EXPECT_EQ(r2.atf, 0u);
    EXPECT_EQ(r5.radioID, 0x50);
    EXPECT_EQ(r5.mode, RADIO_MODE_11ANAC);
    EXPECT_EQ(r5.chanWidth, RADIO_WIDTH_20_40_80);
}

TEST_F(RadioStoreWithout11ac, FactoryRecordsFollowTheProductFacts) {
    const RadioConfig r5 = get(0x50);
    // With 11ac off, the 5 GHz default falls from 11ANAC at 20/40/80 to 11NA at 20/40.
    EXPECT_EQ(r5.mode, RADIO_MODE_11NA);
    EXPECT_EQ(r5.chanWidth, RADIO_WIDTH_20_40);
    EXPECT_EQ(r5.beacon, 200u);
    EXPECT_EQ(r5.dtim, 3u);
    EXPECT_EQ(r5.rts, 2000u);
    EXPECT_EQ(r5.frag, 1500u);
}

TEST_F(RadioStore, IdsAndIndexes) {
    EXPECT_EQ(ucRadioIdToIndex(0x20), 0);
    EXPECT_EQ(ucRadioIdToIndex(0x50), 1);
    EXPECT_EQ(ucRadioIndexToId(0), 0x20);
    EXPECT_EQ(ucRadioIndexToId(1), 0x50);
    // Ids of radios this product does not have, or of no band.
    for (uint8_t id : {0x2F, 0x21, 0x51, 0x30, 0x00}) {
        RadioConfig r{};
        r.radioID = id;
        // 0x21 and 0x51 name second radios and 0x2F a sixteenth, none of which this product has;
        // 0x30 and 0x00 have no valid band.
        EXPECT_EQ(ucRadioGetConfig(&r), -1) << int(id);
        EXPECT_EQ(ucRadioSetConfig(&r), -1) << int(id);
    }
    EXPECT_EQ(ucRadioGetConfig(nullptr), -1);
    EXPECT_EQ(ucRadioSetConfig(nullptr), -1);
}

TEST_F(RadioStore, WholeRecordCopies) {
    RadioConfig r = get(0x50);
    r.channel = 44;
    std::strcpy(r.description, "roof");
    ASSERT_EQ(ucRadioSetConfig(&r), 0);
    RadioConfig back{};
    back.radioID = 0x50;
    ASSERT_EQ(ucRadioGetConfig(&back), 0);
    // Covers every field in one comparison, including those the test did not change.
    EXPECT_EQ(std::memcmp(&back, &r, sizeof(r)), 0);
    EXPECT_EQ(get(0x20).channel, 0);  // the other radio is untouched
}

TEST_F(RadioStore, MissingStoreIsRefused) {
    ucRadio_test::reset();
    RadioConfig r{};
    // A valid id, so the refusals can only come from the missing store.
    r.radioID = 0x20;
    EXPECT_EQ(ucRadioGetConfig(&r), -1);
    EXPECT_EQ(ucRadioSetConfig(&r), -1);
    EXPECT_EQ(ucRadio_setFactory(), -1);
    EXPECT_EQ(ucRadio_setBaseAddr(nullptr), -1);
}

TEST_F(RadioStore, InitFailures) {
    ucRadio_test::reset();
    // The first allocation fails and init reports -1; the next call has to work, so a failed init
    // must not leave the module in a state that blocks a retry.
    pal_test::failAllocation(1);
    EXPECT_EQ(ucRadioInit(), -1);
    EXPECT_EQ(ucRadioInit(), 0);
}

// change edits a factory record in place, and valid is the exact value the check has to return, 1
// or 0.
struct ValidCase {
    const char *what;
    std::function<void(RadioConfig &)> change;
    int valid;
};

// Each rule with a record that passes it and one that fails it, starting
// from the factory record of the 2.4 GHz radio (mode 4, width 4).
const std::vector<ValidCase> kValidation = {
    {"factory record", [](RadioConfig &) {}, 1},
    {"band nibble 3", [](RadioConfig &r) { r.radioID = 0x30; }, 0},
    {"5 GHz id", [](RadioConfig &r) { r.radioID = 0x50; }, 1},
    {"width 1", [](RadioConfig &r) { r.chanWidth = 1; }, 0},
    {"width 7", [](RadioConfig &r) { r.chanWidth = 7; }, 0},
    {"mode 0 width 2", [](RadioConfig &r) { r.mode = 0, r.chanWidth = 2; }, 1},
    {"mode 0 width 3", [](RadioConfig &r) { r.mode = 0, r.chanWidth = 3; }, 0},
    {"mode 1 width 4", [](RadioConfig &r) { r.mode = 1; }, 0},
    {"mode 3 width 2", [](RadioConfig &r) { r.mode = 3, r.chanWidth = 2; }, 1},
    {"mode 5 width 2", [](RadioConfig &r) { r.mode = 5, r.chanWidth = 2; }, 1},
    {"mode 5 width 4", [](RadioConfig &r) { r.mode = 5; }, 0},
    {"mode 2 width 3", [](RadioConfig &r) { r.mode = 2, r.chanWidth = 3; }, 1},
    {"mode 2 width 5", [](RadioConfig &r) { r.mode = 2, r.chanWidth = 5; }, 0},
    {"mode 4 width 2", [](RadioConfig &r) { r.chanWidth = 2; }, 1},
    {"mode 4 width 5", [](RadioConfig &r) { r.chanWidth = 5; }, 0},
    {"mode 7 width 4", [](RadioConfig &r) { r.mode = 7; }, 1},
    {"mode 7 width 6", [](RadioConfig &r) { r.mode = 7, r.chanWidth = 6; }, 0},
    {"mode 8 width 5", [](RadioConfig &r) { r.mode = 8, r.chanWidth = 5; }, 1},
    {"mode 9 width 4", [](RadioConfig &r) { r.mode = 9; }, 0},
    {"mode 10 width 3", [](RadioConfig &r) { r.mode = 10, r.chanWidth = 3; }, 1},
    {"mode 10 width 6", [](RadioConfig &r) { r.mode = 10, r.chanWidth = 6; }, 1},
    {"mode 10 width 4", [](RadioConfig &r) { r.mode = 10; }, 0},
    {"mode 6 width 2", [](RadioConfig &r) { r.mode = 6, r.chanWidth = 2; }, 0},
    {"mode 6 width 4", [](RadioConfig &r) { r.mode = 6; }, 0},
    {"mode 11", [](RadioConfig &r) { r.mode = 11, r.chanWidth = 2; }, 0},
    {"txPower 1", [](RadioConfig &r) { r.txPower = 1; }, 1},
    {"txPower 30", [](RadioConfig &r) { r.txPower = 30; }, 1},
    {"txPower 0", [](RadioConfig &r) { r.txPower = 0; }, 0},
    {"txPower 31", [](RadioConfig &r) { r.txPower = 31; }, 0},
    {"beacon 40", [](RadioConfig &r) { r.beacon = 40; }, 1},
    {"beacon 1000", [](RadioConfig &r) { r.beacon = 1000; }, 1},
    {"beacon 39", [](RadioConfig &r) { r.beacon = 39; }, 0},
    {"beacon 1001", [](RadioConfig &r) { r.beacon = 1001; }, 0},
    {"dtim 1", [](RadioConfig &r) { r.dtim = 1; }, 1},
    {"dtim 255", [](RadioConfig &r) { r.dtim = 255; }, 1},
    {"dtim 0", [](RadioConfig &r) { r.dtim = 0; }, 0},
    {"dtim 256", [](RadioConfig &r) { r.dtim = 256; }, 0},
    {"rts 1", [](RadioConfig &r) { r.rts = 1; }, 1},
    {"rts 2347", [](RadioConfig &r) { r.rts = 2347; }, 1},
    {"rts 0", [](RadioConfig &r) { r.rts = 0; }, 0},
    {"rts 2348", [](RadioConfig &r) { r.rts = 2348; }, 0},
    {"frag 256", [](RadioConfig &r) { r.frag = 256; }, 1},
    {"frag 2346", [](RadioConfig &r) { r.frag = 2346; }, 1},
    {"frag 255", [](RadioConfig &r) { r.frag = 255; }, 0},
    {"frag 2347", [](RadioConfig &r) { r.frag = 2347; }, 0},
    {"maxSta at the limit", [](RadioConfig &r) { r.maxSta = 128, r.lbEnable = 1; }, 1},
    {"maxSta above the limit", [](RadioConfig &r) { r.maxSta = 129, r.lbEnable = 1; }, 0},
    {"maxSta checked with the limit off", [](RadioConfig &r) { r.maxSta = 129; }, 0},
    {"maxSta compared unsigned", [](RadioConfig &r) { r.maxSta = 0xFFFFFFFFu; }, 0},
    {"limit on with maxSta 0", [](RadioConfig &r) { r.lbEnable = 1; }, 1},
    {"fields it does not read", [](RadioConfig &r) {
         // Channel 200 and a description filled to its last byte, with no terminator, still pass,
         // so a result of 1 says nothing about the channel or about where the text ends.
         r.enable = 0, r.channel = 200, r.atf = 1, r.wmm = 0, r.regionCode = 1, r.lbEnable = 1;
         std::memset(r.description, 'x', sizeof(r.description));
     }, 1},
    // A flag other than 0 or 1 would be read three ways (driver, show, saved file).
    {"enable 2", [](RadioConfig &r) { r.enable = 2; }, 0},
    {"atf 9", [](RadioConfig &r) { r.atf = 9; }, 0},
    {"limit flag 5", [](RadioConfig &r) { r.lbEnable = 5; }, 0},
};

TEST_F(RadioStore, ValidationTable) {
    for (const auto &c : kValidation) {
        // Taken anew for each case, so one change does not carry into the next: mode 4 and width 4
        // apply unless the case replaces them.
        RadioConfig r = get(0x20);
        c.change(r);
        EXPECT_EQ(swRadioConfigValid(&r), c.valid) << c.what;
    }
    EXPECT_EQ(swRadioConfigValid(nullptr), 0);
}

// Mode 10 is the factory mode of the 5 GHz radio when the product has 11ac; without it, modes 8, 9
// and 10 are refused on that same radio.
TEST_F(RadioStoreWithout11ac, ModesOf11acNeedTheProductSupport) {
    for (uint8_t mode : {8, 9, 10}) {
        RadioConfig r = get(0x50);
        r.mode = mode;
        r.chanWidth = RADIO_WIDTH_40;
        EXPECT_EQ(swRadioConfigValid(&r), 0) << int(mode);
    }
}

// A plain TEST, as the text lookups need no store. Number 6 is a gap inside the mode range and
// gets the same text as 11, which lies past its end.
TEST(RadioTexts, ModesAndWidths) {
    EXPECT_STREQ(ucRadioModeText(0), "802.11b only");
    EXPECT_STREQ(ucRadioModeText(4), "802.11b/g/n mixed");
    EXPECT_STREQ(ucRadioModeText(10), "802.11a/n/ac mixed");
    EXPECT_STREQ(ucRadioModeText(6), "unknown");
    EXPECT_STREQ(ucRadioModeText(11), "unknown");
    EXPECT_STREQ(ucRadioWidthText(2), "20MHz");
    EXPECT_STREQ(ucRadioWidthText(6), "20/40/80MHz");
    EXPECT_STREQ(ucRadioWidthText(1), "Unknown");
    EXPECT_STREQ(ucRadioWidthText(7), "Unknown");
}

}  // namespace

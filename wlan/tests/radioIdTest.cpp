// RadioId helpers on a product with two 2.4 GHz radios and one 5 GHz radio.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "pal/product.h"
#include "pal/tests/product_fixture.h"
#include "wlan/radioId.h"

namespace {

// An id holds the band, 2 or 5, in its high four bits and the zero-based number in the low four:
// 0x21 is the second 2.4 GHz radio, written 1/0/2. Indexes run through the 2.4 GHz radios first,
// so 0x50 gets index 2 here.
TEST(RadioId, IndexIdAndText) {
    const std::string path = writeProductFile({{"radio_num_2g", "2"}, {"radio_num_5g", "1"}});
    ASSERT_EQ(product::load(path), "");
    std::remove(path.c_str());
    const struct {
        int index;
        uint8_t id;
        const char *text;
    } radios[] = {{0, 0x20, "1/0/1"}, {1, 0x21, "1/0/2"}, {2, 0x50, "1/1/1"}};
    for (const auto &r : radios) {
        EXPECT_EQ(ucRadioIndexToId(r.index), r.id);
        EXPECT_EQ(ucRadioIdToIndex(r.id), r.index);
        EXPECT_STREQ(RadioIdText(r.id).text, r.text);
        int32_t parsed = 0;
        EXPECT_EQ(radioIdParse(r.text, &parsed), 0);
        EXPECT_EQ(parsed, r.id);
    }
    // 0x120 would pass as 0x20 if the id were cut to eight bits.
    for (uint32_t id : {0x22u, 0x51u, 0x30u, 0x00u, 0x120u}) EXPECT_EQ(ucRadioIdToIndex(id), -1) << id;
    for (int index : {-1, 3}) EXPECT_EQ(ucRadioIndexToId(index), 0) << index;
    int32_t v = 0;
    for (const char *bad : {"1/2/1", "1/0/0", "1/0/17", "2/0/1", "1/0/1x", ""}) EXPECT_EQ(radioIdParse(bad, &v), -1) << bad;
    // The text does not need the radio to exist: low digit 15 gives 16.
    EXPECT_STREQ(RadioIdText(0x5F).text, "1/1/16");
}

}  // namespace

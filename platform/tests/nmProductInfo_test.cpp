/*
 * Checks how product name, key, region, edition and version are read from a flash image, and how
 * an erased region record is restored from the product text. Most tests build an image object
 * first and then call nm_ functions that take no handle, so these answer from the image in force
 * at that moment. Images live for one scope or one loop pass, which gives each case its own flash
 * contents.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/nmPartition.h"
#include "platform/nmProductInfo.h"
#include "platform/tests/flashImageFixture.h"

namespace {

using flashtest::padded;
using flashtest::ProductImage;

const std::string kKey(200, 'K');

TEST(ProductInfo, NameAndKey) {
    ProductImage img("name=Model123456 v1 extra\nkey=" + kKey + "\nregion=US840\n");
    ASSERT_EQ(1, nm_getSysProductInfo());
    EXPECT_STREQ("Model123456 v1", nm_getSysProductName());
    EXPECT_EQ(kKey, nm_getSysProductKey());
}

// One leading space moves "name=" off offset 0, and the load fails although a full key follows.
TEST(ProductInfo, NameMustStartTheText) {
    ProductImage img(" name=A B\nkey=" + kKey);
    EXPECT_EQ(0, nm_getSysProductInfo());
}

TEST(ProductInfo, ShortItemIsUnreadable) {
    FlashImageFixture img;
    img.putIndex(kTestIndex);
    img.putText(0x50000, "name=A B key=" + kKey);  // fewer than 512 bytes stored
    nm_api_init();
    EXPECT_EQ(0, nm_getSysProductInfo());
    EXPECT_EQ(0, nm_getProductInfoRegionCode());
}

TEST(ProductInfo, Regions) {
    struct Case {
        const char *info;
        const char *flash;  // 8 bytes
        // A region is two letters and then decimal digits. "US840" gives US and 840, while
        // "JP4xyz" ends at the first non-digit and gives 4.
        int infoCode;
        const char *infoName;
        int flashCode;
    } cases[] = {
        {"name=A B\nregion=US840\n", "US840\0\0\0", 840, "US", 840},
        {"name=A B\nregion=JP4xyz", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 4, "JP", 0},  // erased record
        {"name=A B\nregion=DE276\n", "DE\0\0\0\0\0\0", 276, "DE", 0},               // 2 characters: no region
        {"name=A B\nregion=DE276\n", "CN1560\0\0", 276, "DE", 1560},                // 6 characters accepted
        {"name=A B\n", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 0, "", 0},
    };
    for (const auto &c : cases) {
        ProductImage img(c.info, c.flash);
        // Text and flash record are decoded independently: with DE276 in the text and CN1560 in
        // flash, the codes are 276 and 1560.
        EXPECT_EQ(c.infoCode, nm_getProductInfoRegionCode()) << c.info;
        EXPECT_STREQ(c.infoName, nm_getProductInfoRegionName()) << c.info;
        EXPECT_EQ(c.flashCode, nm_getFlashRegionCode()) << c.info;
    }
}

TEST(ProductInfo, RestoreRegion) {
    // Eight 0xFF bytes with no terminator, so a string made from it needs the explicit length 8.
    const char erased[8] = {'\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF'};
    struct Case {
        const char *info;
        const char *flash;
        std::string after;  // 8 bytes
    } cases[] = {
        {"name=A B\nregion=RE000\n", erased, std::string(erased, 8)},                  // nothing written
        {"name=A B\nregion=RE000\n", "US840\0\0\0", std::string(erased, 8)},           // erased
        {"name=A B\nregion=US840\n", erased, std::string("US840\0\0\0", 8)},           // restored
        {"name=A B\nregion=US840\n", "JP4\0\0\0\0\0", std::string("JP4\0\0\0\0\0", 8)},  // kept
        {"name=A B\nregion=US0\n", erased, std::string(erased, 8)},                    // codes 0: nothing
    };
    for (const auto &c : cases) {
        ProductImage img(c.info, c.flash);
        // A text code of 0 erases a valid record, a non-zero text code fills an erased one, and a
        // valid record wins over a different valid text, as JP4 does over US840.
        nm_restoreRegion();
        // The raw bytes are compared because an erased record and an all-zero one would be hard to
        // tell apart by region code.
        auto raw = img.get(0x40000 + 356, 8);
        EXPECT_EQ(c.after, std::string(raw.begin(), raw.end())) << c.info;
    }
}

TEST(ProductInfo, OperatorEditionAndSpecialVersion) {
    {
        ProductImage img("name=A B\nisSpecialVersion\n", nullptr, "SupportList:\nX Y the Spain Cardova edition\n");
        EXPECT_EQ(1, nm_forSpainCardova());
        EXPECT_EQ(1, nm_isSpecialVersion());
    }
    {
        ProductImage img("name=A B\n", nullptr, "SupportList:\nX Y\n");
        EXPECT_EQ(0, nm_forSpainCardova());
        EXPECT_EQ(0, nm_isSpecialVersion());
    }
    {
        ProductImage img("name=A B\n");  // no support list stored
        EXPECT_EQ(0, nm_forSpainCardova());
    }
}

TEST(ProductInfo, SoftVersionText) {
    // Bytes 1 to 3 are the dotted version, the next four a big-endian build printed as eight hex
    // digits, and the last four a signed number, so 0xFFFFFFFF prints as -1.
    const uint8_t v[12] = {0, 1, 2, 3, 0x00, 0x12, 0xAB, 0xCD, 0xFF, 0xFF, 0xFF, 0xFF};
    char text[64];
    nm_formatSoftVersion(v, text, sizeof text);
    EXPECT_STREQ("1.2.3 Build 0012abcd Rel. -1", text);
}

}  // namespace

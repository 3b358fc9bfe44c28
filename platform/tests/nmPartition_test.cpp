/*
 * Checks the partition index parser, then reads and writes by partition name on a flash image
 * file, and last the bounds of raw flash requests. The parser tests work on text alone and share
 * one table. The others build an image, put an index into it and only then call nm_api_init, which
 * loads the layout from that image. Results are compared with the raw bytes of the image or with
 * the flash requests noted in the journal.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "device/journal.h"
#include "pal/clock.h"
#include "platform/flashDev.h"
#include "platform/nmPartition.h"
#include "platform/tests/flashImageFixture.h"

namespace {

// Gives 2 * count tokens: pairs(2) is "partition p0 size 1 ". The blank at the end lets a caller
// append one more token.
std::string pairs(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += (i == 0 ? "partition p0 " : "size " + std::to_string(i) + " ");
    return s;
}

// Shared by the parser tests, which rely on every parse dropping the entries of the one before.
upgradeInfo g_table[NM_PTN_MAX];

TEST(PartitionIndex, ParsesKeywordsAndNumberForms) {
    // Numbers follow the C prefixes, and fields may be left out: the second partition has only a
    // base.
    ASSERT_EQ(0, nm_lib_parsePtnIndexFile(g_table, "partition app base 0x10 tail 9 size 010\n"
                                                   "partition averyveryverylongname base 16"));
    EXPECT_STREQ("app", g_table[0].name);
    EXPECT_EQ(0x10u, g_table[0].base);
    EXPECT_EQ(9u, g_table[0].tail);
    EXPECT_EQ(8u, g_table[0].size);  // leading 0 is octal
    EXPECT_EQ(1, g_table[0].usedFlag);
    EXPECT_STREQ("averyveryverylo", g_table[1].name);  // cut to 15 characters
    EXPECT_EQ(0, g_table[2].usedFlag);
}

TEST(PartitionIndex, TokenLimits) {
    EXPECT_EQ(0, nm_lib_parsePtnIndexFile(g_table, pairs(63).c_str()));   // 126 tokens
    std::string t127 = pairs(63) + "size";
    EXPECT_EQ(-1, nm_lib_parsePtnIndexFile(g_table, t127.c_str()));       // keyword without value
    // The count is checked before any entry is filled, so the table ends up empty although the
    // parses above had used entry 0.
    EXPECT_EQ(-1, nm_lib_parsePtnIndexFile(g_table, pairs(64).c_str()));  // 128 tokens
    EXPECT_EQ(0, g_table[0].usedFlag) << "too many tokens leaves the table empty";
}

TEST(PartitionIndex, Refusals) {
    struct Case {
        const char *text;
        const char *why;
    } cases[] = {
        {"partition a size 1 partition a size 2", "duplicate name"},
        {"bogus 1", "unknown keyword"},
        {"base 0x10", "value before the first partition"},
        {"partition a base 0x10000x", "letter after the number"},
        {"partition a tail -1", "sign"},
        {"partition a size", "keyword at the end"},
    };
    for (const auto &c : cases) EXPECT_EQ(-1, nm_lib_parsePtnIndexFile(g_table, c.text)) << c.why;

    std::string many;
    // 33 partitions are only 66 tokens, well under the token limit, so it is the number of entries
    // that is refused.
    for (int i = 0; i < 33; ++i) many += "partition p" + std::to_string(i) + " ";
    EXPECT_EQ(-1, nm_lib_parsePtnIndexFile(g_table, many.c_str()));
    EXPECT_EQ(1, g_table[31].usedFlag) << "a failed parse keeps the entries filled so far";
}

TEST(PartitionIndex, OnlyFirst2000CharactersAreRead) {
    std::string text = "partition a size 1 ";
    // Pads with blanks so that the second partition starts exactly behind character 2000 and no
    // token is cut in two.
    text.append(2000 - text.size(), ' ');
    text += "partition b size 2";
    ASSERT_EQ(0, nm_lib_parsePtnIndexFile(g_table, text.c_str()));
    EXPECT_EQ(nullptr, nm_lib_ptnNameToEntry(g_table, "b"));
}

TEST(PartitionApi, LoadsIndexFromFlash) {
    FlashImageFixture img;
    img.putIndex(kTestIndex);
    ASSERT_EQ(0, nm_api_init());
    upgradeInfo *e = nm_lib_ptnNameToEntry(g_nvrammngr.current, "os-image");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(0x150000u, e->base);
}

TEST(PartitionApi, CorruptOrShortIndexLeavesLookupsFailing) {
    {
        // Each image has its own scope: a fixture's destructor unsets AP_FLASH_IMAGE, which would
        // take the path away from a second one still alive.
        FlashImageFixture img;
        img.putIndex("partition uboot base zz");
        nm_api_init();
        uint8_t buf[8];
        EXPECT_EQ(-1, nm_api_readPtnFromNvram("product-info", buf, sizeof buf));
    }
    {
        FlashImageFixture img(0x1000);  // image ends before the index area
        nm_api_init();
        EXPECT_EQ(nullptr, nm_lib_ptnNameToEntry(g_nvrammngr.current, "uboot"));
    }
}

TEST(PartitionApi, ImageWritesFollowFlashBoundaries) {
    clock_test::setSleepScale(0);
    FlashImageFixture img(0x400000);
    // os-image starts 0x1000 before a 64 KiB boundary, so its first request is 4096 bytes. Two
    // full blocks follow, and 0x25000 - 0x21000 = 16384 bytes remain.
    img.putIndex("partition uboot base 0x20000 size 0x10000 partition os-image base 0x1F000 size 0x30000 "
                 "partition partition-table base 0x141000 size 0x3000");
    nm_api_init();

    struct Case {
        const char *name;
        uint32_t length;
        std::vector<std::string> requests;
    } cases[] = {
        {"uboot", 100, {"flash write offset=0x20000 length=100 flag=0"}},
        {"os-image",
         0x25000,
         {"flash write offset=0x1f000 length=4096 flag=0", "flash write offset=0x20000 length=65536 flag=0",
          "flash write offset=0x30000 length=65536 flag=0", "flash write offset=0x40000 length=16384 flag=0"}},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> data(c.length, 0xAB);
        journal::clear();
        ASSERT_EQ(0, nm_api_writePtnToNvram(c.name, data.data(), c.length)) << c.name;
        EXPECT_EQ(c.requests, journal::texts(journal::Kind::Flash)) << c.name;
    }
    // One byte more than the size of uboot, 0x10000.
    std::vector<uint8_t> big(0x10001, 1);
    EXPECT_EQ(-1, nm_api_writePtnToNvram("uboot", big.data(), big.size())) << "larger than the partition";

    journal::clear();
    uint8_t index[16] = {};
    ASSERT_EQ(0, nm_api_writePtnToNvram("partition-table", index, sizeof index));
    EXPECT_EQ(std::vector<std::string>{"flash write offset=0x141000 length=16 flag=1"},
              journal::texts(journal::Kind::Flash));
    // 8 bytes of the partition are reserved, so 0x3000 - 8 is the most that fits and this is one
    // byte more.
    std::vector<uint8_t> tooBig(0x3000 - 7, 0);
    EXPECT_EQ(-1, nm_api_writePtnToNvram("partition-table", tooBig.data(), tooBig.size())) << "over size - 8";
}

TEST(PartitionApi, DefaultMacIsMaskedInFlashAndRestoredOnRead) {
    FlashImageFixture img;
    img.putIndex(kTestIndex);
    nm_api_init();
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    ASSERT_EQ(0, nm_api_writePtnToNvram("default-mac", mac, 6));
    auto raw = img.get(0x40000, 32);
    EXPECT_NE(0, std::memcmp(raw.data(), mac, 6)) << "the flash holds the masked bytes";
    uint8_t back[6] = {};
    // A read returns the number of bytes, a write returns 0.
    ASSERT_EQ(6, nm_api_readPtnFromNvram("default-mac", back, 6));
    EXPECT_EQ(0, std::memcmp(back, mac, 6));

    const char id[] = "DEVICE-ID-0001";
    // device-id and region are no partitions of the index but records inside default-mac, at 32
    // and 356 bytes from its base. Unlike the MAC they are stored as given.
    ASSERT_EQ(0, nm_api_writePtnToNvram("device-id", id, sizeof id));
    EXPECT_EQ(0, std::memcmp(img.get(0x40000 + 32, sizeof id).data(), id, sizeof id));
    ASSERT_EQ(0, nm_api_writePtnToNvram("region", "US840\0\0", 8));
    EXPECT_EQ(0, std::memcmp(img.get(0x40000 + 356, 8).data(), "US840\0\0", 8));
}

TEST(PartitionApi, TextReadIsBoundedByStoredLength) {
    FlashImageFixture img;
    img.putIndex(kTestIndex);
    nm_api_init();
    img.putText(0x50000, std::string(300, 'x'));
    char buf[512];
    // The result is the stored length, not the size of the buffer: the 212 bytes behind it are not
    // content.
    EXPECT_EQ(300, nm_api_readPtnFromNvram("product-info", buf, sizeof buf));
}

TEST(PartitionApi, RegionWithoutDefaultMacPartitionIsNotFound) {
    FlashImageFixture img;
    img.putIndex("partition product-info base 0x50000 size 0x1000 partition partition-table base 0x141000 size 0x3000");
    nm_api_init();
    uint8_t buf[8];
    // The record's address is derived from default-mac, so without that partition there is nowhere
    // to read.
    EXPECT_EQ(-1, nm_api_readPtnFromNvram("region", buf, 8));
}

TEST(FlashDevice, RequestsOutsideTheImageFail) {
    FlashImageFixture img(0x1000);
    uint8_t buf[16] = {};
    // 0xFF0 + 16 is exactly the image size, 0x1000, and still fits; one byte further the whole
    // request fails.
    EXPECT_EQ(0, flash_read(0xFF0, buf, 16));
    EXPECT_EQ(-1, flash_read(0xFF1, buf, 16));
    EXPECT_EQ(-1, flash_write(0x1000, buf, 1));
    EXPECT_EQ(img.get(0xFF0, 1)[0], 0xFF) << "erased bytes read 0xFF";
}

}  // namespace

// A flash image file in a temporary folder, standing for the flash device.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <fcntl.h>
#include <vector>

#include "platform/nmPartition.h"
#include "platform/nmProductInfo.h"

struct FlashImageFixture {
    std::string dir;
    std::string path;

    explicit FlashImageFixture(uint32_t size = 0x200000) {
        char tmpl[] = "/tmp/flashtest.XXXXXX";
        dir = mkdtemp(tmpl);
        path = dir + "/flash.img";
        std::vector<uint8_t> erased(size, 0xFF);
        int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        (void)!write(fd, erased.data(), erased.size());
        close(fd);
        setenv("AP_FLASH_IMAGE", path.c_str(), 1);
        nm_api_resetForTest();
        nm_productInfoResetForTest();
    }
    ~FlashImageFixture() {
        unsetenv("AP_FLASH_IMAGE");
        unlink(path.c_str());
        rmdir(dir.c_str());
        nm_api_resetForTest();
        nm_productInfoResetForTest();
    }
    void put(uint32_t offset, const void *data, size_t len) const {
        int fd = open(path.c_str(), O_WRONLY);
        (void)!pwrite(fd, data, len, offset);
        close(fd);
    }
    std::vector<uint8_t> get(uint32_t offset, size_t len) const {
        std::vector<uint8_t> out(len);
        int fd = open(path.c_str(), O_RDONLY);
        (void)!pread(fd, out.data(), len, offset);
        close(fd);
        return out;
    }
    // The index text as the device keeps it: 4 bytes into the index area.
    void putIndex(const std::string &text) const {
        std::vector<uint8_t> area(4 + text.size() + 1, 0);
        std::copy(text.begin(), text.end(), area.begin() + 4);
        put(NM_PTN_INDEX_OFFSET, area.data(), area.size());
    }
    // A text partition: u32 length (little-endian), 4 reserved bytes, content.
    void putText(uint32_t base, const std::string &content) const {
        std::vector<uint8_t> b(8 + content.size(), 0);
        uint32_t n = static_cast<uint32_t>(content.size());
        for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(n >> (8 * i));
        std::copy(content.begin(), content.end(), b.begin() + 8);
        put(base, b.data(), b.size());
    }
};

// A layout that fits a 2 MiB image.
inline const char *kTestIndex =
    "partition uboot base 0x0 tail 0 size 0x40000\n"
    "partition default-mac base 0x40000 size 0x10000\n"
    "partition product-info base 0x50000 size 0x1000\n"
    "partition support-list base 0x51000 size 0x1000\n"
    "partition soft-version base 0x52000 size 0x1000\n"
    "partition partition-table base 0x141000 size 0x3000\n"
    "partition os-image base 0x150000 size 0x80000\n";

namespace flashtest {

inline std::string padded(std::string s) {
    s.resize(512, '\0');
    return s;
}

// The test layout with a product-info text, the flash's 8-byte region record
// (null: left erased) and a support list.
struct ProductImage : FlashImageFixture {
    ProductImage(const std::string &info, const char region[8] = nullptr, const std::string &support = "") {
        putIndex(kTestIndex);
        putText(0x50000, padded(info));
        if (region) put(0x40000 + 356, region, 8);
        if (!support.empty()) putText(0x51000, padded(support));
        nm_api_init();
    }
};

}  // namespace flashtest

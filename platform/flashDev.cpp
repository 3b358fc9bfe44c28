/*
 * Reads and writes flash through ioctls on a character device that is opened and closed within
 * each call, so no descriptor is kept between calls. flash_read, flash_write and flash_write_ex
 * end in flashRequest, and flash_read_blob builds on flash_read. write_to_configflash_sectors runs
 * its own loop on one descriptor. Failures come back as -1.
 */
#include "platform/flashDev.h"

#include <cstdio>
#include <fcntl.h>

#include "device/flashdev.h"

namespace {
constexpr const char *kFlashDevice = "/dev/bcm_flash_chrdev";

int flashRequest(unsigned long request, uint32_t offset, uint32_t length, void *buffer, uint32_t flag,
                 const char *who) {
    int fd = flashdev_open(kFlashDevice, O_RDWR);
    if (fd < 0) {
        std::printf("%s: open device failed\n", who);
        return -1;
    }
    ConfigFlashIoctlArg arg{offset, length, buffer, length, flag};
    int rc = flashdev_ioctl(fd, request, &arg);
    if (rc < 0) {
        char text[64];
        std::snprintf(text, sizeof text, "%s: ioctl failed", who);
        // Runs before the close, which could change errno.
        std::perror(text);
    }
    flashdev_close(fd);
    return rc < 0 ? -1 : 0;
}
}  // namespace

int write_to_configflash(uint32_t offset, uint32_t length, void *buffer, uint32_t flag) {
    return flashRequest(FLASH_IOCTL_WRITE, offset, length, buffer, flag, "write_to_configflash");
}

int read_from_configflash(uint32_t offset, uint32_t length, void *buffer) {
    return flashRequest(FLASH_IOCTL_READ, offset, length, buffer, 0, "read_from_configflash");
}

// Stops at the first failed request; sectors already written are not rolled back.
int write_to_configflash_sectors(uint32_t offset, uint32_t length, void *buffer, uint32_t flag) {
    int fd = flashdev_open(kFlashDevice, O_RDWR);
    if (fd < 0) {
        std::printf("write_to_configflash: open device failed\n");
        return -1;
    }
    auto *p = static_cast<uint8_t *>(buffer);
    const uint64_t end = static_cast<uint64_t>(offset) + length;
    int rc = 0;
    for (int sector = 0; offset < end; ++sector) {
        // The last step may be short: a length of 0x18000 gives requests of 0x10000 and 0x8000
        // bytes.
        uint32_t step = end - offset < 0x10000 ? static_cast<uint32_t>(end - offset) : 0x10000;
        std::printf("Sector number is: %d\n", sector);
        ConfigFlashIoctlArg arg{offset, step, p, step, flag};
        if (flashdev_ioctl(fd, FLASH_IOCTL_WRITE, &arg) < 0) {
            std::perror("write_to_configflash: ioctl failed");
            rc = -1;
            break;
        }
        offset += 0x10000;
        p += 0x10000;
    }
    flashdev_close(fd);
    return rc;
}

// The request struct is shared with reads and holds a non-const pointer, hence the cast. This form
// sends flag 0, flash_write_ex flag 1.
int flash_write(uint32_t offset, const void *buffer, uint32_t length) {
    return write_to_configflash(offset, length, const_cast<void *>(buffer), 0);
}

int flash_write_ex(uint32_t offset, const void *buffer, uint32_t length) {
    return write_to_configflash(offset, length, const_cast<void *>(buffer), 1);
}

int flash_read(uint32_t offset, void *buffer, uint32_t length) { return read_from_configflash(offset, length, buffer); }

int flash_read_blob(uint32_t base, void *buffer, uint32_t maximum) {
    uint8_t header[4];
    if (flash_read(base, header, sizeof header) != 0) return -1;
    // Little-endian: 10 02 00 00 is 528, so a maximum of 512 reads 512. The top byte is cast first
    // because shifting it as an int could overflow.
    uint32_t stored = header[0] | header[1] << 8 | header[2] << 16 | static_cast<uint32_t>(header[3]) << 24;
    uint32_t count = maximum < stored ? maximum : stored;
    if (flash_read(base + 8, buffer, count) != 0) return -1;
    return static_cast<int>(count);
}

int flash_get_vendor_id() {
    FILE *f = std::fopen("/tmp/flash_id", "rb");
    uint8_t id[4] = {0, 0, 0, 0};
    size_t n = 0;
    if (f) {
        n = std::fread(id, 1, sizeof id, f);
        std::fclose(f);
    }
    // A missing or short file leaves n below 4 and ends in -1.
    if (n == 4 && id[1] == 0x20 && id[2] == 0x20 && id[3] == 0x00) return id[0];
    std::printf("NOT ST Flash!");
    return -1;
}

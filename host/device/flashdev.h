// The flash character device. On the device the kernel driver serves two
// requests on "/dev/bcm_flash_chrdev"; on the host the node is a flash image
// file (erased bytes 0xFF) that the requests read and write at byte offsets.
#pragma once
#include <cstddef>
#include <cstdint>

// The request record: five 32-bit words on the device. The host widens the
// buffer address and keeps every other field as given.
struct ConfigFlashIoctlArg {
    uint32_t offset;
    uint32_t length;
    void *buffer;
    uint32_t length2;
    uint32_t flag;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ConfigFlashIoctlArg) == 20, "five 32-bit words on the device");
static_assert(offsetof(ConfigFlashIoctlArg, length2) == 12 && offsetof(ConfigFlashIoctlArg, flag) == 16);
#endif
static_assert(offsetof(ConfigFlashIoctlArg, length) == 4);
static_assert(offsetof(ConfigFlashIoctlArg, buffer) == 8);
static_assert(offsetof(ConfigFlashIoctlArg, length2) == 8 + sizeof(void *));

constexpr unsigned long FLASH_IOCTL_WRITE = 0x4001B302;
constexpr unsigned long FLASH_IOCTL_READ = 0x8001B301;

// open(2) of the device node; $AP_FLASH_IMAGE, when set, names the image
// file that stands for "/dev/bcm_flash_chrdev" (unit tests).
int flashdev_open(const char *path, int flags);
// One request; 0 or -1 with errno. A request outside the image fails.
int flashdev_ioctl(int fd, unsigned long request, ConfigFlashIoctlArg *arg);
int flashdev_close(int fd);

namespace flashdev_test {
void failNextOpen();
void failNextRequest();
}  // namespace flashdev_test

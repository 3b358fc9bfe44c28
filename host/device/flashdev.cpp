/*
 * Serves flash read and write requests with pread and pwrite at byte offsets, on the device node
 * or an image file put in its place. A request is checked for its code, journaled, then
 * bounds-checked against a regular file before data moves. The test hooks arm one-shot failures
 * that the next open or the next valid request consumes.
 */
#include "device/flashdev.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device/journal.h"

namespace {
std::atomic<bool> g_failOpen{false};
std::atomic<bool> g_failRequest{false};
}  // namespace

int flashdev_open(const char *path, int flags) {
    // The exchange clears the flag as it reads it, so one arming fails one open.
    if (g_failOpen.exchange(false)) {
        errno = ENODEV;
        return -1;
    }
    const char *image = std::getenv("AP_FLASH_IMAGE");
    if (image && *image && std::strcmp(path, "/dev/bcm_flash_chrdev") == 0) path = image;
    return open(path, flags | O_CLOEXEC);
}

int flashdev_ioctl(int fd, unsigned long request, ConfigFlashIoctlArg *arg) {
    if (!arg) {
        errno = EFAULT;
        return -1;
    }
    const bool write = request == FLASH_IOCTL_WRITE;
    if (!write && request != FLASH_IOCTL_READ) {
        errno = ENOTTY;
        return -1;
    }
    // Recorded before the checks below, so a request that then fails still shows in the journal.
    journal::recordf(journal::Kind::Flash, "flash %s offset=0x%x length=%u flag=%u", write ? "write" : "read",
                     arg->offset, arg->length, arg->flag);
    if (g_failRequest.exchange(false)) {
        errno = EIO;
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) return -1;
    // A character device has no size; an image file must hold the whole request.
    if (S_ISREG(st.st_mode)) {
        // Summed in 64 bits: offset 0xFFFFFFF0 plus length 0x20 gives 0x100000010, where 32 bits
        // would wrap to 0x10 and pass.
        uint64_t end = static_cast<uint64_t>(arg->offset) + arg->length;
        if (end > static_cast<uint64_t>(st.st_size) || (arg->length && !arg->buffer)) {
            errno = EINVAL;
            return -1;
        }
    }
    size_t done = 0;
    auto *p = static_cast<uint8_t *>(arg->buffer);
    while (done < arg->length) {
        ssize_t n = write ? pwrite(fd, p + done, arg->length - done, arg->offset + done)
                          : pread(fd, p + done, arg->length - done, arg->offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A transfer of zero bytes leaves errno unset, so it is given a value here.
            if (n == 0) errno = EIO;
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

int flashdev_close(int fd) { return close(fd); }

namespace flashdev_test {
void failNextOpen() { g_failOpen = true; }
void failNextRequest() { g_failRequest = true; }
}  // namespace flashdev_test

// Fuzz target: a datagram through the factory protocol's dispatch (both
// versions, sessions, decoding), and a decoded version-2 request through the
// special commands. Product data reads and writes fail here (no flash), and
// shell commands are recorded, never run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device/nvram.h"
#include "device/runner.h"
#include "pal/product.h"
#include "platform/swRvmp.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    std::freopen("/dev/null", "w", stdout);
    product::load(std::string(AP_SOURCE_ROOT) + "/host/pal/product.default.conf");
    nvram_test::useMemoryStore();
    runner_test::setDryRun(true, 0);
    setenv("AP_FLASH_IMAGE", "/nonexistent/flash.img", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::vector<uint8_t> reply(kRvmpBufSize), plain(kRvmpBufSize + 1);
    const char *sender = size && (data[0] & 0x80) ? "10.0.0.2" : "10.0.0.1";
    int n = RvmpPktInterfaceFunction(data, size, reply.data(), sender);
    if (n > static_cast<int>(kRvmpBufSize)) __builtin_trap();
    if (size >= kRvmpV2Header) {
        // As rvmp_deCode leaves it: header, data of the length field, NUL.
        std::memset(plain.data(), 0, plain.size());
        const size_t room = std::min(size, kRvmpBufSize);
        std::memcpy(plain.data(), data, room);
        rvmpSetLength(plain.data(), static_cast<uint32_t>(room - kRvmpV2Header));
        std::memset(reply.data(), 0, reply.size());
        specialCmdOpt(plain.data(), reply.data());
    }
    return 0;
}

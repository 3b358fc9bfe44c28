// Device image builder: lays out a consistent flash image (partition index,
// software version, default MAC, device id, product information, support
// list, region) through the daemon's own partition code.
//
//   mkflashimage --out IMAGE [--product FILE] [--size BYTES]
//
// Facts come from the product file (keys mac, model_name, hw_version,
// region, soft_version, device_id, upgrade_key, support_list); what it lacks
// takes the defaults below.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "pal/conv.h"
#include "pal/product.h"
#include "platform/flashDev.h"
#include "platform/nmPartition.h"

namespace {

struct Layout {
    const char *name;
    uint32_t base, size;
};
// 8 MiB flash; the index sits at 0x141000 (its text at 0x14100C) and the
// software version at 0x146000, where the firmware check reads them.
constexpr Layout kLayout[] = {
    {"uboot", 0x000000, 0x040000},        {"default-mac", 0x040000, 0x010000},
    {"partition-table", 0x141000, 0x003000}, {"product-info", 0x144000, 0x001000},
    {"support-list", 0x145000, 0x001000}, {"soft-version", 0x146000, 0x001000},
    {"os-image", 0x150000, 0x200000},     {"rootfs", 0x350000, 0x400000},
    {"app", 0x750000, 0x080000},          {"log", 0x7D0000, 0x030000},
};

std::vector<uint8_t> textPartition(const std::string &content) {
    std::vector<uint8_t> b(8 + content.size(), 0);
    uint32_t n = static_cast<uint32_t>(content.size());
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(n >> (8 * i));
    std::memcpy(b.data() + 8, content.data(), content.size());
    return b;
}

std::string fact(const char *key, const char *fallback) {
    std::string v = product::value(key);
    return v.empty() ? fallback : v;
}

int fail(const char *what) {
    std::fprintf(stderr, "mkflashimage: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    std::string out, productFile;
    unsigned long size = 0x800000;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) out = argv[++i];
        else if (a == "--product" && i + 1 < argc) productFile = argv[++i];
        else if (a == "--size" && i + 1 < argc) size = std::strtoul(argv[++i], nullptr, 0);
        else return fail("usage: mkflashimage --out IMAGE [--product FILE] [--size BYTES]");
    }
    if (out.empty()) return fail("--out is required");
    if (!productFile.empty()) {
        std::string err = product::load(productFile);
        if (!err.empty()) return fail(err.c_str());
    }

    int fd = open(out.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0) return fail("cannot create the image");
    std::vector<uint8_t> erased(0x10000, 0xFF);
    for (unsigned long done = 0; done < size; done += erased.size())
        if (write(fd, erased.data(), erased.size()) != static_cast<ssize_t>(erased.size())) return fail("write failed");
    close(fd);
    setenv("AP_FLASH_IMAGE", out.c_str(), 1);

    std::string index;
    for (const auto &p : kLayout) {
        char line[96];
        std::snprintf(line, sizeof line, "partition %s base 0x%x size 0x%x\n", p.name, p.base, p.size);
        index += line;
    }
    std::string indexContent(4, '\0');
    indexContent += index;
    indexContent.push_back('\0');
    auto table = textPartition(indexContent);
    if (flash_write_ex(0x141000, table.data(), table.size()) != 0) return fail("index write failed");
    if (nm_api_init() != 0 || !nm_lib_ptnNameToEntry(g_nvrammngr.current, "soft-version"))
        return fail("index does not parse");

    // Product information: "name=" two words, the upgrade key, the region.
    std::string key = fact("upgrade_key", "");
    key.resize(200, 'A');
    // The region ends the text: its six characters are read as they stand.
    std::string info = "name=" + fact("model_name", "AP-2000") + " " + fact("hw_version", "v1") + "\nkey=" + key +
                       "\nregion=" + fact("region", "US841");
    info.resize(512, '\0');
    std::string support = "SupportList:\r\n" + fact("support_list", fact("model_name", "AP-2000").c_str()) + "\r\n";
    support.resize(512, '\0');

    unsigned major = 1, minor = 0, patch = 0, build = 1, release = 1;
    std::sscanf(fact("soft_version", "1.0.0 1 1").c_str(), "%u.%u.%u %x %u", &major, &minor, &patch, &build, &release);
    uint8_t version[12] = {0, static_cast<uint8_t>(major), static_cast<uint8_t>(minor), static_cast<uint8_t>(patch)};
    for (int i = 0; i < 4; ++i) {
        version[4 + i] = static_cast<uint8_t>(build >> (24 - 8 * i));
        version[8 + i] = static_cast<uint8_t>(release >> (24 - 8 * i));
    }

    uint8_t mac[6];
    if (str2ether(fact("mac", "00:0a:eb:13:7b:00").c_str(), mac) != 0) return fail("bad mac in the product file");
    // The device id fills its 40 bytes; the region record is NUL-padded.
    char deviceId[40] = {};
    const std::string id = fact("device_id", "0000000000000000000000000000000000000000");
    std::memcpy(deviceId, id.data(), std::min(id.size(), sizeof deviceId));
    char region[8] = {};
    const std::string reg = fact("region", "US841");
    std::memcpy(region, reg.data(), std::min<size_t>(reg.size(), 6));

    struct Item {
        const char *name;
        std::vector<uint8_t> bytes;
    } items[] = {
        {"product-info", textPartition(info)},
        {"support-list", textPartition(support)},
        {"soft-version", textPartition(std::string(reinterpret_cast<char *>(version), sizeof version))},
        {"default-mac", std::vector<uint8_t>(mac, mac + 6)},
        {"device-id", std::vector<uint8_t>(deviceId, deviceId + sizeof deviceId)},
        {"region", std::vector<uint8_t>(region, region + sizeof region)},
    };
    for (auto &it : items)
        if (nm_api_writePtnToNvram(it.name, it.bytes.data(), it.bytes.size()) != 0)
            return fail((std::string("writing ") + it.name + " failed").c_str());
    std::printf("\n");
    std::fprintf(stderr, "mkflashimage: %s written (%lu bytes)\n", out.c_str(), size);
    return 0;
}

// Device image builder: lays out a consistent flash image (partition index,
// software version, default MAC, device id, product information, support
// list, region) through the daemon's own partition code.
//
//   mkflashimage --out IMAGE [--product FILE] [--size BYTES]
//
// Facts come from the product file (keys mac, model_name, hw_version,
// region, soft_version, device_id, upgrade_key, support_list); what it lacks
// takes the defaults of fwImage.h.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/tools/fwImage.h"

namespace {
int fail(const std::string &what) {
    std::fprintf(stderr, "mkflashimage: %s\n", what.c_str());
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
        if (!err.empty()) return fail(err);
    }
    const std::string err = fwimage::writeFlashImage(out, size);
    if (!err.empty()) return fail(err);
    std::printf("\n");
    std::fprintf(stderr, "mkflashimage: %s written (%lu bytes)\n", out.c_str(), size);
    return 0;
}

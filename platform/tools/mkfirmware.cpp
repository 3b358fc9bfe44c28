// Test firmware images for the upgrade: a test signing key, and upgrade
// files good or broken in one way each.
//
//   mkfirmware --make-key KEY.pem          writes an RSA-1024 key, prints the
//                                          product file's upgrade_key value
//   mkfirmware --key KEY.pem --out FILE [--product FILE] [--version "1.0.1 1 1"]
//              [--variant good|unsigned|badsig|baddigest|otherproduct|small|large|short]
//              [--payload BYTES]
//
// The image carries the product file's model, region and image-check value
// (fwup_md5_key); "otherproduct" lists another model, "small" and "large"
// claim a signed length out of bounds, "short" claims 16 MB and holds 7 KiB.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/tools/fwImage.h"

namespace {
constexpr const char *kUsage =
    "usage: mkfirmware --make-key KEY.pem        writes an RSA-1024 key, prints the product file's\n"
    "                                            upgrade_key value\n"
    "       mkfirmware --key KEY.pem --out FILE [--product FILE] [--version \"1.0.1 1 1\"]\n"
    "                  [--variant good|unsigned|badsig|baddigest|otherproduct|small|large|short]\n"
    "                  [--payload BYTES]\n"
    "An upgrade file signed with KEY, for the product file's model, region and image check.\n";

int fail(const std::string &what) {
    std::fprintf(stderr, "mkfirmware: %s\n", what.c_str());
    return 1;
}
}  // namespace

int main(int argc, char **argv) {
    std::string makeKey, keyFile, out, productFile;
    fwimage::Recipe recipe;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--make-key" && more) makeKey = argv[++i];
        else if (a == "--key" && more) keyFile = argv[++i];
        else if (a == "--out" && more) out = argv[++i];
        else if (a == "--product" && more) productFile = argv[++i];
        else if (a == "--version" && more) recipe.version = argv[++i];
        else if (a == "--payload" && more) recipe.payload = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        else if (a == "--variant" && more) {
            if (!fwimage::variantByName(argv[++i], &recipe.variant)) return fail(std::string("unknown variant ") + argv[i]);
        } else {
            std::fputs(kUsage, stderr);
            return fail("unknown option or missing value: " + a);
        }
    }
    if (!makeKey.empty()) {
        fwimage::Key k;
        if (!fwimage::makeKey(&k)) return fail("key generation failed");
        std::ofstream f(makeKey, std::ios::binary | std::ios::trunc);
        f << k.pem;
        if (!f) return fail("cannot write " + makeKey);
        std::printf("%s\n", k.blob.c_str());
        return 0;
    }
    if (keyFile.empty() || out.empty()) return fail("--key and --out are required");
    if (!productFile.empty()) {
        std::string err = product::load(productFile);
        if (!err.empty()) return fail(err);
    }
    std::ifstream in(keyFile, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    recipe.keyPem = ss.str();
    const std::vector<uint8_t> image = fwimage::build(recipe);
    if (image.empty()) return fail("cannot build the image (key?)");
    std::ofstream f(out, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!f) return fail("cannot write " + out);
    std::fprintf(stderr, "mkfirmware: %s written (%zu bytes)\n", out.c_str(), image.size());
    return 0;
}

// Device images for the sandbox, the tests and the benchmarks: the flash
// image of a device (partition index, version, MAC, product information,
// support list, region) and firmware upgrade files, signed with a test key.
// Facts come from the product file (pal/product.h): mac, model_name,
// hw_version, region, soft_version, device_id, upgrade_key, support_list,
// fwup_md5_key.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/md5.h"
#include "pal/conv.h"
#include "pal/product.h"
#include "platform/flashDev.h"
#include "platform/nmPartition.h"

namespace fwimage {

struct Partition {
    const char *name;
    uint32_t base, size;
};
// 8 MiB flash. The index text sits 4 bytes into "partition-table" at
// 0x141008, where the loader reads it; the software version's content at
// 0x146008, where the firmware check reads the installed one.
inline constexpr Partition kLayout[] = {
    {"uboot", 0x000000, 0x040000},        {"default-mac", 0x040000, 0x010000},
    {"partition-table", 0x141008, 0x002FF8}, {"product-info", 0x144000, 0x001000},
    {"support-list", 0x145000, 0x001000}, {"soft-version", 0x146000, 0x001000},
    {"os-image", 0x150000, 0x200000},     {"rootfs", 0x350000, 0x400000},
    {"app", 0x750000, 0x070000},          {"config-qn", 0x7C0000, 0x010000},
    {"log", 0x7D0000, 0x030000},
};

// An empty value counts as missing, so a blank entry in the product file also takes the fallback.
inline std::string fact(const char *key, const std::string &fallback) {
    std::string v = product::value(key);
    return v.empty() ? fallback : v;
}

// A text partition as stored: u32 length (little-endian), 4 reserved bytes, content.
inline std::vector<uint8_t> textPartition(const std::string &content) {
    // The length counts the content alone, not the 8-byte header. "abc" is stored as 03 00 00 00,
    // four zero bytes, then 61 62 63.
    std::vector<uint8_t> b(8 + content.size(), 0);
    const uint32_t n = static_cast<uint32_t>(content.size());
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(n >> (8 * i));
    std::memcpy(b.data() + 8, content.data(), content.size());
    return b;
}

// "partition-table" data: u32 text length, the index text, its NUL.
inline std::vector<uint8_t> indexPartition(const std::string &text) {
    // The extra byte is the closing NUL, already zero from the fill; the length written in front
    // leaves it out.
    std::vector<uint8_t> b(4 + text.size() + 1, 0);
    const uint32_t n = static_cast<uint32_t>(text.size());
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(n >> (8 * i));
    std::memcpy(b.data() + 4, text.data(), text.size());
    return b;
}

struct Sizes {
    uint32_t osImage = 0, rootfs = 0;  // 0: the layout's own
};

// Writes one line per partition in layout order. Growth raises only the sizes of os-image and
// rootfs, while every base stays as in the layout. A requested size at or below the layout's own
// changes nothing.
inline std::string indexText(const Sizes &grow = {}) {
    std::string index;
    for (const auto &p : kLayout) {
        uint32_t size = p.size;
        if (!std::strcmp(p.name, "os-image") && grow.osImage > size) size = grow.osImage;
        if (!std::strcmp(p.name, "rootfs") && grow.rootfs > size) size = grow.rootfs;
        char line[96];
        std::snprintf(line, sizeof line, "partition %s base 0x%x size 0x%x\n", p.name, p.base, size);
        index += line;
    }
    return index;
}

inline std::string productName() { return fact("model_name", "AP-2000") + " " + fact("hw_version", "v1"); }

inline std::string productInfoText(const std::string &region) {
    std::string key = fact("upgrade_key", "");
    // The key field is exactly 200 characters wide, the length makeKey insists on for its blob. A
    // shorter value is filled with 'A' and a longer one is cut.
    key.resize(200, 'A');
    // The region ends the text: its six characters are read as they stand.
    std::string info = "name=" + productName() + "\nkey=" + key + "\nregion=" + region;
    // The NUL fill is part of the content, so textPartition records a length of 512 however short
    // the text is. With the default name and region the text itself takes 233 characters.
    info.resize(512, '\0');
    return info;
}

inline std::string supportListText(const std::string &names) {
    std::string support = "SupportList:\r\n" + names + "\r\n";
    // Fixed at 512 bytes like the product information: a short list is followed by NULs, a longer
    // one loses its end, including the closing line break.
    support.resize(512, '\0');
    return support;
}

// "1.0.0 1 1": major.minor.patch, build (hex), release.
inline std::vector<uint8_t> versionBytes(const std::string &text) {
    // Fields that sscanf doesn't reach keep these values: "2.3" is read as 2.3.0, build 1, release
    // 1.
    unsigned major = 1, minor = 0, patch = 0, build = 1, release = 1;
    std::sscanf(text.c_str(), "%u.%u.%u %x %u", &major, &minor, &patch, &build, &release);
    // The result is 12 bytes: a zero, three version bytes, then build and release as big-endian
    // words. "1.0.1 1 1" gives 00 01 00 01, 00 00 00 01, 00 00 00 01. A version part above 255
    // keeps only its low eight bits.
    std::vector<uint8_t> v = {0, uint8_t(major), uint8_t(minor), uint8_t(patch)};
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(build >> (24 - 8 * i)));
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(release >> (24 - 8 * i)));
    return v;
}

// Lays out the flash image file of a device; an error text, empty on success.
inline std::string writeFlashImage(const std::string &out, unsigned long size = 0x800000) {
    int fd = open(out.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0) return "cannot create the image";
    std::vector<uint8_t> erased(0x10000, 0xFF);
    // Writes whole 64 KiB blocks, so a size that is not a multiple of 0x10000 is rounded up:
    // 0x10001 gives a file of 0x20000 bytes.
    for (unsigned long done = 0; done < size; done += erased.size())
        if (write(fd, erased.data(), erased.size()) != static_cast<ssize_t>(erased.size())) {
            close(fd);
            return "write failed";
        }
    close(fd);
    // The variable stays set for the rest of the process, after this function has returned.
    setenv("AP_FLASH_IMAGE", out.c_str(), 1);
    auto index = indexPartition(indexText());
    // The index goes in by raw offset, because the writes further down address partitions by name
    // and need a parsed index first. Looking up "soft-version" after the init checks that the new
    // index was really understood.
    if (flash_write_ex(NM_PTN_INDEX_OFFSET, index.data(), index.size()) != 0) return "index write failed";
    nm_api_resetForTest();
    if (nm_api_init() != 0 || !nm_lib_ptnNameToEntry(g_nvrammngr.current, "soft-version")) return "index does not parse";

    uint8_t mac[6];
    if (str2ether(fact("mac", "00:0a:eb:13:7b:00").c_str(), mac) != 0) return "bad mac in the product file";
    // The device id fills its 40 bytes; the region record is NUL-padded.
    char deviceId[40] = {};
    // The id is cut or NUL-padded to 40 bytes; at full length no terminator follows it.
    const std::string id = fact("device_id", std::string(40, '0'));
    std::memcpy(deviceId, id.data(), std::min(id.size(), sizeof deviceId));
    char region[8] = {};
    const std::string reg = fact("region", "US841");
    // At most six characters are copied into the eight zeroed bytes, so at least two NULs remain;
    // "US841" leaves three.
    std::memcpy(region, reg.data(), std::min<size_t>(reg.size(), 6));
    // The explicit length of 12 matters: the first version byte is zero, so a string built from
    // the pointer alone would come out empty.
    const std::string version = std::string(reinterpret_cast<const char *>(versionBytes(fact("soft_version", "1.0.0 1 1")).data()), 12);
    struct Item {
        const char *name;
        std::vector<uint8_t> bytes;
    } items[] = {
        {"product-info", textPartition(productInfoText(reg))},
        {"support-list", textPartition(supportListText(fact("support_list", productName())))},
        {"soft-version", textPartition(version)},
        {"default-mac", std::vector<uint8_t>(mac, mac + 6)},
        {"device-id", std::vector<uint8_t>(deviceId, deviceId + sizeof deviceId)},
        {"region", std::vector<uint8_t>(region, region + sizeof region)},
    };
    // The first failing write ends the loop and is named in the error; the image file is left on
    // disk as far as it got.
    for (auto &it : items)
        if (nm_api_writePtnToNvram(it.name, it.bytes.data(), it.bytes.size()) != 0)
            return std::string("writing ") + it.name + " failed";
    return "";
}

// ---- Firmware files ----

// An RSA-1024 test key: the private key in PEM and the public key as the
// device's 200-character Base64 key blob.
struct Key {
    std::string pem;
    std::string blob;
};

// The public key is exported as a binary blob of 148 bytes for a 1024-bit key, which Base64 turns
// into 4 * 50 = 200 characters. On false, the contents of out must not be used.
inline bool makeKey(Key *out) {
    EVP_PKEY *k = EVP_RSA_gen(1024);
    if (!k) return false;
    BIO *pem = BIO_new(BIO_s_mem()), *blob = BIO_new(BIO_s_mem());
    bool ok = PEM_write_bio_PrivateKey(pem, k, nullptr, nullptr, 0, nullptr, nullptr) == 1 && i2b_PublicKey_bio(blob, k) > 0;
    if (ok) {
        char *p = nullptr;
        // The pointer refers to memory owned by the BIO, so the text is copied into out before the
        // BIOs are freed.
        long n = BIO_get_mem_data(pem, &p);
        out->pem.assign(p, size_t(n));
        n = BIO_get_mem_data(blob, &p);
        // Base64 needs four characters for each started group of three bytes, and EVP_EncodeBlock
        // adds a NUL, hence the extra byte.
        std::vector<unsigned char> b64(4 * ((size_t(n) + 2) / 3) + 1);
        int m = EVP_EncodeBlock(b64.data(), reinterpret_cast<unsigned char *>(p), int(n));
        out->blob.assign(reinterpret_cast<char *>(b64.data()), size_t(m));
        ok = out->blob.size() == 200;
    }
    BIO_free(pem);
    BIO_free(blob);
    EVP_PKEY_free(k);
    return ok;
}

// Signs a finished MD5 digest without hashing it again; naming MD5 only puts the algorithm's
// identifier into the PKCS#1 padding. A PEM text that holds no usable private key gives false.
inline bool sign(const std::string &pem, const uint8_t digest[16], uint8_t signature[128]) {
    BIO *b = BIO_new_mem_buf(pem.data(), int(pem.size()));
    EVP_PKEY *k = PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr);
    BIO_free(b);
    if (!k) return false;
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(k, nullptr);
    // On input this is the room in signature, on output the bytes written. Requiring 128
    // afterwards turns down keys shorter than 1024 bits; longer ones fail for lack of room.
    size_t len = 128;
    bool ok = ctx && EVP_PKEY_sign_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
              EVP_PKEY_CTX_set_signature_md(ctx, EVP_md5()) == 1 && EVP_PKEY_sign(ctx, signature, &len, digest, 16) == 1 &&
              len == 128;
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(k);
    return ok;
}

// Each value other than Good changes one aspect of what build produces: the support list, the
// claimed length, a digest, the signature or the final file size.
enum class Variant { Good, Unsigned, BadSignature, BadDigest, OtherProduct, TooSmall, TooLarge, Short };

// The match is exact and case-sensitive; *v keeps its earlier value when the name is unknown.
inline bool variantByName(const std::string &n, Variant *v) {
    static const std::pair<const char *, Variant> kNames[] = {
        {"good", Variant::Good},          {"unsigned", Variant::Unsigned}, {"badsig", Variant::BadSignature},
        {"baddigest", Variant::BadDigest}, {"otherproduct", Variant::OtherProduct}, {"small", Variant::TooSmall},
        {"large", Variant::TooLarge},     {"short", Variant::Short}};
    for (auto &[name, value] : kNames)
        if (n == name) {
            *v = value;
            return true;
        }
    return false;
}

// An empty or unreadable keyPem makes build return an empty file. A signedLength not above the
// natural file size has no effect, since the filler only lengthens.
struct Recipe {
    std::string keyPem;
    std::string version = "1.0.1 1 1";  // "1.0.0 1 1" is the default device's own
    Variant variant = Variant::Good;
    uint32_t payload = 0x30000;          // bytes of os-image and of rootfs each
    uint32_t signedLength = 0;           // > 0: filler after the data up to this N
};

inline std::vector<uint8_t> md5Key() {
    const std::string hex = fact("fwup_md5_key", "");
    std::vector<uint8_t> k(16, 0);
    // Reads only complete digit pairs, up to 16 of them: "0a1b2" sets the first two bytes to 0a
    // and 1b and ignores the last digit. Bytes without a pair stay zero.
    for (size_t i = 0; i < 16 && 2 * i + 1 < hex.size(); ++i)
        k[i] = static_cast<uint8_t>(std::strtoul(hex.substr(2 * i, 2).c_str(), nullptr, 16));
    return k;
}

// The upgrade file: N (big-endian), MD5 field, 4096 filler bytes, the fwup
// area (fwup text, "partition-table" data at 2048, partition data), then
// the 128-byte signature. Empty on failure.
inline std::vector<uint8_t> build(const Recipe &recipe) {
    // Repeatable filler: the same recipe always gives the same partition data. The i >> 9 term
    // changes the sequence every 512 bytes, so with seed 1 byte 0 is 1 and byte 512 is 2.
    auto pattern = [](uint32_t n, uint8_t seed) {
        std::vector<uint8_t> b(n);
        for (uint32_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
        return b;
    };
    // Only the support list names the other model; the product information in the file still
    // carries the product's own name.
    const std::string names = recipe.variant == Variant::OtherProduct ? "AP-9999 v1" : productName();
    struct Data {
        const char *name;
        std::vector<uint8_t> bytes;
    } parts[] = {
        {"uboot", pattern(0x2000, 1)},
        {"product-info", textPartition(productInfoText(fact("region", "US841")))},
        {"support-list", textPartition(supportListText(names))},
        {"soft-version", textPartition(std::string(reinterpret_cast<const char *>(versionBytes(recipe.version).data()), 12))},
        {"os-image", pattern(recipe.payload, 2)},
        {"rootfs", pattern(recipe.payload, 3)},
        {"app", pattern(0x8000, 4)},
    };
    Sizes grow;
    // Rounds up to whole 64 KiB blocks: 0x210001 becomes 0x220000. The default payload of 0x30000
    // is below both layout sizes, so the index then keeps those.
    grow.osImage = (recipe.payload + 0xFFFF) & ~0xFFFFu;
    grow.rootfs = grow.osImage;
    std::vector<uint8_t> area(2048, 0);
    auto index = indexPartition(indexText(grow));
    area.insert(area.end(), index.begin(), index.end());
    std::string fwup;
    for (auto &p : parts) {
        // Each partition starts on a 16-byte boundary: an area of 2100 bytes is padded to 2112.
        // The padding must come before the line is printed, because area.size() is the base
        // recorded there, counted from the start of the area and not of the file.
        area.resize((area.size() + 15) & ~size_t(15), 0);
        char line[96];
        std::snprintf(line, sizeof line, "fwup-ptn %s base 0x%zx size 0x%zx\n", p.name, area.size(), p.bytes.size());
        fwup += line;
        area.insert(area.end(), p.bytes.begin(), p.bytes.end());
    }
    // Refusing exactly 2048 as well keeps at least one zero byte after the text, ahead of the
    // index.
    if (fwup.size() >= 2048) return {};
    std::memcpy(area.data(), fwup.data(), fwup.size());

    std::vector<uint8_t> file(4 + 16 + 4096, 0);
    for (size_t i = 20; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i);
    file.insert(file.end(), area.begin(), area.end());
    if (recipe.signedLength > file.size()) file.resize(recipe.signedLength, 0);
    // N counts the whole file up to here, its own four bytes included, but not the signature added
    // later.
    uint32_t n = static_cast<uint32_t>(file.size());
    if (recipe.variant == Variant::TooSmall) n = 6163;
    if (recipe.variant == Variant::TooLarge) n = 16783381;
    if (recipe.variant == Variant::Short) n = 16000000;
    for (int i = 0; i < 4; ++i) file[i] = static_cast<uint8_t>(n >> (24 - 8 * i));
    // Here the data is cut to match the claim, and before the digests, so both are computed over
    // the shortened file.
    if (recipe.variant == Variant::TooSmall) file.resize(6163);
    // Taken from the real size, not from n, so the digests never read past the data when the
    // variant claims more than the file holds.
    const uint32_t signedLength = static_cast<uint32_t>(file.size());

    const std::vector<uint8_t> key = md5Key();
    Md5State s;
    md5_init(&s);
    // The MD5 field is the digest of the key followed by everything from byte 20 on. Leaving the
    // key out gives a wrong field, while the signature made over it still matches.
    if (recipe.variant != Variant::BadDigest) md5_update(&s, key.data(), key.size());
    md5_update(&s, file.data() + 20, signedLength - 20);
    md5_final(&s, file.data() + 4);
    uint8_t d1[16], signature[128];
    // The signed digest starts at byte 4 and so covers the MD5 field, which has to be filled in
    // first.
    md5_digest(d1, file.data() + 4, signedLength - 4);
    if (!sign(recipe.keyPem, d1, signature)) return {};
    // Altered after signing, so the MD5 field stays correct and the signature alone fails.
    if (recipe.variant == Variant::BadSignature) signature[64] ^= 0x5A;
    if (recipe.variant != Variant::Unsigned) file.insert(file.end(), signature, signature + 128);
    // Cut last, to 7168 bytes, which also removes the signature; the length field goes on claiming
    // 16000000.
    if (recipe.variant == Variant::Short) file.resize(7 * 1024);
    return file;
}

}  // namespace fwimage

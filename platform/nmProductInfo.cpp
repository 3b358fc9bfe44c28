/*
 * Answers questions about the product from text items in the flash: its name and key, its region
 * and its software version as text. Name, key and both regions are cached in globals under g_lock,
 * the regions at first use; other queries read the flash again on each call. nm_restoreRegion
 * compares the region in product-info with the one in the region partition and brings the latter
 * into line. The partition table must be loaded before any of the flash queries can succeed.
 */
#include "platform/nmProductInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/dbg.h"
#include "platform/nmPartition.h"

namespace {

#define NM_ERROR(fmt, ...) AP_LINE("[NM_Error](%s) %05d: ", fmt __VA_OPT__(, ) __VA_ARGS__)

constexpr int kTextItem = 512;

// loaded means that a read was tried, not that it worked: after a failure the name stays empty and
// the code 0. A code of 0 stands for no region.
struct Region {
    bool loaded = false;
    char name[3] = {};
    int code = 0;
};

std::mutex g_lock;
char g_productName[48];
char g_productKey[201];
Region g_infoRegion;
Region g_flashRegion;

// Reads a 512-byte text item; false when fewer bytes are stored.
bool readTextItem(const char *item, char (&text)[kTextItem + 1]) {
    // One byte more than is read, so the text ends in a NUL even when all 512 bytes are filled.
    std::memset(text, 0, sizeof text);
    int n = nm_api_readPtnFromNvram(item, text, kTextItem);
    return n >= kTextItem;
}

// Gives 0 when there is no digit. The callers pass at most four characters, so the value can't
// overflow.
int leadingDecimal(const char *p) {
    int v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
    return v;
}

// Takes two characters of name and up to four digits: "region=US840" gives US and 840. The caller
// holds g_lock.
void loadRegionFromProductInfo() {
    g_infoRegion.loaded = true;
    char text[kTextItem + 1];
    if (!readTextItem("product-info", text)) {
        NM_ERROR("Get product-info fail.\r\n\r\n");
        return;
    }
    const char *r = std::strstr(text, "region=");
    if (!r) return;
    char six[7] = {};
    std::strncpy(six, r + 7, 6);
    std::printf("Product-info region %s.\r\n", six);
    std::memcpy(g_infoRegion.name, six, 2);
    g_infoRegion.name[2] = '\0';
    g_infoRegion.code = std::strlen(six) > 2 ? leadingDecimal(six + 2) : 0;
}

void nm_loadFlashRegion() {
    g_flashRegion.loaded = true;
    char record[9] = {};
    if (nm_api_readPtnFromNvram("region", record, 8) != 8) {
        std::printf("Get flash region fail.\r\n");
        return;
    }
    size_t len = strnlen(record, 8);
    // Two letters and one to four digits. Eight erased 0xFF bytes hold no NUL, so they count as
    // length 8 and mean no region, as does an empty record.
    if (len < 3 || len > 6) {
        std::printf("No flash region: %s.\r\n", record);
        return;
    }
    std::memcpy(g_flashRegion.name, record, 2);
    g_flashRegion.name[2] = '\0';
    g_flashRegion.code = leadingDecimal(record + 2);
}

void ensureInfoRegion() {
    if (!g_infoRegion.loaded) {
        loadRegionFromProductInfo();
        std::printf("Product-info region code:%d, name:%s.\r\n", g_infoRegion.code, g_infoRegion.name);
    }
}

void ensureFlashRegion() {
    if (!g_flashRegion.loaded) {
        nm_loadFlashRegion();
        std::printf("Flash region info, code: %d, name: %s.\r\n", g_flashRegion.code, g_flashRegion.name);
    }
}

}  // namespace

const char *nm_getCurModel() { return "VELAM1"; }

// A failure is not cached, so the next call reads the flash again. The globals are set once both
// name and key have been found, never one without the other.
int nm_getSysProductInfo() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_productName[0] && g_productKey[0]) return 1;
    char text[kTextItem + 1];
    if (!readTextItem("product-info", text)) return 0;
    if (std::strncmp(text, "name=", 5) != 0) {
        NM_ERROR("nm_getSysProductInfo get name fail.\r\n\r\n");
        return 0;
    }
    char first[32] = {}, second[16] = {};
    const char *p = text + 5;
    // Copies at most keep characters and skips the rest of a longer word. It stops at a line end
    // without passing it, so a one-word name leaves the second word empty instead of taking text
    // from the next line.
    auto word = [&p](char *out, size_t keep) {
        while (*p == ' ' || *p == '\t') ++p;
        size_t n = 0;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') {
            if (n < keep) out[n++] = *p;
            ++p;
        }
    };
    word(first, 31);
    word(second, 15);
    const char *k = std::strstr(text, "key=");
    if (!k) {
        NM_ERROR("nm_getSysProductInfo get KEY fail.\r\n\r\n");
        return 0;
    }
    // 31 characters, a space, 15 characters and the NUL fill the 48 bytes exactly.
    std::snprintf(g_productName, sizeof g_productName, "%s %s", first, second);
    std::memset(g_productKey, 0, sizeof g_productKey);
    std::strncpy(g_productKey, k + 4, 200);
    std::printf("nm_getSysProductInfo get success ..");
    return 1;
}

// Empty until nm_getSysProductInfo has returned 1; this getter doesn't load anything itself.
const char *nm_getSysProductName() { return g_productName; }
const char *nm_getSysProductKey() { return g_productKey; }

// A failed read also gives 0.
int nm_isSpecialVersion() {
    char text[kTextItem + 1];
    if (!readTextItem("product-info", text)) return 0;
    return std::strstr(text, "isSpecialVersion") ? 1 : 0;
}

const char *nm_getProductInfoRegionName() {
    std::lock_guard<std::mutex> lock(g_lock);
    ensureInfoRegion();
    return g_infoRegion.name;
}

int nm_getProductInfoRegionCode() {
    std::lock_guard<std::mutex> lock(g_lock);
    ensureInfoRegion();
    return g_infoRegion.code;
}

const char *nm_getFlashRegionName() {
    std::lock_guard<std::mutex> lock(g_lock);
    ensureFlashRegion();
    return g_flashRegion.name;
}

int nm_getFlashRegionCode() {
    std::lock_guard<std::mutex> lock(g_lock);
    ensureFlashRegion();
    return g_flashRegion.code;
}

// Must be called without g_lock, which each of the getters takes for itself. A region name of RE
// in product-info means that the partition should hold none; otherwise a code already in the flash
// wins over the one in product-info.
void nm_restoreRegion() {
    const char *infoName = nm_getProductInfoRegionName();
    int infoCode = nm_getProductInfoRegionCode();
    int flashCode = nm_getFlashRegionCode();
    if (std::strcmp(infoName, "RE") == 0) {
        // Skips the write when no region is stored, so the flash isn't rewritten at each start.
        if (flashCode != 0) {
            uint8_t erased[8];
            std::memset(erased, 0xFF, sizeof erased);
            std::printf("Erase Region to REGION-PTN.\r\n");
            if (nm_api_writePtnToNvram("region", erased, sizeof erased) != 0) NM_ERROR("Fail to Erase NVRAM.\r\n\r\n");
        }
        return;
    }
    if (flashCode == 0 && infoCode != 0) {
        char record[8] = {};  // at most 7 characters, NUL-padded
        // US and 840 become "US840" and three NULs, the same 8 bytes that nm_loadFlashRegion reads
        // back.
        std::snprintf(record, sizeof record, "%s%d", infoName, infoCode);
        std::printf("Restore Region %s to REGION-PTN.\r\n", record);
        if (nm_api_writePtnToNvram("region", record, sizeof record) != 0) NM_ERROR("Fail to Write NVRAM.\r\n\r\n");
    }
}

// Searches the first 512 bytes of the list; if fewer are stored, the answer is 0.
int nm_forSpainCardova() {
    char text[kTextItem + 1];
    if (!readTextItem("support-list", text)) {
        NM_ERROR("Get supportlist fail.\r\n\r\n");
        return 0;
    }
    if (std::strstr(text, "Spain Cardova")) {
        std::printf("\n[%s %d] ++++++++ for Cardova ++++++++\n", __func__, __LINE__);
        return 1;
    }
    return 0;
}

// v[0] is not used; build and release are big-endian words. Bytes 1, 2, 3, then 00 00 12 34, then
// 00 00 30 39 (hex) give "1.2.3 Build 00001234 Rel. 12345". At most 64 bytes are written with the
// NUL, but the result is the untruncated length, as snprintf returns it.
int nm_formatSoftVersion(const uint8_t v[12], char *text, int size) {
    // The top byte is widened before the shift, since a value of 0x80 or more would reach the sign
    // bit of an int.
    uint32_t build = static_cast<uint32_t>(v[4]) << 24 | v[5] << 16 | v[6] << 8 | v[7];
    uint32_t release = static_cast<uint32_t>(v[8]) << 24 | v[9] << 16 | v[10] << 8 | v[11];
    int limit = size < 64 ? size : 64;
    return std::snprintf(text, limit, "%d.%d.%d Build %08x Rel. %d", v[1], v[2], v[3], build,
                         static_cast<int32_t>(release));
}

void nm_productInfoResetForTest() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_productName[0] = g_productKey[0] = '\0';
    g_infoRegion = Region{};
    g_flashRegion = Region{};
}

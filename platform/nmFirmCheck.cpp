/*
 * Checks an uploaded firmware image and prepares the partition table an upgrade is written from.
 * swCheckFirm takes g_busy, copies the file into g_image, verifies length, signature and keyed
 * MD5, then passes the fwup area to nm_buildUpgradeStruct. There the index text creates the
 * entries of g_nvrammngr.next, the fwup text ties them to image bytes, and flash supplies what the
 * file leaves out. Entries point into g_image and g_moved, so these must live as long as the table
 * is used. After a successful check the state stays taken until swCheckFirmCleanup.
 */
#include "platform/nmFirmCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/logCodes.h"
#include "core/md5.h"
#include "pal/crypto.h"
#include "pal/product.h"
#include "platform/flashDev.h"
#include "platform/nmProductInfo.h"

namespace {

// fmt must be a string literal, since it is joined to the prefix; ## drops the comma when no
// arguments follow.
#define NM_ERROR(fmt, ...) std::printf("[NM_Error](%s) %05d: " fmt, __func__, __LINE__, ##__VA_ARGS__)

std::string g_uploadPath = "/tmp/httpUploadFile.bin";

// One check or upgrade at a time owns everything below (g_busy).
std::atomic<bool> g_busy{false};
std::atomic<int> g_finished{0};
std::vector<uint8_t> g_image;                   // the checked file, held until written
std::vector<uint8_t> g_moved[NM_PTN_MAX];       // partitions copied from their old place
uint64_t g_fileBase[NM_PTN_MAX];                // "base" of the fwup text, per new entry
// Raw version bytes of the new image, set as the last step of nm_checkUpdateContent and meaningful
// only after that succeeded.
uint8_t g_newVersion[12];


// e must point into table. The index is also the slot in g_moved and g_fileBase, which run
// parallel to the new table.
int indexOf(const upgradeInfo *table, const upgradeInfo *e) { return static_cast<int>(e - table); }

// The content of an entry after its 8-byte header, as the new layout will
// hold it; false when there is none to read.
bool entryBytes(const upgradeInfo &e, std::vector<uint8_t> &tmp, const uint8_t **data, uint32_t *length) {
    // dataType says where the bytes are: 1 in the image, 2 in a g_moved copy, 3 still in flash at
    // an unchanged base, 0 not assigned.
    if (e.dataType == 1 || e.dataType == 2) {
        *data = e.start;
        *length = e.len;
        return e.start != nullptr;
    }
    // A kept partition has no bytes in memory, so it is read into the caller's tmp, which must
    // outlive *data. The cap bounds that allocation to 64 KiB.
    if (e.dataType == 3 && e.size > 0 && e.size <= 0x10000) {
        tmp.assign(e.size, 0);
        if (flash_read(e.base, tmp.data(), e.size) != 0) return false;
        *data = tmp.data();
        *length = e.size;
        return true;
    }
    return false;
}

// Only for a caller that holds the state, because the cleanup releases it. That is why the busy
// path of swCheckFirm fills in its result itself: calling this would free the image of the check
// still running.
void fail(FirmCheckResult *r, int32_t code) {
    r->errCode = code;
    logEvent<LOG_FW_FAIL_FIRMWARE_ERROR_CODE>(code);
    swCheckFirmCleanup();
}

uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

}  // namespace

const char *nm_uploadPath() { return g_uploadPath.c_str(); }

// Decodes the hex value once: characters 0-1 give byte 0, characters 30-31 byte 15. The bytes are
// built in a local array and loaded is set after the copy, so a caller that sees it true finds the
// key complete.
const uint8_t *nm_getFwupMd5Key() {
    static uint8_t key[16];
    static std::atomic<bool> loaded{false};
    if (!loaded.load()) {
        const std::string hex = product::value("fwup_md5_key");
        uint8_t k[16] = {};
        for (size_t i = 0; i < 16 && 2 * i + 1 < hex.size(); ++i)
            k[i] = static_cast<uint8_t>(std::strtoul(hex.substr(2 * i, 2).c_str(), nullptr, 16));
        std::memcpy(key, k, sizeof key);
        loaded = true;
    }
    return key;
}

int swStateTake() {
    bool expected = false;
    // Test and set in one atomic step, so of two simultaneous callers only one gets 0.
    if (!g_busy.compare_exchange_strong(expected, true)) {
        NM_ERROR("take state failed.\r\n");
        return -1;
    }
    return 0;
}

// Table and buffers are cleared together, because entries of type 2 point into g_moved. Swapping
// with an empty vector gives the memory back, which clear() need not do.
void nm_clearUpgradeState() {
    std::memset(g_nvrammngr.next, 0, sizeof g_nvrammngr.next);
    g_nvrammngr.totalBytes = 0;
    g_nvrammngr.writtenBytes = 0;
    for (auto &b : g_moved) std::vector<uint8_t>().swap(b);
    std::memset(g_fileBase, 0, sizeof g_fileBase);
}

int nm_upgradeFinished() { return g_finished.load(); }
void nm_setUpgradeFinished(int finished) { g_finished = finished; }
const uint8_t *nm_newSoftVersion() { return g_newVersion; }

// Only the holder of the module state calls this; a second call does nothing.
void swCheckFirmCleanup() {
    if (!g_busy.load()) return;
    std::vector<uint8_t>().swap(g_image);
    unlink(g_uploadPath.c_str());
    // Last, because once the flag is false another check may start filling g_image.
    g_busy = false;
}

// data includes the 8-byte entry header; the text behind it must begin with the 12 characters
// "SupportList:", hence the minimum of 20. Returns 1 for a match, 0 otherwise.
int nm_checkSupportList(const uint8_t *data, uint32_t length) {
    if (!data || length < 8 + 12) return 0;
    const char *c = reinterpret_cast<const char *>(data + 8);
    const uint32_t n = length - 8;
    if (std::memcmp(c, "SupportList:", 12) != 0 || !nm_getSysProductInfo()) return 0;
    const char *name = nm_getSysProductName();
    const size_t nameLength = std::strlen(name);
    uint32_t i = 12;
    while (i < n && (c[i] == '\r' || c[i] == '\n')) ++i;
    static const char kSpecial[] = "QN_Kovra_Special_Ver";
    if (n - i >= sizeof kSpecial - 1 && std::memcmp(c + i, kSpecial, sizeof kSpecial - 1) == 0) return 1;
    // Walks the lines; a NUL ends the list. With "SupportList:\r\nAB\r\n" the first pass covers
    // 0-12, the second skips the line break and compares 14-16 with the product name. A line
    // matches when it starts with the name.
    for (i = 0; i < n;) {
        while (i < n && (c[i] == '\r' || c[i] == '\n')) ++i;
        uint32_t end = i;
        while (end < n && c[end] != '\r' && c[end] != '\n' && c[end] != '\0') ++end;
        if (nameLength > 0 && end - i >= nameLength && std::memcmp(c + i, name, nameLength) == 0) {
            std::printf("Firmwave supports %s, check OK..\n", name);
            return 1;
        }
        if (end < n && c[end] == '\0') break;
        i = end;
    }
    std::printf("Firmwave not supports %s, check failed..\n", name);
    return 0;
}

int nm_needRegionCheck() {
    if (std::strncmp(getDevModleName(), "VELAM2", 6) == 0) return 0;
    return nm_getFlashRegionCode() != 0 || nm_getProductInfoRegionCode() != 0 ? 1 : 0;
}

// Each fwup-ptn key selects an entry, and the base and size keys after it apply to that entry;
// either one before the first fwup-ptn is an error. The caller must have made sure that the area
// holds kFwupTextLength bytes.
int nm_getDataFromFwupFile(upgradeInfo *table, const char *fwupText, const uint8_t *area, uint32_t length) {
    char text[kFwupTextLength + 1];
    std::memcpy(text, fwupText, kFwupTextLength);
    text[kFwupTextLength] = '\0';
    upgradeInfo *current = nullptr;
    const int rc = nm_lib_forEachPair(text, [&](const char *key, const char *value) {
        if (!value) return -1;
        uint32_t v = 0;
        if (!std::strcmp(key, "fwup-ptn")) {
            current = nm_lib_ptnNameToEntry(table, value);
            if (!current) {
                NM_ERROR("invalid partition-index-file para id.\r\n\r\n");
                return -1;
            }
            if (current->dataType == 0) current->dataType = 1;
        } else if (!std::strcmp(key, "base") && current) {
            if (!nm_lib_parseNumber(value, &v)) {
                NM_ERROR("parse upgradeInfo start value failed.\r\n");
                return -1;
            }
            g_fileBase[indexOf(table, current)] = v;
            // A base beyond the area leaves start null, which nm_checkUpdateContent rejects, so no
            // pointer outside the image is formed.
            current->start = v <= length ? area + v : nullptr;
        } else if (!std::strcmp(key, "size") && current) {
            if (!nm_lib_parseNumber(value, &v)) {
                NM_ERROR("parse upgradeInfo len value failed.\r\n");
                return -1;
            }
            current->len = v;
        } else {
            NM_ERROR("invalid partition-index-file para id.\r\n\r\n");
            return -1;
        }
        return 0;
    });
    if (rc != 0) return -1;
    upgradeInfo *pt = nm_lib_ptnNameToEntry(table, "partition-table");
    if (!pt) {
        NM_ERROR("no partition-table in fwup-file.\r\n\r\n");
        return -1;
    }
    // 4 bytes, the index text and its NUL, inside the area.
    const uint32_t at = kFwupTextLength;
    if (length < at + 4 + 1) return -1;
    const void *nul = std::memchr(area + at + 4, '\0', length - at - 4);
    if (!nul) return -1;
    pt->dataType = 1;
    pt->start = area + at;
    // Counts the 4 leading bytes, the text and its NUL: an index text of 100 characters gives 105.
    pt->len = static_cast<uint32_t>(static_cast<const uint8_t *>(nul) - (area + at)) + 1;
    g_fileBase[indexOf(table, pt)] = at;
    return 0;
}

// Fills only entries the file did not supply. A partition with an unchanged base stays where it is
// (type 3); one that moves is copied to memory now, before writing the new layout can overwrite
// its old place.
int nm_getDataFromNvram(upgradeInfo *next, const upgradeInfo *current) {
    for (auto &b : g_moved) std::vector<uint8_t>().swap(b);
    for (int i = 0; i < NM_PTN_MAX; ++i) {
        const upgradeInfo &c = current[i];
        if (c.usedFlag != 1) continue;
        upgradeInfo *e = nm_lib_ptnNameToEntry(next, c.name);
        if (!e || e->dataType != 0) continue;
        if (e->base == c.base) {
            e->dataType = 3;
            continue;
        }
        std::vector<uint8_t> &buf = g_moved[indexOf(next, e)];
        try {
            buf.assign(c.size, 0);
        } catch (...) {
            NM_ERROR("memory malloc failed.\r\n");
            return -1;
        }
        if (flash_read(c.base, buf.data(), c.size) != 0) {
            NM_ERROR("get data from NVRAM failed.\r\n");
            return -1;
        }
        e->start = buf.data();
        e->len = c.size;
        e->dataType = 2;
    }
    return 0;
}

// Every failure reports a bad file except a support list that does not match. The bounds loop
// comes first because the later steps read through start and rely on len.
int nm_checkUpdateContent(upgradeInfo *table, const uint8_t *area, uint32_t length, int32_t *code) {
    *code = FIRM_CHECK_BAD_FILE;
    for (int i = 0; i < NM_PTN_MAX; ++i) {
        upgradeInfo &e = table[i];
        if (e.usedFlag != 1) continue;
        // g_fileBase is 64 bits wide, so the sum cannot wrap: base 0xFFFFFFF0 with length 0x20
        // gives 0x100000010 and is refused.
        if (e.dataType == 1 && (g_fileBase[i] + e.len > length || !e.start)) {
            NM_ERROR("ptn \"%s\": update data end out of fwup-file.\r\n", e.name);
            return -1;
        }
        // The writer never goes past a partition's end.
        if ((e.dataType == 1 || e.dataType == 2) && e.len > e.size) {
            NM_ERROR("ptn \"%s\": update data larger than the partition.\r\n", e.name);
            return -1;
        }
    }
    (void)area;
    auto need = [table](const char *name) -> upgradeInfo * {
        upgradeInfo *e = nm_lib_ptnNameToEntry(table, name);
        if (!e) NM_ERROR("ptn \"%s\" not found whether in fwup-file or NVRAM.\r\n", name);
        return e;
    };
    if (!need("uboot") || !need("partition-table")) return -1;
    if (nm_needRegionCheck() == 1) {
        upgradeInfo *info = need("product-info");
        if (!info) return -1;
        // Type 3 means the file brought no product-info and the installed one would stay, so there
        // is no region to check in the new firmware.
        if (info->dataType == 3) {
            NM_ERROR("ptn \"%s\" not found in fwup-file, maybe the fwup_file is not supported.\r\n", info->name);
            return -1;
        }
        if (info->dataType == 1) {
            // Skips the 8-byte header; an entry with nothing behind it gives an empty text and
            // fails the search below.
            const uint32_t n = info->len > 8 ? info->len - 8 : 0;
            std::string content(reinterpret_cast<const char *>(info->start) + (n ? 8 : 0), n);
            if (content.find("region=") == std::string::npos) {
                NM_ERROR("firmware countryCode not found.\r\n");
                return -1;
            }
            std::printf("firmware countryCode check ok.");
        }
    }
    for (const char *name : {"support-list", "soft-version", "os-image", "rootfs", "app", "config-qn"})
        if (!need(name)) return -1;
    std::vector<uint8_t> tmp;
    const uint8_t *data = nullptr;
    uint32_t n = 0;
    // Goes through entryBytes because the list may also be one kept in flash, which has no start
    // pointer.
    if (!entryBytes(*nm_lib_ptnNameToEntry(table, "support-list"), tmp, &data, &n) || nm_checkSupportList(data, n) != 1) {
        NM_ERROR("hardware version not support\r\n");
        *code = FIRM_CHECK_NOT_SUPPORTED;
        return -1;
    }
    // A soft-version kept in place carries no new version: not an upgrade file.
    const upgradeInfo *sv = nm_lib_ptnNameToEntry(table, "soft-version");
    if ((sv->dataType != 1 && sv->dataType != 2) || !sv->start || sv->len < 8 + 12) {
        NM_ERROR("ptn \"%s\" not found in fwup-file, maybe the fwup_file is not supported.\r\n", sv->name);
        return -1;
    }
    std::memcpy(g_newVersion, sv->start + 8, sizeof g_newVersion);
    *code = FIRM_CHECK_OK;
    return 0;
}

// The order matters: the index creates the entries, the file claims its own, and only then does
// flash fill the gaps. On success the table keeps pointers into area, so the caller must not free
// it; on failure the table is emptied.
int nm_buildUpgradeStruct(const uint8_t *area, uint32_t length) {
    nm_clearUpgradeState();
    int32_t code = FIRM_CHECK_BAD_FILE;
    upgradeInfo *table = g_nvrammngr.next;
    if (length < kFwupTextLength + 4 + 1) return code;
    const uint8_t *indexText = area + kFwupTextLength + 4;
    const size_t indexRoom = length - kFwupTextLength - 4;
    std::string index(reinterpret_cast<const char *>(indexText), strnlen(reinterpret_cast<const char *>(indexText), indexRoom));
    if (nm_lib_parsePtnIndexFile(table, index.c_str()) != 0) {
        NM_ERROR("parse new ptn-index failed.\r\n");
    } else if (nm_getDataFromFwupFile(table, reinterpret_cast<const char *>(area), area, length) != 0) {
        NM_ERROR("getDataFromFwupFile failed.\r\n");
    } else {
        upgradeInfo current[NM_PTN_MAX];
        nm_lib_copyCurrentTable(current);
        if (nm_getDataFromNvram(table, current) != 0) {
            NM_ERROR("getDataFromNvram failed.\r\n");
        } else if (nm_checkUpdateContent(table, area, length, &code) == 0) {
            return 0;
        } else {
            NM_ERROR("checkUpdateContent failed.\r\n\r\n");
        }
    }
    nm_clearUpgradeState();
    g_finished = 0;
    return code;
}

// On success the state stays taken and g_image filled for the writer, so swCheckFirmCleanup must
// follow at some point. Failures after the state was taken release it through fail.
void swCheckFirm(FirmCheckResult *r) {
    std::memset(r, 0, sizeof *r);
    if (swStateTake() != 0) {
        r->errCode = FIRM_CHECK_BUSY;
        logEvent<LOG_FW_FAIL_FIRMWARE_ERROR_CODE>(r->errCode);
        return;
    }
    int fd = open(g_uploadPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        NM_ERROR("open failed\r\n");
        return fail(r, FIRM_CHECK_FILE_ERROR);
    }
    struct stat st {};
    uint8_t head[4];
    if (fstat(fd, &st) != 0) {
        close(fd);
        return fail(r, FIRM_CHECK_FILE_ERROR);
    }
    if (pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) {
        close(fd);
        NM_ERROR("read failed\r\n");
        return fail(r, FIRM_CHECK_FILE_ERROR);
    }
    // The first 4 bytes give the signed length n, big-endian and counting themselves; the
    // signature follows at offset n.
    const uint32_t n = be32(head);
    if (n > kFirmSignedMax || n < kFirmSignedMin) {
        close(fd);
        NM_ERROR("image size is out of range\r\n");
        return fail(r, FIRM_CHECK_BAD_FILE);
    }
    // The length first: nothing is digested past the end of a short file.
    if (static_cast<uint64_t>(st.st_size) != static_cast<uint64_t>(n) + kFirmSignatureLength) {
        close(fd);
        NM_ERROR("file have not signed,Rsa verify failed!!\n\r\n");
        return fail(r, FIRM_CHECK_BAD_FILE);
    }
    // Checked and written from one private copy: a later upload to the same
    // path cannot change what was verified.
    g_image.assign(n + kFirmSignatureLength, 0);
    size_t got = 0;
    while (got < g_image.size()) {
        ssize_t k = pread(fd, g_image.data() + got, g_image.size() - got, static_cast<off_t>(got));
        if (k < 0 && errno == EINTR) continue;
        // 0 means the file shrank after fstat; the size comparison below turns that into a file
        // error.
        if (k <= 0) break;
        got += static_cast<size_t>(k);
    }
    close(fd);
    unlink(g_uploadPath.c_str());
    if (got != g_image.size()) {
        NM_ERROR("read failed\r\n");
        return fail(r, FIRM_CHECK_FILE_ERROR);
    }
    const uint8_t *img = g_image.data();
    nm_getSysProductInfo();

    uint8_t d1[16];
    // Covers bytes 4 to n, so the signature also protects the MD5 stored in bytes 4-19.
    md5_digest(d1, img + 4, n - 4);
    const char *key = nm_getSysProductKey();
    if (!rsaVerifySignByBase64EncodePublicKeyBlob(key, 200, d1, 16, img + n, kFirmSignatureLength)) {
        NM_ERROR("Rsa verify failed!!\n\r\n");
        return fail(r, FIRM_CHECK_BAD_FILE);
    }
    uint8_t d2[16];
    const uint8_t *parts[2] = {nm_getFwupMd5Key(), img + 20};
    const uint32_t lengths[2] = {16, n - 20};
    // Second digest: the 16 key bytes followed by the image from byte 20, just behind the stored
    // MD5 it has to equal.
    md5_digest_vector(2, parts, lengths, d2);
    if (std::memcmp(d2, img + 4, 16) != 0) {
        NM_ERROR("image md5 checksum is not correct!\r\n");
        return fail(r, FIRM_CHECK_BAD_FILE);
    }
    int32_t code = nm_buildUpgradeStruct(img + kFwupAreaOffset, n - kFwupAreaOffset);
    if (code != 0) {
        NM_ERROR("nm_buildUpgradeStruct failed!\r\n");
        return fail(r, code);
    }
    nm_formatSoftVersion(g_newVersion, r->softVer, sizeof r->softVer);
    uint8_t installed[12];
    char installedText[64] = "";
    if (flash_read(kInstalledVersionOffset, installed, sizeof installed) == 0)
        nm_formatSoftVersion(installed, installedText, sizeof installedText);
    // Compares the formatted texts, not the raw 12 bytes.
    if (std::strcmp(installedText, r->softVer) == 0) {
        std::printf("the softver of the  firmware is the same");
        // Must precede fail, which frees the g_image that the table points into. After a failed
        // nm_buildUpgradeStruct this is not needed, as it clears the table itself.
        nm_clearUpgradeState();
        return fail(r, FIRM_CHECK_SAME_VERSION);
    }
    logEvent<LOG_FW_CHECKED_FIRMWARE>();
    logEvent<LOG_FW_GET_FIRMWARE_SOFTWARE_VERSION>(static_cast<const char *>(r->softVer));
    std::printf("swCheckFirm softVer:%s\n", r->softVer);
    r->errCode = FIRM_CHECK_OK;
}

namespace nmFirmCheck_test {
// May move the string's buffer, so pointers obtained earlier from nm_uploadPath are no longer
// valid.
void setUploadPath(const char *path) { g_uploadPath = path; }
}  // namespace nmFirmCheck_test

/*
 * Keeps the table of named flash partitions and reads and writes them by name. The table is parsed
 * from index text in the flash into g_nvrammngr.current, and a finished upgrade replaces it
 * through nm_setCurPtnTable. A read or write by name copies the entry under g_tableLock, then
 * reaches the flash without the lock, in a way that depends on the partition's kind. Writers count
 * their bytes in g_nvrammngr, where a progress poll can read them meanwhile. nm_api_init has to
 * run before partitions can be found by name.
 */
#include "platform/nmPartition.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include "core/dbg.h"
#include "core/logCodes.h"
#include "pal/clock.h"
#include "pal/syslog.h"
#include "platform/flashDev.h"

// current is the layout that access by name goes through; next holds the layout of an image being
// installed. g_tableLock covers current, not next. The two byte counters are atomic because they
// are read while a write is running.
Nvrammngr g_nvrammngr;

namespace {

// Serialises table replacement against lookups, so a reader never sees a
// half-copied entry.
std::mutex g_tableLock;

// One value for every device of the product; applying it twice restores the bytes.
constexpr uint8_t kMacMask[6] = {0x5A, 0xC3, 0x3C, 0xA5, 0x96, 0x69};

// __VA_OPT__ drops the comma when a message has no arguments.
#define NM_ERROR(fmt, ...) AP_LINE("[NM_Error](%s) %05d: ", fmt __VA_OPT__(, ) __VA_ARGS__)

// These partitions are written in 64 KiB fragments by writeImage and may be filled to their last
// byte; the others keep 8 bytes free.
bool isImagePartition(const char *name) {
    static const char *const kImages[] = {"uboot", "os-image", "rootfs", "app", "log"};
    for (const char *n : kImages)
        if (std::strcmp(name, n) == 0) return true;
    return false;
}

// These are read with flash_read_blob, whose result goes back to the caller; other partitions are
// read as plain bytes.
bool isTextPartition(const char *name) {
    static const char *const kTexts[] = {"partition-table", "soft-version", "product-info", "support-list"};
    for (const char *n : kTexts)
        if (std::strcmp(name, n) == 0) return true;
    return false;
}


// device-id and region have no entry of their own: they lie at fixed offsets inside the
// default-mac partition. The caller must hold g_tableLock for as long as it uses the pointer.
upgradeInfo *findEntryFor(const char *name) {
    const char *entry = (std::strcmp(name, "device-id") == 0 || std::strcmp(name, "region") == 0) ? "default-mac" : name;
    return nm_lib_ptnNameToEntry(g_nvrammngr.current, entry);
}

// A copy of the entry, taken under the table lock; a missing one is logged.
int copyEntryFor(const char *name, upgradeInfo *out, const char *who, int line) {
    // The copy lets the slow flash access run unlocked, and a table replaced meanwhile can't
    // change the address halfway through.
    std::lock_guard<std::mutex> lock(g_tableLock);
    upgradeInfo *e = findEntryFor(name);
    if (!e) {
        logEvent<LOG_FW_FAIL_FIND_PARTITION>(name);
        std::printf("[NM_Error](%s) %05d: partition name not found.\r\n\r\n", who, line);
        return -1;
    }
    *out = *e;
    return 0;
}

int writeImage(const upgradeInfo &e, const uint8_t *data, uint32_t length, NmProgress &progress) {
    if (length > e.size) {
        NM_ERROR("no enough space in this partition.\r\n");
        return -1;
    }
    return nm_lib_writeFragments(e.base, data, length, 0, progress);
}

}  // namespace

// The line break comes before the 71st mark, not after the 70th, so exactly 70 marks leave no
// empty row. The flush is needed because a line-buffered stdout would hold back marks that have no
// newline.
void NmProgress::mark() {
    if (marks == 70) {
        std::printf("\r\n");
        marks = 0;
    }
    std::putchar('#');
    std::fflush(stdout);
    ++marks;
    plat_usleep(2000);
}

// The first fragment runs up to the next 64 KiB boundary, so the later ones start aligned. Base
// 0x12000 with length 0x20000 gives 0xE000, then 0x10000, then 0x2000. A length of 0 writes
// nothing and returns 0. After an error, writtenBytes still counts the fragments that were
// completed.
int nm_lib_writeFragments(uint32_t base, const uint8_t *data, uint32_t length, int index, NmProgress &progress,
                          uint32_t flag) {
    uint32_t offset = base;
    uint32_t remaining = length;
    for (int fragment = 0; remaining > 0; ++fragment) {
        uint32_t len;
        if (fragment == 0) {
            len = 0x10000 - (base % 0x10000);
            if (len > remaining) len = remaining;
        } else {
            len = remaining > 0xFFFF ? 0x10000 : remaining;
        }
        const bool first = fragment == 0;
        const bool last = len == remaining;
        if (first)
            std::printf("\nPTN f %02d: fragmentBase = %08x, FragmentStart = %08x, FragmentLen = %08x, datalen = %08x\n",
                        index, offset, static_cast<unsigned>(reinterpret_cast<uintptr_t>(data)), len, remaining);
        // A write that fits in one fragment prints the first-fragment line alone.
        if (last && !first)
            std::printf("\nPTN l %02d: fragmentBase = %08x, FragmentStart = %08x, FragmentLen = %08x, datalen = %08x\n",
                        index, offset, static_cast<unsigned>(reinterpret_cast<uintptr_t>(data)), len, remaining);
        if (write_to_configflash(offset, len, const_cast<uint8_t *>(data), flag) != 0) {
            NM_ERROR("WRITE TO NVRAM FAILED!!!!!!!!.\r\n");
            return -1;
        }
        g_nvrammngr.writtenBytes += len;
        progress.mark();
        offset += len;
        data += len;
        remaining -= len;
    }
    return 0;
}

// out must have room for NM_PTN_MAX entries.
void nm_lib_copyCurrentTable(upgradeInfo *out) {
    std::lock_guard<std::mutex> lock(g_tableLock);
    std::memcpy(out, g_nvrammngr.current, sizeof g_nvrammngr.current);
}

void nm_setCurPtnTable(const upgradeInfo *next, upgradeInfo *current) {
    std::lock_guard<std::mutex> lock(g_tableLock);
    for (int i = 0; i < NM_PTN_MAX; ++i) {
        // Starts from zero so that start, len and dataType are not carried over: start would point
        // at image bytes that don't outlive the upgrade.
        upgradeInfo e{};
        std::memcpy(e.name, next[i].name, sizeof e.name);
        e.base = next[i].base;
        e.tail = next[i].tail;
        e.size = next[i].size;
        e.usedFlag = next[i].usedFlag;
        current[i] = e;
    }
}

// A sign is refused up front because strtoul would accept "-1" and wrap it to a huge value. "0x20"
// gives 32 and "010" gives 8, while "12k" fails at the k. Where long has 64 bits the range test
// catches values above 32 bits; where it has 32, errno does.
bool nm_lib_parseNumber(const char *token, uint32_t *value) {
    if (!token || !*token || *token == '-' || *token == '+') return false;
    char *end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(token, &end, 0);
    if (errno || *end || v > 0xFFFFFFFFul) return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

// Splits text in place: separators are overwritten with NULs and the tokens point into text, which
// must outlive them. One slot is kept for the closing null, so a capacity of 128 takes 127 words.
int nm_lib_makeArgs(char *text, char **tokens, int capacity) {
    int count = 0;
    char *save = nullptr;
    for (char *t = strtok_r(text, " \t\r\n", &save); t; t = strtok_r(nullptr, " \t\r\n", &save)) {
        if (count >= capacity - 1) return -1;
        tokens[count++] = t;
    }
    tokens[count] = nullptr;
    return count;
}

// 127 words make at most 63 whole pairs; an index with four pairs per partition can therefore
// describe 15 partitions. Pairs handled before a failure keep their effect.
int nm_lib_forEachPair(char *text, const std::function<int(const char *, const char *)> &pair) {
    char *tokens[128];
    const int n = nm_lib_makeArgs(text, tokens, 128);
    if (n < 0) {
        NM_ERROR("Too many arguments.\r\n");
        return -1;
    }
    for (int i = 0; i < n; i += 2) {
        const char *value = i + 1 < n ? tokens[i + 1] : nullptr;
        // pair() runs before the missing value is refused, so it can still report an unknown key.
        if (pair(tokens[i], value) != 0 || !value) return -1;
    }
    return 0;
}

// Takes no lock; for the current table the caller must hold g_tableLock. The comparison stops at
// 16 characters, so a name field without a NUL is not overrun.
upgradeInfo *nm_lib_ptnNameToEntry(upgradeInfo *table, const char *name) {
    if (!table || !name) {
        NM_ERROR("invalid input param.\r\n");
        return nullptr;
    }
    for (int i = 0; i < NM_PTN_MAX; ++i)
        if (table[i].usedFlag == 1 && std::strncmp(table[i].name, name, sizeof table[i].name) == 0) return &table[i];
    return nullptr;
}

// A partition key opens an entry, and the base, tail and size that follow belong to it until the
// next one. "partition app base 0x20000 size 0x10000" fills one entry and leaves its tail 0. A
// base before the first partition is an error. After an error the table holds what was parsed up
// to there.
int nm_lib_parsePtnIndexFile(upgradeInfo *table, const char *text) {
    if (!table || !text) return -1;
    std::memset(table, 0, sizeof(upgradeInfo) * NM_PTN_MAX);
    // The split writes into its text, so it works on a copy, which takes the first 2000
    // characters.
    char copy[NM_INDEX_TEXT_MAX + 1];
    std::strncpy(copy, text, NM_INDEX_TEXT_MAX);
    copy[NM_INDEX_TEXT_MAX] = '\0';

    upgradeInfo *current = nullptr;
    return nm_lib_forEachPair(copy, [&](const char *key, const char *value) {
        const bool known = !std::strcmp(key, "partition") || !std::strcmp(key, "base") || !std::strcmp(key, "tail") ||
                           !std::strcmp(key, "size");
        if (!known) {
            NM_ERROR("invalid partition-index-file para id.\r\n");
            return -1;
        }
        if (!value) return -1;
        if (!std::strcmp(key, "partition")) {
            // Names are cut to 15 characters before the duplicate test, so two that differ later
            // on count as the same.
            char name[16] = {};
            std::strncpy(name, value, 15);
            if (nm_lib_ptnNameToEntry(table, name)) {
                NM_ERROR("duplicate partition name found.\r\n");
                return -1;
            }
            current = nullptr;
            for (int k = 0; k < NM_PTN_MAX; ++k)
                if (table[k].usedFlag != 1) {
                    current = &table[k];
                    break;
                }
            if (!current) {
                NM_ERROR("too many partitions.\r\n");
                return -1;
            }
            current->usedFlag = 1;
            std::memcpy(current->name, name, sizeof name);
            std::printf("partition name :%s.\n", current->name);
            return 0;
        }
        if (!current) return -1;
        uint32_t v = 0;
        if (!nm_lib_parseNumber(value, &v)) {
            if (!std::strcmp(key, "base"))
                NM_ERROR("parse base-addr value failed.\r\n");
            else if (!std::strcmp(key, "tail"))
                NM_ERROR("parse tail-addr value failed.\r\n");
            else
                NM_ERROR("parse size value failed.\r\n");
            return -1;
        }
        if (!std::strcmp(key, "base"))
            current->base = v;
        else if (!std::strcmp(key, "tail"))
            current->tail = v;
        else
            current->size = v;
        return 0;
    });
}

// Reads and parses into a local table, then replaces the current one under the lock. A failed read
// installs an empty table, so lookups find nothing; a parse error installs the entries before it.
// Both return -1.
int nm_lib_loadPtnIndex() {
    static char area[NM_PTN_INDEX_AREA + 1];
    upgradeInfo table[NM_PTN_MAX];
    std::memset(area, 0, sizeof area);
    int rc = -1;
    if (flash_read(NM_PTN_INDEX_OFFSET, area, NM_PTN_INDEX_AREA) == 0) {
        area[NM_PTN_INDEX_AREA] = '\0';
        // The index text begins at the fifth byte of the area.
        rc = nm_lib_parsePtnIndexFile(table, area + 4);
    } else {
        std::memset(table, 0, sizeof table);
    }
    std::lock_guard<std::mutex> lock(g_tableLock);
    std::memcpy(g_nvrammngr.current, table, sizeof table);
    return rc;
}

// Returns 0 even when the index can't be loaded. Later calls do nothing; a reload goes through
// nm_lib_loadPtnIndex.
int nm_api_init() {
    if (g_nvrammngr.initialised) return 0;
    g_nvrammngr.initialised = true;
    std::memset(g_nvrammngr.next, 0, sizeof g_nvrammngr.next);
    nm_lib_loadPtnIndex();
    return 0;
}

void nm_api_resetForTest() {
    g_nvrammngr.initialised = false;
    std::memset(g_nvrammngr.current, 0, sizeof g_nvrammngr.current);
}

void nm_api_macScramble(uint8_t *mac) {
    for (int i = 0; i < 6; ++i) mac[i] ^= kMacMask[i];
}

int nm_api_writePtnToNvram(const char *name, const void *data, uint32_t length) {
    if (!name || (!data && length)) return -1;
    g_nvrammngr.totalBytes = length;
    g_nvrammngr.writtenBytes = 0;
    upgradeInfo entry;
    if (copyEntryFor(name, &entry, __func__, __LINE__) != 0) return -1;
    NmProgress progress;
    const auto *bytes = static_cast<const uint8_t *>(data);
    if (isImagePartition(entry.name)) return writeImage(entry, bytes, length, progress);

    // Testing for less than 8 first keeps the unsigned subtraction from wrapping. A 65536-byte
    // partition takes at most 65528 bytes.
    if (entry.size < 8 || length > entry.size - 8) {
        NM_ERROR("no enough space in this partition.\r\n");
        return -1;
    }
    int rc;
    if (!std::strcmp(entry.name, "partition-table")) {
        rc = flash_write_ex(entry.base, bytes, length);
    } else if (std::strcmp(entry.name, "default-mac") != 0) {
        rc = flash_write(entry.base, bytes, length);
    } else if (!std::strcmp(name, "default-mac")) {
        if (length < 6) return -1;
        // The masked address takes 6 bytes and random ones fill the other 26, which ends the block
        // just where device-id begins. Input past the sixth byte is not stored.
        uint8_t block[32];
        std::memcpy(block, bytes, 6);
        nm_api_macScramble(block);
        std::random_device rd;
        for (int i = 6; i < 32; ++i) block[i] = static_cast<uint8_t>(rd());
        rc = flash_write(entry.base, block, sizeof block);
    } else {
        // findEntryFor maps just device-id and region to default-mac, so a name that isn't
        // device-id is region here. nm_api_readPtnFromNvram must use the same offsets.
        uint32_t at = !std::strcmp(name, "device-id") ? 32 : 356;
        rc = flash_write(entry.base + at, bytes, length);
    }
    if (rc != 0) {
        if (!std::strcmp(entry.name, "default-mac"))
            NM_ERROR("%s WRITE TO NVRAM FAILED!!!!!!!!.\r\n", entry.name);
        else
            NM_ERROR("WRITE TO NVRAM FAILED!!!!!!!!.\r\n");
        return -1;
    }
    g_nvrammngr.writtenBytes += length;
    progress.mark();
    return 0;
}

int nm_api_readPtnFromNvram(const char *name, void *buffer, uint32_t length) {
    if (!name || !buffer) return -1;
    upgradeInfo entry;
    if (copyEntryFor(name, &entry, __func__, __LINE__) != 0) return -1;
    if (isTextPartition(entry.name)) return flash_read_blob(entry.base, buffer, length);

    uint32_t at = 0;
    if (!std::strcmp(name, "device-id")) at = 32;
    if (!std::strcmp(name, "region")) at = 356;
    if (flash_read(entry.base + at, buffer, length) != 0) return -1;
    // Undoes the mask applied on writing; a read shorter than 6 bytes returns them still masked.
    if (!std::strcmp(name, "default-mac") && length >= 6) nm_api_macScramble(static_cast<uint8_t *>(buffer));
    return static_cast<int>(length);
}

int nm_api_dumpPtn() {
    if (!g_nvrammngr.initialised) {
        std::printf("Nvrammngr not Initialize, now initializing...");
        // Has to happen before the lock is taken, as loading the index locks the same
        // non-recursive mutex.
        if (nm_api_init() != 0) {
            std::printf("failed.\r\n");
            return -1;
        }
        std::printf("done.\r\n");
    }
    std::lock_guard<std::mutex> lock(g_tableLock);
    for (int i = 0; i < NM_PTN_MAX; ++i) {
        const upgradeInfo &e = g_nvrammngr.current[i];
        std::printf("partition %02d: name = %-16s, base = 0x%08x, size = 0x%08x Bytes, usedFlag = %d\r\n", i + 1, e.name,
                    e.base, e.size, e.usedFlag);
    }
    return 0;
}

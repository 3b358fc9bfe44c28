// Partition manager: the named partitions of the flash, from the partition
// index stored as text in the flash, and the partition API by name.
#pragma once
#include <functional>
#include <atomic>
#include <cstdint>

struct upgradeInfo {
    char name[16];
    uint32_t base;
    uint32_t tail;
    uint32_t size;
    int32_t usedFlag;
    const uint8_t *start;  // upgrade source data; 0 in the current table
    uint32_t len;
    int32_t dataType;
};

constexpr int NM_PTN_MAX = 32;
constexpr uint32_t NM_PTN_INDEX_OFFSET = 0x141008;
constexpr uint32_t NM_PTN_INDEX_AREA = 8192;
constexpr int NM_INDEX_TEXT_MAX = 2000;

struct Nvrammngr {
    upgradeInfo current[NM_PTN_MAX];
    upgradeInfo next[NM_PTN_MAX];
    bool initialised;
    std::atomic<uint32_t> totalBytes;
    std::atomic<uint32_t> writtenBytes;
};
extern Nvrammngr g_nvrammngr;

int nm_api_init();
int nm_lib_loadPtnIndex();
int nm_lib_parsePtnIndexFile(upgradeInfo *table, const char *text);
int nm_lib_makeArgs(char *text, char **tokens, int capacity);
// The "key value" pairs of a text split into words, in order: pair() gets
// each key and its value (null for a last key without one). -1 at too many
// words, at a pair pair() refuses and at a key without a value.
int nm_lib_forEachPair(char *text, const std::function<int(const char *key, const char *value)> &pair);
// The whole token is an unsigned number (decimal, 0x hex, leading 0 octal).
bool nm_lib_parseNumber(const char *token, uint32_t *value);
upgradeInfo *nm_lib_ptnNameToEntry(upgradeInfo *table, const char *name);
int nm_api_writePtnToNvram(const char *name, const void *data, uint32_t length);
int nm_api_readPtnFromNvram(const char *name, void *buffer, uint32_t length);
void nm_api_macScramble(uint8_t *mac);
int nm_api_dumpPtn();

// Progress marks of one writing call: '#', 70 to a row, a 2 ms pause each.
struct NmProgress {
    int marks = 0;
    void mark();
};
// Writes data at a flash offset in fragments that end on 64 KiB boundaries,
// with the first- and last-fragment lines (numbered index) and one mark per
// fragment; flag 1 for the partition index. 0 or -1.
int nm_lib_writeFragments(uint32_t base, const uint8_t *data, uint32_t length, int index, NmProgress &progress,
                          uint32_t flag = 0);
// A copy of the current table, taken under its lock.
void nm_lib_copyCurrentTable(upgradeInfo *out);
// The new layout becomes the current one (name, base, tail, size, usedFlag).
void nm_setCurPtnTable(const upgradeInfo *next, upgradeInfo *current);

// Tests: forget the once-only initialisation.
void nm_api_resetForTest();

/*
 * Sorts scanned access points into rogue and trusted ones, and runs the scans and file imports
 * that feed both tables. A scan empties the cache, starts the scanner and gets its results back
 * through swRogueApDetect_mergeRATable. Changes to the cache or the trusted table only mark the
 * shared view as out of date; the next read of either table rebuilds it. The view and the scan and
 * import states are shared under the module mutex, which must be released before the scanner is
 * started.
 */
#include "access/swRogueApDetect.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/charset.h"
#include "core/cli_core.h"
#include "core/cmdRow.h"
#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "core/logCodes.h"
#include "core/palLock.h"
#include "pal/conv.h"
#include "access/rogueApDbg.h"

namespace {

// Both are allocated in swRogueApDetect_full_init and may be null before that or when memory runs
// out, so their users test them. Bit 0 of the view's flags is set while its two tables match the
// cache and the trusted table.
RogueApView *g_view = nullptr;
RogueApState *g_state = nullptr;

PalMutex mod() { return ucRogueApDetect_mutex(); }

// Needs the module mutex held. It costs almost nothing, so several changes in a row lead to a
// single rebuild.
void l_outOfDate() {
    if (g_view) g_view->flags &= ~1u;
}

// Under the module mutex.
void _syncRACache() {
    // Nothing is copied while the view is up to date, which keeps repeated reads cheap.
    if (!g_view || (g_view->flags & 1u)) return;
    // The working tables are allocated on the heap, not on the caller's stack, and start zeroed.
    std::unique_ptr<RogueApTATable> trusted(new RogueApTATable{});
    std::unique_ptr<RogueApCache> cache(new RogueApCache{});
    ucRogueApDetect_getTATable(trusted.get());
    rogueApDetect_copyCache(cache.get());
    RogueApCache &rogue = g_view->rogueTable;
    std::memset(&rogue, 0, sizeof rogue);
    auto trustedHas = [&](const uint8_t *b) {
        for (uint32_t k = 0; k < trusted->count; ++k)
            if (std::memcmp(trusted->entries[k].bssid, b, 6) == 0) return true;
        return false;
    };
    // Whatever was scanned and is not trusted goes into the rogue table. The bound on i also
    // limits rogue.count, since at most one row is added per step.
    for (uint32_t i = 0; i < cache->count && i < uint32_t(ROGUE_AP_CACHE_MAX); ++i)
        if (!trustedHas(cache->rows[i].bssid)) rogue.rows[rogue.count++] = cache->rows[i];
    TrustedApView &view = g_view->trustedView;
    std::memset(&view, 0, sizeof view);
    for (uint32_t k = 0; k < trusted->count && k < uint32_t(ROGUE_AP_MAX); ++k) {
        TrustedApViewEntry &v = view.rows[k];
        std::memcpy(v.bssid, trusted->entries[k].bssid, 6);
        // SSID, channel and security come from the first cached row with the same BSSID. A trusted
        // access point the scan did not see keeps its zeroed row, with found at 0.
        for (uint32_t i = 0; i < cache->count && i < uint32_t(ROGUE_AP_CACHE_MAX); ++i) {
            const RogueApEntry &r = cache->rows[i];
            if (std::memcmp(r.bssid, v.bssid, 6) != 0) continue;
            std::memcpy(v.ssid, r.ssid, sizeof v.ssid);
            v.ssid[32] = '\0';
            v.channel = r.channel;
            v.security = r.security;
            v.found = 1;
            break;
        }
    }
    view.count = trusted->count;
    // Set last, once both tables are filled.
    g_view->flags |= 1u;
}

void l_macLog(uint32_t code, const uint8_t *b) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
    // The log code is a template argument and must be known at compile time, so the runtime value
    // can only choose between two instantiations. A code other than the add code is logged as a
    // deletion.
    if (code == LOG_ROGUE_ADD_TRUSTED_AP_MAC)
        logEvent<LOG_ROGUE_ADD_TRUSTED_AP_MAC>(static_cast<const char *>(text));
    else
        logEvent<LOG_ROGUE_DELETE_TRUSTED_AP_MAC>(static_cast<const char *>(text));
}

struct FileCloser {
    // unique_ptr does not call its deleter for a null pointer, so a failed fopen needs no special
    // case.
    void operator()(FILE *f) const { std::fclose(f); }
};

}  // namespace

// May run again: existing blocks are kept and only cleared. A failure is remembered in rc while
// the remaining steps still run, so the store is initialised even if the thread did not start.
int swRogueApDetect_full_init() {
    int rc = 0;
    if (rogueApDetect_ThreadInit() != 0) {
        logEvent<LOG_ROGUE_INIT_FAIL>();
        RAD_DBG("rogueApDetect_ThreadInit() failed.\r\n\n\r");
        rc = -1;
    }
    PalLock g(mod());
    if (!g_view) g_view = static_cast<RogueApView *>(pal_calloc(sizeof(RogueApView), 1, "rogueAp"));
    if (!g_state) g_state = static_cast<RogueApState *>(pal_calloc(sizeof(RogueApState), 1, "rogueAp"));
    if (!g_view || !g_state) rc |= -1;
    // Zeroed flags mark the view as out of date, so the first read builds it; zeroed states mean
    // that no scan or import is pending.
    if (g_view) std::memset(g_view, 0, sizeof *g_view);
    if (g_state) std::memset(g_state, 0, sizeof *g_state);
    rc |= ucRogueApDetectInit();
    return rc;
}

namespace {
CmdTable l_producer;
}  // namespace
ZUX_HANDLER_DOC(l_producer, zux_RAD_config_get, "config_type:int", "1 its lines of the running configuration printed; -1 config_type missing or not 1");

int swRogueApDetectInit() {
    cmdRegister(ZUX_MOD_DEFAULT, l_producer);
    // The running configuration finds its producer by this string, so it must match the handler
    // name in the table registered just before.
    cli_running_config_register(kCoreProcess, 1, "zux_RAD_config_get", 50);
    rogueApDetectVelacsRegister();
    swRogueApDetect_full_init();
    rogueApDetectHttpRegister();
    rogueApDetectCliRegister();
    logEvent<LOG_ROGUE_INIT_OK>();
    return 0;
}

int swRogueApDetectClearCfg() {
    PalLock g(mod());
    ucRogueApDetectInit();
    l_outOfDate();
    return 0;
}

int32_t swRogueApDetect_getStatus() {
    PalLock g(mod());
    return ucRogueApDetect_getStatus();
}

// Any value other than 1 is treated as switching off: the scan results are dropped and the view is
// marked, so a later read shows no rogue access points from the old cache.
int swRogueApDetect_setStatus(int32_t value) {
    PalLock g(mod());
    if (value != 1) {
        rogueApDetect_clearCache();
        l_outOfDate();
        logEvent<LOG_ROGUE_DISABLE>();
    } else {
        logEvent<LOG_ROGUE_ENABLE>();
    }
    return ucRogueApDetect_setStatus(value);
}

// Starts a fresh scan whose results arrive later through the callback. With detection disabled it
// returns 0 without scanning, so 0 alone does not prove that a scan is running.
int swRogueApDetect_VACScan() {
    RAD_DBG("vac begin to scan.\r\n\n\r");
    {
        PalLock g(mod());
        if (ucRogueApDetect_getStatus() == 0) {
            RAD_DBG("RogueApDetect isn't enabled.\r\n\n\r");
            return 0;
        }
        rogueApDetect_clearCache();
        l_outOfDate();
        if (g_state) {
            // scanState is 1 while a scan runs, 2 once its results are merged, and 0 after the 2
            // has been read.
            g_state->scanState = 1;
            g_state->pendingScans = 1;
        }
        // The callback is set before the scan starts, so that early results find it in place.
        rogueApDetect_setScanDoneCallback(swRogueApDetect_mergeRATable);
    }
    // The scanner's mutex comes before the module mutex.
    rogueApDetect_startScanning();
    logEvent<LOG_ROGUE_START_AP_SCANNING>();
    return 0;
}

// Runs as the scanner's completion callback and takes the module mutex itself, so it must not be
// called by a thread for which that would block.
int swRogueApDetect_mergeRATable(RogueApCache *table) {
    if (!table) {
        std::printf("[%s:%d]addRATable is NULL.\r\n", __func__, __LINE__);
        return -1;
    }
    RAD_DBG("vac merge %d rogue ap table.\r\n\n\r", int(table->count));
    PalLock g(mod());
    rogueApDetect_addToCache(table);
    // swRogueApDetect_VACScan sets the counter to 1, so the first merge takes it to 0 and marks
    // the scan as finished. Without a state block the results are still added.
    if (g_state && --g_state->pendingScans == 0) {
        logEvent<LOG_ROGUE_SCAN_AP_FINISHED>();
        g_state->scanState = 2;
    }
    l_outOfDate();
    return 0;
}

int swRogueApDetect_getScanState(int32_t *state) {
    if (!state) return -1;
    PalLock g(mod());
    if (!g_state) return -1;
    *state = g_state->scanState;
    // The finished state is handed out once: a first caller gets 2, the next gets 0. Two pollers
    // would therefore take it from each other.
    if (g_state->scanState == 2) g_state->scanState = 0;
    return 0;
}

int swRogueApDetect_getImportState(int32_t *state) {
    if (!state) return -1;
    PalLock g(mod());
    if (!g_state) return -1;
    *state = g_state->importState;
    // Reading consumes the finished state here too, so one import is reported as finished to a
    // single caller.
    if (g_state->importState == 2) g_state->importState = 0;
    return 0;
}

int swRogueApDetect_getRATable(RogueApCache *out) {
    if (!out) {
        std::printf("[%s:%d]raTable is NULL.\r\n", __func__, __LINE__);
        return -1;
    }
    PalLock g(mod());
    if (!g_view) return -1;
    // Bringing the view up to date and copying it happen under one lock, so the caller gets a
    // consistent table of its own.
    _syncRACache();
    *out = g_view->rogueTable;
    return 0;
}

int swRogueApDetect_getTATable(TrustedApView *out) {
    if (!out) {
        std::printf("[%s:%d]taTable is NULL.\r\n", __func__, __LINE__);
        return -1;
    }
    PalLock g(mod());
    if (!g_view) return -1;
    _syncRACache();
    *out = g_view->trustedView;
    return 0;
}

int swRogueApDetect_addEntry(const uint8_t *bssid) {
    if (!bssid) {
        std::printf("[%s:%d]bssid is NULL.\r\n", __func__, __LINE__);
        return -1;
    }
    PalLock g(mod());
    const int rc = ucRogueApDetect_addEntry(bssid);
    // Only an accepted address is logged and marks the view; after a failure the view is still
    // correct and needs no rebuild.
    if (rc == 0) {
        l_macLog(LOG_ROGUE_ADD_TRUSTED_AP_MAC, bssid);
        l_outOfDate();
    } else {
        std::printf("[%s:%d]add ta entry failed.\r\n", __func__, __LINE__);
    }
    return rc;
}

int swRogueApDetect_delEntry(const uint8_t *bssid) {
    if (!bssid) {
        std::printf("[%s:%d]bssid is NULL.\r\n", __func__, __LINE__);
        return -1;
    }
    PalLock g(mod());
    const int rc = ucRogueApDetect_delEntry(bssid);
    if (rc == 0) {
        l_macLog(LOG_ROGUE_DELETE_TRUSTED_AP_MAC, bssid);
        l_outOfDate();
    } else {
        std::printf("[%s:%d]del ta entry failed.\r\n", __func__, __LINE__);
    }
    return rc;
}

// Returns the stored table itself, without scan details, so it works even when the view could not
// be allocated.
int swRogueApDetect_exportTATable(RogueApTATable *out) {
    if (!out) {
        std::printf("[%s:%d]taTable is NULL.\r\n", __func__, __LINE__);
        return -1;
    }
    PalLock g(mod());
    return ucRogueApDetect_getTATable(out);
}

int swRogueApDetect_checkMacStr(const char *text) {
    // Looking at 18 bytes tells a text of exactly 17 characters from a longer one without reading
    // further.
    if (!text || strnlen(text, 18) != 17) return 0;
    for (int i = 0; i < 17; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Separators sit at 2, 5, 8, 11 and 14, the positions where i % 3 is 2; the others must be
        // hex digits. Either separator is accepted at each place, so AA-BB:CC-DD:EE-FF passes.
        if (i % 3 == 2) {
            if (c != '-' && c != ':') return 0;
        } else if (!std::isxdigit(c)) {
            return 0;
        }
    }
    return 1;
}

std::string swRogueApDetect_listText(const RogueApTATable &t) {
    std::string text;
    for (uint32_t i = 0; i < t.count && i < uint32_t(ROGUE_AP_MAX); ++i) {
        const uint8_t *b = t.entries[i].bssid;
        char mac[18];
        std::snprintf(mac, sizeof mac, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
        text += mac;
        // Five addresses go on a line. The blanks and line ends are what the import splits on, so
        // it can read this text back; an empty table gives a single line end.
        text += (i + 1) % 5 == 0 ? '\n' : ' ';
    }
    return text + "\n";
}

int swRogueApDetect_importTATable(int mode) { return swRogueApDetect_importTATableFrom(mode, ROGUE_AP_IMPORT_FILE); }

// Collects the whole file in a temporary table and touches the store only if no error occurred, so
// a bad line leaves the trusted table as it was. Returns 0, -1 for a missing file or unknown mode,
// -3 for a malformed address, or the conversion's own error. The module mutex is held for the
// entire read.
int swRogueApDetect_importTATableFrom(int mode, const char *path) {
    PalLock g(mod());
    if (g_state) g_state->importState = 1;
    std::unique_ptr<RogueApTATable> got(new RogueApTATable{});
    const int limit = ucRogueApDetect_limit();
    int rc = 0;
    std::unique_ptr<FILE, FileCloser> f(path ? std::fopen(path, "r") : nullptr);
    if (!f) {
        std::printf("[%s:%d]%s is not existed.\r\n", __func__, __LINE__, path ? path : "");
        rc = -1;
    } else {
        for (;;) {
            // Reaching the limit is not an error: rc stays 0 and the addresses read so far are
            // still imported. The limit must not exceed the capacity of the entries array.
            if (got->count >= uint32_t(limit)) {
                std::printf("[%s:%d]It can import not more than %d macAddr, the exceeded will be ignored.\r\n",
                            __func__, __LINE__, limit);
                break;
            }
            // The next run of non-blank characters; more than 127 is a wrong format.
            std::string token;
            // An int is needed to keep EOF apart from the byte 0xff.
            int c;
            while ((c = std::fgetc(f.get())) != EOF && std::isspace(c)) {
            }
            bool tooLong = false;
            while (c != EOF && !std::isspace(c)) {
                // The rest of an overlong token is read but not kept, which bounds the memory a
                // file without blanks can take.
                if (token.size() < 127)
                    token += char(c);
                else
                    tooLong = true;
                c = std::fgetc(f.get());
            }
            // An empty token means that only blanks were left before the end of the file, the
            // normal way out of the loop.
            if (token.empty()) {
                RAD_DBG("exit if not matched any more.\r\n\n\r");
                break;
            }
            if (tooLong || !swRogueApDetect_checkMacStr(token.c_str())) {
                std::printf("[%s:%d]\"%s\" has wrong format, check it please!!\r\n", __func__, __LINE__,
                            token.c_str());
                rc = -3;
                break;
            }
            // Mixed separators are a MAC text; the conversion takes one kind.
            std::string uniform = token;
            // AA-BB:CC-DD:EE-FF becomes AA:BB:CC:DD:EE:FF. The check above has fixed the length at
            // 17, so these indexes exist.
            for (int i = 2; i < 17; i += 3) uniform[size_t(i)] = ':';
            uint8_t mac[6];
            const int conv = str2ether(uniform.c_str(), mac);
            if (conv != 0) {
                std::printf("[%s:%d]It failed to transform the string of macAddr!!!\r\n", __func__, __LINE__);
                rc = conv;
                break;
            }
            bool dup = false;
            // Comparing the converted bytes also catches repeats that differ in letter case or
            // separators. Duplicates do not count towards the limit.
            for (uint32_t k = 0; k < got->count && !dup; ++k) dup = std::memcmp(got->entries[k].bssid, mac, 6) == 0;
            if (dup) {
                std::printf("[%s:%d]%s is duplicated, ignore it.\r\n", __func__, __LINE__, token.c_str());
                continue;
            }
            RAD_DBG("%s will be added.\r\n\n\r", token.c_str());
            std::memcpy(got->entries[got->count++].bssid, mac, 6);
        }
        if (rc == 0) {
            // Mode 1 hands the table over as the new trusted list, mode 2 merges it into the
            // present one. The mode is tested only after the file has been read, and an empty file
            // in mode 1 passes on an empty table.
            if (mode == 1) {
                ucRogueApDetect_setTATable(got.get());
                l_outOfDate();
            } else if (mode == 2) {
                ucRogueApDetect_mergeTATable(got.get());
                l_outOfDate();
            } else {
                std::printf("[%s:%d](%d) is invalid file operation.\r\n", __func__, __LINE__, mode);
                rc = -1;
            }
        }
    }
    // Set after failures as well, so that a poller sees the import end; success or failure is told
    // only by the return value.
    if (g_state) g_state->importState = 2;
    return rc;
}

// Converts by way of UCS-2 and changes out only when both steps succeed. At most 32 bytes are
// taken, which give at most 32 units, and a unit needs up to three UTF-8 bytes, hence the limit of
// 96.
bool rogueApSsidUtf8(const char *gbk, std::string &out) {
    uint16_t units[34] = {};
    char utf8[3 * 97 + 1] = {};
    char src[33] = {};
    // The source may fill its 32 bytes without a terminator; the zeroed 33rd byte supplies one.
    std::memcpy(src, gbk, strnlen(gbk, 32));
    if (charsetGbkToUcs2(src, units, 32, 0) < 0 || charsetUcs2ToUtf8(units, utf8, 96, 0) < 0) return false;
    out.assign(utf8, strnlen(utf8, 96));
    return true;
}

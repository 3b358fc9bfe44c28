/*
 * Runs wireless scans on a detached thread and keeps a separate, lockable copy of scan rows.
 * rogueApDetect_startScanning raises g_pending and signals the condition; l_thread then fills its
 * own table through rogueApScan, sorts it and passes it to the callback. The thread does not write
 * g_cache itself: rows get there only through rogueApDetect_addToCache. rogueApDetect_ThreadInit
 * has to come first, since it makes the semaphore that the cache functions need.
 */
#include "access/rogueApScan.h"

#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "pal/pal.h"
#include "pal/product.h"
#include "platform/adWlanTypes.h"
#include "wlan/swRadio.h"
#include "access/rogueApDbg.h"

namespace {

// Lock order: the scanner mutex, then the detection layer's module mutex,
// then the cache lock.
pthread_mutex_t g_scanMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_scanCond = PTHREAD_COND_INITIALIZER;
std::atomic<bool> g_threadUp{false};
pthread_t g_thread;
// 1 unless a scan runs; a request while idle is never lost, also when the
// thread has not reached its wait yet (pending, under the scanner mutex).
std::atomic<int> g_idle{1};
bool g_pending = false;
std::atomic<RogueApScanDone> g_callback{nullptr};
bool g_cacheLockMade = false;
sem_t g_cacheLock;
RogueApCache g_cache;

struct CacheLock {
    CacheLock() { sem_wait(&g_cacheLock); }
    ~CacheLock() { sem_post(&g_cacheLock); }
    CacheLock(const CacheLock &) = delete;
    CacheLock &operator=(const CacheLock &) = delete;
};

void *l_thread(void *) {
    // The thread's scan table; one scan at a time.
    std::unique_ptr<RogueApCache> table(new RogueApCache);
    for (;;) {
        pthread_mutex_lock(&g_scanMutex);
        g_idle = 1;
        while (!g_pending) pthread_cond_wait(&g_scanCond, &g_scanMutex);
        g_pending = false;
        g_idle = 0;
        RAD_DBG("Begin to scanning.\r\n\n\r");
        // rogueApScan resets only the count, so without this the rows of an earlier, longer scan
        // would stay behind the new ones.
        std::memset(table.get(), 0, sizeof *table);
        rogueApScan(table.get());
        if (table->count > 1) rogueApDetect_sortTable(table.get());
        // The callback runs with g_scanMutex held and g_idle at 0. A rogueApDetect_startScanning
        // from inside it therefore takes the "scanning now" branch and does not try to lock the
        // mutex again. The table belongs to the thread and is wiped for the next scan, so rows to
        // be kept must be copied.
        if (RogueApScanDone fn = g_callback.load()) fn(table.get());
        g_idle = 1;
        pthread_mutex_unlock(&g_scanMutex);
    }
    return nullptr;
}

bool lessBssid(const uint8_t *a, const uint8_t *b) { return std::memcmp(a, b, 6) < 0; }

}  // namespace

int rogueApDetect_ThreadInit() {
    if (!g_cacheLockMade) {
        // The starting value 1 makes the semaphore a mutex: the first CacheLock passes and a
        // second waits for its post.
        if (sem_init(&g_cacheLock, 0, 1) != 0) {
            std::printf("[%s:%d]create rogueApDetect thread failed.\r\n", __func__, __LINE__);
            return -1;
        }
        g_cacheLockMade = true;
    }
    if (g_threadUp) return 0;
    if (pthread_create(&g_thread, nullptr, l_thread, nullptr) != 0) {
        std::printf("[%s:%d]create rogueApDetect thread failed.\r\n", __func__, __LINE__);
        // g_threadUp is still false here, so this cancels nothing and only takes the semaphore
        // down again.
        rogueApDetect_ThreadKill();
        return -1;
    }
    pthread_detach(g_thread);
    pthread_setname_np(g_thread, "rogueApDetect");
    g_threadUp = true;
    // The mask keeps the low 31 bits, so the id prints as a non-negative int.
    std::printf("\r\n\r\nraThread pid(%d) tid(%d) created.\r\n\r\n", int(getpid()), int(g_thread & 0x7FFFFFFF));
    return 0;
}

int rogueApDetect_ThreadKill() {
    if (g_threadUp.exchange(false)) pthread_cancel(g_thread);
    if (g_cacheLockMade) {
        sem_destroy(&g_cacheLock);
        g_cacheLockMade = false;
    }
    RAD_DBG("rogueApDetect thread kill successfully.\r\n\n\r");
    return 0;
}

int rogueApDetect_startScanning() {
    if (!g_threadUp) {
        std::printf("[%s:%d]rogueApDetect thread isn't created.\r\n", __func__, __LINE__);
    } else if (g_idle) {
        pthread_mutex_lock(&g_scanMutex);
        // A flag and not a counter: two requests made before the thread wakes give one scan.
        g_pending = true;
        pthread_cond_signal(&g_scanCond);
        pthread_mutex_unlock(&g_scanMutex);
    } else {
        std::printf("[%s:%d]rogueApDetect is scanning now...\r\n", __func__, __LINE__);
    }
    return 0;
}

void rogueApDetect_setScanDoneCallback(RogueApScanDone fn) { g_callback = fn; }

int rogueApDetect_clearCache() {
    if (!g_cacheLockMade) return -1;
    CacheLock g;
    std::memset(&g_cache, 0, sizeof g_cache);
    return 0;
}

int rogueApDetect_addToCache(const RogueApCache *table) {
    if (!table || !g_cacheLockMade) return -1;
    CacheLock g;
    std::memset(&g_cache, 0, sizeof g_cache);
    // A count above the array is cut, so 300 becomes 256 and the copy below stays inside both row
    // arrays.
    g_cache.count = table->count > uint32_t(ROGUE_AP_CACHE_MAX) ? ROGUE_AP_CACHE_MAX : table->count;
    std::memcpy(g_cache.rows, table->rows, sizeof(RogueApEntry) * g_cache.count);
    return 0;
}

int rogueApDetect_copyCache(RogueApCache *out) {
    if (!out || !g_cacheLockMade) return -1;
    CacheLock g;
    *out = g_cache;
    return 0;
}

void rogueApScanConvert(const WlanScanTable *scan, RogueApCache *table) {
    table->count = 0;
    if (!scan) return;
    const uint32_t n = scan->total < ROGUE_AP_CACHE_MAX ? scan->total : ROGUE_AP_CACHE_MAX;
    for (uint32_t i = 0; i < n; ++i) {
        const WlanScanEntry &e = scan->entries[i];
        RogueApEntry &r = table->rows[i];
        std::memset(&r, 0, sizeof r);
        std::memcpy(r.bssid, e.bssid, 6);
        std::memcpy(r.ssid, e.ssid, 32);
        // An SSID may fill all 32 bytes without a terminator; the 33rd byte holds it.
        r.ssid[32] = '\0';
        r.channel = e.channel;
        r.beaconPeriod = e.beaconPeriod;
        r.rssi = e.rssi;
        r.noise = e.noise;
        r.security = uint8_t(e.security & 0xFF);
    }
    table->count = n;
}

void rogueApScan(RogueApCache *table) {
    if (!table) return;
    table->count = 0;
    const int radios = getRadioNum();
    // Two radios give 2 * 6000 + 4 = 12004 bytes; a radio count of zero or less gives 4. The
    // assertion below ties the 6000 to the driver's rows per radio.
    const size_t bytes = size_t(6000) * size_t(radios > 0 ? radios : 0) + 4;
    static_assert(sizeof(WlanScanEntry) * kWlanScanRowsPerRadio <= 6000);
    auto *scan = static_cast<WlanScanTable *>(pal_alloc(bytes, "wlan"));
    if (!scan) {
        std::printf("[%s:%d]failed to alloc memory\n", __func__, __LINE__);
        return;
    }
    std::memset(scan, 0, bytes);
    scan->total = 0;
    if (swRadioScan(scan) != 0)
        std::printf("[%s:%d]failed to scan\n", __func__, __LINE__);
    else
        rogueApScanConvert(scan, table);
    pal_free(scan);
}

void rogueApDetect_sortTable(RogueApCache *table) {
    if (!table) return;
    const uint32_t n = table->count > uint32_t(ROGUE_AP_CACHE_MAX) ? ROGUE_AP_CACHE_MAX : table->count;
    // Stable: of rows with one BSSID the first in scan order stays first.
    for (uint32_t i = 1; i < n; ++i) {
        RogueApEntry row = table->rows[i];
        uint32_t k = i;
        // The strict comparison stops at an equal BSSID, which keeps equal rows in scan order.
        for (; k > 0 && lessBssid(row.bssid, table->rows[k - 1].bssid); --k) table->rows[k] = table->rows[k - 1];
        table->rows[k] = row;
    }
    uint32_t out = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Sorting has made duplicates neighbours, so comparing with the last kept row is enough:
        // A, A, B leaves A, B and a count of 2.
        if (out > 0 && std::memcmp(table->rows[out - 1].bssid, table->rows[i].bssid, 6) == 0) continue;
        table->rows[out++] = table->rows[i];
    }
    for (uint32_t i = out; i < n; ++i) std::memset(&table->rows[i], 0, sizeof table->rows[i]);
    table->count = out;
}

/*
 * Stores the SSID records of each radio in a packed array, with a bit mask of the VAP indexes in
 * use. An id is reserved first, then a record carrying it is added and receives a key that is
 * unique across the radios; deleting the record releases its index, and an id that was reserved
 * but not stored can be freed by itself. Lookups copy records out under the one mutex, so callers
 * work on their own copies, except in the for-each walk, which hands out pointers into the store.
 */
#include "wlan/ucMssid.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "core/palLock.h"
#include "pal/pal.h"
#include "wlan/mssidDbg.h"


namespace {

// Slots 0 to count-1 are in use and the rest hold empty records. The mask can be ahead of count,
// because an index is reserved before its record is added.
struct RadioSlots {
    uint8_t count = 0;
    uint32_t mask = 0;  // bit i: VAP index i in use
    std::vector<MssidConfig> slots;
};

struct Store {
    uint8_t total = 0;
    std::vector<RadioSlots> radios;
};

PalMutex g_mutex = nullptr;
Store *g_store = nullptr;

int N() { return getMssidNumPerRadio(); }

struct StoreLock : PalLock {
    StoreLock() : PalLock(g_mutex) {}
};

// The result points into the store, so the caller must hold the lock while using it. Null means an
// unknown radio or a store that is not set up.
RadioSlots *l_radio(uint32_t radioID) {
    int slot = ucRadioIdToIndex(radioID);
    if (!g_store || slot < 0 || slot >= int(g_store->radios.size())) return nullptr;
    return &g_store->radios[slot];
}

// The slots of the record's radio; a radio id of no radio asserts in the
// caller's name.
RadioSlots *l_radioOf(const MssidConfig &ssid, const char *func = __builtin_FUNCTION(), int line = __builtin_LINE()) {
    RadioSlots *r = l_radio(ssid.radioID);
    if (!r) AP_ASSERT_PRINT_AT("<mssid>", func, line, "RADIO_ID_VALID(ssid->radioID)");
    return r;
}

bool l_sameName(const char *a, const char *b) { return std::strncmp(a, b, MSSID_ESSID_MAX) == 0; }

}  // namespace

bool MSSID_VAPID_VALID(uint32_t vapId) {
    // The top four bits give the band and the low byte the index: 0x2003 is band 2, index 3. Bits
    // 8 to 11 are not checked.
    uint32_t band = (vapId >> 12) & 0xF;
    return vapId <= 0xFFFF && (band == 2 || band == 5) && int(vapId & 0xFF) < N();
}

int ucMssidInit() {
    if (!g_mutex) g_mutex = pal_mutex_create("ucSsid_mutex");
    if (!g_mutex) return -1;
    StoreLock lock;
    // A second start-up discards the stored SSIDs and their keys, but keeps the mutex.
    delete g_store;
    g_store = new Store;
    g_store->radios.resize(size_t(getRadioNum() > 0 ? getRadioNum() : 0));
    for (auto &r : g_store->radios) r.slots.assign(size_t(N()), MssidConfig{});
    return 0;
}

// Reserves the lowest free index: radio 0x20 with indexes 0 and 2 taken gives 0x2001. The failures
// differ: 0xFFFF for an unknown radio, 0 when nothing is free. Neither passes MSSID_VAPID_VALID.
uint16_t ucMssidAllocID(uint32_t radioID) {
    StoreLock lock;
    RadioSlots *r = l_radio(radioID);
    if (!r) {
        MSSID_ASSERT(RADIO_ID_VALID(radioID));
        return 0xFFFF;
    }
    if (r->count < N())
        for (int i = 0; i < N() && i < 32; ++i)
            if (!(r->mask & (1u << i))) {
                r->mask |= 1u << i;
                return uint16_t((radioID << 8) | uint32_t(i));
            }
    MSSID_ERR("!!!ssid is full configuration\n");
    return 0;
}

int ucMssidFreeID(uint32_t vapID) {
    StoreLock lock;
    // Undoes the shift made on allocation: 0x2001 gives radio 0x20.
    RadioSlots *r = l_radio(vapID >> 8);
    if (!r || !MSSID_VAPID_VALID(vapID)) return -1;
    uint32_t bit = 1u << (vapID & 0xFF);
    for (int i = 0; i < r->count; ++i)
        if (r->slots[i].vapID == vapID) return 0;  // still held by a stored SSID
    r->mask &= ~bit;
    return 0;
}

// The record must already name its radio and both interfaces. A key chosen here is written back to
// the caller's record.
int ucMssidAddConfig(MssidConfig *ssid) {
    if (!ssid || !ssid->radioif[0] || !ssid->bssif[0]) {
        MSSID_ASSERT(ssid && ssid->radioif[0] && ssid->bssif[0]);
        return -1;
    }
    StoreLock lock;
    RadioSlots *r = l_radioOf(*ssid);
    if (!r) return -1;
    if (r->count >= N()) return -1;
    // Keys are compared over all radios, since lookup by key does not ask for a radio. With keys 1
    // and 4 stored, a record without a key gets 5.
    uint32_t largest = 0;
    bool taken = false;
    for (auto &rr : g_store->radios)
        for (auto &s : rr.slots) {
            if (s.key > largest) largest = s.key;
            if (s.key != MSSID_KEY_NOUSED && s.key == ssid->key) taken = true;
        }
    // A key given twice would make every lookup and delete by key ambiguous.
    if (taken) return -1;
    if (ssid->key == MSSID_KEY_NOUSED) ssid->key = largest == 0xFFFFFFFFu ? 1 : largest + 1;
    // Copied after the key is settled, so the stored record and the caller's agree.
    r->slots[r->count++] = *ssid;
    ++g_store->total;
    return 0;
}

// Looks only in the radio named by the record. A key that is not found there still returns 0.
int ucMssidDelConfig(const MssidConfig *ssid) {
    if (!ssid) {
        MSSID_ASSERT(ssid);
        return -1;
    }
    StoreLock lock;
    RadioSlots *r = l_radioOf(*ssid);
    if (!r) return -1;
    for (int i = 0; i < r->count; ++i) {
        if (r->slots[i].key != ssid->key) continue;
        // Taken from the stored record, before the shift below overwrites that slot.
        uint32_t idx = r->slots[i].vapID & 0xFF;
        // Closes the gap and keeps the order: deleting B from A B C gives A C. The last slot is
        // then cleared, or C would remain there as a stale copy.
        for (int j = i; j + 1 < r->count; ++j) r->slots[j] = r->slots[j + 1];
        r->slots[r->count - 1] = MssidConfig{};
        --r->count;
        --g_store->total;
        if (idx < 32) r->mask &= ~(1u << idx);
        return 0;
    }
    return 0;
}

int ucMssidSetConfig(const MssidConfig *ssid) {
    // Key 0 would match the free slots.
    if (!ssid || !ssid->radioif[0] || !ssid->bssif[0] || ssid->key == MSSID_KEY_NOUSED) {
        MSSID_ASSERT(ssid && ssid->radioif[0] && ssid->bssif[0] && ssid->key);
        return -1;
    }
    StoreLock lock;
    // The record is replaced within its own radio, and an unknown key changes nothing but returns
    // 0. The mask is not updated, so the VAP index must stay as it was.
    RadioSlots *r = l_radioOf(*ssid);
    if (!r) return -1;
    for (int i = 0; i < r->count; ++i)
        if (r->slots[i].key == ssid->key) r->slots[i] = *ssid;
    return 0;
}

// The record serves as both question and answer: its key is read, then the whole record is
// overwritten. On a miss it is left alone.
int ucMssidGetConfigByKey(MssidConfig *ssid) {
    if (!ssid || ssid->key == MSSID_KEY_NOUSED) {
        MSSID_ASSERT(ssid && ssid->key);
        return -1;
    }
    StoreLock lock;
    if (!g_store) return -1;
    for (auto &r : g_store->radios)
        for (int i = 0; i < r.count; ++i)
            if (r.slots[i].key == ssid->key) {
                *ssid = r.slots[i];
                return 0;
            }
    return -1;
}

int ucMssidGetConfigByEssid(MssidConfig *ssid) {
    if (!ssid) {
        MSSID_ASSERT(ssid);
        return -1;
    }
    StoreLock lock;
    RadioSlots *r = l_radioOf(*ssid);
    if (!r) return -1;
    for (int i = 0; i < r->count; ++i)
        if (l_sameName(r->slots[i].essid, ssid->essid)) {
            *ssid = r->slots[i];
            return 0;
        }
    return -1;
}

// An unused slot also succeeds and yields an empty record. Since radioID is overwritten too, a
// caller stepping through indexes must set it again before each call.
int ucMssidGetConfigByIndex(int index, MssidConfig *ssid) {
    if (!ssid || index < 0 || index >= N()) {
        MSSID_ASSERT(ssid && index < N());
        return -1;
    }
    StoreLock lock;
    RadioSlots *r = l_radioOf(*ssid);
    if (!r) return -1;
    *ssid = r->slots[size_t(index)];
    return 0;
}

// Returns 1 if the name is present, 0 if not and -1 on failure, so a plain truth test would take a
// failure for a match.
int ucMssidEssidExist(uint32_t radioID, const char *essid) {
    if (!essid) return -1;
    StoreLock lock;
    RadioSlots *r = l_radio(radioID);
    if (!r) return -1;
    for (int i = 0; i < r->count; ++i)
        if (l_sameName(r->slots[i].essid, essid)) return 1;
    return 0;
}

// The index is a radio's position, not its id, and one past the last radio means all: with two
// radios, 2 asks for both. A single radio's table also gets its empty slots, while the joined one
// holds just the used records.
int ucMssidGetTable(int index, MssidTable *table) {
    if (!table || index < 0 || index > RADIO_ALL_NUM()) {
        MSSID_ASSERT(table && index <= RADIO_ALL_NUM());
        return -1;
    }
    StoreLock lock;
    if (!g_store) {  // before start-up there is no SSID
        table->ssid_num = 0;
        return 0;
    }
    if (index < RADIO_ALL_NUM()) {
        const RadioSlots &r = g_store->radios[size_t(index)];
        table->ssid_num = r.count;
        for (int i = 0; i < N(); ++i) table->ssid[i] = r.slots[size_t(i)];
        return 0;
    }
    int n = 0;
    for (auto &r : g_store->radios)
        for (int i = 0; i < r.count; ++i) table->ssid[n++] = r.slots[size_t(i)];
    table->ssid_num = uint8_t(n);
    return 0;
}

void _mssid_security_default(MssidConfig *ssid) {
    if (!ssid) return;
    MssidSecurity &s = ssid->security;
    std::memset(&s, 0, sizeof s);
    s.type = MSSID_SEC_NONE;
    s.wep.sub_type = 3;
    s.wep.default_key = 0;
    // The factory key text is the product's setting, not built into the code.
    const char *factoryKey = getMssidWepKey();
    for (auto &k : s.wep.keys) {
        k.format = 2;
        k.len = 5;
        // Copies at most one byte less than the buffer, so the zero left by the memset above still
        // ends the text.
        std::memcpy(k.key, factoryKey, strnlen(factoryKey, sizeof k.key - 1));
    }
    s.psk.version = 3;
    s.psk.cipher = 1;
    s.radius.version = 3;
    s.radius.cipher = 1;
}

// Leaves the name, VAP id and interfaces alone; the caller supplies those. Clearing the key makes
// a later add choose a new one.
int ucMssidConfigSetDefault(MssidConfig *ssid) {
    if (!ssid || !RADIO_ID_VALID(ssid->radioID)) {
        MSSID_ASSERT(ssid && RADIO_ID_VALID(ssid->radioID));
        return -1;
    }
    ssid->status = 1;
    ssid->key = MSSID_KEY_NOUSED;
    std::memset(ssid->description, 0, sizeof ssid->description);
    ssid->broadcast = uint32_t(getMssidBcast());
    ssid->vlan = uint16_t(getMssidVlan());
    ssid->portal = uint32_t(getMssidPortal());
    ssid->isolation = uint32_t(getMssidIsolation());
    _mssid_security_default(ssid);
    return 0;
}

// The callback runs with the store locked, and its pointer leads into the store itself. It must
// copy what it wants to keep, because a later delete moves the records.
void ucMssidForEach(void (*fn)(const MssidConfig *ssid, void *arg), void *arg) {
    StoreLock lock;
    if (!g_store || !fn) return;
    for (auto &r : g_store->radios)
        for (int i = 0; i < r.count; ++i) fn(&r.slots[size_t(i)], arg);
}

namespace ucMssid_test {
void reset() {
    StoreLock lock;
    delete g_store;
    g_store = nullptr;
}
}  // namespace ucMssid_test

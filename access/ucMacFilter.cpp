/*
 * Keeps address lists and SSID associations as heap records behind two fixed arrays of pointers,
 * next to one enable value, all in a single static store. Both arrays stay compact: used slots
 * come first and null marks the end, so the scans stop at the first null and removal has to close
 * the gap. The public operations lock the module mutex, resolve an id, name or address to an index
 * through the l_ helpers, and then change or copy the record. The helpers take no lock themselves
 * and rely on the caller's. The two table getters also leave locking to the caller.
 */
#include "access/ucMacFilter.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/palLock.h"
#include "access/macFilterDbg.h"

namespace {

// The counts must match the number of non-null slots: adding writes at the count, while lookups
// walk to the first null.
struct MacFilterStore {
    int32_t enable;
    int32_t listCount;
    int32_t assocCount;
    MacFilterList *lists[MACF_LIST_MAX];
    MacFilterAssoc *assocs[MACF_ASSOC_MAX];
};

MacFilterStore g_store;

void l_copyName(char *dst, const char *src, size_t max) { macFilterCopyText(dst, src, max); }

// Returns the slot index, or -1. The bound comes before the null test, so a full array is not read
// past its end.
int l_listIndexById(int32_t id) {
    for (int i = 0; i < MACF_LIST_MAX && g_store.lists[i]; ++i)
        if (g_store.lists[i]->listId == id) return i;
    return -1;
}

// The list an address operation works on, or null with the reason logged.
MacFilterList *l_listForAddress(int32_t listId) {
    const int i = l_listIndexById(listId);
    if (i >= 0) return g_store.lists[i];
    MACF_ERR("maclistId:%d not found\n", listId);
    return nullptr;
}

int l_listIndexByName(const char *name) {
    for (int i = 0; i < MACF_LIST_MAX && g_store.lists[i]; ++i)
        if (std::strcmp(g_store.lists[i]->name, name) == 0) return i;
    return -1;
}

// Entries are stored by value, so count alone marks the end here; slots past it are zeroed and
// must not be matched.
int l_entryIndexById(const MacFilterList *l, uint32_t id) {
    for (int i = 0; i < l->count; ++i)
        if (l->entries[i].macAddrId == id) return i;
    return -1;
}

int l_entryIndexByMac(const MacFilterList *l, const uint8_t *mac) {
    for (int i = 0; i < l->count; ++i)
        if (std::memcmp(l->entries[i].mac, mac, 6) == 0) return i;
    return -1;
}

// SSID and radio together form the key, so one SSID on two radios has two associations, each with
// its own list and action.
int l_assocIndex(const char *ssid, int32_t radioId) {
    for (int i = 0; i < MACF_ASSOC_MAX && g_store.assocs[i]; ++i)
        if (g_store.assocs[i]->radioId == radioId && std::strcmp(g_store.assocs[i]->ssid, ssid) == 0) return i;
    return -1;
}

// Frees the record and moves the later pointers down one place, keeping their order. With 3 of 8
// slots used and i = 1, slot 2 moves to slot 1, nulls follow it, and the count becomes 2. The last
// slot is cleared explicitly because the shift has nothing to copy into it when the array was
// full.
template <typename T, int N>
void l_removeSlot(T *(&slots)[N], int32_t &count, int i) {
    delete slots[i];
    for (int k = i; k + 1 < N; ++k) slots[k] = slots[k + 1];
    slots[N - 1] = nullptr;
    --count;
}

}  // namespace

// The mutex is created on the first call; the language makes initialization of a function static
// happen once even when threads race to it.
PalMutex ucMacFilterMutex() {
    static PalMutex m = pal_mutex_create("macFilter_mutex");
    return m;
}

// A null out turns this into an existence test. Otherwise the caller gets the store's own record,
// not a copy.
int ucMacFilterGetMacListById(int32_t listId, MacFilterList **out) {
    PalLock g(ucMacFilterMutex());
    const int i = l_listIndexById(listId);
    if (i < 0) return -1;
    if (out) *out = g_store.lists[i];
    return 0;
}

int ucMacFilterGetMacListByName(const char *name, MacFilterList **out) {
    if (!name || !out) return -1;
    PalLock g(ucMacFilterMutex());
    const int i = l_listIndexByName(name);
    if (i < 0) return -1;
    *out = g_store.lists[i];
    return 0;
}

// Takes only the id and name from the record; the new list starts with no addresses. Returns -2
// for a name in use, -3 when the lists are full, and -1 for a null record or failed allocation.
int ucMacFilterAddMacList(const MacFilterList *r) {
    if (!r) return -1;
    PalLock g(ucMacFilterMutex());
    char name[MACF_NAME_MAX + 1];
    // The name is cut to 32 bytes before the duplicate check, so the comparison uses the form that
    // will be stored. Two 40-byte names with the same first 32 bytes therefore count as the same
    // name.
    l_copyName(name, r->name, MACF_NAME_MAX);
    if (l_listIndexByName(name) >= 0) {
        MACF_ERR("maclistName:%s has been exist\n", name);
        return -2;
    }
    if (g_store.listCount >= MACF_LIST_MAX) {
        MACF_ERR("macList number is over the max:%d\n", MACF_LIST_MAX);
        return -3;
    }
    // The nothrow form reports lack of memory as null instead of an exception, and the braces zero
    // the count and entries.
    auto *l = new (std::nothrow) MacFilterList{};
    if (!l) return -1;
    l->listId = r->listId;
    std::memcpy(l->name, name, sizeof name);
    g_store.lists[g_store.listCount++] = l;
    return 0;
}

// Deleting frees the record, so a pointer obtained earlier from a lookup is dead afterwards, even
// within the same hold of the mutex.
int ucMacFilterDelMacList(int32_t listId) {
    PalLock g(ucMacFilterMutex());
    const int i = l_listIndexById(listId);
    if (i < 0) {
        MACF_ERR("maclistId:%d not found\n", listId);
        return -4;
    }
    // Associations bound to this id get the no-list name before the list goes, so none keeps
    // showing the name of a deleted list.
    for (int a = 0; a < MACF_ASSOC_MAX && g_store.assocs[a]; ++a)
        if (g_store.assocs[a]->listId == listId) l_copyName(g_store.assocs[a]->listName, MACF_NO_LIST, MACF_NAME_MAX);
    l_removeSlot(g_store.lists, g_store.listCount, i);
    return 0;
}

// Renames a list; addresses in the passed record are ignored.
int ucMacFilterModifyMacList(const MacFilterList *r) {
    if (!r) return -1;
    PalLock g(ucMacFilterMutex());
    char name[MACF_NAME_MAX + 1];
    l_copyName(name, r->name, MACF_NAME_MAX);
    const int i = l_listIndexById(r->listId);
    if (i < 0) {
        MACF_ERR("maclistId:%d not found\n", r->listId);
        return -1;
    }
    const int other = l_listIndexByName(name);
    // Finding the name on the list itself is allowed, so saving an unchanged name succeeds.
    if (other >= 0 && other != i) {
        MACF_ERR("maclistName:%s has been exist\n", name);
        return -1;
    }
    std::memcpy(g_store.lists[i]->name, name, sizeof name);
    // Associations carry their own copy of the list name, so the rename has to be written to each
    // one bound to this id.
    for (int a = 0; a < MACF_ASSOC_MAX && g_store.assocs[a]; ++a)
        if (g_store.assocs[a]->listId == r->listId) std::memcpy(g_store.assocs[a]->listName, name, sizeof name);
    return 0;
}

// Addresses are unique within one list only; the same address may sit in several lists. The
// duplicate test runs before the capacity test, so a repeated address in a full list gives -2
// rather than -3.
int ucMacListAddMacAddress(int32_t listId, const MacFilterEntry *e) {
    if (!e) return -1;
    PalLock g(ucMacFilterMutex());
    MacFilterList *l = l_listForAddress(listId);
    if (!l) return -1;
    if (l_entryIndexByMac(l, e->mac) >= 0) {
        MACF_ERR("mac address:%02x-%02x-%02x-%02x-%02x-%02x has been exist\n", e->mac[0], e->mac[1], e->mac[2],
                 e->mac[3], e->mac[4], e->mac[5]);
        return -2;
    }
    if (l->count >= MACF_ADDR_MAX) {
        MACF_ERR("macaddress number is over %d\n", MACF_ADDR_MAX);
        return -3;
    }
    l->entries[l->count++] = *e;
    return 0;
}

int ucMacListDelMacAddress(int32_t listId, uint32_t macAddrId) {
    PalLock g(ucMacFilterMutex());
    MacFilterList *l = l_listForAddress(listId);
    if (!l) return -1;
    const int k = l_entryIndexById(l, macAddrId);
    if (k < 0) {
        MACF_ERR("macAddrId:%d not found\n", int(macAddrId));
        return -4;
    }
    // Later entries move down so that order is kept and the used part stays contiguous. With 4
    // entries and k = 1, entries 2 and 3 move to 1 and 2, and slot 3 is zeroed as the count drops
    // to 3.
    for (int n = k; n + 1 < l->count; ++n) l->entries[n] = l->entries[n + 1];
    l->entries[--l->count] = MacFilterEntry{};
    return 0;
}

// The entry is found by its id and replaced whole.
int ucMacListModifyMacAddress(int32_t listId, const MacFilterEntry *e) {
    if (!e) return -1;
    PalLock g(ucMacFilterMutex());
    MacFilterList *l = l_listForAddress(listId);
    if (!l) return -1;
    const int k = l_entryIndexById(l, e->macAddrId);
    if (k < 0) {
        MACF_ERR("macAddrId:%d not found\n", int(e->macAddrId));
        return -1;
    }
    const int same = l_entryIndexByMac(l, e->mac);
    // A match at k is the entry being edited, so keeping its address is no conflict; a match
    // elsewhere would leave the address in the list twice.
    if (same >= 0 && same != k) {
        MACF_ERR("mac address:%02x-%02x-%02x-%02x-%02x-%02x has been exist\n", e->mac[0], e->mac[1], e->mac[2],
                 e->mac[3], e->mac[4], e->mac[5]);
        return -1;
    }
    l->entries[k] = *e;
    return 0;
}

int ucMacListGetMacAddress(int32_t listId, uint32_t macAddrId, MacFilterEntry *out) {
    PalLock g(ucMacFilterMutex());
    const int i = l_listIndexById(listId);
    if (i < 0) return -1;
    const int k = l_entryIndexById(g_store.lists[i], macAddrId);
    if (k < 0) return -1;
    if (out) *out = g_store.lists[i]->entries[k];
    return 0;
}

// Searches the lists in slot order and reports the first one holding the id, which works as a key
// across lists only while address ids are unique over the whole store.
int ucMacListGetMacListId(uint32_t macAddrId, int32_t *listId) {
    PalLock g(ucMacFilterMutex());
    for (int i = 0; i < MACF_LIST_MAX && g_store.lists[i]; ++i)
        if (l_entryIndexById(g_store.lists[i], macAddrId) >= 0) {
            if (listId) *listId = g_store.lists[i]->listId;
            return 0;
        }
    return -1;
}

int ucMacFilterGetAssociation(const char *ssid, int32_t radioId, MacFilterAssoc *out) {
    if (!ssid) return -1;
    PalLock g(ucMacFilterMutex());
    const int i = l_assocIndex(ssid, radioId);
    if (i < 0) return -1;
    if (out) *out = *g_store.assocs[i];
    return 0;
}

// The request carries data both ways: action and list binding go into the store, and the interface
// name of the association comes back in it.
int ucMacFilterModifyAssociation(MacFilterAssoc *req) {
    if (!req) return -1;
    PalLock g(ucMacFilterMutex());
    const int i = l_assocIndex(req->ssid, req->radioId);
    if (i < 0) {
        MACF_ERR("Association ssid:%s not found\n", req->ssid);
        return -1;
    }
    MacFilterAssoc *a = g_store.assocs[i];
    a->allow = req->allow;
    a->listId = req->listId;
    l_copyName(a->listName, req->listName, MACF_NAME_MAX);
    std::memcpy(req->ifName, a->ifName, sizeof req->ifName);
    return 0;
}

int ucMacFilterAssociationNew(const char *ssid, const char *ifName, int32_t radioId) {
    if (!ssid || !ifName) return -1;
    PalLock g(ucMacFilterMutex());
    if (g_store.assocCount >= MACF_ASSOC_MAX) return -1;
    // Zeroed fields give a new association action 0 and list id 0; the no-list name is set below.
    auto *a = new (std::nothrow) MacFilterAssoc{};
    if (!a) return -1;
    l_copyName(a->ssid, ssid, MACF_NAME_MAX);
    l_copyName(a->ifName, ifName, MACF_IFNAME_MAX);
    l_copyName(a->listName, MACF_NO_LIST, MACF_NAME_MAX);
    a->radioId = radioId;
    g_store.assocs[g_store.assocCount++] = a;
    return 0;
}

int ucMacFilterAssociationDestory(const char *ssid, int32_t radioId) {
    if (!ssid) return -1;
    PalLock g(ucMacFilterMutex());
    const int i = l_assocIndex(ssid, radioId);
    if (i < 0) {
        MACF_ERR("destory ssid:%s not found\n", ssid);
        return -1;
    }
    l_removeSlot(g_store.assocs, g_store.assocCount, i);
    return 0;
}

// The interface name is the key here, so an SSID can be renamed while its list binding, action and
// radio stay as they were.
int ucMacFilterAssociationChange(const char *ifName, const char *ssid) {
    if (!ifName || !ssid) return -1;
    PalLock g(ucMacFilterMutex());
    for (int i = 0; i < MACF_ASSOC_MAX && g_store.assocs[i]; ++i)
        if (std::strcmp(g_store.assocs[i]->ifName, ifName) == 0) {
            l_copyName(g_store.assocs[i]->ssid, ssid, MACF_NAME_MAX);
            return 0;
        }
    MACF_ERR("destory ifname:%s not found\n", ifName);
    return -1;
}

int ucMacFilterSetEnable(int32_t value) {
    PalLock g(ucMacFilterMutex());
    g_store.enable = value;
    return 0;
}

int ucMacFilterGetEnable(int32_t *value) {
    PalLock g(ucMacFilterMutex());
    if (value) *value = g_store.enable;
    return 0;
}

// Returns one above the highest id in use: 1 for an empty store, 6 when the ids are 3 and 5.
// Nothing is reserved, so two calls without an add between them give the same id; hold the mutex
// across this call and the add.
int32_t ucMacFilterNextListId() {
    PalLock g(ucMacFilterMutex());
    int32_t top = 0;
    for (int i = 0; i < MACF_LIST_MAX && g_store.lists[i]; ++i)
        if (g_store.lists[i]->listId > top) top = g_store.lists[i]->listId;
    return top + 1;
}

// Looks only at the last entry of each list, which is its highest id as long as entries are
// appended with rising ids. Removal keeps the order and so preserves this. Like list ids, the
// result is not reserved.
uint32_t ucMacFilterNextMacAddrId() {
    PalLock g(ucMacFilterMutex());
    uint32_t top = 0;
    for (int i = 0; i < MACF_LIST_MAX && g_store.lists[i]; ++i) {
        const MacFilterList *l = g_store.lists[i];
        if (l->count > 0 && l->entries[l->count - 1].macAddrId > top) top = l->entries[l->count - 1].macAddrId;
    }
    return top + 1;
}

MacFilterList *const *ucMacFilterGetMacListTable() { return g_store.lists; }
MacFilterAssoc *const *ucMacFilterGetAssociationTable() { return g_store.assocs; }

void ucMacFilter_test::reset() {
    PalLock g(ucMacFilterMutex());
    // Deleting null does nothing, so all slots can be walked; the assignment below then drops the
    // dead pointers and zeroes the counts.
    for (auto *&l : g_store.lists) delete l;
    for (auto *&a : g_store.assocs) delete a;
    g_store = MacFilterStore{};
}

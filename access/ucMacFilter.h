// MAC filter store: up to 8 named lists of client addresses, one association
// per SSID and radio (the bound list and its action), and the global switch.
// Every operation takes the module mutex, which is re-entrant so that the
// apply layer can hold it across a store change and its driver calls.
#pragma once
#include <cstdint>
#include <cstring>

#include "pal/pal.h"

constexpr int MACF_LIST_MAX = 8;
constexpr int MACF_ADDR_MAX = 500;
constexpr int MACF_ASSOC_MAX = 16;
constexpr int MACF_NAME_MAX = 32;

// Copies at most max bytes of src into dst[max + 1] and terminates it.
inline void macFilterCopyText(char *dst, const char *src, size_t max) {
    const size_t n = strnlen(src, max);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}
constexpr int MACF_IFNAME_MAX = 11;
// The list name that means "no list".
inline constexpr char MACF_NO_LIST[] = "++++";

struct MacFilterEntry {
    uint32_t macAddrId;
    uint32_t listId;
    uint8_t mac[6];
};

struct MacFilterList {
    int32_t listId;
    char name[MACF_NAME_MAX + 1];
    int32_t count;
    MacFilterEntry entries[MACF_ADDR_MAX];
};

struct MacFilterAssoc {
    char ssid[MACF_NAME_MAX + 1];
    char ifName[MACF_IFNAME_MAX + 1];
    char listName[MACF_NAME_MAX + 1];
    int32_t listId;
    int32_t radioId;
    int32_t allow;  // non-zero: only the listed clients; 0: all but the listed
};

PalMutex ucMacFilterMutex();

// Pointers handed out stay valid while the caller holds the module mutex.
int ucMacFilterGetMacListById(int32_t listId, MacFilterList **out);
int ucMacFilterGetMacListByName(const char *name, MacFilterList **out);
int ucMacFilterAddMacList(const MacFilterList *record);
int ucMacFilterDelMacList(int32_t listId);
int ucMacFilterModifyMacList(const MacFilterList *record);
int ucMacListAddMacAddress(int32_t listId, const MacFilterEntry *entry);
int ucMacListDelMacAddress(int32_t listId, uint32_t macAddrId);
int ucMacListModifyMacAddress(int32_t listId, const MacFilterEntry *entry);
int ucMacListGetMacAddress(int32_t listId, uint32_t macAddrId, MacFilterEntry *out);
int ucMacListGetMacListId(uint32_t macAddrId, int32_t *listId);
int ucMacFilterGetAssociation(const char *ssid, int32_t radioId, MacFilterAssoc *out);
int ucMacFilterModifyAssociation(MacFilterAssoc *request);
int ucMacFilterAssociationNew(const char *ssid, const char *ifName, int32_t radioId);
int ucMacFilterAssociationDestory(const char *ssid, int32_t radioId);
int ucMacFilterAssociationChange(const char *ifName, const char *ssid);
int ucMacFilterSetEnable(int32_t value);
int ucMacFilterGetEnable(int32_t *value);
int32_t ucMacFilterNextListId();
uint32_t ucMacFilterNextMacAddrId();
// The slot arrays (compact, 8 and 16 slots); walk them under the mutex.
MacFilterList *const *ucMacFilterGetMacListTable();
MacFilterAssoc *const *ucMacFilterGetAssociationTable();

namespace ucMacFilter_test {
// Frees every list and association and turns the switch off.
void reset();
}  // namespace ucMacFilter_test

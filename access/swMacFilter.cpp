/*
 * Keeps the driver's MAC restriction on each interface in step with the stored MAC lists and their
 * associations with SSIDs. A change to an address or a binding goes to the uc store first; then
 * the affected interfaces, found by listId in the association table, get the new mode or
 * addresses. The enable switch governs only the mode, so lists are loaded into the driver even
 * while filtering is off. Operations that touch both sides hold the store's mutex throughout,
 * because they work on pointers into its tables. SSID notifications create, rename and remove the
 * associations.
 */
#include "access/swMacFilter.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/events.h"
#include "core/logCodes.h"
#include "core/palLock.h"
#include "pal/conv.h"
#include "pal/notify.h"
#include "pal/product.h"
#include "platform/adWlanSta.h"
#include "wlan/swMssid.h"
#include "access/macFilterDbg.h"

namespace {

// Written by the radio notification and read through swMacFilterGet5gFlag, both under the module
// mutex. It stays 1 until a message reports the band as unsupported.
int32_t g_5gFlag = 1;

// A null address asks the driver to drop the interface's whole list.
int l_swMacFilterAdpterFlash(const char *ifName) {
    if (adWlanMacRestrictMacSet(ifName, nullptr) != 0) {
        MACF_ERR("clean %s adWlan maclist failed\n", ifName);
        return -1;
    }
    return 0;
}

// Replaces the interface's driver list: the old one is cleared, then the stored addresses are
// packed six bytes apiece and loaded in one call. A failed clear is logged but does not stop the
// load.
int l_swMacFilterAdpterAddMacList(const char *ifName, const MacFilterList *l) {
    l_swMacFilterAdpterFlash(ifName);
    // An empty list still gets a six-byte buffer, so data() is a usable pointer, while the count
    // passed to the driver stays 0.
    std::vector<uint8_t> macs(6 * size_t(l->count ? l->count : 1));
    for (int i = 0; i < l->count; ++i) std::memcpy(&macs[6 * size_t(i)], l->entries[i].mac, 6);
    if (adWlanMacRestrictListSet(ifName, reinterpret_cast<const uint8_t(*)[6]>(macs.data()), uint32_t(l->count)) != 0) {
        MACF_ERR("clean %s adWlan maclist failed\n", ifName);
        return -1;
    }
    return 0;
}

int l_swMacFilterAdpterAddMacAddr(const char *ifName, const MacFilterEntry *e) {
    char text[18];
    ether2str(e->mac, text, 0);
    if (adWlanMacRestrictMacSet(ifName, text) != 0) {
        MACF_ERR("clean %s adWlan maclist failed\n", ifName);
        return -1;
    }
    return 0;
}

// Reloads what is left of the list instead of removing one address, so the store must already have
// dropped the entry. If the list itself cannot be found, the interface's driver list is cleared.
int l_swMacFilterAdpterDelMacAddr(const char *ifName, const MacFilterEntry *e) {
    MacFilterList *l = nullptr;
    if (ucMacFilterGetMacListById(int32_t(e->listId), &l) != 0) return l_swMacFilterAdpterFlash(ifName);
    return l_swMacFilterAdpterAddMacList(ifName, l);
}

int l_swMacFilterAdpterSetMode(const char *ifName, int mode) {
    if (mode < 0 || mode > 2) return -1;
    if (adWlanMacRestrictModeSet(ifName, mode) != 0) {
        MACF_ERR("set %s mac filter mode failed\n", ifName);
        return -1;
    }
    return 0;
}

// Works out the driver mode: 0 when the switch is off or no list is bound, 2 for an allowing
// association, 1 for a denying one. An allowing association with a list gives 2 while enabled and
// 0 once disabled.
int l_modeOf(int32_t enable, const MacFilterAssoc *a) {
    if (!enable || std::strcmp(a->listName, MACF_NO_LIST) == 0) return 0;
    return a->allow ? 2 : 1;
}

// Names go into saved lines between double quotes.
bool l_nameFits(const char *name) {
    // The cast to unsigned char keeps bytes from 0x80 up out of the control-character test, so
    // multibyte names are accepted. The scan ends at MACF_NAME_MAX even without a terminator.
    for (const char *p = name; *p && p < name + MACF_NAME_MAX; ++p)
        if (*p == '"' || *p == '\\' || static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f) return false;
    return true;
}

void l_swMacFilterRecvSsidNotify(void *payload) {
    if (!payload) {
        MACF_ERR("arg is NULL\n");
        return;
    }
    WlanSsidNotifyMsg m;
    std::memcpy(&m, payload, sizeof m);
    // The message is a private copy, so both strings can be terminated here before the store and
    // the driver use them.
    m.essid[32] = '\0';
    m.ifname[sizeof m.ifname - 1] = '\0';
    PalLock g(ucMacFilterMutex());
    switch (m.op) {
        case NOTIFY_WLAN_SSID_ADD:
            if (ucMacFilterAssociationNew(m.essid, m.ifname, m.radioID) != 0) MACF_ERR("assoc list is full\n");
            // A new interface starts unfiltered; a later bind or a change of the enable switch
            // sets another mode.
            l_swMacFilterAdpterSetMode(m.ifname, 0);
            break;
        case NOTIFY_WLAN_SSID_CHANGE: ucMacFilterAssociationChange(m.ifname, m.essid); break;
        case NOTIFY_WLAN_SSID_DELETE: ucMacFilterAssociationDestory(m.essid, m.radioID); break;
        default: MACF_ERR("msg type invalid\n"); break;
    }
}

void l_swMacFilterRecvRadioNotify(void *payload) {
    if (!payload) return;
    WlanRadioChangeMsg m;
    std::memcpy(&m, payload, sizeof m);
    // The high four bits of the radio ID select the band: 0x51 >> 4 is 5 and goes on, 0x41 >> 4 is
    // 4 and is ignored.
    if ((m.radioID >> 4) != 5) return;
    PalLock g(ucMacFilterMutex());
    g_5gFlag = m.type == BAND_UNSUPPORTED ? 0 : 1;
}

}  // namespace

// A listId of 0 asks for a new ID, which is written back into the caller's record. The store's
// result is returned unchanged; -2 is logged as an existing list and -3 as the list limit reached.
int swMacListAdd(MacFilterList *r) {
    if (!r) return -1;
    if (!l_nameFits(r->name)) {
        MACF_ERR("maclistName:%s has a character a saved line cannot hold\n", r->name);
        return -1;
    }
    PalLock g(ucMacFilterMutex());
    if (r->listId == 0) r->listId = ucMacFilterNextListId();
    char name[MACF_NAME_MAX + 1] = {};
    macFilterCopyText(name, r->name, MACF_NAME_MAX);
    const int rc = ucMacFilterAddMacList(r);
    if (rc == 0)
        logEvent<LOG_MACF_MAC_LIST_ADD>(name);
    else if (rc == -2)
        logEvent<LOG_MACF_MAC_LIST_ALREADY_EXISTS>(name);
    else if (rc == -3)
        logEvent<LOG_MACF_MAC_LIST_NUMBER_REACHED>();
    return rc;
}

// Deletes a list and releases the interfaces that used it. A result of -4 is a refusal: it is
// logged and neither driver nor associations are touched.
int swMacListDel(int32_t listId) {
    PalLock g(ucMacFilterMutex());
    char name[MACF_NAME_MAX + 1] = {};
    MacFilterList *l = nullptr;
    // The name is copied before the deletion because the log needs it afterwards, when the list
    // pointer may no longer be valid.
    if (ucMacFilterGetMacListById(listId, &l) == 0) std::memcpy(name, l->name, sizeof name);
    if (ucMacFilterDelMacList(listId) == -4) {
        logEvent<LOG_MACF_MAC_LIST_DO_NOT>(name);
        return -4;
    }
    MacFilterAssoc *const *t = ucMacFilterGetAssociationTable();
    // The walk ends at the first empty slot, so it relies on the association table having no gaps.
    for (int i = 0; i < MACF_ASSOC_MAX && t[i]; ++i)
        if (t[i]->listId == listId) {
            // The mode goes to 0 before the addresses are cleared, so the interface does not
            // filter against an emptied list in between.
            l_swMacFilterAdpterSetMode(t[i]->ifName, 0);
            l_swMacFilterAdpterFlash(t[i]->ifName);
            t[i]->listId = 0;
        }
    logEvent<LOG_MACF_MAC_LIST_DELETE>(name);
    return 0;
}

int swMacListModify(const MacFilterList *r) {
    if (!r) return -1;
    if (!l_nameFits(r->name)) {
        MACF_ERR("maclistName:%s has a character a saved line cannot hold\n", r->name);
        return -1;
    }
    return ucMacFilterModifyMacList(r);
}

// Stores the address, then appends just that one to the driver list of each interface bound to the
// list. A macAddrId of 0 is replaced by a fresh ID in the caller's entry.
int swMacListAddMacAddress(MacFilterEntry *e) {
    if (!e) return -1;
    PalLock g(ucMacFilterMutex());
    if (e->macAddrId == 0) e->macAddrId = ucMacFilterNextMacAddrId();
    char mac[18];
    ether2str(e->mac, mac, 1);
    char name[MACF_NAME_MAX + 1] = {};
    MacFilterList *l = nullptr;
    if (ucMacFilterGetMacListById(int32_t(e->listId), &l) == 0) std::memcpy(name, l->name, sizeof name);
    const int rc = ucMacListAddMacAddress(int32_t(e->listId), e);
    if (rc == -2) logEvent<LOG_MACF_FAIL_ADD_MAC_ADDR>(mac, name);
    if (rc == -3) logEvent<LOG_MACF_MAC_ADDR_NUMBER_LIST>(name);
    // Any refusal by the store ends the call here, so the driver does not get an address the store
    // lacks.
    if (rc != 0) return rc;
    MacFilterAssoc *const *t = ucMacFilterGetAssociationTable();
    for (int i = 0; i < MACF_ASSOC_MAX && t[i]; ++i)
        if (t[i]->listId == int32_t(e->listId)) l_swMacFilterAdpterAddMacAddr(t[i]->ifName, e);
    return 0;
}

int swMacListDelMacAddress(MacFilterEntry *e) {
    if (!e) return -1;
    PalLock g(ucMacFilterMutex());
    // Without a listId the owning list is looked up from macAddrId, and the stored entry is copied
    // into the caller's. That has to happen before the deletion, since the MAC text for the log
    // comes from this entry.
    if (e->listId == 0) {
        int32_t id = 0;
        if (ucMacListGetMacListId(e->macAddrId, &id) == 0) {
            e->listId = uint32_t(id);
            ucMacListGetMacAddress(id, e->macAddrId, e);
        }
    }
    char mac[18];
    ether2str(e->mac, mac, 1);
    char name[MACF_NAME_MAX + 1] = {};
    MacFilterList *l = nullptr;
    if (ucMacFilterGetMacListById(int32_t(e->listId), &l) == 0) std::memcpy(name, l->name, sizeof name);
    const int rc = ucMacListDelMacAddress(int32_t(e->listId), e->macAddrId);
    if (rc == -4) {
        logEvent<LOG_MACF_FAIL_DELETE_MAC_ADDR>(mac, name);
        return -4;
    }
    if (rc != 0) return -1;
    MacFilterAssoc *const *t = ucMacFilterGetAssociationTable();
    for (int i = 0; i < MACF_ASSOC_MAX && t[i]; ++i)
        if (t[i]->listId == int32_t(e->listId)) l_swMacFilterAdpterDelMacAddr(t[i]->ifName, e);
    // Logged last, after the store has dropped the address and the bound interfaces have been
    // reloaded from it.
    logEvent<LOG_MACF_DELETE_MAC_ADDR_LIST>(mac, name);
    return 0;
}

int swMacListModifyMacAddress(const MacFilterEntry *e) {
    if (!e) return -1;
    PalLock g(ucMacFilterMutex());
    // The null output makes the first call a plain existence check, so an unknown address is
    // refused before a modification is tried.
    if (ucMacListGetMacAddress(int32_t(e->listId), e->macAddrId, nullptr) != 0 ||
        ucMacListModifyMacAddress(int32_t(e->listId), e) != 0) {
        MACF_ERR("uc layer failed\n");
        return -1;
    }
    MacFilterList *l = nullptr;
    if (ucMacFilterGetMacListById(int32_t(e->listId), &l) != 0) return 0;
    MacFilterAssoc *const *t = ucMacFilterGetAssociationTable();
    // The old address is not known at this point, so each bound interface gets the complete list
    // again instead of a single replacement.
    for (int i = 0; i < MACF_ASSOC_MAX && t[i]; ++i)
        if (t[i]->listId == int32_t(e->listId)) l_swMacFilterAdpterAddMacList(t[i]->ifName, l);
    return 0;
}

// Binds the named list to the SSID and radio in the request, filling in listId from the name. An
// unknown list name fails before anything changes.
int swMacListBandVap(MacFilterAssoc *req) {
    if (!req) return -1;
    PalLock g(ucMacFilterMutex());
    MacFilterAssoc cur{};
    // Repeating an existing binding with the same list and action returns success without touching
    // the driver or writing a log.
    if (ucMacFilterGetAssociation(req->ssid, req->radioId, &cur) == 0 && std::strcmp(cur.listName, req->listName) == 0 &&
        cur.allow == req->allow)
        return 0;
    MacFilterList *l = nullptr;
    if (ucMacFilterGetMacListByName(req->listName, &l) != 0) return -1;
    req->listId = l->listId;
    if (ucMacFilterModifyAssociation(req) != 0) {
        MACF_ERR("uc layer failed\n");
        return -1;
    }
    int32_t enable = 0;
    ucMacFilterGetEnable(&enable);
    // While the switch is off only the addresses are loaded. swMacFilterSetEnable later sets the
    // mode from the stored association, without loading the list again.
    if (enable) l_swMacFilterAdpterSetMode(req->ifName, req->allow ? 2 : 1);
    l_swMacFilterAdpterAddMacList(req->ifName, l);
    logEvent<LOG_MACF_ASSOCIATE_MAC_LIST_SSID>(req->listName, req->ssid);
    return 0;
}

// Puts the association back to no list. The current association is read first, both to skip a
// request that changes nothing and to keep the old list name for the log.
int swMacListUnBandVap(MacFilterAssoc *req) {
    if (!req) return -1;
    PalLock g(ucMacFilterMutex());
    MacFilterAssoc cur{};
    const bool found = ucMacFilterGetAssociation(req->ssid, req->radioId, &cur) == 0;
    if (found && std::strcmp(cur.listName, MACF_NO_LIST) == 0 && cur.allow == req->allow) return 0;
    req->listId = 0;
    if (ucMacFilterModifyAssociation(req) != 0) {
        MACF_ERR("uc layer failed\n");
        return -1;
    }
    int32_t enable = 0;
    ucMacFilterGetEnable(&enable);
    if (enable) l_swMacFilterAdpterSetMode(req->ifName, 0);
    l_swMacFilterAdpterFlash(req->ifName);
    logEvent<LOG_MACF_UNASSOCIATE_MAC_LIST_SSID>(cur.listName, req->ssid);
    return 0;
}

int swMacListName2Id(const char *name, int32_t *listId) {
    if (!name || !listId) return -1;
    PalLock g(ucMacFilterMutex());
    MacFilterList *l = nullptr;
    if (ucMacFilterGetMacListByName(name, &l) != 0) {
        MACF_ERR("name:%s not found\n", name);
        return -1;
    }
    *listId = l->listId;
    return 0;
}

// Resolves the list by name, then compares the six address bytes entry by entry; an unknown list
// and an unknown address both give -1.
int swMacAddrlistNameAndAddr2Id(const char *listName, const uint8_t *mac, uint32_t *macAddrId) {
    if (!listName || !mac || !macAddrId) return -1;
    PalLock g(ucMacFilterMutex());
    MacFilterList *l = nullptr;
    if (ucMacFilterGetMacListByName(listName, &l) != 0) return -1;
    for (int i = 0; i < l->count; ++i)
        if (std::memcmp(l->entries[i].mac, mac, 6) == 0) {
            *macAddrId = l->entries[i].macAddrId;
            return 0;
        }
    return -1;
}

// The driver modes are computed from the new value before it is stored, which is why l_modeOf
// takes it as an argument. Setting the current value again makes no driver calls.
int swMacFilterSetEnable(int32_t value) {
    PalLock g(ucMacFilterMutex());
    int32_t cur = 0;
    ucMacFilterGetEnable(&cur);
    if (cur != value) {
        MacFilterAssoc *const *t = ucMacFilterGetAssociationTable();
        for (int i = 0; i < MACF_ASSOC_MAX; ++i)
            if (t[i]) l_swMacFilterAdpterSetMode(t[i]->ifName, l_modeOf(value, t[i]));
    }
    return ucMacFilterSetEnable(value);
}

int swMacFilterGetEnable(int32_t *value) {
    ucMacFilterGetEnable(value);
    return 0;
}

// Reports 0 while the switch is off, even for an interface whose association has a list.
int swMacFilterIsVapBound(const char *ifName) {
    if (!ifName) return 0;
    PalLock g(ucMacFilterMutex());
    int32_t enable = 0;
    ucMacFilterGetEnable(&enable);
    if (!enable) return 0;
    MacFilterAssoc *const *t = ucMacFilterGetAssociationTable();
    for (int i = 0; i < MACF_ASSOC_MAX && t[i]; ++i)
        if (std::strcmp(t[i]->ifName, ifName) == 0 && t[i]->listId != 0) return 1;
    return 0;
}

std::vector<MacFilterAssoc> swMacFilterAssociationsInSsidOrder() {
    const int records = getMssidNumPerRadio() * getRadioNum();
    MssidTableBuf buf(records);
    MssidTable *t = buf.get();
    // If the SSID table cannot be read, a count of 0 skips the matching loop and the result falls
    // back to the store's order.
    if (swMssidGetTable(RADIO_ALL_NUM(), t) != 0) t->ssid_num = 0;
    std::vector<MacFilterAssoc> rest, out;
    {
        // The associations are copied inside this block so that the mutex is released before the
        // matching starts.
        PalLock g(ucMacFilterMutex());
        MacFilterAssoc *const *as = ucMacFilterGetAssociationTable();
        for (int i = 0; i < MACF_ASSOC_MAX && as[i]; ++i) rest.push_back(*as[i]);
    }
    for (int i = 0; i < t->ssid_num && i < records; ++i) {
        const MssidConfig &c = t->ssid[i];
        for (auto it = rest.begin(); it != rest.end(); ++it) {
            if (it->radioId == c.radioID && std::strncmp(it->ssid, c.essid, MSSID_ESSID_MAX) == 0) {
                out.push_back(*it);
                // Each association is used once, and leaving the loop right away avoids the
                // iterator that erase has invalidated. With A, B, C stored and SSIDs in the order
                // C, A, the result is C, A, B.
                rest.erase(it);
                break;
            }
        }
    }
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

int swMacFilterDelAllList() {
    PalLock g(ucMacFilterMutex());
    MacFilterList *const *t = ucMacFilterGetMacListTable();
    // The first slot is read again on each pass, so the store has to move the remaining lists up
    // after a deletion. swMacListDel takes the mutex again, which needs a recursive lock. A list
    // that may not be deleted ends the loop.
    while (t[0])
        if (swMacListDel(t[0]->listId) != 0) break;
    return 0;
}

int32_t swMacFilterGet5gFlag() {
    PalLock g(ucMacFilterMutex());
    return g_5gFlag;
}

void swMacFilterInit() {
    swMacFilterHttpRegister();
    swMacFilterCliRegister();
    swMacFilterVelacsRegister();
    notify_reg(NOTIFY_WLAN_SSID, l_swMacFilterRecvSsidNotify, 10);
    notify_reg(NOTIFY_WLAN_RADIO_CHANGE, l_swMacFilterRecvRadioNotify, 10);
    logEvent<LOG_MACF_INIT_OK>();
}

// The leading :: selects the file-local handler. Without it the name would resolve to this
// wrapper, which would call itself.
void swMacFilter_test::l_swMacFilterRecvSsidNotify(void *p) { ::l_swMacFilterRecvSsidNotify(p); }
void swMacFilter_test::l_swMacFilterRecvRadioNotify(void *p) { ::l_swMacFilterRecvRadioNotify(p); }

// MAC filter apply layer: changes the store and drives each virtual AP's
// driver MAC restriction (mode and list) in the same order, under the module
// mutex; the front ends call only these operations.
#pragma once
#include <cstdint>
#include <vector>

#include "access/ucMacFilter.h"
#include "engine/zux.h"

int swMacListAdd(MacFilterList *record);
int swMacListDel(int32_t listId);
int swMacListModify(const MacFilterList *record);
int swMacListAddMacAddress(MacFilterEntry *entry);
int swMacListDelMacAddress(MacFilterEntry *entry);
int swMacListModifyMacAddress(const MacFilterEntry *entry);
int swMacListBandVap(MacFilterAssoc *request);
int swMacListUnBandVap(MacFilterAssoc *request);
int swMacListName2Id(const char *name, int32_t *listId);
int swMacAddrlistNameAndAddr2Id(const char *listName, const uint8_t *mac, uint32_t *macAddrId);
int swMacFilterSetEnable(int32_t value);
int swMacFilterGetEnable(int32_t *value);
// 1 when the switch is on and the association of that interface has a list.
int swMacFilterIsVapBound(const char *ifName);
int swMacFilterDelAllList();
// The associations in the order of the SSID table, which is the order a
// replay creates the SSIDs in: printed so, the lines come back as they were.
std::vector<MacFilterAssoc> swMacFilterAssociationsInSsidOrder();
void swMacFilterInit();
// The 5 GHz display flag of the web association list.
int32_t swMacFilterGet5gFlag();

// Front ends (macFilterWeb.cpp, macFilterCli.cpp, macFilterCtl.cpp).
int swMacFilterHttpRegister();
int swMacFilterCliRegister();
int swMacFilterVelacsRegister();
int zux_Cli_MacFilterConfig_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);
// Association text of the web and the controller: records of four LF-ended
// lines (SSID, list or "++++", decimal action, band), bound or unbound in
// order; an incomplete last record is ignored.
void macFilterApplyAssocText(const char *text);
// Address changes of the CLI and the controller, by list name and address
// texts: -1 when there is no such list (the change of an absent address is
// left to the apply layer), else 0.
int macFilterAddAddrText(const char *listName, const char *mac, uint32_t macAddrId);
int macFilterModifyAddrText(const char *listName, const char *oldMac, const char *newMac);
int macFilterDelAddrText(const char *listName, const char *mac);

namespace swMacFilter_test {
void l_swMacFilterRecvSsidNotify(void *payload);
void l_swMacFilterRecvRadioNotify(void *payload);
}  // namespace swMacFilter_test

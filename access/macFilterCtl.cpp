/*
 * Handles the controller's requests for the MAC filter: the switch, the lists, their addresses and
 * the SSID associations. Each handler copies its parameters into local buffers, finds the list id
 * by name where one is needed, and calls the same services as the command line. A handled request
 * is answered with ZUX_HTTP_REPLY_DONE and not with 0; -1 is kept for the refusals that a handler
 * checks for.
 */
#include <cstdio>
#include <cstring>
#include <memory>

#include "access/swMacFilter.h"
#include "core/cmdRow.h"
#include "core/logCodes.h"
#include "core/paramFlag.h"

namespace {

CmdTable l_cmds;

// A missing parameter reads as 0, and the caller cannot tell it from a 0 that was sent.
int32_t l_int(ZuxParams *args, const char *name) {
    int32_t v = 0;
    zux_param_get_int(args, name, &v);
    return v;
}

// Clearing first makes a missing parameter an empty string. The reference to an array of 256 keeps
// a smaller buffer from compiling.
void l_str(ZuxParams *args, const char *name, char (&out)[256]) {
    std::memset(out, 0, sizeof out);
    zux_param_get_str(args, name, out);
}

// The caller owns the record. Used as l_record(...).get() inside a call, the temporary lives until
// that statement ends, so the pointer is valid during the call and freed right after it.
std::unique_ptr<MacFilterList> l_record(int32_t id, const char *name) {
    std::unique_ptr<MacFilterList> rec(new MacFilterList{});
    rec->listId = id;
    macFilterCopyText(rec->name, name, MACF_NAME_MAX);
    return rec;
}

}  // namespace

int zux_VelacsMacFilterSetEnable(ZuxEnv *, ZuxParams *args) {
    int32_t v = 0;
    if (!paramFlag(args, "enable", v)) return -1;
    swMacFilterSetEnable(v);
    if (v)
        logEvent<LOG_MACF_ENABLE>();
    else
        logEvent<LOG_MACF_DISABLE>();
    return ZUX_HTTP_REPLY_DONE;
}
ZUX_HANDLER_DOC(l_cmds, zux_VelacsMacFilterSetEnable, "enable:int", "17893 applied; -1 enable other than 0 or 1");

int zux_VelacsMacFilterAddMacList(ZuxEnv *, ZuxParams *args) {
    char name[256];
    l_str(args, "macListName", name);
    swMacListAdd(l_record(l_int(args, "macListId"), name).get());
    return ZUX_HTTP_REPLY_DONE;
}
ZUX_HANDLER_DOC(l_cmds, zux_VelacsMacFilterAddMacList, "macListName:text macListId:int", "17893");

// The old name yields the id of the list to change, and the record carries the new name under that
// id.
int zux_VelacsMacFilterModifyMacList(ZuxEnv *, ZuxParams *args) {
    char name[256], old[256];
    l_str(args, "macListName", name);
    l_str(args, "oldListName", old);
    int32_t id = 0;
    swMacListName2Id(old, &id);
    swMacListModify(l_record(id, name).get());
    return ZUX_HTTP_REPLY_DONE;
}
ZUX_HANDLER_DOC(l_cmds, zux_VelacsMacFilterModifyMacList, "macListName:text oldListName:text", "17893");

int zux_VelacsMacFilterDelMacList(ZuxEnv *, ZuxParams *args) {
    char name[256];
    l_str(args, "macListName", name);
    int32_t id = 0;
    swMacListName2Id(name, &id);
    swMacListDel(id);
    return ZUX_HTTP_REPLY_DONE;
}
ZUX_HANDLER_DOC(l_cmds, zux_VelacsMacFilterDelMacList, "macListName:text", "17893");

int zux_VelacsMacFilterAddMacAddr(ZuxEnv *, ZuxParams *args) {
    char name[256], text[256];
    l_str(args, "macListName", name);
    l_str(args, "macAddr", text);
    // Refused with -1 when the list name is unknown. The controller chooses the address id itself;
    // without one, 0 is passed.
    if (macFilterAddAddrText(name, text, uint32_t(l_int(args, "macAddrId"))) != 0) return -1;
    return ZUX_HTTP_REPLY_DONE;
}
ZUX_HANDLER_DOC(l_cmds, zux_VelacsMacFilterAddMacAddr, "macListName:text macAddr:text macAddrId:int", "17893 applied; -1 refused");

int zux_VelacsMacFilterModifyMacAddr(ZuxEnv *, ZuxParams *args) {
    char name[256], text[256], oldText[256];
    l_str(args, "macListName", name);
    l_str(args, "macAddr", text);
    l_str(args, "oldMacAddr", oldText);
    if (macFilterModifyAddrText(name, oldText, text) != 0) return -1;
    return ZUX_HTTP_REPLY_DONE;
}
ZUX_HANDLER_DOC(l_cmds, zux_VelacsMacFilterModifyMacAddr, "macListName:text macAddr:text oldMacAddr:text", "17893 applied; -1 refused");

int zux_VelacsMacFilterDelMacAddr(ZuxEnv *, ZuxParams *args) {
    char name[256], oldText[256];
    l_str(args, "macListName", name);
    l_str(args, "oldMacAddr", oldText);
    // There is no result to test: macFilterDelAddrText returns 0 on every path.
    macFilterDelAddrText(name, oldText);
    return ZUX_HTTP_REPLY_DONE;
}
ZUX_HANDLER_DOC(l_cmds, zux_VelacsMacFilterDelMacAddr, "macListName:text oldMacAddr:text", "17893");

// All associations come in one text, which macFilterApplyAssocText takes apart. The zeroed buffer
// makes a missing parameter an empty text.
int zux_VelacsMacFilterSetAssoc(ZuxEnv *, ZuxParams *args) {
    char text[2048] = {};
    zux_param_get_jumbo_str(args, "association", text);
    macFilterApplyAssocText(text);
    return ZUX_HTTP_REPLY_DONE;
}
ZUX_HANDLER_DOC(l_cmds, zux_VelacsMacFilterSetAssoc, "association:text", "17893 (groups of four lines: SSID, list, action, band)");

int swMacFilterVelacsRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

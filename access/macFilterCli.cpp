/*
 * Serves the command line for the MAC filter: its switch, the named address lists, their binding
 * to SSIDs, and its part of the running configuration. Changing commands build a record and pass
 * it to the swMac calls, finding existing lists by name first. Printing commands walk the shared
 * pointer tables directly and hold ucMacFilterMutex while they do so. The three address functions
 * near the end take plain text, because the controller's handlers call them as well.
 */
#include <cstdio>
#include <cstring>

#include "access/swMacFilter.h"
#include "core/cli_core.h"
#include "core/cmdRow.h"
#include "core/logCodes.h"
#include "core/palLock.h"
#include "pal/conv.h"
#include "access/macFilterDbg.h"

namespace {

CmdTable l_cmds;

// The high four bits of the radio id carry the band: 0x20 gives 2 and prints 2.4GHz, 0x50 gives 5
// and prints 5GHz. Any other value prints 5GHz too. l_assoc sets these two ids.
const char *l_band(int32_t radioId) { return (radioId >> 4) == 2 ? "2.4GHz" : "5GHz"; }

// Reads a name parameter; longer than 32 characters reads as too long.
bool l_name(ZuxParams *args, const char *key, char (&out)[MACF_NAME_MAX + 1]) {
    // The zeroed buffer turns a missing parameter into an empty name, which is accepted here. The
    // copy below takes MACF_NAME_MAX + 1 bytes and so includes the terminator.
    char buf[256] = {};
    zux_param_get_str(args, key, buf);
    if (std::strlen(buf) > size_t(MACF_NAME_MAX)) return false;
    std::memcpy(out, buf, sizeof out);
    return true;
}

// Unlike l_name, this shortens an overlong name to MACF_NAME_MAX characters and does not refuse
// it. The list commands use it for names they are about to store.
void l_nameCut(ZuxParams *args, const char *key, char (&out)[MACF_NAME_MAX + 1]) {
    char buf[256] = {};
    zux_param_get_str(args, key, buf);
    std::memset(out, 0, sizeof out);
    macFilterCopyText(out, buf, MACF_NAME_MAX);
}

// Reads the list through a shared pointer, so the caller must hold ucMacFilterMutex.
void l_showList(ZuxEnv *env, const MacFilterList *l) {
    zux_printf(env, "maclist %s info:\n", l->name);
    zux_printf(env, "with %d mac addresses in list\n", l->count);
    if (l->count == 0) {
        zux_print(env, "\tempty!\n");
        return;
    }
    // Prints three addresses to a row. The cells start as empty strings, so with four addresses
    // the second row shows one address and two blank columns.
    for (int i = 0; i < l->count; i += 3) {
        char t[3][18] = {};
        for (int k = 0; k < 3 && i + k < l->count; ++k) ether2str(l->entries[i + k].mac, t[k], 0);
        zux_printf(env, "%s\t%s\t%s\n", t[0], t[1], t[2]);
    }
}

void l_logEnable(int32_t value) {
    if (value)
        logEvent<LOG_MACF_ENABLE>();
    else
        logEvent<LOG_MACF_DISABLE>();
}

// Builds one request for both binding and unbinding. Action and band must be valid even when
// unbinding, although the command then removes the list. For deny, req.allow simply keeps its
// initial 0.
int l_assoc(ZuxParams *args, bool unbind) {
    MacFilterAssoc req{};
    char action[64] = {}, band[64] = {};
    zux_param_get_str(args, "action", action);
    zux_param_get_str(args, "band", band);
    if (!l_name(args, "ssid", req.ssid) || !l_name(args, "macListName", req.listName)) return -1;
    if (std::strcmp(action, "allow") == 0) {
        req.allow = 1;
    } else if (std::strcmp(action, "deny") != 0) {
        MACF_ERR("action:%s error must be allow or deny\n", action);
        return -1;
    }
    if (std::strcmp(band, "2.4GHz") == 0) {
        req.radioId = 0x20;
    } else if (std::strcmp(band, "5GHz") == 0) {
        req.radioId = 0x50;
    } else {
        MACF_ERR("band error, must be 2.4GHz or 5GHz\n");
        return -1;
    }
    // Typing the MACF_NO_LIST name in the binding command also unbinds. For the "no" form the
    // typed list name is overwritten, so the request always carries the same marker.
    if (unbind || std::strcmp(req.listName, MACF_NO_LIST) == 0) {
        std::strcpy(req.listName, MACF_NO_LIST);
        return swMacListUnBandVap(&req);
    }
    return swMacListBandVap(&req);
}

}  // namespace

int zux_Cli_MacFilterShow(ZuxEnv *env, ZuxParams *) {
    // Held to the end of the function, as the tables and the records they point to are read up to
    // the last line.
    PalLock g(ucMacFilterMutex());
    int32_t enable = 0;
    ucMacFilterGetEnable(&enable);
    zux_print(env, "macfilter status:\n");
    zux_printf(env, "\t%s\n", enable ? "enabled" : "disabled");
    zux_print(env, "maclist in system:\n");
    MacFilterList *const *lists = ucMacFilterGetMacListTable();
    if (!lists[0]) zux_print(env, "\tempty!\n");
    // The tables are filled from the front: the first null pointer ends the walk, and the
    // MACF_LIST_MAX limit ends it when the table is full.
    for (int i = 0; i < MACF_LIST_MAX && lists[i]; ++i) zux_printf(env, "\t %s\n", lists[i]->name);
    zux_print(env, "association in system:\n");
    MacFilterAssoc *const *as = ucMacFilterGetAssociationTable();
    // Associations whose list name is MACF_NO_LIST are bound to no list and are left out.
    for (int i = 0; i < MACF_ASSOC_MAX && as[i]; ++i)
        if (std::strcmp(as[i]->listName, MACF_NO_LIST) != 0)
            zux_printf(env, "\t%s ssid:%s-->%s in %s mode\n", l_band(as[i]->radioId), as[i]->ssid, as[i]->listName,
                       as[i]->allow ? "allow" : "deny");
    if (!as[0]) zux_print(env, "\tempty!\n");
    return 0;
}
CLI_CMD(l_cmds, zux_Cli_MacFilterShow, CliMode::Privileged, "show mac-filter", "Show the MAC filter");

// Only the spellings "all" and "ALL" select every list; "All" is compared as a list name. A name
// that matches nothing prints nothing and still returns 0.
int zux_Cli_MacFilterMacListShow(ZuxEnv *env, ZuxParams *args) {
    char name[256] = {};
    zux_param_get_str(args, "maclistName", name);
    PalLock g(ucMacFilterMutex());
    MacFilterList *const *lists = ucMacFilterGetMacListTable();
    const bool all = std::strcmp(name, "all") == 0 || std::strcmp(name, "ALL") == 0;
    for (int i = 0; i < MACF_LIST_MAX && lists[i]; ++i)
        if (all || std::strcmp(lists[i]->name, name) == 0) l_showList(env, lists[i]);
    return 0;
}
CLI_CMD(l_cmds, zux_Cli_MacFilterMacListShow, CliMode::Privileged, "show mac-filter mac-list {maclistName:text}",
        "Show a MAC list (all: every list)");

// Takes the list in slot 0 on every round until that slot is null, relying on the delete to bring
// the next list forward.
int zux_Cli_MacFilterCleanAllList(ZuxEnv *env, ZuxParams *) {
    for (;;) {
        char name[MACF_NAME_MAX + 1] = {};
        int32_t id = 0;
        {
            // The delete takes the mutex itself: it is not held around it.
            PalLock g(ucMacFilterMutex());
            MacFilterList *const *lists = ucMacFilterGetMacListTable();
            if (!lists[0]) break;
            // Name and id are copied while the mutex is held, because the record must not be
            // touched after it is released.
            std::memcpy(name, lists[0]->name, sizeof name);
            id = lists[0]->listId;
        }
        zux_printf(env, "maclist %s removed\n", name);
        // Without this exit a list that cannot be deleted would be picked again on every round,
        // and the loop would not end.
        if (swMacListDel(id) != 0) break;
    }
    return 0;
}
CLI_CMD(l_cmds, zux_Cli_MacFilterCleanAllList, CliMode::Config, "no mac-filter all-lists",
        "Remove every MAC list");

// Serves both commands below: their patterns supply enable as 1 or 0. A missing parameter reads as
// 0 and turns the filter off.
int zux_Cli_MacFilterEnable(ZuxEnv *, ZuxParams *args) {
    int32_t value = 0;
    zux_param_get_int(args, "enable", &value);
    swMacFilterSetEnable(value);
    l_logEnable(value);
    return 0;
}
CLI_CMD(l_cmds, zux_Cli_MacFilterEnable, CliMode::Config, "mac-filter enable {enable=1}", "Turn the MAC filter on");
CLI_CMD(l_cmds, zux_Cli_MacFilterEnable, CliMode::Config, "no mac-filter enable {enable=0}",
        "Turn the MAC filter off");

int zux_Cli_MacFilterAddMacList(ZuxEnv *, ZuxParams *args) {
    MacFilterList *rec = new MacFilterList{};
    l_nameCut(args, "maclistName", rec->name);
    swMacListAdd(rec);
    delete rec;
    return 0;
}
CLI_CMD(l_cmds, zux_Cli_MacFilterAddMacList, CliMode::Config, "mac-filter mac-list {maclistName:text}",
        "Add a MAC list");

int zux_Cli_MacFilterDelMacList(ZuxEnv *, ZuxParams *args) {
    char name[256] = {};
    zux_param_get_str(args, "maclistName", name);
    int32_t id = 0;
    swMacListName2Id(name, &id);
    swMacListDel(id);
    return 0;
}
CLI_CMD(l_cmds, zux_Cli_MacFilterDelMacList, CliMode::Config, "no mac-filter mac-list {maclistName:text}",
        "Remove a MAC list");

// The old name is used only to find the list id. The record then carries that id with the new
// name, so the id says which list to change and the name what to call it.
int zux_Cli_MacFilterModifyMacList(ZuxEnv *, ZuxParams *args) {
    char old[256] = {};
    zux_param_get_str(args, "oldmaclistName", old);
    int32_t id = 0;
    swMacListName2Id(old, &id);
    MacFilterList *rec = new MacFilterList{};
    rec->listId = id;
    l_nameCut(args, "newmaclistName", rec->name);
    swMacListModify(rec);
    delete rec;
    return 0;
}
CLI_CMD(l_cmds, zux_Cli_MacFilterModifyMacList, CliMode::Config,
        "mac-filter mac-list {oldmaclistName:text} rename {newmaclistName:text}", "Rename a MAC list");

int zux_Cli_MacFilterMacListAddMacAddr(ZuxEnv *, ZuxParams *args) {
    char name[256] = {}, text[64] = {};
    zux_param_get_str(args, "maclistName", name);
    zux_param_get_str(args, "macAddr", text);
    // Addresses typed here are passed with macAddrId 0; the controller's handler passes the id it
    // was given.
    return macFilterAddAddrText(name, text, 0);
}
CLI_CMD(l_cmds, zux_Cli_MacFilterMacListAddMacAddr, CliMode::Config,
        "mac-filter mac-list {maclistName:text} mac-rules {macAddr:mac}", "Add an address to a MAC list");

int zux_Cli_MacFilterMacListDelMacAddr(ZuxEnv *, ZuxParams *args) {
    char name[256] = {}, text[64] = {};
    zux_param_get_str(args, "maclistName", name);
    zux_param_get_str(args, "macAddr", text);
    return macFilterDelAddrText(name, text);
}
CLI_CMD(l_cmds, zux_Cli_MacFilterMacListDelMacAddr, CliMode::Config,
        "no mac-filter mac-list {maclistName:text} mac-rules {macAddr:mac}", "Remove an address from a MAC list");

int zux_Cli_MacFilterMacListModifyMacAddr(ZuxEnv *, ZuxParams *args) {
    char name[256] = {}, oldText[64] = {}, newText[64] = {};
    zux_param_get_str(args, "maclistName", name);
    zux_param_get_str(args, "oldAddr", oldText);
    zux_param_get_str(args, "newAddr", newText);
    return macFilterModifyAddrText(name, oldText, newText);
}
CLI_CMD(l_cmds, zux_Cli_MacFilterMacListModifyMacAddr, CliMode::Config,
        "mac-filter mac-list {maclistName:text} change-rules {oldAddr:mac} {newAddr:mac}",
        "Change an address of a MAC list");

int zux_Cli_MacFilterAssociation(ZuxEnv *, ZuxParams *args) { return l_assoc(args, false); }
CLI_CMD(l_cmds, zux_Cli_MacFilterAssociation, CliMode::Config,
        "mac-filter mac-list {macListName:text} association {band:word} {ssid:text} {action:word}",
        "Bind a MAC list to an SSID (list ++++ unbinds)");

int zux_Cli_MacFilterUnassociation(ZuxEnv *, ZuxParams *args) { return l_assoc(args, true); }
CLI_CMD(l_cmds, zux_Cli_MacFilterUnassociation, CliMode::Config,
        "no mac-filter mac-list {macListName:text} association {band:word} {ssid:text} {action:word}",
        "Unbind the MAC list of an SSID");

// The lines come in the order in which they can be entered again: the switch, each list followed
// by its addresses, then the associations, which refer to lists by name.
int zux_Cli_MacFilterConfig_get(ZuxEnv *env, ZuxParams *args) {
    int32_t type = -1;
    zux_param_get_int(args, "config_type", &type);
    if (type != 1) return -1;
    // Fetched before the mutex is taken. The result is this function's own vector, so it can be
    // used below whatever happens to the shared table.
    const std::vector<MacFilterAssoc> as = swMacFilterAssociationsInSsidOrder();
    PalLock g(ucMacFilterMutex());
    int32_t enable = 0;
    ucMacFilterGetEnable(&enable);
    if (enable) zux_print(env, "mac-filter enable");
    MacFilterList *const *lists = ucMacFilterGetMacListTable();
    for (int i = 0; i < MACF_LIST_MAX && lists[i]; ++i) {
        zux_printf(env, "mac-filter mac-list \"%s\"", lists[i]->name);
        for (int k = 0; k < lists[i]->count; ++k) {
            char mac[18];
            ether2str(lists[i]->entries[k].mac, mac, 0);
            zux_printf(env, "mac-filter mac-list \"%s\" mac-rules %s", lists[i]->name, mac);
        }
    }
    for (const MacFilterAssoc &a : as) {
        char ssid[256];
        // The SSID stands between the band and the action on the line, so it has to be written as
        // a single CLI word. A binding then reads: mac-filter mac-list "staff" association 5GHz
        // office allow.
        conv2CliStr(a.ssid, -1, ssid, sizeof ssid);
        zux_printf(env, "mac-filter mac-list \"%s\" association %s %s %s", a.listName, l_band(a.radioId), ssid,
                   a.allow ? "allow" : "deny");
    }
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_Cli_MacFilterConfig_get, "config_type:int", "0 its lines of the running configuration printed; -1 config_type missing or not 1");

// The list must exist: an unknown name gives -1 before anything is added. The command line and the
// controller both come through here, and differ in the macAddrId they pass.
int macFilterAddAddrText(const char *listName, const char *mac, uint32_t macAddrId) {
    int32_t id = 0;
    if (swMacListName2Id(listName, &id) != 0) {
        MACF_ERR("maclistName:%s not found\n", listName);
        return -1;
    }
    MacFilterEntry e{};
    e.macAddrId = macAddrId;
    e.listId = uint32_t(id);
    str2ether(mac, e.mac);
    swMacListAddMacAddress(&e);
    return 0;
}

int macFilterModifyAddrText(const char *listName, const char *oldMac, const char *newMac) {
    int32_t id = 0;
    if (swMacListName2Id(listName, &id) != 0) {
        MACF_ERR("maclistName:%s not found\n", listName);
        return -1;
    }
    uint8_t old[6] = {};
    str2ether(oldMac, old);
    MacFilterEntry e{};
    // The old address serves only to find the row's id. The record sent on pairs that id with the
    // new address, so the two must not be swapped.
    swMacAddrlistNameAndAddr2Id(listName, old, &e.macAddrId);
    e.listId = uint32_t(id);
    str2ether(newMac, e.mac);
    swMacListModifyMacAddress(&e);
    return 0;
}

// The row is identified by macAddrId alone, looked up from the list name and the address; the
// record's own list id and address stay zero.
int macFilterDelAddrText(const char *listName, const char *mac) {
    uint8_t m[6] = {};
    str2ether(mac, m);
    MacFilterEntry e{};
    swMacAddrlistNameAndAddr2Id(listName, m, &e.macAddrId);
    swMacListDelMacAddress(&e);
    return 0;
}

// The producer is registered as text, so the string must follow the function's name, including its
// capital C in "Cli".
int swMacFilterCliRegister() {
    cli_running_config_register(kCoreProcess, 0, "zux_Cli_MacFilterConfig_get", 50);
    return cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
}

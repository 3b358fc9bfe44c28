/*
 * Answers the MAC filter's web requests: the on/off switch, the lists, the addresses in them and
 * the lists bound to SSIDs. A handler reads args, calls the swMac functions to make the change,
 * then answers through a reply builder, so a request that changes a table gets the rows back as
 * they then stand. The table builders read the module's shared tables under ucMacFilterMutex, and
 * the replies start from l_head. Once the JSON is printed, getters return 0 and setters
 * ZUX_HTTP_REPLY_DONE; -1 means that nothing was printed.
 */
#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "access/swMacFilter.h"
#include "core/cmdRow.h"
#include "core/jsonPrint.h"
#include "core/logCodes.h"
#include "core/palLock.h"
#include "core/paramFlag.h"
#include "pal/conv.h"
#include "access/macFilterDbg.h"

namespace {

// Named by the ZUX_HANDLER_DOC rows below and handed over by swMacFilterHttpRegister, so it has to
// be declared ahead of both.
CmdTable l_cmds;

using Json = JsonOwner;

// The return code is not looked at, so a parameter that leaves v untouched reads as 0.
int32_t l_int(ZuxParams *args, const char *name) {
    int32_t v = 0;
    zux_param_get_int(args, name, &v);
    return v;
}

// The common head: "success", "timeout", "error", then "data" of the kind given.
Json l_head(cJSON **data, bool array) {
    // *data points into root and is valid only while root lives. A null root tells the caller that
    // memory ran out; *data must not be used then.
    Json root(cJSON_CreateObject());
    if (!root) return root;
    cJSON_AddBoolToObject(root.get(), "success", 1);
    cJSON_AddBoolToObject(root.get(), "timeout", 0);
    cJSON_AddNumberToObject(root.get(), "error", 0);
    *data = array ? cJSON_AddArrayToObject(root.get(), "data") : cJSON_AddObjectToObject(root.get(), "data");
    // Without "data" the whole object is given up, so callers have just the one pointer to test.
    if (!*data) root.reset();
    return root;
}

// Takes over root, so the tree is freed on return. rc is passed through only after the print.
int l_send(ZuxEnv *env, Json root, int rc) {
    if (!root) return -1;
    httpJsonPrint(env, root.get());
    return rc;
}

void l_others(cJSON *root, int max) {
    cJSON *o = cJSON_AddObjectToObject(root, "others");
    if (o) cJSON_AddNumberToObject(o, "max_rules", max);
}

int l_statusReply(ZuxEnv *env, int32_t value, int rc) {
    cJSON *data = nullptr;
    Json root = l_head(&data, false);
    // Any value but 0 reads as "on". If the string cannot be added, root is dropped and l_send
    // turns that into -1.
    if (root && !cJSON_AddStringToObject(data, "status", value ? "on" : "off")) root.reset();
    return l_send(env, std::move(root), rc);
}

int l_listsReply(ZuxEnv *env, int rc) {
    cJSON *data = nullptr;
    Json root = l_head(&data, true);
    if (!root) return -1;
    {
        // The rows are read through pointers into the shared table, so the lock covers the whole
        // walk. The block ends before l_send, so printing does not hold the lock.
        PalLock g(ucMacFilterMutex());
        MacFilterList *const *t = ucMacFilterGetMacListTable();
        // The first null slot ends the walk, so the table must have no gaps: a list behind one
        // would not be shown.
        for (int i = 0; i < MACF_LIST_MAX && t[i]; ++i) {
            cJSON *o = cJSON_CreateObject();
            if (!o) return -1;
            // From here root owns o, so a later return of -1 also frees the rows built so far.
            cJSON_AddItemToArray(data, o);
            cJSON_AddNumberToObject(o, "listId", t[i]->listId);
            cJSON_AddNumberToObject(o, "key", t[i]->listId);
            cJSON_AddStringToObject(o, "listName", t[i]->name);
            cJSON_AddNumberToObject(o, "nMacCount", t[i]->count);
        }
    }
    l_others(root.get(), MACF_LIST_MAX);
    return l_send(env, std::move(root), rc);
}

// Entries of the list of that name (none: an empty "data").
int l_entriesReply(ZuxEnv *env, const char *listName, int32_t listId, int rc) {
    // A non-null listName selects by name, and an empty one finds nothing; listId counts only when
    // listName is null.
    cJSON *data = nullptr;
    Json root = l_head(&data, true);
    if (!root) return -1;
    {
        PalLock g(ucMacFilterMutex());
        MacFilterList *l = nullptr;
        bool found = listName ? listName[0] && ucMacFilterGetMacListByName(listName, &l) == 0
                              : ucMacFilterGetMacListById(listId, &l) == 0;
        // found is tested first, because l may still be null when no list was looked up or
        // matched.
        for (int i = 0; found && i < l->count; ++i) {
            cJSON *o = cJSON_CreateObject();
            if (!o) return -1;
            cJSON_AddItemToArray(data, o);
            // Six pairs of hex digits, five separators and the terminator: 12 + 5 + 1 = 18.
            char mac[18];
            ether2str(l->entries[i].mac, mac, 1);
            cJSON_AddStringToObject(o, "mac", mac);
            cJSON_AddNumberToObject(o, "key", l->entries[i].macAddrId);
            cJSON_AddStringToObject(o, "maclistName", l->name);
            cJSON_AddNumberToObject(o, "maclistId", l->entries[i].listId);
        }
    }
    l_others(root.get(), MACF_ADDR_MAX);
    return l_send(env, std::move(root), rc);
}

int l_assocReply(ZuxEnv *env, int rc) {
    cJSON *data = nullptr;
    Json root = l_head(&data, true);
    if (!root) return -1;
    PalLock g(ucMacFilterMutex());
    const int32_t show5g = swMacFilterGet5gFlag();
    MacFilterAssoc *const *t = ucMacFilterGetAssociationTable();
    for (int i = 0; i < MACF_ASSOC_MAX && t[i]; ++i) {
        // The high four bits carry the band, as macFilterApplyAssocText packs them: 0x20 >> 4 = 2
        // and 0x50 >> 4 = 5. A row with another value is still shown, but without a "band" member.
        const int band = t[i]->radioId >> 4;
        // Bindings on 5GHz are left out while the flag is 0, so the reply can hold fewer rows than
        // the table.
        if (band == 5 && !show5g) continue;
        cJSON *o = cJSON_CreateObject();
        if (!o) return -1;
        cJSON_AddItemToArray(data, o);
        if (band == 2) cJSON_AddStringToObject(o, "band", "2.4GHz");
        if (band == 5) cJSON_AddStringToObject(o, "band", "5GHz");
        cJSON_AddStringToObject(o, "ssid", t[i]->ssid);
        cJSON_AddStringToObject(o, "maclist", t[i]->listName);
        cJSON_AddNumberToObject(o, "maclistId", t[i]->listId);
        cJSON_AddNumberToObject(o, "action", t[i]->allow);
    }
    // cJSON has copied the strings by now, so the print needs neither the table nor its lock.
    g.release();
    return l_send(env, std::move(root), rc);
}

// A string member, or null.
const char *l_member(const cJSON *obj, const char *key) {
    // cJSON_IsString answers false for the null of a missing key. The text returned belongs to obj
    // and goes when obj is deleted.
    const cJSON *it = cJSON_GetObjectItem(obj, key);
    return cJSON_IsString(it) && it->valuestring ? it->valuestring : nullptr;
}

void l_logEnable(int32_t value) {
    if (value)
        logEvent<LOG_MACF_ENABLE>();
    else
        logEvent<LOG_MACF_DISABLE>();
}

// "newMacAddr": the list's id and the parsed address; -1 after the message.
int l_addrParam(ZuxParams *args, int32_t *listId, char (&listName)[MACF_NAME_MAX + 1], uint8_t *mac) {
    char text[256] = {};
    zux_param_get_str(args, "newMacAddr", text);
    // j owns the strings behind name and addr, so the caller gets copies and no pointer into the
    // tree.
    Json j(cJSON_Parse(text));
    if (!j) {
        MACF_ERR("Add MacAddr: root is NULL.\n");
        return -1;
    }
    const char *name = l_member(j.get(), "listName");
    if (!name) {
        MACF_ERR("Add MacAddr: listName Error.\n");
        return -1;
    }
    const char *addr = l_member(j.get(), "mac_addr");
    if (!addr) {
        MACF_ERR("Add MacAddr: mac addr Error.\n");
        return -1;
    }
    // The length test has to come first: it keeps the strcpy below within listName, which holds
    // MACF_NAME_MAX characters and the terminator.
    if (std::strlen(name) > size_t(MACF_NAME_MAX) || swMacListName2Id(name, listId) != 0) {
        MACF_ERR("maclistName:%s not found\n", name);
        return -1;
    }
    std::strcpy(listName, name);
    str2ether(addr, mac);
    return 0;
}

// "newMacList": the name cut to 32 characters; -1 after the message.
int l_listParam(ZuxParams *args, MacFilterList *rec) {
    char text[256] = {};
    zux_param_get_str(args, "newMacList", text);
    Json j(cJSON_Parse(text));
    if (!j) {
        MACF_ERR("root is NULL.\n");
        return -1;
    }
    const char *name = l_member(j.get(), "maclistName");
    if (!name) {
        MACF_ERR("maclistName is NULL.\n");
        return -1;
    }
    macFilterCopyText(rec->name, name, MACF_NAME_MAX);
    return 0;
}

}  // namespace

// Applies groups of four lines: SSID, list, action, band. Home, Kids, 1 and 5GHz, each ended by a
// newline, give ssid Home, listName Kids, allow 1 and radioId 0x50. Groups take effect one by one,
// so those already applied stay when a later one is skipped or incomplete. Null input counts as
// empty text and changes nothing.
void macFilterApplyAssocText(const char *input) {
    std::string text(input ? input : "");
    // A group cut in the middle here is not applied, because it no longer has four complete lines.
    if (text.size() > 2047) text.resize(2047);
    size_t pos = 0;
    auto line = [&](std::string &out) {
        const size_t end = text.find('\n', pos);
        // A line counts only with its newline, so a last line without one ends the work and its
        // group is dropped.
        if (end == std::string::npos) return false;
        out = text.substr(pos, end - pos);
        pos = end + 1;
        return true;
    };
    for (;;) {
        std::string ssid, list, action, band;
        if (!line(ssid) || !line(list) || !line(action) || !line(band)) return;
        // The four lines are already consumed, so continue goes on at the next group's SSID. The
        // limit also bounds the two copies below to MACF_NAME_MAX + 1 bytes, terminator included.
        if (ssid.size() > size_t(MACF_NAME_MAX) || list.size() > size_t(MACF_NAME_MAX)) continue;
        MacFilterAssoc req{};
        std::memcpy(req.ssid, ssid.c_str(), ssid.size() + 1);
        std::memcpy(req.listName, list.c_str(), list.size() + 1);
        req.allow = std::atoi(action.c_str());
        // Any other band text gives radioId 0; the group is still passed on.
        req.radioId = band == "2.4GHz" ? 0x20 : band == "5GHz" ? 0x50 : 0;
        // At most the first four characters of list are compared with MACF_NO_LIST; a match
        // removes the binding instead of making one.
        if (list.compare(0, 4, MACF_NO_LIST) == 0)
            swMacListUnBandVap(&req);
        else
            swMacListBandVap(&req);
    }
}

int zux_HttpMacFilterGetEnable(ZuxEnv *env, ZuxParams *) {
    int32_t v = 0;
    swMacFilterGetEnable(&v);
    return l_statusReply(env, v, 0);
}
ZUX_HANDLER_DOC(l_cmds, zux_HttpMacFilterGetEnable, "", "0; -1 no memory for the reply");

int zux_HttpMacFilterSetEnable(ZuxEnv *env, ZuxParams *args) {
    int32_t v = 0;
    // A refused value returns before the switch, the log event and the reply, so nothing has
    // changed.
    if (!paramFlag(args, "enable", v)) return -1;
    swMacFilterSetEnable(v);
    l_logEnable(v);
    return l_statusReply(env, v, ZUX_HTTP_REPLY_DONE);
}
ZUX_HANDLER_DOC(l_cmds, zux_HttpMacFilterSetEnable, "enable:int", "17893 applied; -1 enable other than 0 or 1, or no memory for the reply");

int zux_HttpMacFilterGetMacList(ZuxEnv *env, ZuxParams *) { return l_listsReply(env, 0); }
ZUX_HANDLER_DOC(l_cmds, zux_HttpMacFilterGetMacList, "", "0; -1 no memory for the reply");

int zux_HttpMacFilterAddMacList(ZuxEnv *env, ZuxParams *args) {
    std::unique_ptr<MacFilterList> rec(new MacFilterList{});
    if (l_listParam(args, rec.get()) != 0) return -1;
    swMacListAdd(rec.get());
    return l_listsReply(env, ZUX_HTTP_REPLY_DONE);
}
ZUX_HANDLER_DOC(l_cmds, zux_HttpMacFilterAddMacList, "newMacList:text", "17893 applied; -1 newMacList not a JSON object with maclistName, or no memory for the reply");

int zux_HttpMacFilterModifyMacList(ZuxEnv *env, ZuxParams *args) {
    std::unique_ptr<MacFilterList> rec(new MacFilterList{});
    // The id picks the list to change, while newMacList carries its new name.
    rec->listId = l_int(args, "macListId");
    if (l_listParam(args, rec.get()) != 0) return -1;
    swMacListModify(rec.get());
    return l_listsReply(env, ZUX_HTTP_REPLY_DONE);
}
ZUX_HANDLER_DOC(l_cmds, zux_HttpMacFilterModifyMacList, "macListId:int newMacList:text", "17893 applied; -1 newMacList not a JSON object with maclistName, or no memory for the reply");

int zux_HttpMacFilterDelMacList(ZuxEnv *env, ZuxParams *args) {
    swMacListDel(l_int(args, "macListId"));
    return l_listsReply(env, ZUX_HTTP_REPLY_DONE);
}
ZUX_HANDLER_DOC(l_cmds, zux_HttpMacFilterDelMacList, "macListId:int", "17893 applied; -1 no memory for the reply");

int zux_HttpMacFilterGetMacAddr(ZuxEnv *env, ZuxParams *args) {
    char name[256] = {};
    zux_param_get_str(args, "macListName", name);
    // name is an array and so never null here: the lookup goes by name, and an empty parameter
    // gives an empty "data".
    return l_entriesReply(env, name, 0, 0);
}
ZUX_HANDLER_DOC(l_cmds, zux_HttpMacFilterGetMacAddr, "macListName:text", "0; -1 no memory for the reply");

int zux_HttpMacFilterAddMacAddr(ZuxEnv *env, ZuxParams *args) {
    MacFilterEntry e{};
    int32_t id = 0;
    char name[MACF_NAME_MAX + 1] = {};
    // The address is written straight into e. id and name stand for the same list: the id goes
    // into the change, the name selects the rows of the reply.
    if (l_addrParam(args, &id, name, e.mac) != 0) return -1;
    e.listId = uint32_t(id);
    swMacListAddMacAddress(&e);
    return l_entriesReply(env, name, 0, ZUX_HTTP_REPLY_DONE);
}
ZUX_HANDLER_DOC(l_cmds, zux_HttpMacFilterAddMacAddr, "newMacAddr:text", "17893 applied; -1 newMacAddr not a JSON object with listName (a list's) and mac_addr, or no memory for the reply");

int zux_HttpMacFilterModifyMacAddr(ZuxEnv *env, ZuxParams *args) {
    MacFilterEntry e{};
    int32_t id = 0;
    char name[MACF_NAME_MAX + 1] = {};
    if (l_addrParam(args, &id, name, e.mac) != 0) return -1;
    e.listId = uint32_t(id);
    e.macAddrId = uint32_t(l_int(args, "macAddrId"));
    swMacListModifyMacAddress(&e);
    return l_entriesReply(env, name, 0, ZUX_HTTP_REPLY_DONE);
}
ZUX_HANDLER_DOC(l_cmds, zux_HttpMacFilterModifyMacAddr, "newMacAddr:text macAddrId:int", "17893 applied; -1 newMacAddr not a JSON object with listName (a list's) and mac_addr, or no memory for the reply");

int zux_HttpMacFilterDelMacAddr(ZuxEnv *env, ZuxParams *args) {
    MacFilterEntry e{};
    e.macAddrId = uint32_t(l_int(args, "macAddrId"));
    swMacListDelMacAddress(&e);
    // e.listId starts at 0 and is read after the delete, so the reply shows the list whose id that
    // call left in e.
    return l_entriesReply(env, nullptr, int32_t(e.listId), ZUX_HTTP_REPLY_DONE);
}
ZUX_HANDLER_DOC(l_cmds, zux_HttpMacFilterDelMacAddr, "macAddrId:int", "17893 applied; -1 no memory for the reply");

int zux_HttpMacFilterGetAssoc(ZuxEnv *env, ZuxParams *) { return l_assocReply(env, 0); }
ZUX_HANDLER_DOC(l_cmds, zux_HttpMacFilterGetAssoc, "", "0; -1 no memory for the reply");

int zux_HttpMacFilterSetAssoc(ZuxEnv *env, ZuxParams *args) {
    // Room for 2047 characters and the terminator, the same length that macFilterApplyAssocText
    // cuts to.
    char text[2048] = {};
    zux_param_get_jumbo_str(args, "association", text);
    macFilterApplyAssocText(text);
    return l_assocReply(env, ZUX_HTTP_REPLY_DONE);
}
ZUX_HANDLER_DOC(l_cmds, zux_HttpMacFilterSetAssoc, "association:text", "17893 applied (groups of four lines: SSID, list, action, band); -1 no memory for the reply");

int swMacFilterHttpRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

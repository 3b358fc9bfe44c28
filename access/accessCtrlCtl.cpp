/*
 * Applies add, delete and modify requests for access-control entries that arrive as one JSON text.
 * The handler parses the text, picks the action from "operation", and for add and modify builds a
 * complete entry from the JSON before it calls the service. A malformed member therefore stops the
 * request before anything is changed. A modify replaces the whole entry: lists left out of the
 * JSON become empty.
 */
#include <arpa/inet.h>
#include <cjson/cJSON.h>

#include <cstring>
#include <memory>
#include <string>

#include "access/swAccessCtrl.h"
#include "core/cmdRow.h"
#include "core/jsonPrint.h"
#include "core/logCodes.h"
#include "pal/conv.h"

namespace {

CmdTable l_cmds;


uint32_t l_mask(uint32_t p) { return p == 0 ? 0 : p >= 32 ? 0xFFFFFFFFu : 0xFFFFFFFFu << (32 - p); }

// A string member of at most max characters; null otherwise.
const char *l_string(const cJSON *o, const char *key, size_t max) {
    const cJSON *it = cJSON_GetObjectItem(o, key);
    if (!cJSON_IsString(it) || !it->valuestring || strnlen(it->valuestring, max + 1) > max) return nullptr;
    return it->valuestring;
}

int l_Json2Item(const cJSON *o, AccessCtrlSubnet *s) {
    const char *ip = l_string(o, "ipAddr", 16);
    const cJSON *m = cJSON_GetObjectItem(o, "ipMask");
    uint32_t net = 0;
    if (!ip || IpStr2Int(ip, &net) != 0 || !cJSON_IsNumber(m) || m->valuedouble < 0 || m->valuedouble > 32 ||
        m->valuedouble != double(int(m->valuedouble)))
        return -1;
    s->prefix = uint32_t(m->valuedouble);
    s->address = ntohl(net) & l_mask(s->prefix);
    return 0;
}

// A missing list is allowed and stays empty. The size is checked before any item is written, and
// count is set only after every item has converted.
int l_Json2ItemGroup(const cJSON *root, const char *key, AccessCtrlSubnetList *l) {
    const cJSON *arr = cJSON_GetObjectItem(root, key);
    if (!arr) return 0;
    if (!cJSON_IsArray(arr)) return -1;
    const int n = cJSON_GetArraySize(arr);
    if (n > ACCESS_CTRL_SUBNET_MAX) return -1;
    for (int i = 0; i < n; ++i)
        if (l_Json2Item(cJSON_GetArrayItem(arr, i), &l->items[i]) != 0) return -1;
    l->count = uint32_t(n);
    return 0;
}

// On -1 the entry may be partly filled, so callers must drop it.
int l_CsJson2AccessCtrlEntry(const cJSON *root, AccessCtrlEntry *e) {
    std::memset(e, 0, sizeof *e);
    const char *name = l_string(root, "ruleName", 32);
    const char *mode = l_string(root, "mode", 16);
    if (!name || !accessCtrlNameValid(name) || !mode) return -1;
    std::memcpy(e->name, name, std::strlen(name));
    if (std::strcmp(mode, "allow") == 0)
        e->mode = 1;
    else if (std::strcmp(mode, "block") == 0)
        e->mode = 0;
    else
        return -1;
    if (l_Json2ItemGroup(root, "subnets", &e->subnets) != 0) return -1;
    return l_Json2ItemGroup(root, "exceptSubnets", &e->exceptSubnets);
}

}  // namespace

// The parsed tree must outlive the switch, because the old name used there points into it and is
// not a copy.
int zux_velacs_accessCtrl_entry(ZuxEnv *, ZuxParams *args) {
    std::string text;
    if (zux_param_get_jumbo_str(args, "accessCtrl_entry", text) != 0) return -1;
    JsonOwner root(cJSON_Parse(text.c_str()));
    if (!root || !cJSON_IsObject(root.get())) return -1;
    const cJSON *op = cJSON_GetObjectItem(root.get(), "operation");
    if (!cJSON_IsNumber(op)) return -1;
    AccessCtrlEntry e;
    switch (int(op->valuedouble)) {
        case 1: return l_CsJson2AccessCtrlEntry(root.get(), &e) == 0 ? swAccessCtrlEntryAdd(&e) : -1;
        case 2: {
            const char *old = l_string(root.get(), "oldRuleName", 32);
            return old ? swAccessCtrlEntryDel(old) : -1;
        }
        case 3: {
            const char *old = l_string(root.get(), "oldRuleName", 32);
            if (!old || l_CsJson2AccessCtrlEntry(root.get(), &e) != 0) return -1;
            // The old name selects the entry while e carries ruleName, so one request can rename
            // an entry and change its contents.
            const int rc = swAccessCtrlEntryMod(&e, old);
            // Logged only when the change was made.
            if (rc == 0) logEvent<LOG_ACL_MOD_ENTRY>(old);
            return rc;
        }
        default: return -1;
    }
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_accessCtrl_entry, "accessCtrl_entry:text", "0; -1 accessCtrl_entry not a JSON object with operation (1 add, 2 delete, 3 modify), ruleName, mode (allow or block), subnets and exceptSubnets (ipAddr, ipMask) and, to delete or modify, oldRuleName, or a refused change");

int accessCtrlVelacsRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

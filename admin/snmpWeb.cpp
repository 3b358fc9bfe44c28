// SNMP web page handlers. Replies never carry a community: a stored one is
// shown as a mask, and a set that sends the mask back keeps it.
#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "admin/swSnmp.h"
#include "core/cmdRow.h"
#include "core/jsonPrint.h"
#include "core/logCodes.h"
#include "core/paramFlag.h"

namespace {

// Turns the SNMP form into a settings record and the record into a JSON reply. A set reads the
// current record first, because it needs it for switching off, for communities sent back as the
// mask and for spotting an unchanged form. Both handlers answer through zux_http_snmp_print, which
// puts the mask in place of the communities.
CmdTable l_cmds;

constexpr const char *kCommunityMask = "********";

// An empty community stays empty, so the page can tell one that isn't set from one that is hidden.
const char *masked(const char *community) { return community[0] ? kCommunityMask : ""; }

int zux_http_snmp_print(ZuxEnv *env, const SnmpCfg *c, int result) {
    // zux_http_snmpGet passes a null record when the settings can't be read; the test then ends
    // the call before a reply is built from unset memory.
    if (!env || !c) {
        std::printf("[%s:%d]parameters error.\r\n", __func__, __LINE__);
        return -1;
    }
    cJSON *root = cJSON_CreateObject();
    cJSON_AddNumberToObject(root, "errCode", result);
    cJSON_AddBoolToObject(root, "success", result == 0);
    cJSON *data = cJSON_AddObjectToObject(root, "data");
    cJSON_AddBoolToObject(data, "snmpEnable", c->snmpEnable != 0);
    cJSON_AddBoolToObject(data, "remoteEnable", c->remoteEnable != 0);
    cJSON_AddStringToObject(data, "sysContact", c->sysContact);
    cJSON_AddStringToObject(data, "sysName", c->sysName);
    cJSON_AddStringToObject(data, "sysLocation", c->sysLocation);
    cJSON_AddStringToObject(data, "getCommunity", masked(c->getCommunity));
    cJSON_AddStringToObject(data, "getSource", c->getSource);
    cJSON_AddStringToObject(data, "setCommunity", masked(c->setCommunity));
    cJSON_AddStringToObject(data, "setSource", c->setSource);
    httpJsonPrint(env, root);
    cJSON_Delete(root);
    return 0;
}

// A text of the form; false when it is longer than the record holds (it is
// refused, never cut).
bool formText(ZuxParams *args, const char *name, char (&dst)[kSnmpTextMax + 1]) {
    std::string v;
    // An absent field leaves dst as it was, which is empty because the caller zeroed the record.
    if (zux_param_get_jumbo_str(args, name, v) != 0) return true;  // absent: empty
    if (v.size() > kSnmpTextMax) return false;
    std::memcpy(dst, v.c_str(), v.size() + 1);
    return true;
}

}  // namespace

int zux_http_snmpSet(ZuxEnv *env, ZuxParams *args) {
    SnmpCfg current, next;
    if (swSnmpGetCfg(&current) != 0) return -1;
    // Zeroing also clears the bytes after each text's end, which the memcmp below compares along
    // with the texts.
    std::memset(&next, 0, sizeof next);
    uint32_t enable = 0;
    if (!paramFlag(args, "snmpEnable", enable)) return -1;
    if (enable == 0) {
        if (current.snmpEnable == 0) return zux_http_snmp_print(env, &current, 0);
        // Switching off keeps the stored texts and the remote flag, and ignores the other fields
        // of the form.
        next = current;
        next.snmpEnable = 0;
        logEvent<LOG_SNMP_DISABLE>();
    } else {
        next.snmpEnable = enable;
        if (!paramFlag(args, "remoteEnable", next.remoteEnable)) return -1;
        bool fits = formText(args, "sysContact", next.sysContact) && formText(args, "sysName", next.sysName) &&
                    formText(args, "sysLocation", next.sysLocation) &&
                    formText(args, "getCommunity", next.getCommunity) && formText(args, "getSource", next.getSource) &&
                    formText(args, "setCommunity", next.setCommunity) && formText(args, "setSource", next.setSource);
        // A text that is too long refuses the whole form: the reply has error -1 and shows the
        // stored settings, and nothing is written.
        if (!fits) {
            zux_http_snmp_print(env, &current, -1);
            return 17893;
        }
        // The mask must be swapped for the stored community before the comparison and the write;
        // otherwise the eight asterisks would become the community. Copying the full array keeps
        // the bytes after the end equal too.
        if (std::strcmp(next.getCommunity, kCommunityMask) == 0)
            std::memcpy(next.getCommunity, current.getCommunity, sizeof next.getCommunity);
        if (std::strcmp(next.setCommunity, kCommunityMask) == 0)
            std::memcpy(next.setCommunity, current.setCommunity, sizeof next.setCommunity);
        if (std::memcmp(&next, &current, sizeof next) == 0) return zux_http_snmp_print(env, &current, 0);
        logEvent<LOG_SNMP_SET_PARAMS>();
    }
    const int rc = swSnmpSetCfg(&next);
    // The result of the write sets errCode and success, so a refused write still returns 17893 and
    // the page learns of it from the reply.
    zux_http_snmp_print(env, &next, rc);
    return 17893;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_snmpSet, "snmpEnable:int remoteEnable:int sysContact:text sysName:text sysLocation:text getCommunity:text getSource:text setCommunity:text setSource:text", "17893 applied or refused (the reply's result says which); 0 nothing to change; -1 a flag other than 0 or 1, or the settings unreadable");

int zux_http_snmpGet(ZuxEnv *env, ZuxParams *) {
    SnmpCfg c;
    const int rc = swSnmpGetCfg(&c);
    zux_http_snmp_print(env, rc == 0 ? &c : nullptr, rc);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_snmpGet, "", "0");

int snmpHttpRegister() { return cmdRegister(ZUX_MOD_SNMP, l_cmds); }

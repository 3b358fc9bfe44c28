/*
 * Answers the controller's get and set requests for three groups of a radio's settings with one
 * flat JSON object. Both paths start in l_read, which checks radioID and loads the radio's current
 * record. A set then lays the request's parameters over that record with radioReadGroup and hands
 * the whole record to swRadioSetConfig, so parameters that were not sent keep their values. A
 * failure at any of these steps returns -1 and prints nothing.
 */
#include "wlan/radioCtl.h"

#include <cjson/cJSON.h>

#include <memory>

#include "core/cmdRow.h"
#include "core/jsonPrint.h"
#include "wlan/radioWeb.h"
#include "wlan/swRadio.h"

namespace {

// Every ZUX_HANDLER_DOC line below names this table, and zuxXcsRadioInit hands it over for
// registration.
CmdTable l_cmds;


// The new number belongs to the object once added, so it is freed with the root.
void l_num(cJSON *o, const char *k, double v) { cJSON_AddItemToObject(o, k, cJSON_CreateNumber(v)); }
void l_bool(cJSON *o, const char *k, bool v) { cJSON_AddItemToObject(o, k, cJSON_CreateBool(v)); }

// Prints the fields of one group only. If the root object cannot be created nothing is printed,
// and the caller still returns its usual result.
void l_reply(ZuxEnv *env, RadioGroup g, const RadioConfig &r) {
    JsonOwner root(cJSON_CreateObject());
    if (!root) return;
    cJSON *o = root.get();
    switch (g) {
        case RadioGroup::Basic:
            l_num(o, "radioId", r.radioID);
            l_bool(o, "radioEnable", r.enable != 0);
            l_num(o, "wirelessMode", r.mode);
            l_num(o, "chanWidth", r.chanWidth);
            l_num(o, "channel", r.channel);
            l_num(o, "txPower", r.txPower);
            break;
        case RadioGroup::Advance:
            l_num(o, "beaconinter", r.beacon);
            l_num(o, "dtimperiod", r.dtim);
            l_num(o, "rtsshreshold", r.rts);
            l_num(o, "fragshreshold", r.frag);
            // Only the value 1 prints as true here, while radioEnable and the enable of the
            // station-limit group are true for any value but 0.
            l_bool(o, "airtimeFairness", r.atf == 1);
            break;
        case RadioGroup::Lb:
            // The key is radioID here but radioId in the basic group, which matters to a reader
            // that compares keys by case.
            l_num(o, "radioID", r.radioID);
            l_bool(o, "enable", r.lbEnable != 0);
            l_num(o, "maxAssocClient", r.maxSta);
            break;
    }
    httpJsonPrint(env, o);
}

// The record is cleared and given its radioID before the read, because swRadioGetConfig gets the
// radio to look up through that field.
bool l_read(ZuxParams *args, RadioConfig &r) {
    int32_t id = 0;
    r = RadioConfig{};
    // The high nibble must be 2 or 5: 0x21 (33) gives 2 and passes, 0x30 (48) gives 3 and is
    // refused.
    if (zux_param_get_int(args, "radioID", &id) != 0 || id < 0 || id > 0xFF || ((id >> 4) != 2 && (id >> 4) != 5))
        return false;
    r.radioID = uint8_t(id);
    return swRadioGetConfig(&r) == 0;
}

int l_get(ZuxEnv *env, ZuxParams *args, RadioGroup g) {
    RadioConfig r;
    if (!l_read(args, r)) return -1;
    l_reply(env, g, r);
    return 0;
}

int l_set(ZuxEnv *env, ZuxParams *args, RadioGroup g) {
    RadioConfig r;
    // The order matters: the record is loaded, then changed, then applied, and the first failure
    // stops the chain, so a half-read request never reaches swRadioSetConfig.
    if (!l_read(args, r) || radioReadGroup(args, g, true, r) != 0 || swRadioSetConfig(&r) != 0) return -1;
    // The reply is built from the record just applied, without reading it again.
    l_reply(env, g, r);
    // The advanced group alone answers ZUX_HTTP_REPLY_DONE on success; the other two answer 0.
    // Callers have to accept both.
    return g == RadioGroup::Advance ? ZUX_HTTP_REPLY_DONE : 0;
}

}  // namespace

// The six handlers only choose the group; the work is in l_get and l_set.
int zux_xcs_radio_get_basic(ZuxEnv *env, ZuxParams *args) { return l_get(env, args, RadioGroup::Basic); }
ZUX_HANDLER_DOC(l_cmds, zux_xcs_radio_get_basic, "radioID:int", "0; -1 radioID names no radio");
int zux_xcs_radio_set_basic(ZuxEnv *env, ZuxParams *args) { return l_set(env, args, RadioGroup::Basic); }
ZUX_HANDLER_DOC(l_cmds, zux_xcs_radio_set_basic, "radioID:int mode:int chanwidth:int power:int enable:int channel:int", "0; -1 radioID names no radio, a value out of range (channel: 0 or a 1-based index into the region's channels) or a refused change");
int zux_xcs_radio_get_advance(ZuxEnv *env, ZuxParams *args) { return l_get(env, args, RadioGroup::Advance); }
ZUX_HANDLER_DOC(l_cmds, zux_xcs_radio_get_advance, "radioID:int", "0; -1 radioID names no radio");
int zux_xcs_radio_set_advance(ZuxEnv *env, ZuxParams *args) { return l_set(env, args, RadioGroup::Advance); }
ZUX_HANDLER_DOC(l_cmds, zux_xcs_radio_set_advance, "radioID:int beacon:int dtim:int rts:int frag:int atf:int", "17893 applied; -1 radioID names no radio, a value out of range or a refused change");
int zux_xcs_radio_get_lb(ZuxEnv *env, ZuxParams *args) { return l_get(env, args, RadioGroup::Lb); }
ZUX_HANDLER_DOC(l_cmds, zux_xcs_radio_get_lb, "radioID:int", "0; -1 radioID names no radio");
int zux_xcs_radio_set_lb(ZuxEnv *env, ZuxParams *args) { return l_set(env, args, RadioGroup::Lb); }
ZUX_HANDLER_DOC(l_cmds, zux_xcs_radio_set_lb, "radioID:int enable:int maxsta:int", "0; -1 radioID names no radio, a value out of range or a refused change");

int zuxXcsRadioInit() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

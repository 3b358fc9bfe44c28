/*
 * Serves the web's get and set requests for three groups of radio settings, and holds the
 * parameter reading that the controller handlers use too. A request loads the radio's record by
 * radioID, a set overlays the sent parameters and applies the whole record, and the reply wraps
 * the group's fields in a success envelope. Unlike the controller handlers, these reply to a
 * refused request as well, so the caller learns the outcome from the success field.
 */
#include "wlan/radioWeb.h"

#include <cjson/cJSON.h>

#include <memory>

#include "core/cmdRow.h"
#include "core/jsonPrint.h"
#include "wlan/swRadio.h"
#include "wlan/swRegion.h"

namespace {

// Filled by the ZUX_HANDLER_DOC lines below and registered by zuxHttpRadioInit.
CmdTable l_cmds;


bool l_validBand(int32_t id) { return id >= 0 && id <= 0xFF && ((id >> 4) == 2 || (id >> 4) == 5); }

// A byte field takes 0 to 255; anything else refuses the request rather than
// being cut to another value.
bool l_u8(ZuxParams *args, const char *name, uint8_t &field) {
    int32_t v;
    // A parameter that is missing is no error: the field keeps what the loaded record held, so a
    // request may send only what it changes.
    if (zux_param_get_int(args, name, &v) != 0) return true;
    if (v < 0 || v > 0xFF) return false;
    field = uint8_t(v);
    return true;
}

// Returns true on every path, so a value that a flag filters out is skipped without refusing the
// request, and the field keeps its old value. onlyAbove0 skips 0 and negatives, only0OrAbove skips
// negatives only.
bool l_u32(ZuxParams *args, const char *name, uint32_t &field, bool onlyAbove0 = false, bool only0OrAbove = false) {
    int32_t v;
    if (zux_param_get_int(args, name, &v) != 0) return true;
    if (onlyAbove0 && v <= 0) return true;
    if (only0OrAbove && v < 0) return true;
    field = uint32_t(v);
    return true;
}

// Only 1 reads as "on"; any other value reads as "off".
const char *l_onOff(uint32_t v) { return v == 1 ? "on" : "off"; }

// The caller owns the returned object until it is added to a root. Null means that it could not be
// created.
cJSON *l_data(RadioGroup g, const RadioConfig &r) {
    cJSON *d = cJSON_CreateObject();
    if (!d) return nullptr;
    switch (g) {
        case RadioGroup::Basic:
            cJSON_AddItemToObject(d, "status", cJSON_CreateString(l_onOff(r.enable)));
            cJSON_AddItemToObject(d, "wirelessmode", cJSON_CreateNumber(r.mode));
            cJSON_AddItemToObject(d, "chwidth", cJSON_CreateNumber(r.chanWidth));
            cJSON_AddItemToObject(d, "channel", cJSON_CreateNumber(r.channel));
            cJSON_AddItemToObject(d, "txpower", cJSON_CreateNumber(r.txPower));
            break;
        case RadioGroup::Advance:
            cJSON_AddItemToObject(d, "beaconinter", cJSON_CreateNumber(r.beacon));
            cJSON_AddItemToObject(d, "dtimperiod", cJSON_CreateNumber(r.dtim));
            cJSON_AddItemToObject(d, "rtsshreshold", cJSON_CreateNumber(r.rts));
            cJSON_AddItemToObject(d, "fragshreshold", cJSON_CreateNumber(r.frag));
            cJSON_AddItemToObject(d, "atf", cJSON_CreateString(l_onOff(r.atf)));
            break;
        case RadioGroup::Lb:
            cJSON_AddItemToObject(d, "lb_enable", cJSON_CreateString(l_onOff(r.lbEnable)));
            cJSON_AddItemToObject(d, "max_client", cJSON_CreateNumber(r.maxSta));
            break;
    }
    return d;
}

void l_reply(ZuxEnv *env, RadioGroup g, const RadioConfig &r, bool success) {
    JsonOwner root(cJSON_CreateObject());
    if (!root) return;
    cJSON_AddItemToObject(root.get(), "success", cJSON_CreateBool(success));
    cJSON_AddItemToObject(root.get(), "timeout", cJSON_CreateBool(false));
    // This field follows success: 1 when the request worked and 0 when it was refused.
    cJSON_AddItemToObject(root.get(), "error", cJSON_CreateNumber(success ? 1 : 0));
    // Adding the data hands it to the root, which then frees it. Without data the envelope is
    // still sent.
    if (cJSON *d = l_data(g, r)) cJSON_AddItemToObject(root.get(), "data", d);
    httpJsonPrint(env, root.get());
}

bool l_read(ZuxParams *args, RadioConfig &r) {
    int32_t id = 0;
    r = RadioConfig{};
    if (zux_param_get_int(args, "radioID", &id) != 0 || !l_validBand(id)) return false;
    r.radioID = uint8_t(id);
    return swRadioGetConfig(&r) == 0;
}

int l_get(ZuxEnv *env, ZuxParams *args, RadioGroup g) {
    RadioConfig r;
    const bool ok = l_read(args, r);
    // A failed read may leave the id or part of a record behind, so the reply is built from a
    // fresh one.
    if (!ok) r = RadioConfig{};
    l_reply(env, g, r, ok);
    return 0;
}

int l_set(ZuxEnv *env, ZuxParams *args, RadioGroup g) {
    RadioConfig r;
    bool ok = l_read(args, r);
    if (!ok) r = RadioConfig{};
    // Runs even after a failed read, so that the refusal shows the values asked for. The result
    // can only turn ok to false, never back to true.
    if (radioReadGroup(args, g, false, r) != 0) ok = false;
    // Applied only when both the read and the parameters were good.
    if (ok && swRadioSetConfig(&r) != 0) ok = false;
    l_reply(env, g, r, ok);
    return ok ? ZUX_HTTP_REPLY_DONE : 0;
}

}  // namespace

// On -1 the record may be partly changed, since fields read before the bad one have already been
// written. Callers must then drop it and not apply it.
int radioReadGroup(ZuxParams *args, RadioGroup group, bool controller, RadioConfig &r) {
    bool ok = true;
    switch (group) {
        case RadioGroup::Basic: {
            ok = l_u8(args, "mode", r.mode) && l_u8(args, "chanwidth", r.chanWidth) && l_u8(args, "power", r.txPower) &&
                 l_u32(args, "enable", r.enable);
            int32_t ch;
            if (ok && zux_param_get_int(args, "channel", &ch) == 0) {
                // The web sends a channel number and it is stored as it is. A 0 takes this path
                // for the controller too, since its indexes start at 1.
                if (!controller || ch == 0) {
                    ok = ch >= 0 && ch <= 0xFF;
                    if (ok) r.channel = uint8_t(ch);
                } else {
                    // The controller counts from 1 and the table from 0: channel 3 for radio 0x21
                    // looks up entry 2 of the 2.4 GHz table. A negative index gives -1 without a
                    // lookup.
                    const int number = ch > 0 ? swRegionGetChannelByIndex((r.radioID >> 4) == 2 ? 2 : 5, ch - 1) : -1;
                    // A lookup that finds no channel, or one too large for the byte field, refuses
                    // the request.
                    ok = number > 0 && number <= 0xFF;
                    if (ok) r.channel = uint8_t(number);
                }
            }
            break;
        }
        case RadioGroup::Advance:
            // For the web a fragmentation threshold of 0 or below is skipped and the old one
            // stays; the controller's value is taken as sent.
            ok = l_u32(args, "beacon", r.beacon) && l_u32(args, "dtim", r.dtim) && l_u32(args, "rts", r.rts) &&
                 l_u32(args, "frag", r.frag, !controller) && l_u32(args, "atf", r.atf);
            break;
        case RadioGroup::Lb:
            // A negative station limit from the web leaves the old limit in place, while 0 is
            // stored.
            ok = l_u32(args, "enable", r.lbEnable) && l_u32(args, "maxsta", r.maxSta, false, !controller);
            break;
    }
    return ok ? 0 : -1;
}

int zux_http_radio_get_basic(ZuxEnv *env, ZuxParams *args) { return l_get(env, args, RadioGroup::Basic); }
ZUX_HANDLER_DOC(l_cmds, zux_http_radio_get_basic, "radioID:int", "0 (the reply's success says whether radioID names a radio)");
int zux_http_radio_set_basic(ZuxEnv *env, ZuxParams *args) { return l_set(env, args, RadioGroup::Basic); }
ZUX_HANDLER_DOC(l_cmds, zux_http_radio_set_basic, "radioID:int mode:int chanwidth:int power:int enable:int channel:int", "17893 applied; 0 refused (the reply's success is false)");
int zux_http_radio_get_advance(ZuxEnv *env, ZuxParams *args) { return l_get(env, args, RadioGroup::Advance); }
ZUX_HANDLER_DOC(l_cmds, zux_http_radio_get_advance, "radioID:int", "0 (the reply's success says whether radioID names a radio)");
int zux_http_radio_set_advance(ZuxEnv *env, ZuxParams *args) { return l_set(env, args, RadioGroup::Advance); }
ZUX_HANDLER_DOC(l_cmds, zux_http_radio_set_advance, "radioID:int beacon:int dtim:int rts:int frag:int atf:int", "17893 applied; 0 refused (the reply's success is false)");
int zux_http_radio_get_lb(ZuxEnv *env, ZuxParams *args) { return l_get(env, args, RadioGroup::Lb); }
ZUX_HANDLER_DOC(l_cmds, zux_http_radio_get_lb, "radioID:int", "0 (the reply's success says whether radioID names a radio)");
int zux_http_radio_set_lb(ZuxEnv *env, ZuxParams *args) { return l_set(env, args, RadioGroup::Lb); }
ZUX_HANDLER_DOC(l_cmds, zux_http_radio_set_lb, "radioID:int enable:int maxsta:int", "17893 applied; 0 refused (the reply's success is false)");

// Must run before the web handlers can be found by name.
int zuxHttpRadioInit() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

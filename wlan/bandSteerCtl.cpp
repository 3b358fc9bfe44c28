/*
 * Answers the controller's band-steering requests with one JSON object. A set starts from the
 * stored record, overlays the parameters that were sent, stores it and prints the outcome through
 * the same function as a get. Both handlers therefore share one reply format, with an empty object
 * standing for failure.
 */
#include "wlan/bandSteerCtl.h"

#include <cjson/cJSON.h>

#include <cstdio>

#include "core/cmdRow.h"
#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "core/paramFlag.h"
#include "wlan/swBandSteer.h"

#define BS_DBG(fmt, ...) AP_DEBUG(stderr, debugBandsteer, AP_TAGGED("bandsteer", "debug"), fmt __VA_OPT__(, ) __VA_ARGS__)

namespace {

CmdTable l_cmds;

// Takes ownership of root and deletes it even when printing fails, so callers must not touch it
// afterwards. The text comes from cJSON's allocator and goes back through cJSON_free.
void _print_cJSON(ZuxEnv *env, cJSON *root) {
    if (!root) return;
    char *text = cJSON_Print(root);
    if (text) {
        BS_DBG("gen json string: %s\n", text);
        zux_print(env, text);
        cJSON_free(text);
    }
    cJSON_Delete(root);
}

// A byte-sized setting; absent keeps the stored value, a larger one refuses.
bool l_byte(ZuxParams *args, const char *name, uint8_t &field) {
    int32_t v;
    if (zux_param_get_int(args, name, &v) != 0) return true;
    // Both ends are checked before the cast, which would turn -1 into 255 and 256 into 0.
    if (v < 0 || v > 0xFF) return false;
    field = uint8_t(v);
    return true;
}

}  // namespace

void _print_bandsteer(ZuxEnv *env, const BandSteerCfg *record, int ok) {
    cJSON *root = cJSON_CreateObject();
    if (!root) return;
    if (ok && record) {
        cJSON_AddItemToObject(root, "enable", cJSON_CreateBool(record->enable != 0));
        cJSON_AddItemToObject(root, "connectionThreshold", cJSON_CreateNumber(record->threshold));
        cJSON_AddItemToObject(root, "differenceThreshold", cJSON_CreateNumber(record->gap));
        cJSON_AddItemToObject(root, "maxFailures", cJSON_CreateNumber(record->maxreject));
    }
    _print_cJSON(env, root);
}

int zux_xcs_bandsteer_get(ZuxEnv *env, ZuxParams *) {
    BandSteerCfg c{};
    const bool ok = swBandSteerGetConfig(&c) == 0;
    // A failed read still returns 0; the empty object is the sign of failure.
    _print_bandsteer(env, &c, ok);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_xcs_bandsteer_get, "", "0");

// A refused set answers the empty object and -1, so the controller does not
// take it for applied.
int zux_xcs_bandsteer_set(ZuxEnv *env, ZuxParams *args) {
    BandSteerCfg c{};
    if (swBandSteerGetConfig(&c) != 0) return -1;
    bool ok = paramFlag(args, "status", c.enable);
    // The numbers are read only when steering ends up on, so a request that turns it off keeps the
    // stored ones and ignores any sent along.
    if (ok && c.enable != 0)
        ok = l_byte(args, "threshold", c.threshold) && l_byte(args, "gap", c.gap) && l_byte(args, "maxreject", c.maxreject);
    BS_DBG("set bandsteer enable: %d, threshold: %d, gap: %d, max reject: %d\n", int(c.enable), c.threshold, c.gap,
           c.maxreject);
    ok = ok && swBandSteerSetConfig(&c) == 0;
    _print_bandsteer(env, &c, ok);
    return ok ? 0 : -1;
}
ZUX_HANDLER_DOC(l_cmds, zux_xcs_bandsteer_set, "status:int threshold:int gap:int maxreject:int", "0; -1 a value out of range or a refused change");

int bandSteerXcsRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

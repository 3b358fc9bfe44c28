/*
 * Takes a bandwidth limit for one SSID from the controller (JSON text) or from the CLI (typed
 * parameters), puts it into a BandWidthCtrlItem and merges that into the stored SSID record. Both
 * paths read, change and store the record inside swMssidRunLocked. The controller path then hands
 * the limit to the driver at once. The CLI path accepts only an SSID that is not enabled and just
 * stores the limit, which reaches the driver when the SSID module enables the SSID and calls
 * swBandWidthCtrlSetByIfname.
 */
#include "wlan/swBandWidth.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/cmdRow.h"
#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "core/logCodes.h"
#include "engine/cli_grammar.h"
#include "pal/product.h"
#include "platform/adWlanVap.h"
#include "wlan/swMssid.h"

// fmt must be a string literal, because it is joined to the prefix. The prefix's own %s and %d
// come first, so AP_DEBUG has to supply those two values itself.
#define BW_DBG(fmt, ...) \
    AP_DEBUG(stdout, debugBandwidth, "<bandWidthCtrl>[debug]%s(): %d  -> ", fmt __VA_OPT__(, ) __VA_ARGS__)

namespace {

CmdTable l_cliCmds, l_ctlCmds;

// Key names match without regard to case and the first match wins. A null object gives null, which
// the cJSON_Is* checks of the caller turn into a refusal.
const cJSON *l_member(const cJSON *object, const char *name) {
    for (const cJSON *c = object ? object->child : nullptr; c; c = c->next)
        if (c->string && strcasecmp(c->string, name) == 0) return c;
    return nullptr;
}

}  // namespace

int swBandWidthCtrlSetByIfname(const MssidConfig *ssid) {
    if (!ssid) {
        BW_DBG("param error\n\r\n");
        return -1;
    }
    // A disabled SSID counts as success: its limit stays in the record and is sent when the SSID
    // is enabled.
    if (ssid->status != 1) {
        BW_DBG("ssid disable\n\r\n");
        return 0;
    }
    // Unless enable is exactly 1, the driver gets "0" for both directions, whatever rates the
    // record still holds. A uint32_t has at most ten digits, so 16 bytes suffice.
    char up[16] = "0", down[16] = "0";
    if (ssid->rateLimit.enable == 1) {
        std::snprintf(up, sizeof up, "%u", ssid->rateLimit.up);
        std::snprintf(down, sizeof down, "%u", ssid->rateLimit.down);
    }
    BW_DBG("set command: wl -i %s bandwidth %s %s\n\r\n", ssid->bssif, up, down);
    int rc = adWlanBssBandWidth(ssid->bssif, up, down);
    // The high half of the radio ID tells the band, so 0x20 is logged as 2.4G and 0x50 as 5G.
    const char *band = (ssid->radioID >> 4) == 2 ? "2.4G" : "5G";
    if (rc == 0)
        logEvent<LOG_BWLIMIT_SET_UPLIMIT_DOWNLIMIT>(ssid->essid, band, int(ssid->rateLimit.up), int(ssid->rateLimit.down));
    else
        logEvent<LOG_BWLIMIT_FAIL_SET_UPLIMIT_DOWNLIMIT>(ssid->essid, band, int(ssid->rateLimit.up), int(ssid->rateLimit.down));
    return rc;
}

// Radio and name are the lookup key; the rest of ssid is then filled from the store and only the
// rate limit is replaced. A caller that stores the result must hold the module lock from before
// this call.
int swBandWidthToSSID(const BandWidthCtrlItem *item, MssidConfig *ssid) {
    if (!item || !ssid) return -1;
    ssid->radioID = item->radioID;
    std::memset(ssid->essid, 0, sizeof ssid->essid);
    std::memcpy(ssid->essid, item->ssidName, strnlen(item->ssidName, 32));
    if (swMssidGetConfigByEssid(ssid) != 0) {
        BW_DBG("failed to get config by essid: %s\n\r\n", item->ssidName);
        return -1;
    }
    ssid->rateLimit.enable = item->enable;
    ssid->rateLimit.up = item->upLimit;
    ssid->rateLimit.down = item->downLimit;
    return 0;
}

int l_handleBandWidthCtrlOneItem(const cJSON *object) {
    BandWidthCtrlItem item{};
    const cJSON *v = l_member(object, "enable");
    if (!v) {
        BW_DBG("can not get eanble value\n\r\n");
        return -1;
    }
    // Only a JSON true enables the limit; the number 1 or the text "true" gives 0.
    item.enable = cJSON_IsTrue(v) ? 1 : 0;
    v = l_member(object, "downLimit");
    if (!cJSON_IsNumber(v)) {
        BW_DBG("downLimit is error\r\n");
        return -1;
    }
    // valueint is cJSON's int form of the number: fractions are dropped and values beyond the int
    // range are capped.
    item.downLimit = uint32_t(v->valueint);
    v = l_member(object, "upLimit");
    if (!cJSON_IsNumber(v)) {
        BW_DBG("upLimit is error\r\n");
        return -1;
    }
    item.upLimit = uint32_t(v->valueint);
    v = l_member(object, "radioId");
    // radioId is an index from 0 to getRadioNum() - 1 and becomes a radio ID only after this
    // check.
    if (!cJSON_IsNumber(v) || v->valueint < 0 || v->valueint >= getRadioNum()) {
        BW_DBG("radioId is error\r\n");
        return -1;
    }
    item.radioID = ucRadioIndexToId(v->valueint);
    v = l_member(object, "ssidName");
    // At most 31 characters pass, so the zeroed item keeps a terminator after the copy.
    if (!cJSON_IsString(v) || !v->valuestring || std::strlen(v->valuestring) > 31) {
        BW_DBG("WLAN_MAX_ESSID_LEN is error %p\r\n", static_cast<const void *>(v));
        return -1;
    }
    std::memcpy(item.ssidName, v->valuestring, strnlen(v->valuestring, 32));
    MssidConfig rec{};
    // Read, changed and stored by the SSID module under its lock, so that an
    // apply sequence in between cannot be undone by this store.
    const int rc = swMssidRunLocked([&] {
        if (swBandWidthToSSID(&item, &rec) != 0) return -1;
        return swMssidStoreConfig(&rec) != 0 ? -1 : 0;
    });
    if (rc != 0) return -1;
    return swBandWidthCtrlSetByIfname(&rec);
}

int zux_velacs_bandWidthSet(ZuxEnv *, ZuxParams *ptr_args) {
    void *p = nullptr;
    uint16_t len = 0;
    if (zux_param_get_ptr(ptr_args, "bandWidthCtrlItem", &p, &len) != 0) {
        BW_DBG("get param bandWidthConfig fail\r\n");
        return -1;
    }
    if (!p) {
        BW_DBG("param portalConfig buf NULL\r\n");
        return -1;
    }
    // The parser reads up to a terminating zero, so the parameter has to be zero-terminated text.
    cJSON *tree = cJSON_Parse(static_cast<const char *>(p));
    if (!tree) {
        BW_DBG("parse buf to json fail:%s\r\n", static_cast<const char *>(p));
        return -1;
    }
    int rc = l_handleBandWidthCtrlOneItem(tree);
    // The item holds copies of the values, so the tree can go before the result is looked at.
    cJSON_Delete(tree);
    if (rc != 0) {
        BW_DBG("item is error\r\n");
        return -1;
    }
    return 0;
}
ZUX_HANDLER_DOC(l_ctlCmds, zux_velacs_bandWidthSet, "bandWidthCtrlItem:text", "0; -1 bandWidthCtrlItem missing or not a JSON object of enable, downLimit, upLimit, radioId and ssidName, or a refused change");

int zux_cli_mssid_bandWidthCtrlSet(ZuxEnv *ptr_env, ZuxParams *ptr_args) {
    char name[33] = {0};
    int32_t status = 0, radio = 0;
    uint32_t down = 0, up = 0;
    if (zux_param_get_str(ptr_args, "ssid", name) != 0) {
        BW_DBG("unable to get cli ssidName\n\r\n");
        return -1;
    }
    if (zux_param_get_int(ptr_args, "status", &status) != 0) {
        BW_DBG("unable to get cli enable\n\r\n");
        return -1;
    }
    if (zux_param_get_uint(ptr_args, "downLimit", &down) != 0) {
        BW_DBG("unable to get cli downLimit\n\r\n");
        return -1;
    }
    if (zux_param_get_uint(ptr_args, "upLimit", &up) != 0) {
        BW_DBG("unable to get cli upLimit\n\r\n");
        return -1;
    }
    if (zux_param_get_int(ptr_args, "radioPort", &radio) != 0) {
        BW_DBG("unable to get cli radioId\n\r\n");
        return -1;
    }
    BandWidthCtrlItem item{};
    std::memcpy(item.ssidName, name, strnlen(name, 32));
    item.enable = uint32_t(status);
    item.upLimit = up;
    item.downLimit = down;
    // Taken as the radio ID itself, unlike the controller's radioId, which is an index.
    item.radioID = uint8_t(radio);
    return swMssidRunLocked([&] {
        MssidConfig rec{};
        if (swBandWidthToSSID(&item, &rec) != 0) return -1;
        // The new limit is only in the local rec so far, so refusing here leaves the store
        // unchanged.
        if (rec.status == 1) {
            zux_print(ptr_env, "ssid is enable, please disable it first\n");
            return -1;
        }
        return swMssidStoreConfig(&rec);
    });
}
// The words enable and disable only set the status parameter. The handler also needs ssid and
// radioPort, which this grammar does not name.
CLI_CMD(l_cliCmds, zux_cli_mssid_bandWidthCtrlSet, CliMode::Ssid,
        "bandwidth (enable {status=1} | disable {status=0}) up {upLimit:uint} down {downLimit:uint}",
        "Limit the SSID's bandwidth (kbit/s)");

int bandWidthCtrlCliRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cliCmds); }

int bandWidthCtrlVelacsRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_ctlCmds); }

int swBandWidthCtrlInit() {
    bandWidthCtrlCliRegister();
    bandWidthCtrlVelacsRegister();
    logEvent<LOG_BWLIMIT_INIT_OK>();
    return 0;
}

/*
 * Tells the web which region is set and which channels and widths a radio may be offered, and lets
 * it change the region. The two list handlers pick a band table from radioID, filter it by the
 * request's width or mode, and print rows of name and value. The two code handlers share one reply
 * shape. The request reading and the logged region change are also used by the controller
 * handlers.
 */
#include "wlan/regionWeb.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/cmdRow.h"
#include "core/jsonPrint.h"
#include "core/logCodes.h"
#include "wlan/regionCli.h"
#include "wlan/swRadio.h"
#include "wlan/swRegion.h"

namespace {

CmdTable l_cmds;

using Json = JsonOwner;

// Returns an empty owner when the object cannot be created, so callers test it before adding to
// it.
Json l_root(bool success) {
    Json root(cJSON_CreateObject());
    if (!root) return root;
    cJSON_AddItemToObject(root.get(), "success", cJSON_CreateBool(success));
    cJSON_AddItemToObject(root.get(), "timeout", cJSON_CreateBool(false));
    return root;
}

// The band table of the request's radio; false for a band nibble other than
// 2 or 5 or a store that cannot be read.
bool l_table(ZuxParams *args, RegionInfo &region, const RegionBandInfo *&table) {
    int32_t id = 0;
    // A missing radioID leaves 0, whose band nibble is 0, so it is refused below like a wrong
    // band.
    zux_param_get_int(args, "radioID", &id);
    const int band = (id >> 4) & 0x0F;
    const bool ok = (band == RADIO_BAND_2G || band == RADIO_BAND_5G) && swRegionGetConfig(&region) == 0;
    // Set even on failure, so callers can use the table without a null test. Their region starts
    // zeroed, so after a band refusal the table has no channels.
    table = band == RADIO_BAND_2G ? &region.band2g : &region.band5g;
    return ok;
}

// The list takes over the row, and the row its two values, so freeing the root frees them all.
void l_row(cJSON *list, const char *name, int value) {
    cJSON *row = cJSON_CreateObject();
    cJSON_AddItemToObject(row, "name", cJSON_CreateString(name));
    cJSON_AddItemToObject(row, "value", cJSON_CreateNumber(value));
    cJSON_AddItemToArray(list, row);
}

void l_codeReply(ZuxEnv *env, bool success, int code) {
    Json root = l_root(success);
    if (!root) return;
    cJSON_AddItemToObject(root.get(), "error", cJSON_CreateNumber(success ? 1 : 0));
    cJSON *data = cJSON_CreateObject();
    cJSON_AddItemToObject(data, "region", cJSON_CreateNumber(code));
    cJSON_AddItemToObject(root.get(), "data", data);
    httpJsonPrint(env, root.get());
}

}  // namespace

int regionRequestedCode(ZuxParams *args) {
    uint32_t code = 0;
    if (zux_param_get_uint(args, "regionCode", &code) != 0 || code > 0xFFFF) return -1;
    return int(code);
}

int regionSetFromFrontEnd(int code) {
    // A code of -1 skips the change but is still logged as a failure, with an empty name because
    // there is no region to look up.
    if (code >= 0 && swRegionSetConfig(uint16_t(code)) == 0) return 0;
    const char *name = code >= 0 ? swRegionGetNameByCode(code) : nullptr;
    logEvent<LOG_REGION_FAIL_SET>(name ? name : "");
    return -1;
}

int zux_http_region_get_channel(ZuxEnv *env, ZuxParams *args) {
    uint32_t width = 0;
    // Without a width the value stays 0, and neither width filter below applies.
    zux_param_get_uint(args, "chanwidth", &width);
    RegionInfo region{};
    const RegionBandInfo *t = nullptr;
    const bool ok = l_table(args, region, t);
    Json root = l_root(ok);
    if (!root) return 0;
    cJSON *list = cJSON_CreateArray();
    // The stored count is capped at the array's size, so the loops cannot run past its end.
    const int n = t->chan_num < REGION_CHANNEL_MAX ? t->chan_num : REGION_CHANNEL_MAX;
    // The highest power over all the channels counted, including those the list leaves out below.
    // It becomes the power shown for "Auto".
    uint32_t best = 0;
    for (int i = 0; i < n; ++i)
        if (t->chans[i].maxPower > best) best = t->chans[i].maxPower;
    // "Auto" comes first and carries the value 0, which radioReadGroup accepts as a channel.
    l_row(list, "Auto", 0);
    cJSON_AddItemToObject(cJSON_GetArrayItem(list, 0), "txPower", cJSON_CreateNumber(best));
    for (int i = 0; i < n; ++i) {
        const RegionChannel &c = t->chans[i];
        if (c.flags2 & REGION_CHAN2_DFS) continue;
        if (width == 2 && !(c.flags & REGION_CHAN_HT20)) continue;
        // A wider channel needs a partner above or below it, so one with neither flag is left out.
        if (width > 2 && !(c.flags & (REGION_CHAN_HT40_ABOVE | REGION_CHAN_HT40_BELOW))) continue;
        char name[32];
        // The number is padded to three places so that the names line up: channel 6 at 2437 gives
        // "6   / 2437MHz".
        std::snprintf(name, sizeof name, "%-3d / %uMHz", c.channel, unsigned(c.freq));
        l_row(list, name, c.channel);
        // The row just added is the last one, so its index is the size less one.
        cJSON_AddItemToObject(cJSON_GetArrayItem(list, cJSON_GetArraySize(list) - 1), "txPower",
                              cJSON_CreateNumber(c.maxPower));
    }
    cJSON_AddItemToObject(root.get(), "data", list);
    httpJsonPrint(env, root.get());
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_region_get_channel, "radioID:int chanwidth:int", "0");

int zux_http_region_get_chanwidth(ZuxEnv *env, ZuxParams *args) {
    uint32_t mode = 0;
    zux_param_get_uint(args, "mode", &mode);
    RegionInfo region{};
    const RegionBandInfo *t = nullptr;
    const bool ok = l_table(args, region, t);
    // Recovers the band from the table chosen; a refused band counts as 5 GHz here.
    const int band = t == &region.band2g ? RADIO_BAND_2G : RADIO_BAND_5G;
    const bool legacy = mode == RADIO_MODE_11B || mode == RADIO_MODE_11G || mode == RADIO_MODE_11BG || mode == RADIO_MODE_11A;
    // The legacy modes are offered 20 MHz alone, whatever the radio supports.
    const bool ht40 = !legacy && swRadioIsHT40Supported(band);
    bool ht80 = (mode == RADIO_MODE_11AC || mode == RADIO_MODE_11NAC || mode == RADIO_MODE_11ANAC) &&
                swRadioIsHT80Supported(band);
    // Countries whose rules keep 80 MHz channels off.
    const char *country = swRegionGetCountryByCode(region.regionCode);
    // The country may be null, as when the region could not be read, so it is tested before the
    // comparison.
    if (country && (!std::strncmp(country, "RU", 2) || !std::strncmp(country, "UA", 2) || !std::strncmp(country, "ID", 2)))
        ht80 = false;
    Json root = l_root(ok);
    if (!root) return 0;
    cJSON *list = cJSON_CreateArray();
    // The widest combined choice replaces the narrower one. With 40 and 80 MHz allowed the list is
    // 20/40/80, 20, 40, 80; with 40 alone it is 20/40, 20, 40; with neither it is just 20.
    if (ht80) l_row(list, "20/40/80MHz", RADIO_WIDTH_20_40_80);
    if (ht40 && !ht80) l_row(list, "20/40MHz", RADIO_WIDTH_20_40);
    l_row(list, "20MHz", RADIO_WIDTH_20);
    if (ht40) l_row(list, "40MHz", RADIO_WIDTH_40);
    if (ht80) l_row(list, "80MHz", RADIO_WIDTH_80);
    cJSON_AddItemToObject(root.get(), "data", list);
    httpJsonPrint(env, root.get());
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_region_get_chanwidth, "radioID:int mode:int", "0");

int zux_http_region_get_code(ZuxEnv *env, ZuxParams *) {
    RegionInfo region{};
    const bool ok = swRegionGetConfig(&region) == 0;
    l_codeReply(env, ok, ok ? region.regionCode : 0);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_region_get_code, "", "0");

int zux_http_region_set_code(ZuxEnv *env, ZuxParams *args) {
    // A product whose region is fixed keeps it against the web.
    if (regionFixedCode() != 0) return 0;
    const int code = regionRequestedCode(args);
    const bool ok = regionSetFromFrontEnd(code) == 0;
    // A refused code is echoed with success false, and a missing one as 0.
    l_codeReply(env, ok, code < 0 ? 0 : code);
    return ok ? ZUX_HTTP_REPLY_DONE : 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_region_set_code, "regionCode:int", "17893 applied; 0 refused (the reply's success is false), or the product's region is fixed (no reply)");

int zuxHttpRegionInit() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

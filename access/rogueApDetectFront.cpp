/*
 * Turns the rogue and trusted tables into JSON rows for both the controller and the web handlers,
 * and parses their BSSID parameters. The two sides differ only in member names, chosen through
 * RowKeys; l_row makes the part common to both tables and the callers add the rest.
 */
#include "access/rogueApDetectFront.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <string>

#include "pal/conv.h"

namespace {

// The key sets below are filled by position, so the order of these members must match theirs.
// beaconInterval and signal are used for rogue rows only.
struct RowKeys {
    const char *mac, *ssid, *channel, *security, *beaconInterval, *signal;
};
constexpr RowKeys kCtlKeys{"mac", "ssid", "channel", "securityMode", "beaconInterval", "signal"};
constexpr RowKeys kWebKeys{"MAC", "SSID", "Channel", "Security", "bcnInvl", "Signal"};

bool l_ssid(const char *gbk, std::string &out) {
    if (rogueApSsidUtf8(gbk, out)) return true;
    std::printf("[%s:%d]The SSID String is too long !", __func__, __LINE__);
    return false;
}

cJSON *l_row(cJSON *array, const RowKeys &k, const uint8_t *b, const char *ssid) {
    char mac[18];
    std::snprintf(mac, sizeof mac, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
    cJSON *o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, k.mac, mac);
    cJSON_AddStringToObject(o, k.ssid, ssid);
    // The array owns the row from here; the pointer returned is only for adding further members.
    cJSON_AddItemToArray(array, o);
    return o;
}

}  // namespace

bool rogueApAddRaRows(cJSON *array, const RogueApCache &t, bool controller) {
    const RowKeys &k = controller ? kCtlKeys : kWebKeys;
    for (uint32_t i = 0; i < t.count && i < 100; ++i) {
        const RogueApEntry &r = t.rows[i];
        std::string ssid;
        if (!l_ssid(r.ssid, ssid)) return false;
        cJSON *o = l_row(array, k, r.bssid, ssid.c_str());
        cJSON_AddNumberToObject(o, k.channel, r.channel);
        cJSON_AddNumberToObject(o, k.security, r.security);
        cJSON_AddNumberToObject(o, k.beaconInterval, r.beaconPeriod);
        // The margin over the noise: an rssi of -60 with a noise of -95 gives 35.
        cJSON_AddNumberToObject(o, k.signal, r.rssi - r.noise);
    }
    return true;
}

bool rogueApAddTaRows(cJSON *array, const TrustedApView &t, bool controller) {
    const RowKeys &k = controller ? kCtlKeys : kWebKeys;
    for (uint32_t i = 0; i < t.count; ++i) {
        const TrustedApViewEntry &r = t.rows[i];
        std::string ssid;
        // An entry that was not found has no SSID to convert; it keeps an empty one, and -1 for
        // channel and security.
        if (r.found && !l_ssid(r.ssid, ssid)) return false;
        cJSON *o = l_row(array, k, r.bssid, ssid.c_str());
        cJSON_AddNumberToObject(o, k.channel, r.found ? r.channel : -1);
        cJSON_AddNumberToObject(o, k.security, r.found ? r.security : -1);
    }
    return true;
}

int rogueApBssidParam(ZuxParams *args, const char *name, uint8_t *mac) {
    char text[32] = {};
    if (zux_param_get_str(args, name, text) != 0 || !swRogueApDetect_checkMacStr(text)) return -1;
    // Puts colons at 2, 5, 8, 11 and 14, the form handed to str2ether; this counts on the check
    // having accepted the text.
    for (int i = 2; i < 17; i += 3) text[i] = ':';
    return str2ether(text, mac);
}

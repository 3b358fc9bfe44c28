// What the web pages and the controller's replies of the status pages build
// alike.
#include "monitor/monitorPages.h"

#include <cjson/cJSON.h>

#include <string>

#include "core/devName.h"
#include "core/jsonPrint.h"
#include "monitor/swMonitoring.h"
#include "monitor/swMonitoringSsid.h"
#include "pal/product.h"

// The returned owner holds the whole tree. Pointers that callers get from adding "data" are only
// borrowed from it and end with it, so they are never deleted on their own.
MonJson monitorFrame(bool success) {
    MonJson root(cJSON_CreateObject());
    cJSON_AddBoolToObject(root.get(), "success", success);
    cJSON_AddBoolToObject(root.get(), "timeout", false);
    return root;
}

// Returns 0 whatever the frame's "success" says. A failed read therefore reaches the reader inside
// the JSON, not as the handler's return code.
int monitorPrint(ZuxEnv *env, const MonJson &root) {
    httpJsonPrint(env, root.get());
    return 0;
}

int monitorApListPage(ZuxEnv *env) {
    char name[84] = {}, mac[18] = {};
    uint32_t sta = 0;
    // Each is read, whichever of them fails.
    const int got = int(swMonitoringGetDevNameMac(name, sizeof name) == 0) + int(swMonitoringGetMacStr(mac) == 0) +
                    int(swMonitoringGetStaNum(&sta) == 0);
    const bool ok = got == 3;
    MonJson root = monitorFrame(ok);
    cJSON *data = cJSON_AddArrayToObject(root.get(), "data");
    // One failed read drops the whole row: the reply then has "success" false and an empty "data"
    // array, never a half-filled device.
    if (ok) {
        cJSON *o = cJSON_CreateObject();
        cJSON_AddStringToObject(o, "Name", name);
        cJSON_AddStringToObject(o, "MAC", mac);
        cJSON_AddNumberToObject(o, "StaNum", sta);
        cJSON_AddItemToArray(data, o);
    }
    return monitorPrint(env, root);
}

bool monitorAddSysmod(cJSON *obj) {
    // The buffers start empty because all four fields are added below even when a read fails. The
    // caller learns of the failure from the return value alone.
    char work[16] = {}, mode[16] = {}, dut[66] = {};
    int radios = 0;
    // Each is read, whichever of them fails.
    const int got = int(swMonitoringGetWorkMode(work) == 0) + int(swMonitoringGetNewMode(mode) == 0) +
                    int(swMonitoringGetRadioNum(&radios) == 0) + int(swMonitoringGetDutMode(dut) == 0);
    cJSON_AddStringToObject(obj, "workmode", work);
    cJSON_AddStringToObject(obj, "newMode", mode);
    cJSON_AddNumberToObject(obj, "multiRadio", radios >= 1 ? 1 : 0);
    cJSON_AddStringToObject(obj, "dutMode", dut);
    return got == 4;
}

void monitorAddLanPortModes(cJSON *obj, const char *key) {
    const int ports = getPortNumber();
    for (int i = 0; i < ports; ++i) {
        char text[20];
        // A port that can't be read is left out and the others keep their numbers: with three
        // ports and the second failing, the reply has "<key>1" and "<key>3". Skipping also keeps
        // the unset text buffer from being printed.
        if (swMonitoringGetLanPortMode(text, i) != 0) continue;
        // The joined key is a temporary that lasts until the end of this statement, which is
        // enough because cJSON copies both key and text.
        cJSON_AddStringToObject(obj, ports == 1 ? key : (key + std::to_string(i + 1)).c_str(), text);
    }
}

void monitorAddWsetting(cJSON *obj, const MonWsetting &w) {
    cJSON_AddNumberToObject(obj, "region", w.region);
    cJSON_AddStringToObject(obj, "channel", w.channel);
    cJSON_AddStringToObject(obj, "bandWidth", w.bandWidth);
    cJSON_AddStringToObject(obj, "rdMode", w.mode);
    cJSON_AddStringToObject(obj, "txRate", w.rate);
    cJSON_AddStringToObject(obj, "txPower", w.power);
}

// The order table ties each position in names to a counter index, so names[4] labels
// MON_RX_DROPPED wherever that sits in k.c. Reordering the table without every caller's names
// would mislabel values silently. JSON numbers are doubles here, exact up to 2^53.
void monitorAddIfCounters(cJSON *obj, const MonIfCounters &k, const char *const (&names)[8]) {
    const int order[8] = {MON_RX_PACKETS, MON_TX_PACKETS, MON_RX_BYTES, MON_TX_BYTES,
                          MON_RX_DROPPED, MON_TX_DROPPED, MON_RX_ERRORS, MON_TX_ERRORS};
    for (int i = 0; i < 8; ++i) cJSON_AddNumberToObject(obj, names[i], double(k.c[order[i]]));
}

// The row comes back without a parent, so the caller must attach it to an array or delete it.
// "Radio" changes its type with the reader: a number for the controller, text for the web.
cJSON *monitorApClientRow(const MonClientInfo &c, bool controller) {
    cJSON *o = cJSON_CreateObject();
    cJSON_AddNumberToObject(o, "key", c.index);
    if (controller) cJSON_AddNumberToObject(o, "Radio", c.radio);
    else cJSON_AddStringToObject(o, "Radio", c.band);
    cJSON_AddStringToObject(o, "MAC", c.mac);
    cJSON_AddStringToObject(o, "IP", c.ip);
    cJSON_AddStringToObject(o, "DeviceName", c.hostName);
    cJSON_AddStringToObject(o, "SSID", c.ssid);
    cJSON_AddNumberToObject(o, "SNR", c.snr);
    if (controller) cJSON_AddNumberToObject(o, "CCQ", c.ccq);
    cJSON_AddNumberToObject(o, "Rate", c.rate);
    cJSON_AddNumberToObject(o, "Down", double(c.down));
    cJSON_AddNumberToObject(o, "Up", double(c.up));
    cJSON_AddStringToObject(o, "ActiveTime", c.activeTime);
    return o;
}

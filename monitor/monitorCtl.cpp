/*
 * Turns requests for monitoring data into JSON replies. A typical handler checks its parameters,
 * fills plain structs or buffers through the swMonitoring getters, copies them into a cJSON tree
 * held by a Json and ends in l_print. A missing parameter or a failed list allocation returns -1
 * before anything is printed, while a getter that fails still leads to a reply, with an empty
 * list, blank text or zeros. Handlers that take an apMac go through monitorCheckApMac first. The
 * handlers meet in l_cmds, which zuxVelacsMonitorRegister hands to cmdRegister.
 */
#include <cjson/cJSON.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/cmdRow.h"
#include "core/devName.h"
#include "core/jsonPrint.h"
#include "monitor/monitorPages.h"
#include "monitor/swMonitoring.h"
#include "monitor/swMonitoringClientList.h"
#include "monitor/swMonitoringInterface.h"
#include "monitor/swMonitoringSsid.h"
#include "pal/product.h"
#include "platform/nmProductInfo.h"

namespace {

// The one table the ZUX_HANDLER_DOC lines below refer to; a handler without such a line is not
// tied to it.
CmdTable l_cmds;

using Json = MonJson;
int l_print(ZuxEnv *env, const Json &root) { return monitorPrint(env, root); }
Json l_frame(bool success) { return monitorFrame(success); }

// Looks only at bits 4 to 7: 0x21 gives 2 and so 0, 0x51 gives 5 and so 1. A radio of 0 also lands
// on 1, since everything but 2 does.
int l_radioFlag(uint32_t radio) { return (radio >> 4 & 0xF) == 2 ? 0 : 1; }

// Builds the client rows for both client pages; portal picks the source list and decides whether
// duration is added. A getter failure is not reported to the caller: the reply is then an empty
// array and the return value is that of l_print.
int l_clients(ZuxEnv *env, bool portal) {
    MonClientInfo *list = swMonitoringClientListAlloc();
    if (!list) return -1;
    int count = 0;
    char devName[84] = {};
    // The device name is read only after the list was filled, and either failure clears ok, which
    // keeps the loop from running. No row is therefore printed with a blank accessPoint because
    // the name could not be read.
    const bool ok = (portal ? swMonitoringGetPortalUser(list, &count) : swMonitoringGetClientNoAuth(list, &count)) == 0 &&
                    swMonitoringGetDevNameMac(devName, sizeof devName) == 0;
    Json root(cJSON_CreateArray());
    for (int i = 0; ok && i < count; ++i) {
        const MonClientInfo &c = list[i];
        cJSON *o = cJSON_CreateObject();
        cJSON_AddStringToObject(o, "mac", c.mac);
        cJSON_AddStringToObject(o, "ip", c.ip);
        cJSON_AddStringToObject(o, "deviceName", c.hostName);
        // cJSON prints members in the order they were added, so radioId stands before accessPoint
        // for portal users and after ssid for the others. Merging the two conditional lines would
        // change the text of one reply.
        if (portal) cJSON_AddNumberToObject(o, "radioId", l_radioFlag(c.radio));
        cJSON_AddStringToObject(o, "accessPoint", devName);
        cJSON_AddStringToObject(o, "ssid", c.ssid);
        if (!portal) cJSON_AddNumberToObject(o, "radioId", l_radioFlag(c.radio));
        cJSON_AddNumberToObject(o, "snr", c.snr);
        cJSON_AddNumberToObject(o, "ccq", c.ccq);
        // Sent as text, unlike snr and ccq beside it, so a reader of the reply gets "72200" and
        // not 72200.
        cJSON_AddStringToObject(o, "rate", std::to_string(c.rate).c_str());
        cJSON_AddNumberToObject(o, "down", double(c.down));
        cJSON_AddNumberToObject(o, "up", double(c.up));
        cJSON_AddStringToObject(o, "activeTime", c.activeTime);
        if (portal) cJSON_AddStringToObject(o, "duration", c.duration);
        cJSON_AddItemToArray(root.get(), o);
    }
    // The list can go before printing because cJSON keeps its own copies of the strings and
    // numbers added above.
    swMonitoringClientListFree(list);
    return l_print(env, root);
}

}  // namespace

int zux_velacs_monitorApAplistVskHtmLoad(ZuxEnv *env, ZuxParams *) { return monitorApListPage(env); }
ZUX_HANDLER_DOC(l_cmds, zux_velacs_monitorApAplistVskHtmLoad, "", "0");

int zux_velacs_monitorSsidVskHtmLoad(ZuxEnv *env, ZuxParams *args) {
    int32_t band = 0;
    // The filter value is mandatory: without a readable radioId the handler ends here and prints
    // nothing.
    if (zux_param_get_int(args, "radioId", &band) != 0) return -1;
    const int m = swMonitoringSsidCapacity();
    // Sized from the capacity, not from the current count, because the getter receives no size to
    // stop at. A capacity of zero or less still gives one element, and the nothrow form turns lack
    // of memory into the null tested next.
    std::unique_ptr<MonSsidStatis[]> s(new (std::nothrow) MonSsidStatis[size_t(m > 0 ? m : 1)]);
    if (!s) return -1;
    int count = 0;
    Json root(cJSON_CreateArray());
    if (swMonitoringGetSsidStatis(s.get(), &count) == 0)
        for (int i = 0; i < count; ++i) {
            const MonSsidStatis &r = s[size_t(i)];
            // radioId is compared with the band of the record as it stands, without l_radioFlag;
            // records of another band are skipped, and a value that matches none gives an empty
            // array.
            if (int32_t(r.band) != band) continue;
            cJSON *o = cJSON_CreateObject();
            cJSON_AddNumberToObject(o, "id", r.key);
            cJSON_AddStringToObject(o, "ssidName", r.ssid);
            cJSON_AddNumberToObject(o, "clientNum", r.clients);
            // cJSON holds numbers as double, so byte counts are exact up to 2^53 and rounded
            // beyond it.
            cJSON_AddNumberToObject(o, "downBytes", double(r.down));
            cJSON_AddNumberToObject(o, "upBytes", double(r.up));
            cJSON_AddItemToArray(root.get(), o);
        }
    return l_print(env, root);
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_monitorSsidVskHtmLoad, "radioId:int", "0; -1 radioId missing or no memory");

int zux_velacs_monitorClientClientVskHtmLoad(ZuxEnv *env, ZuxParams *) { return l_clients(env, false); }
ZUX_HANDLER_DOC(l_cmds, zux_velacs_monitorClientClientVskHtmLoad, "", "0; -1 no memory");

int zux_velacs_monitorClientPortaluserVskHtmLoad(ZuxEnv *env, ZuxParams *) { return l_clients(env, true); }
ZUX_HANDLER_DOC(l_cmds, zux_velacs_monitorClientPortaluserVskHtmLoad, "", "0; -1 no memory");

int zux_velacs_monitorSysmodVskHtmLoad(ZuxEnv *env, ZuxParams *) {
    Json root(cJSON_CreateObject());
    monitorAddSysmod(root.get());
    return l_print(env, root);
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_monitorSysmodVskHtmLoad, "", "0");

int zux_velacs_monitorApDevinfoVskHtmRead(ZuxEnv *env, ZuxParams *args) {
    if (!monitorCheckApMac(args, true)) return -1;
    MonCpuUsage *cpu = swMonitoringCpuUsageAlloc();
    if (!cpu) return -1;
    // Zeroed because the results of three of the getters below are ignored: a buffer left
    // untouched prints as an empty string.
    char name[84] = {}, firm[64] = {}, time[20] = {}, up[20] = {};
    if (swMonitoringGetDevNameMac(name, sizeof name) != 0) std::strcpy(name, "unknown");
    swMonitoringGetFirmVer(firm);
    swMonitoringGetSysTime(time);
    swMonitoringGetUptime(up);
    uint32_t mem = 0;
    // Set back to 0 on failure, so a value written before the getter failed is not shown.
    if (swMonitoringGetMemUsage(&mem) != 0) mem = 0;
    const bool cpuOk = swMonitoringGetCpuUsage(cpu) == 0;
    Json root(cJSON_CreateObject());
    cJSON *o = root.get();
    cJSON_AddStringToObject(o, "name", name);
    // At most 19 characters of the model name are sent; a shorter name passes unchanged.
    cJSON_AddStringToObject(o, "model", std::string(getDevModleName()).substr(0, 19).c_str());
    cJSON_AddStringToObject(o, "firmwareVersion", firm);
    cJSON_AddStringToObject(o, "sys_time", time);
    cJSON_AddStringToObject(o, "upTime", up);
    // usage[0] becomes cpuUti and the later entries are numbered from 0. With count 3, usage[1] is
    // cpuUti0 and usage[2] is cpuUti1; with count 2 only cpuUti is sent, and with a failed read or
    // a count below 2 it is 0.
    if (!cpuOk || cpu->count < 2) {
        cJSON_AddNumberToObject(o, "cpuUti", 0);
    } else {
        cJSON_AddNumberToObject(o, "cpuUti", cpu->usage[0]);
        if (cpu->count >= 3)
            for (uint32_t c = 1; c < cpu->count; ++c)
                cJSON_AddNumberToObject(o, ("cpuUti" + std::to_string(c - 1)).c_str(), cpu->usage[c]);
    }
    cJSON_AddNumberToObject(o, "memUti", mem);
    // Must stay below the last read of cpu->usage; the tree already holds the numbers by value.
    swMonitoringCpuUsageFree(cpu);
    return l_print(env, root);
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_monitorApDevinfoVskHtmRead, "apMac:text", "0; -1 apMac is not the device's");

int zux_velacs_monitorApDevmiscVskHtmRead(ZuxEnv *env, ZuxParams *args) {
    if (!monitorCheckApMac(args, true)) return -1;
    Json root(cJSON_CreateObject());
    cJSON_AddBoolToObject(root.get(), "support_5g", getRadioNum5g() > 0);
    cJSON_AddBoolToObject(root.get(), "support_11ac", getRadioSupport11ac() == 1);
    cJSON_AddBoolToObject(root.get(), "support_lag", getPortNumber() > 1);
    // The region in flash wins, and the product info is asked only when flash gives 0. If both
    // give 0 the key is left out, so its absence means no region is known.
    int region = nm_getFlashRegionCode();
    if (region == 0) region = nm_getProductInfoRegionCode();
    if (region != 0) cJSON_AddNumberToObject(root.get(), "customizeRegion", region);
    return l_print(env, root);
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_monitorApDevmiscVskHtmRead, "apMac:text", "0; -1 apMac is not the device's");

int zux_velacs_monitorApLaninfoVskHtmRead(ZuxEnv *env, ZuxParams *args) {
    if (!monitorCheckApMac(args, true)) return -1;
    char mac[18] = {}, ip[16] = {}, mask[16] = {};
    swMonitoringGetLanMac(mac);
    swMonitoringGetLanIp(ip);
    swMonitoringGetLanMask(mask);
    Json root(cJSON_CreateObject());
    // lan belongs to root and is released with it; it must not be deleted on its own.
    cJSON *lan = cJSON_AddObjectToObject(root.get(), "lanInfo");
    cJSON_AddStringToObject(lan, "mac", mac);
    cJSON_AddStringToObject(lan, "ip", ip);
    cJSON_AddStringToObject(lan, "mask", mask);
    monitorAddLanPortModes(lan, "mode");
    return l_print(env, root);
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_monitorApLaninfoVskHtmRead, "apMac:text", "0; -1 apMac is not the device's");

int zux_velacs_monitorApClientVskHtmRead(ZuxEnv *env, ZuxParams *args) {
    if (!monitorCheckApMac(args, true)) return -1;
    MonClientInfo *list = swMonitoringClientListAlloc();
    if (!list) return -1;
    int count = 0;
    const bool ok = swMonitoringGetClientNoAuth(list, &count) == 0;
    // Unlike l_clients, this reply carries the getter's outcome in its frame, so a failed read (ok
    // false, data empty) can be told from a device without clients.
    Json root = l_frame(ok);
    cJSON *data = cJSON_AddArrayToObject(root.get(), "data");
    for (int i = 0; ok && i < count; ++i) {
        cJSON_AddItemToArray(data, monitorApClientRow(list[i], true));
    }
    swMonitoringClientListFree(list);
    return l_print(env, root);
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_monitorApClientVskHtmRead, "apMac:text", "0; -1 apMac is not the device's");

int zux_velacs_monitorApInterfaceVskHtmRead(ZuxEnv *env, ZuxParams *args) {
    if (!monitorCheckApMac(args, true)) return -1;
    const char *name = monitorParam(args, "interface");
    if (!name) return -1;
    MonIfCounters k{};
    // Cleared again on failure, so an interface that cannot be read shows zeros and not a partly
    // filled record.
    if (swMonitoringGetIfStatis(name, &k) != 0) k = MonIfCounters{};
    Json root(cJSON_CreateObject());
    monitorAddIfCounters(root.get(), k,
                         {"rxPackets", "txPackets", "rxBytes", "txBytes", "rxDroppedPackets", "txDroppedPackets",
                          "rxErrors", "txErrors"});
    return l_print(env, root);
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_monitorApInterfaceVskHtmRead, "apMac:text interface:text", "0; -1 apMac is not the device's or interface missing");

int zux_velacs_monitorApWsettingVskHtmRead(ZuxEnv *env, ZuxParams *args) {
    if (!monitorCheckApMac(args, true)) return -1;
    const char *radio = monitorParam(args, "radioId");
    if (!radio) return -1;
    // Value-initialised because the getter's result is ignored; what it does not fill goes out as
    // zero or empty.
    MonWsetting w{};
    swMonitoringGetWsetting(radio, &w);
    Json root(cJSON_CreateObject());
    monitorAddWsetting(root.get(), w);
    return l_print(env, root);
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_monitorApWsettingVskHtmRead, "apMac:text radioId:text", "0; -1 apMac is not the device's or radioId missing");

int zux_velacs_monitorApWsignalVskHtmRead(ZuxEnv *env, ZuxParams *args) {
    // radioId only has to be present. Its value is not used, as the reply is the same "N/A" text
    // for each of the four keys.
    if (!monitorCheckApMac(args, true) || !monitorParam(args, "radioId")) return -1;
    Json root(cJSON_CreateObject());
    for (const char *k : {"signal", "noise", "snr", "ccq"}) cJSON_AddStringToObject(root.get(), k, "N/A");
    return l_print(env, root);
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_monitorApWsignalVskHtmRead, "apMac:text radioId:text", "0; -1 apMac is not the device's or radioId missing");

int zux_velacs_monitorChannelVskHtmRead(ZuxEnv *env, ZuxParams *args) {
    // Both parameters are required but their values do not affect the reply, and no apMac is asked
    // for here.
    if (!monitorParam(args, "channelWidth") || !monitorParam(args, "radioId")) return -1;
    Json root = l_frame(true);
    cJSON *data = cJSON_AddArrayToObject(root.get(), "data");
    // The list is fixed: two identical Auto entries with value 0 and txPower 30, whatever the
    // radio or width.
    for (int i = 0; i < 2; ++i) {
        cJSON *o = cJSON_CreateObject();
        cJSON_AddStringToObject(o, "name", "Auto");
        cJSON_AddNumberToObject(o, "value", 0);
        cJSON_AddNumberToObject(o, "txPower", 30);
        cJSON_AddItemToArray(data, o);
    }
    return l_print(env, root);
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_monitorChannelVskHtmRead, "channelWidth:text radioId:text", "0; -1 a parameter missing");

// Passes the filled table on under ZUX_MOD_DEFAULT and returns the result of cmdRegister
// unchanged.
int zuxVelacsMonitorRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

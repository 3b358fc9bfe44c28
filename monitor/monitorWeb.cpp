/*
 * Answers the web interface's status requests, mostly by gathering facts from the swMonitoring
 * getters into a JSON tree and printing it. The Load handlers ignore their parameters, while the
 * Read handlers insist that "apMac" names this device. A getter that fails still yields a reply,
 * with "success" false and empty or zero data; a return of -1 without a reply is kept for refused
 * parameters and buffers that can't be had. Handlers are listed in one command table, which
 * zuxHttpMonitorRegister hands over at start-up. The two parameter helpers also have a stricter
 * mode or plain use for the controller.
 */
#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
#include "net/swSwitch.h"
#include "pal/product.h"
#include "platform/swSys.h"
#include "wlan/swRadio.h"

namespace {

// The ZUX_HANDLER_DOC line after each handler names this table, so a new page needs such a line as
// well as its function.
CmdTable l_cmds;

using Json = MonJson;

Json l_frame(bool success) { return monitorFrame(success); }
int l_print(ZuxEnv *env, const Json &root) { return monitorPrint(env, root); }

// Unlike monitorApClientRow, this row carries no "key" but names the access point. That name is
// the same in every row, since all listed clients belong to this device.
void l_clientObject(cJSON *o, const MonClientInfo &c, const char *devName) {
    cJSON_AddStringToObject(o, "MAC", c.mac);
    cJSON_AddStringToObject(o, "IP", c.ip);
    cJSON_AddStringToObject(o, "DeviceName", c.hostName);
    cJSON_AddStringToObject(o, "AccessPoint", devName);
    cJSON_AddStringToObject(o, "SSID", c.ssid);
    cJSON_AddNumberToObject(o, "SNR", c.snr);
    cJSON_AddNumberToObject(o, "Rate", c.rate);
    cJSON_AddNumberToObject(o, "Down", double(c.down));
    cJSON_AddNumberToObject(o, "Up", double(c.up));
    cJSON_AddStringToObject(o, "ActiveTime", c.activeTime);
    cJSON_AddStringToObject(o, "Radio", c.band);
}

// Shared body of the two client pages, which differ only in the getter passed in. The device name
// is read only after the list succeeded, and either failure gives an empty "data" array.
int l_clientPage(ZuxEnv *env, int (*get)(MonClientInfo *, int *)) {
    MonClientInfo *list = swMonitoringClientListAlloc();
    if (!list) return -1;
    int count = 0;
    char devName[84] = {};
    const bool ok = get(list, &count) == 0 && swMonitoringGetDevNameMac(devName, sizeof devName) == 0;
    Json root = l_frame(ok);
    cJSON *data = cJSON_AddArrayToObject(root.get(), "data");
    // Testing ok in the loop keeps rows out of the reply when the getter failed after it had
    // already set count.
    for (int i = 0; ok && i < count; ++i) {
        cJSON *o = cJSON_CreateObject();
        l_clientObject(o, list[i], devName);
        cJSON_AddItemToArray(data, o);
    }
    // The list can go before printing because cJSON made its own copies of the texts.
    swMonitoringClientListFree(list);
    return l_print(env, root);
}

}  // namespace

// An engine error and a null pointer both count as absent. The length is written only on success,
// so a caller's starting value survives a missing parameter. The text is passed on without a copy,
// and its length should be respected where the terminator matters.
const char *monitorParam(ZuxParams *args, const char *name, uint16_t *length) {
    void *p = nullptr;
    uint16_t len = 0;
    if (zux_param_get_ptr(args, name, &p, &len) != 0 || !p) return nullptr;
    if (length) *length = len;
    return static_cast<const char *>(p);
}

bool monitorCheckApMac(ZuxParams *args, bool controller) {
    uint16_t len = 0;
    const char *mac = monitorParam(args, "apMac", &len);
    if (!mac) return false;
    // The length of 18 is the 17 characters of a MAC text, six pairs and five separators, plus the
    // terminator.
    if (controller && len != 18) return false;
    // The web's length may or may not count a terminator, so the characters are counted instead,
    // never past len. This also guarantees the 17 characters that the comparison below reads.
    if (!controller && strnlen(mac, len) < 17) return false;
    char own[18];
    if (swMonitoringGetMacStr(own) != 0) return false;
    // The comparison is by exact character: letter case and separators must match what
    // swMonitoringGetMacStr writes. If the device's own MAC can't be read, the check has already
    // failed above.
    return std::strncmp(mac, own, 17) == 0;
}

// ---- web pages ----

int zux_http_monitorApAplistVskHtmLoad(ZuxEnv *env, ZuxParams *) { return monitorApListPage(env); }
ZUX_HANDLER_DOC(l_cmds, zux_http_monitorApAplistVskHtmLoad, "", "0");

int zux_http_monitorSsidVskHtmLoad(ZuxEnv *env, ZuxParams *) {
    const int m = swMonitoringSsidCapacity();
    // At least one element is allocated, because a negative capacity turned into size_t would ask
    // for a huge array. The nothrow form makes failure a null pointer, handled by the next line.
    std::unique_ptr<MonSsidStatis[]> s(new (std::nothrow) MonSsidStatis[size_t(m > 0 ? m : 1)]);
    if (!s) return -1;
    int count = 0;
    const bool ok = swMonitoringGetSsidStatis(s.get(), &count) == 0;
    Json root = l_frame(ok);
    cJSON *data = cJSON_AddArrayToObject(root.get(), "data");
    for (int i = 0; ok && i < count; ++i) {
        const MonSsidStatis &r = s[size_t(i)];
        cJSON *o = cJSON_CreateObject();
        cJSON_AddNumberToObject(o, "ssidKey", r.key);
        cJSON_AddStringToObject(o, "ssidName", r.ssid);
        cJSON_AddNumberToObject(o, "ssidVlan", r.vlan);
        cJSON_AddNumberToObject(o, "clientNum", r.clients);
        // The flags are compared with 1, so any other stored value is sent as false.
        cJSON_AddBoolToObject(o, "brdCaseEn", r.broadcast == 1);
        cJSON_AddNumberToObject(o, "ssiBand", r.band);
        cJSON_AddNumberToObject(o, "securiy", r.security);
        cJSON_AddBoolToObject(o, "portalEn", r.portal == 1);
        cJSON_AddBoolToObject(o, "macFilterEn", r.macFilter == 1);
        cJSON_AddBoolToObject(o, "isolation", r.isolation == 1);
        cJSON_AddNumberToObject(o, "downTh", double(r.down));
        cJSON_AddNumberToObject(o, "upTh", double(r.up));
        cJSON_AddItemToArray(data, o);
    }
    return l_print(env, root);
}
ZUX_HANDLER_DOC(l_cmds, zux_http_monitorSsidVskHtmLoad, "", "0; -1 no memory");

int zux_http_monitorClientClientVskHtmLoad(ZuxEnv *env, ZuxParams *) { return l_clientPage(env, swMonitoringGetClientNoAuth); }
ZUX_HANDLER_DOC(l_cmds, zux_http_monitorClientClientVskHtmLoad, "", "0; -1 no memory");

int zux_http_monitorClientPortaluserVskHtmLoad(ZuxEnv *env, ZuxParams *) { return l_clientPage(env, swMonitoringGetPortalUser); }
ZUX_HANDLER_DOC(l_cmds, zux_http_monitorClientPortaluserVskHtmLoad, "", "0; -1 no memory");

int zux_http_monitorSysmodVskHtmLoad(ZuxEnv *env, ZuxParams *) {
    Json root = l_frame(true);
    cJSON *data = cJSON_AddObjectToObject(root.get(), "data");
    // The result is known only once "data" has been filled, so the frame starts as true and is
    // corrected here. Replacing the item, rather than adding a second one, keeps a single
    // "success" key in the object.
    cJSON_ReplaceItemInObject(root.get(), "success", cJSON_CreateBool(monitorAddSysmod(data)));
    return l_print(env, root);
}
ZUX_HANDLER_DOC(l_cmds, zux_http_monitorSysmodVskHtmLoad, "", "0");

int zux_http_monitorApDevinfoVskHtmRead(ZuxEnv *env, ZuxParams *args) {
    if (!monitorCheckApMac(args, false)) return -1;
    // This is null until the statistics thread has counted the CPU lines, so early after start the
    // page returns -1 without a reply.
    MonCpuUsage *cpu = swMonitoringCpuUsageAlloc();
    if (!cpu) return -1;
    char name[84] = "unknown", firm[64] = {}, time[20] = {}, up[20] = {};
    uint32_t mem = 0;
    bool ok = swMonitoringGetDevNameMac(name, sizeof name) == 0;
    // The getter may have touched the buffer before failing, so the placeholder is written again.
    if (!ok) std::strcpy(name, "unknown");
    // The &= form runs every read even after one has failed, where && would stop. The page thus
    // shows whatever could be read, with "success" false if anything is lacking.
    ok &= swMonitoringGetFirmVer(firm) == 0;
    ok &= swMonitoringGetSysTime(time) == 0;
    ok &= swMonitoringGetUptime(up) == 0;
    const bool cpuOk = swMonitoringGetCpuUsage(cpu) == 0;
    ok &= cpuOk;
    ok &= swMonitoringGetMemUsage(&mem) == 0;
    Json root = l_frame(ok);
    cJSON *data = cJSON_AddObjectToObject(root.get(), "data");
    cJSON_AddStringToObject(data, "dev_name", name);
    // The model name is cut to at most 19 characters.
    cJSON_AddStringToObject(data, "dev_model", std::string(getDevModleName()).substr(0, 19).c_str());
    cJSON_AddStringToObject(data, "firm_ver", firm);
    cJSON_AddStringToObject(data, "sys_time", time);
    cJSON_AddStringToObject(data, "sys_uptime", up);
    if (cpuOk) {
        cJSON_AddNumberToObject(data, "sys_cpu", cpu->usage[0]);
        // Slot 0 is the total and later slots are the cores, hence the shift by one: a count of 3
        // gives "sys_cpu", "sys_cpu0" and "sys_cpu1".
        for (uint32_t c = 1; c < cpu->count; ++c)
            cJSON_AddNumberToObject(data, ("sys_cpu" + std::to_string(c - 1)).c_str(), cpu->usage[c]);
    } else {
        // Without valid usages the core keys are left out and only the total is sent, as 0.
        cJSON_AddNumberToObject(data, "sys_cpu", 0);
    }
    cJSON_AddNumberToObject(data, "sys_mem", mem);
    swMonitoringCpuUsageFree(cpu);
    return l_print(env, root);
}
ZUX_HANDLER_DOC(l_cmds, zux_http_monitorApDevinfoVskHtmRead, "apMac:text", "0; -1 apMac is not the device's");

int zux_http_monitorApLaninfoVskHtmRead(ZuxEnv *env, ZuxParams *args) {
    if (!monitorCheckApMac(args, false)) return -1;
    char mac[18] = {}, ip[16] = {}, mask[16] = {};
    const int got = int(swMonitoringGetLanMac(mac) == 0) + int(swMonitoringGetLanIp(ip) == 0) +
                    int(swMonitoringGetLanMask(mask) == 0);
    const bool ok = got == 3;  // each is read, whichever of them fails
    Json root = l_frame(ok);
    cJSON *data = cJSON_AddObjectToObject(root.get(), "data");
    cJSON_AddStringToObject(data, "mac_addr", mac);
    cJSON_AddStringToObject(data, "ip_addr", ip);
    cJSON_AddStringToObject(data, "subnet_mask", mask);
    // The port modes have no say in "success": a port that can't be read is just missing from
    // "data".
    monitorAddLanPortModes(data, "lan_port");
    return l_print(env, root);
}
ZUX_HANDLER_DOC(l_cmds, zux_http_monitorApLaninfoVskHtmRead, "apMac:text", "0; -1 apMac is not the device's");

int zux_http_monitorApClientVskHtmRead(ZuxEnv *env, ZuxParams *args) {
    if (!monitorCheckApMac(args, false)) return -1;
    MonClientInfo *list = swMonitoringClientListAlloc();
    if (!list) return -1;
    int count = 0;
    const bool ok = swMonitoringGetClientAll(list, &count) == 0;
    Json root = l_frame(ok);
    cJSON *data = cJSON_AddArrayToObject(root.get(), "data");
    for (int i = 0; ok && i < count; ++i) {
        // The array takes over the row, so only the client list itself is left to free.
        cJSON_AddItemToArray(data, monitorApClientRow(list[i], false));
    }
    swMonitoringClientListFree(list);
    return l_print(env, root);
}
ZUX_HANDLER_DOC(l_cmds, zux_http_monitorApClientVskHtmRead, "apMac:text", "0; -1 apMac is not the device's");

int zux_http_monitorApInterfaceVskHtmRead(ZuxEnv *env, ZuxParams *args) {
    if (!monitorCheckApMac(args, false)) return -1;
    const char *name = monitorParam(args, "interface");
    if (!name) return -1;
    MonIfCounters k{};
    const bool ok = swMonitoringGetIfStatis(name, &k) == 0;
    // A failed read may have filled some counters, so all are cleared and the page gets zeros
    // instead of a mix.
    if (!ok) k = MonIfCounters{};
    Json root = l_frame(ok);
    cJSON *data = cJSON_AddObjectToObject(root.get(), "data");
    monitorAddIfCounters(data, k,
                         {"rx_packets", "tx_packets", "rx_bytes", "tx_bytes", "rx_droped_packets", "tx_droped_packets",
                          "rx_errors", "tx_errors"});
    return l_print(env, root);
}
ZUX_HANDLER_DOC(l_cmds, zux_http_monitorApInterfaceVskHtmRead, "apMac:text interface:text", "0; -1 apMac is not the device's or interface missing");

int zux_http_monitorApWsettingVskHtmRead(ZuxEnv *env, ZuxParams *args) {
    if (!monitorCheckApMac(args, false)) return -1;
    const char *radio = monitorParam(args, "radioId");
    if (!radio) return -1;
    // The zeroed struct makes the texts empty and the region 0 if the getter fails without
    // writing, since the fields are added in both cases.
    MonWsetting w{};
    const bool ok = swMonitoringGetWsetting(radio, &w) == 0;
    Json root = l_frame(ok);
    cJSON *data = cJSON_AddObjectToObject(root.get(), "data");
    monitorAddWsetting(data, w);
    return l_print(env, root);
}
ZUX_HANDLER_DOC(l_cmds, zux_http_monitorApWsettingVskHtmRead, "apMac:text radioId:text", "0; -1 apMac is not the device's or radioId missing");

int zux_http_monitorApWsignalVskHtmRead(ZuxEnv *, ZuxParams *args) {
    if (!monitorParam(args, "radioId")) return -1;
    return monitorCheckApMac(args, false) ? 0 : -1;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_monitorApWsignalVskHtmRead, "apMac:text radioId:text", "0; -1 apMac is not the device's or radioId missing");

int zuxHttpMonitorRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

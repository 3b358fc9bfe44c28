// Status pages of the web interface and the controller, and the pieces
// both share; the device facts they print come from swMonitoringDevice.h.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/zux.h"
#include "core/jsonPrint.h"
#include "monitor/swMonitoringClientList.h"
#include "monitor/swMonitoringDevice.h"
#include "monitor/swMonitoringInterface.h"

int zuxHttpMonitorRegister();
int zuxVelacsMonitorRegister();

// Shared by the two front ends.
struct cJSON;
// The request's "apMac" checked against the device's MAC text; the
// controller also wants the engine's length to be 18.
bool monitorCheckApMac(ZuxParams *args, bool controller);
// A parameter's text, or null when absent.
const char *monitorParam(ZuxParams *args, const char *name, uint16_t *length = nullptr);

// A reply under construction, freed with the page.
using MonJson = JsonOwner;
// {"success": success, "timeout": false}, the frame of most replies.
MonJson monitorFrame(bool success);
int monitorPrint(ZuxEnv *env, const MonJson &root);

// The fields both front ends give alike, under their own keys.
// The AP list reply (name, MAC and station count of this device).
int monitorApListPage(ZuxEnv *env);
// The work mode fields of the system mode reply.
bool monitorAddSysmod(cJSON *obj);
// One "<key>" (one port) or "<key>1".."<key>N" per LAN port with its mode.
void monitorAddLanPortModes(cJSON *obj, const char *key);
// A radio's settings.
void monitorAddWsetting(cJSON *obj, const MonWsetting &w);
// An interface's counters under the names given in the order rx packets, tx
// packets, rx bytes, tx bytes, rx dropped, tx dropped, rx errors, tx errors.
void monitorAddIfCounters(cJSON *obj, const MonIfCounters &k, const char *const (&names)[8]);
// One row of the AP's client list: the controller's names the radio by its
// id and has the CCQ, the web's names the band.
cJSON *monitorApClientRow(const MonClientInfo &c, bool controller);

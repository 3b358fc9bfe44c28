// Virtual AP settings and security in the driver: one BSS (a radio's
// primary BSS, named by the radio interface, or a virtual AP such as wl0.1)
// in the driver parameters, the radio's list of virtual APs ("vifs") and
// the VLAN bridges' member lists.
#pragma once

int adWlanBssInit();
int adWlanBssEnableSet(const char *name, int on);
int adWlanBssSsidSet(const char *name, const char *ssid);
int adWlanBssNetworkTypeSet(const char *name, int broadcast);
int adWlanBssApIoslationSet(const char *name, int isolate);
void adWlanBssUp(const char *name);
void adWlanBssDown(const char *name);
int adWlanBssDestroy(const char *name);
// Hardware addresses of the radio's enabled virtual APs (from "<vap>_hwaddr").
int adWlanVifsHwaddrSet(const char *radioif);
int wl_vif_hwaddr_set(const char *name);
// vlan 0 (default LAN) or 1-4094; op 1 adds, 2 removes.
int adWlanBssSyncVlan(const char *ifname, int vlan, int op);
int adWlanBssBandWidth(const char *name, const char *up, const char *down);
int adWlanBssProbsupSet(const char *name, int allow);

// auth 1 open system, 2 shared key, 3 automatic.
int adWlanSecurityAuthSet(const char *name, int auth);
int adWlanSecurityDisableSet(const char *name);
// format 2 ASCII, other hexadecimal; index 1-4.
int adWlanSecurityWepSet(const char *name, int format, int index, const char *key);
// version 1 WPA, 2 WPA2, 3 both; cipher 1 TKIP+AES, 2 TKIP, 3 AES.
int adWlanSecurityWpaPskSet(const char *name, int version, int cipher, const char *psk, int period);
int adWlanSecurityWpaSet(const char *name, int version, int cipher, const char *server, int port,
                         const char *secret, int period);
int adWlanValidateIp(const char *text);

// Readers and writers of further BSS keys; readers give -1 for a bad name.
int adWlanBssEnableGet(const char *name);
int adWlanBssSsidGet(const char *name, char *ssid, int size);
int adWlanBssNetworkTypeGet(const char *name);  // the "closed" value
int adWlanBssApIoslationGet(const char *name);
int adWlanBssMaxAssocGet(const char *name);
int adWlanBssMaxAssocSet(const char *name, int limit);  // 0 to 128
int adWlanBssWmmGet(const char *name);                  // 1 when WMM is advertised
int adWlanBssWmmSet(const char *name, int advertised);
int adWlanBssWmfGet(const char *name);
int adWlanBssWmfSet(const char *name, int on);
int adWlanBssOpmodeCapGet(const char *name);
int adWlanBssOpmodeCapSet(const char *name, int cap);  // 0 to 3
int adWlanSecurityAuthGet(const char *name);
int adWlanSecurityAuthModeGet(const char *name);  // "none" 0, "radius" 1, else -1
int adWlanSecurityAuthModeSet(const char *name, int mode);
// Non-zero when the driver reports the BSS up; 0 also when it cannot say.
int adWlanBssStatusGet(const char *name);

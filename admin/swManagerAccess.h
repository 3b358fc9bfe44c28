// Management access: while the list is on, only the listed host MAC
// addresses reach the web server's ports (the firewall chains and the web
// dispatch both check); other hosts reach only the captive portal's pages.
#pragma once
#include <sys/socket.h>

#include <cstdint>

#include "engine/zux.h"

inline constexpr int kManagerMacSlots = 4;

struct ManagerAccessCfg {
    uint32_t enable;
    uint8_t mac[kManagerMacSlots][6];
};
static_assert(sizeof(ManagerAccessCfg) == 28, "the web parameter managerMac is this record");

void swManagerAccessInit();
int managerAccessCreateChains();
void managerAccessWebPortHandler(void *payload);
ManagerAccessCfg *swManagerAccessGetCfg();
int swManagerAccessSetCfg(const ManagerAccessCfg *cfg);
int swManagerAccessMacAdd(const char *text);
int swManagerAccessMacDel(const char *text);
int swManagerAccessApply(const ManagerAccessCfg *cfg);
// Host MAC of an IPv4 address ("AA-BB-CC-DD-EE-FF" into 18 bytes): 0 found, -1 not.
int managerAccessGetHostMac(const char *ip, char *out);
int managerAccessArpLookup(const char *ip, char *out);
// The peer's MAC on the interface its connection uses (ifName): 0 found,
// -1 when there is no complete entry there or the entries for that address
// disagree (another interface holds another MAC for it).
int managerAccessPeerMac(const char *ip, const char *ifName, uint8_t *out);
// The web dispatch's check of a request: true when the peer may reach url
// (portal: the url names a captive-portal handler).
bool managerAccessPeerAllowed(const sockaddr *peer, const char *url, bool portal);

// Front ends.
int managerAccessCliRegister();
int managerAccessHttpRegister();
int zux_CliManagerAccessConfig_set(ZuxEnv *ptr_env, ZuxParams *ptr_args);

namespace manager_access_test {
// The ARP table read instead of /proc/net/arp ("" for the real one).
void setArpFile(const char *path);
// Back to the state at start (record off, kept ports zero).
void reset();
}

// LAN settings: the management address on VLAN 1, static or by DHCP with a
// fallback address, the default gateway, and the link watch that restarts
// DHCP when an Ethernet link comes up.
#pragma once
#include <cstddef>
#include <cstdint>

// Addresses and masks in host order; 0 is "none" for gateways. The web's
// raw "lan_cfg" is this record as eight little-endian words.
struct LanCfg {
    uint32_t ipAddress;
    uint32_t netMask;
    uint32_t connType;  // 1 DHCP, anything else static
    uint32_t isUseFallback;
    uint32_t fallbackIp;
    uint32_t fallbackMask;
    uint32_t fallbackGateway;
    uint32_t gateWay;
};
static_assert(sizeof(LanCfg) == 32 && offsetof(LanCfg, connType) == 8 && offsetof(LanCfg, fallbackGateway) == 24 &&
              offsetof(LanCfg, gateWay) == 28);

int swLanInit();
int ucLan_init();
int swChkLanCfg(const LanCfg *cfg);
int swSetLanCfg(const LanCfg *cfg);
int swLanGetCfg(LanCfg *cfg);
int swLanGetFactoryCfg(LanCfg *cfg);
int swLanStartupApply();
void swLanDhcpIpHandler(void *payload);
int initLanLinkThread();
uint32_t lan_mask_len(uint32_t mask);

// Front ends (lanCli.cpp, lanWeb.cpp, lanCtl.cpp), registered by swLanInit.
int lan_front_register();

// Link watch: the last link states and the restart flag; one step per
// second decides whether DHCP is to be started.
struct LanLinkWatch {
    bool last[2] = {false, false};
    bool restart = true;
};
bool lan_link_step(LanLinkWatch &w, bool up0, bool up1, int ports);

namespace lan_test {
bool leased(uint32_t *addr = nullptr);
bool watchRunning();
void stopWatch();
}  // namespace lan_test

// Switch-port store: per-port settings and the trunk settings, guarded by
// "ucSwitch_mutex"; readers and writers copy whole records.
#pragma once
#include <cstdint>

struct SwitchPortCfg {
    uint8_t portId;     // switch port 0 .. N-1
    uint32_t enable;    // 1 on, 0 powered down
    uint32_t flowCtrl;  // kept in the store only
    uint32_t ngMode;    // 0 auto, 1 10 half, 2 10 full, 3 100 half, 4 100 full, 5 1000 full
};

struct SwitchCfg {
    uint32_t trunkEnable;
    uint32_t trunkMode;  // 0 mac_da_sa, 1 mac_da, 2 mac_sa
    SwitchPortCfg *ports;
};

struct SwitchPortState {
    uint8_t port;
    uint32_t link;     // 0 disabled, 1 up, 2 down
    int32_t speed;     // 0 10, 1 100, 2 1000; -1 when the link is not up
    int32_t duplex;    // 1 full, 0 half; -1 when the link is not up
    uint32_t flowCtrl;
};

int ucSwitchInit();
int ucSwitchSetPortConfig(const SwitchPortCfg *cfg);
int ucSwitchGetPortConfig(SwitchPortCfg *cfg);
int ucSwitchSetTrunk(uint32_t enable, uint32_t mode);
int ucSwitchGetTrunk(uint32_t *enable, uint32_t *mode);

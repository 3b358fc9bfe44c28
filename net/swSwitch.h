// Switch-port apply layer over the chip access, and the switch VLAN
// membership the interface layer asks for.
#pragma once
#include <cstdint>

#include "net/ucSwitch.h"

int swSwitchInit();
int swSwitchSetPortConfig(const SwitchPortCfg *cfg);
int swSwitchGetPortConfig(SwitchPortCfg *cfg);
int swSwitchGetPortState(SwitchPortState *state);
// Bit p set while switch port p has a link; one register read (the LAN link watch).
int swSwitchGetLinkMap(uint32_t *links);
int swSwitchSetTrunk(uint32_t enable, uint32_t mode);
int swSwitchGetTrunk(uint32_t *enable, uint32_t *mode);
int swSwitchVlanCreate(uint16_t vid);
int swSwitchVlanDelete(uint16_t vid);
int swSwitchPortInit();
int cliPort2swPort(int userPort, uint8_t *swPort);

// Front ends (switchCli.cpp); swSwitchInit registers them.
int switch_front_register();
// The mode after a "speed" (0 auto, 1 10, 2 100, 3 1000) or "duplex"
// (0 full, 1 half) command on a port in mode cur.
uint32_t switch_mode_after_speed(uint32_t cur, uint32_t speed);
uint32_t switch_mode_after_duplex(uint32_t cur, uint32_t duplex);

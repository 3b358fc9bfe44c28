// Switch-chip register access through the switch tool `et`, and the port,
// trunk and VLAN-table operations built on it. Ports are the chip's numbers:
// 0 and 1 the Ethernet ports, 5 the port toward the processor.
#pragma once
#include <cstdint>

int adSwitchRead(uint8_t page, uint8_t offset, void *buf, int width);
int adSwitchWrite(uint8_t page, uint8_t offset, const void *buf, int width);
int adSwitchInit();
int adSwitchSetPortState(uint8_t port, int enable);
int adSwitchSetPortNGMode(uint8_t port, int mode);
int adSwitchSetPortFlowCtrl(uint8_t port, int enable);
int adSwitchSetTrunk(int enable, int hashMode);
int adSwitchGetPortState(uint8_t port, int32_t *state);
// The link status register alone: bit p set while switch port p has a link
// (a powered-down port has none). One read.
int adSwitchGetLinkMap(uint16_t *map);
int adSwitchGetPortSpeed(uint8_t port, int32_t *speed);
int adSwitchGetPortDuplex(uint8_t port, int32_t *duplex);
int adSwitchGetPortFlowCtrl(uint8_t port, int32_t *value);
int adSwitchSetPvid(uint8_t port, uint16_t vid);
int adSwitchAddVlan(uint16_t vid, uint32_t untagMap, uint32_t memberMap);
int adSwitchCreateVlan(uint16_t vid);
int adSwitchSet8021QVlan(int enable);

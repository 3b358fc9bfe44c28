// Interface apply layer: every change of VLANs, ports, links, VLAN
// interfaces, state, MTU and addresses keeps the kernel and the objects in
// step, under the semaphore "netif".
#pragma once
#include <cstdint>

#include "core/events.h"
#include "engine/zux.h"


int ucNetif_init();
int swNetifInit();

int swNetif_vlan_create(uint32_t vid);
int swNetif_vlan_delete(uint32_t vid);
int swNetif_vlan_port(uint32_t vid, const char *alias);
int swNetif_vlan_noport(uint32_t vid, const char *alias);
int swNetif_vlan_link(uint32_t vid, const char *alias);
int swNetif_vlan_nolink(uint32_t vid, const char *alias);
int swNetif_vlan_link_by_ifname(uint32_t vid, const char *ifname);
int swNetif_vlan_nolink_by_ifname(uint32_t vid, const char *ifname);
int swNetif_vlanif_create(uint32_t vid);
int swNetif_vlanif_remove(uint32_t vid);
int swNetif_vlanif_shutdown(uint32_t vid);
int swNetif_vlanif_noshutdown(uint32_t vid);
int swNetif_vlanif_dhcpc(uint32_t vid, int on);
void swNetif_vlanif_dhcpc_renew(uint32_t vid);
int swNetif_vlanif_mtu(uint32_t vid, uint32_t mtu);
int swNetif_vlanif_add_addrv4(uint32_t vid, uint32_t addr, uint32_t maskLen);
int swNetif_vlanif_del_addrv4(uint32_t vid, uint32_t addr, uint32_t maskLen);
int swNetif_netif_IP_check(const char *ifname, uint32_t addr, uint32_t maskLen);
int swNetif_netif_add_addrv4(const char *ifname, uint32_t addr, uint32_t maskLen);
int swNetif_netif_del_addrv4(const char *ifname, uint32_t addr, uint32_t maskLen);
int swNetif_netif_get_addrv4(const char *ifname, uint32_t *addr);
int swNetif_vlan_vlan_add(uint32_t vid, const char *ifname);
void swNetif_vlan_vlan_del(uint32_t vid, const char *ifname);
void swNetif_vlan_vlan_change(uint32_t newVid, uint32_t oldVid, const char *ifname);

// Displays (interface CLI).
void swNetif_vlan_prtAll(ZuxEnv *env);
void swNetif_vlan_prtOne(uint32_t vid, ZuxEnv *env);
void swNetif_vlanif_prtAll(ZuxEnv *env);
void swNetif_vlanif_prtOne(uint32_t vid, ZuxEnv *env);
void swNetif_netif_prtAll(ZuxEnv *env);

// The device MAC (6 bytes), and whether a MAC may be an interface's.
int netif_device_mac(uint8_t mac[6]);
int netif_mac_valid(const uint8_t mac[6]);

// Interface CLI (netifCli.cpp).
int netif_cli_register();

// Kernel interface layer: the only code of the interface subsystem that
// talks to the kernel. Addresses cross it in host byte order.
#pragma once
#include <cstdint>
#include <net/if.h>  // before the kernel headers, which then defer to it
#include <linux/if_vlan.h>

int sys_init();
int sys_br_add(const char *br);
int sys_br_del(const char *br);
int sys_br_addif(const char *br, const char *ifname);
int sys_br_delif(const char *br, const char *ifname);
int sys_vlan_add(const char *parent, uint32_t vid);
int sys_vlan_del(const char *vlanname);
int sys_if_up(const char *ifname);
int sys_if_down(const char *ifname);
int sys_if_is_up(const char *ifname);
int sys_if_set_mtu(const char *ifname, uint32_t mtu);
uint32_t sys_if_get_mtu(const char *ifname);
int sys_if_get_mac(const char *ifname, uint8_t *mac, int len);
int sys_if_set_mac(const char *ifname, const uint8_t *mac, int len);
int sys_if_add_addrv4(const char *ifname, uint32_t addr, uint32_t maskLen);
int sys_if_del_addrv4(const char *ifname, uint32_t addr, uint32_t maskLen);
int sys_if_get_addrv4(const char *ifname, uint32_t *addr);

// The default route: the one there is goes, then, with a gateway (host
// order), one through it ("route" commands, so they reach the journal).
void sys_route_default(uint32_t gateway);

using SysIfnameCb = int (*)(const char *ifname, void *arg);
int sys_ifname_foreach(SysIfnameCb cb, void *arg);
int sys_ifname_forone(const char *ifname, SysIfnameCb cb, void *arg);
int sys_chk_name_from_procnetdev(const char *ifname);

// The kernel's VLAN request (SIOCSIFVLAN); 56 bytes on both targets.
static_assert(sizeof(vlan_ioctl_args) == 56);

namespace sys_test {
// The two SIOCSIFVLAN requests an add (parent, vid) or a delete (vid 0, name)
// sends, in order.
void vlanRequests(const char *device, uint32_t vid, bool add, vlan_ioctl_args out[2]);
// The name /proc/net/dev yields for one line, empty when the line is skipped.
void procNetDevName(const char *line, char out[32]);
// Closes both sockets (back to the state before sys_init).
void reset();
}  // namespace sys_test

// 802.1Q sub-interfaces where the kernel has none. The device's kernel has
// them; a host kernel may not. With $AP_VLAN_DEVICE=macvlan the sub-interface
// "<parent>.<vid>" is a macvlan (bridge mode) on the parent, which lists in
// /proc/net/dev, bridges, takes a MAC and an MTU and dies with its parent.
#pragma once
#include <net/if.h>  // before the kernel headers, which then defer to it
#include <linux/if_vlan.h>

// True when sub-interfaces come from here instead of the kernel's VLAN request.
bool vlandev_stand_in();
// Creates "<parent>.<vid>"; 0, or -1 with errno set.
int vlandev_add(const char *parent, unsigned vid);
// Deletes the named sub-interface; 0, or -1 with errno set.
int vlandev_del(const char *name);
// The kernel's VLAN request (ioctl SIOCSIFVLAN on sock), served by the
// sub-interfaces above where they stand in. Result as the ioctl's.
int vlandev_request(int sock, vlan_ioctl_args *req);

// Interface requests the driver layer makes of the kernel itself (outside
// the driver library), journaled as the interface kernel layer journals its
// own: tests see them among the driver's calls.
#pragma once
#include <net/if.h>

// SIOCSIFHWADDR on sock for ifr's interface and address; journaled as
// "mac <ifname> <mac>", with " failed" when the kernel refused it. Result as
// the ioctl's.
int netdev_set_hwaddr(int sock, const struct ifreq *ifr);

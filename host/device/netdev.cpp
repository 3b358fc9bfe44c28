/*
 * Sets an interface's MAC address through the kernel and journals the attempt, refused or not,
 * working on a copy whose name is forcibly terminated for printing.
 */
#include "device/netdev.h"

#include <sys/ioctl.h>

#include <cstring>

#include "device/journal.h"

int netdev_set_hwaddr(int sock, const struct ifreq *ifr) {
    struct ifreq req = *ifr;
    req.ifr_name[IFNAMSIZ - 1] = 0;
    int rc = ioctl(sock, SIOCSIFHWADDR, &req);
    const auto *m = reinterpret_cast<const unsigned char *>(req.ifr_hwaddr.sa_data);
    journal::recordf(journal::Kind::Kernel, "mac %s %02x:%02x:%02x:%02x:%02x:%02x%s", req.ifr_name, m[0], m[1], m[2],
                     m[3], m[4], m[5], rc == 0 ? "" : " failed");
    return rc;
}

// The device MAC put on VLAN ports and bridges, from system information.
#include "core/shr_err.h"
#include "net/swNetif.h"
#include "platform/swSys.h"

int netif_device_mac(uint8_t mac[6]) {
    if (shrErrFailed(swSysGetDefaultMac(mac))) return -1;
    for (int i = 0; i < 6; i++)
        if (mac[i]) return 0;
    return -1;  // not loaded from the flash
}

int netif_mac_valid(const uint8_t mac[6]) {
    if (mac[0] & 1) return 0;
    for (int i = 0; i < 6; i++)
        if (mac[i]) return 1;
    return 0;
}


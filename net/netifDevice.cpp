// The device MAC put on VLAN ports and bridges. The system information
// module will own it; until then it is the product file's "mac" item.
#include <string>

#include "net/swNetif.h"
#include "pal/conv.h"
#include "pal/product.h"

int netif_device_mac(uint8_t mac[6]) {
    std::string text = product::value("mac");
    if (text.empty()) return -1;
    return str2ether(text.c_str(), mac) == 0 ? 0 : -1;
}

int netif_mac_valid(const uint8_t mac[6]) {
    if (mac[0] & 1) return 0;
    for (int i = 0; i < 6; i++)
        if (mac[i]) return 1;
    return 0;
}


#include "core/devName.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "pal/conv.h"
#include "pal/product.h"

namespace {

// The system description store and the device MAC belong to system
// management; until they are here the product's model name (the system
// name's default) and its MAC stand in.
int readSystemName(std::string &name) {
    const char *model = getDevModleName();
    if (!model) return -1;
    name = model;
    return 0;
}

int readDeviceMac(uint8_t mac[6]) {
    std::string text = product::value("mac");
    if (text.empty() || str2ether(text.c_str(), mac) != 0) return -1;
    return 0;
}

}  // namespace

int swMonitoringGetDevNameMac(char *out, size_t size) {
    if (!out || size == 0) return -1;
    std::string name;
    uint8_t mac[6];
    if (readSystemName(name) != 0 || readDeviceMac(mac) != 0) return -1;
    std::snprintf(out, size, "%.65s-%02x-%02x-%02x-%02x-%02x-%02x", name.c_str(), mac[0], mac[1], mac[2], mac[3],
                  mac[4], mac[5]);
    return 0;
}

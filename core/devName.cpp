/*
 * Builds the device name from two platform reads and writes to the caller's buffer only after both
 * have succeeded.
 */
#include "core/devName.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <cstring>

#include "core/shr_err.h"
#include "platform/swSys.h"

namespace {

int readSystemName(std::string &name) {
    SysDescription d{};
    if (shrErrFailed(swSysGetSystemDescri(&d))) return -1;
    // strnlen stops at the end of the field, so a sysName that fills it without a terminator is
    // not read past.
    name.assign(d.sysName, strnlen(d.sysName, sizeof d.sysName));
    return 0;
}

int readDeviceMac(uint8_t mac[6]) { return shrErrFailed(swSysGetDefaultMac(mac)) ? -1 : 0; }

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

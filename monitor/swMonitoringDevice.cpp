/*
 * Collects device facts and words them for the status pages. Addresses come from the kernel
 * through an ioctl on the LAN bridge, port state from the switch layer and radio settings from the
 * radio layer. Each getter writes into a buffer of the caller's and returns 0, or -1 on failure.
 */
#include "monitor/swMonitoringDevice.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/swSwitch.h"
#include "pal/product.h"
#include "platform/adSwitch.h"
#include "platform/swSys.h"
#include "wlan/swRadio.h"

namespace {

// Indexed directly by the configured channel width; swMonitoringGetWsetting rejects values above 6
// first. kModes works the same way with a limit of 10, so a longer table needs its limit raised
// too.
const char *const kWidths[] = {"Unknown", "Unknown", "20MHz", "40MHz", "20/40MHz", "80MHz", "20/40/80MHz"};
const char *const kModes[] = {"b Only", "g Only", "n Only", "b/g Mixed", "b/g/n Mixed", "a Only",
                              "Unknown", "n/a Mixed", "ac Only", "n/ac Mixed", "a/n/ac Mixed"};
const char *const kSpeeds[] = {"10", "100", "1000", "Unknown"};

int l_lanAddr(char *text, unsigned long request) {
    if (!text) return -1;
    // The socket carries no traffic; it only gives the ioctl a descriptor to work on.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    ifreq r{};
    std::strncpy(r.ifr_name, "br1", IFNAMSIZ - 1);
    r.ifr_addr.sa_family = AF_INET;
    const int rc = ioctl(fd, request, &r);
    close(fd);
    if (rc != 0) return -1;
    // Address and netmask share one union in ifreq, so this read serves both requests.
    const auto *a = reinterpret_cast<sockaddr_in *>(&r.ifr_addr);
    // The longest dotted address has 15 characters, which with the NUL fills the 16 bytes exactly.
    return inet_ntop(AF_INET, &a->sin_addr, text, 16) ? 0 : -1;
}

}  // namespace

int swMonitoringGetMacStr(char *text) {
    if (!text) return -1;
    uint8_t m[6];
    if ((swSysGetDefaultMac(m) & 0xFF) != 0) return -1;
    std::snprintf(text, 18, "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return 0;
}

int swMonitoringGetLanMac(char *text) { return swMonitoringGetMacStr(text); }
int swMonitoringGetLanIp(char *text) { return l_lanAddr(text, SIOCGIFADDR); }
int swMonitoringGetLanMask(char *text) { return l_lanAddr(text, SIOCGIFNETMASK); }

int swMonitoringGetLanPortMode(char *text, int position) {
    if (!text) return -1;
    SwitchPortState st{};
    // Positions run opposite to port numbers: with 5 ports, position 0 is port 4 and position 4 is
    // port 0.
    st.port = uint8_t(getPortNumber() - position - 1);
    if (swSwitchGetPortState(&st) != 0) return -1;
    if (st.link != 1) {
        std::strcpy(text, "Down");
        return 0;
    }
    int32_t speed = 0, duplex = 0;
    if (adSwitchGetPortSpeed(st.port, &speed) != 0 || adSwitchGetPortDuplex(st.port, &duplex) != 0) return -1;
    // A speed code outside 0 to 3 falls back to the last entry, "Unknown".
    std::snprintf(text, 20, "%sMbps-%s", kSpeeds[speed >= 0 && speed <= 3 ? speed : 3], duplex == 1 ? "FULL" : "HALF");
    return 0;
}

int swMonitoringGetWsetting(const char *radioIndex, MonWsetting *out) {
    if (!radioIndex || !out) return -1;
    const int r = std::atoi(radioIndex);
    uint32_t id;
    if (r > getRadioNum()) id = 0xFF;
    else if (r > getRadioNum2g() - 1) id = 0x50u + uint32_t((r - getRadioNum2g()) % 16);
    else id = 0x20u + uint32_t(r % 16);
    RadioConfig c{};
    c.radioID = uint8_t(id);
    if (swRadioGetConfig(&c) != 0 || c.chanWidth > 6 || c.mode > 10) return -1;
    // Written before the status read, so a later failure leaves out partly filled; use it only
    // when 0 is returned.
    out->region = c.regionCode;
    WlanRadioStatus s{};
    if (swRadioGetStatus(id, &s) != 0) return -1;
    // Channel 0 means there is none to show.
    if (s.channel) std::snprintf(out->channel, sizeof out->channel, "%d/%dMHz", s.channel, s.frequency);
    else std::strcpy(out->channel, "N/A");
    std::snprintf(out->bandWidth, sizeof out->bandWidth, "%s", kWidths[c.chanWidth]);
    std::snprintf(out->mode, sizeof out->mode, "%s", kModes[c.mode]);
    char rate[32];
    // The rate counts half megabits: 13 prints as "6.5Mbps" and 600 as "300.0Mbps".
    std::snprintf(rate, sizeof rate, "%u%sMbps", s.rate / 2, s.rate % 2 ? ".5" : ".0");
    std::memcpy(out->rate, rate, std::min(strlen(rate) + 1, sizeof out->rate));
    out->rate[sizeof out->rate - 1] = 0;
    std::snprintf(out->power, sizeof out->power, "%ddBm", c.txPower);
    return 0;
}

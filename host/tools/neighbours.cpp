// Sets the access points that the simulated driver's next scans of a radio
// report, so that a person can watch rogue AP detection on the virtual
// access point:
//   neighbours RADIO [BSSID SSID CHANNEL RSSI SECURITY]...
// RADIO is the radio's interface (eth1, eth2); SSID "" is a hidden network;
// SECURITY is open, wep, wpa, wpa2 or wpa-wpa2. With no access point after
// RADIO, its scans report none.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "device/wlsim.h"

namespace {

int usage() {
    std::fputs("usage: neighbours RADIO [BSSID SSID CHANNEL RSSI open|wep|wpa|wpa2|wpa-wpa2]...\n", stderr);
    return 2;
}

bool number(const char *text, long lo, long hi, long &out) {
    char *end = nullptr;
    out = std::strtol(text, &end, 10);
    return end && *end == '\0' && end != text && out >= lo && out <= hi;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || (argc - 2) % 5 != 0) return usage();
    std::vector<wlsim::ScanBss> bsses;
    for (int i = 2; i < argc; i += 5) {
        wlsim::ScanBss b;
        long channel = 0, rssi = 0;
        if (!wlsim::parseMac(argv[i], b.bssid) || std::string(argv[i + 1]).size() > 32 ||
            !number(argv[i + 2], 1, 196, channel) || !number(argv[i + 3], -127, 0, rssi)) {
            std::fprintf(stderr, "neighbours: bad access point %s\n", argv[i]);
            return usage();
        }
        b.ssid = argv[i + 1];
        // A 20 MHz channel of its band.
        b.chanspec = uint16_t((channel <= 14 ? 0x1000 : 0xD000) | channel);
        b.rssi = int16_t(rssi);
        const std::string sec = argv[i + 4];
        if (sec == "wep") {
            b.capability |= 0x0010;
        } else if (sec == "wpa" || sec == "wpa2" || sec == "wpa-wpa2") {
            b.capability |= 0x0010;
            if (sec != "wpa2") b.ies = wlsim::wpaElement();
            if (sec != "wpa") {
                const std::vector<uint8_t> rsn = wlsim::rsnElement();
                b.ies.insert(b.ies.end(), rsn.begin(), rsn.end());
            }
        } else if (sec != "open") {
            std::fprintf(stderr, "neighbours: unknown security %s\n", sec.c_str());
            return usage();
        }
        bsses.push_back(b);
    }
    wlsim_test::setScanResults(argv[1], wlsim::buildScanResults(bsses));
    return 0;
}

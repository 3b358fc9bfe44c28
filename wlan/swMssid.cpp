#include "wlan/swMssid.h"

int swMssidWepTkipIsSet(uint32_t radioID) {
    const uint32_t band = radioID & 0xF0;
    if (radioID > 0xFF || (band != 0x20 && band != 0x50)) return -1;
    return 0;  // no SSID store yet, so no SSID uses WEP or TKIP
}

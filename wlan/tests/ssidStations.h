// SSIDs of the SSID module with stations on their BSSes in the simulated
// driver, for the modules that read the SSID module's station table and for
// their benchmarks. No test framework: benchmarks include it too.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "device/nvram.h"
#include "device/runner.h"
#include "device/tests/toolsInProcess.h"
#include "device/wlsim.h"
#include "pal/clock.h"
#include "platform/adWlanFrame.h"
#include "wlan/swMssid.h"
#include "wlan/ucMssid.h"
#include "wlan/ucRadio.h"

namespace ssidsta {

// The driver, the radios at their factory records and an empty SSID store,
// on private nvram and driver state, the driver tools run in-process; false
// when they did not start.
inline bool start() {
    nvram_test::useMemoryStore();
    nvram_test::reset();
    wlsim_test::useMemoryState();
    runner_test::setDryRun(true, 0);
    device_test::runToolsInProcess();
    swMssid_test::reset();
    return adWlanInit() == 0 && ucRadioInit() == 0 && ucMssidInit() == 0;
}

// Commands run again.
inline void stop() {
    runner_test::setHandler(nullptr);
    runner_test::setDryRun(false);
}

// An enabled open SSID of radioID (0x20, 0x50): its BSS (a radio's first
// SSID on eth1 or eth2, the next on wl0.1 or wl1.1), "" when refused. The
// add's one-second wait before it restarts the driver's daemons is skipped.
inline std::string add(uint8_t radioID, const char *essid) {
    MssidConfig c{};
    c.radioID = radioID;
    std::strncpy(c.essid, essid, 32);
    ucMssidConfigSetDefault(&c);
    clock_test::setSleepScale(0);
    const int rc = swMssidAddConfig(&c);
    clock_test::setSleepScale(1);
    return rc == 0 ? c.bssif : "";
}

// The station 02:<b1>:00:00:<b4>:<b5>, associated for secs seconds.
inline wlsim::Station station(uint8_t b1, uint8_t b4, uint8_t b5, uint32_t secs = 0) {
    wlsim::Station s;
    s.mac = {0x02, b1, 0, 0, b4, b5};
    s.assocSecs = secs;
    return s;
}

}  // namespace ssidsta

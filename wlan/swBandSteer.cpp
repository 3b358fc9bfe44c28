/*
 * Keeps the band-steering settings in the driver and in the store in step. A change is
 * range-checked, compared with the stored record, pushed to the driver if it differs, and then
 * stored. At start-up the stored record is pushed to the driver.
 */
#include "wlan/swBandSteer.h"

#include <cstdio>
#include <mutex>

#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "platform/adWlanSta.h"
#include "wlan/bandSteerCli.h"
#include "wlan/bandSteerCtl.h"

// __VA_OPT__ adds the comma only when arguments follow, so a message without any still compiles.
#define BS_LOG(kind, fmt, ...) AP_DEBUG(stderr, debugBandsteer, AP_TAGGED("bandsteer", kind), fmt __VA_OPT__(, ) __VA_ARGS__)

namespace {

// One change at a time, so the driver and the store end with the same record.
std::mutex g_applyMutex;

// All four values are sent even if one is refused, so a failure can leave the driver with a mix of
// old and new.
int l_push(const BandSteerCfg &c) {
    int rc = adWlanBandSteerEnable(int(c.enable));
    rc |= adWlanBandSteerThreshold(c.threshold);
    rc |= adWlanBandSteerGap(c.gap);
    rc |= adWlanBandSteerMaxReject(c.maxreject);
    return rc ? -1 : 0;
}

}  // namespace

int swBandSteerGetConfig(BandSteerCfg *config) { return ucBandSteerGetConfig(config); }

int swBandSteerSetConfig(const BandSteerCfg *config) {
    if (!config) {
        std::fprintf(stderr, "[ASSERT]%s(%d):(NULL != config) failed: Invalid parameter\n\n", __func__, __LINE__);
        return -1;
    }
    // Tested before the lock is taken, so a bad request touches neither driver nor store. Both
    // ends are allowed: thresholds 2 and 40 pass, 1 and 41 do not.
    if (config->threshold < 2 || config->threshold > 40 || config->gap < 1 || config->gap > 8 ||
        config->maxreject > 100) {
        BS_LOG("error", "Invalid bandsteer config threshold:%d, gap:%d, max reject:%d\n", config->threshold,
               config->gap, config->maxreject);
        return -1;
    }
    // Held from reading the old record to storing the new one, so another change cannot slip in
    // between.
    std::lock_guard lock(g_applyMutex);
    BandSteerCfg old{};
    if (ucBandSteerGetConfig(&old) != 0) {
        BS_LOG("error", "get config failed\n");
        return -1;
    }
    if (old.enable != config->enable || old.threshold != config->threshold || old.gap != config->gap ||
        old.maxreject != config->maxreject) {
        BS_LOG("debug", "bandsteer config change\n");
        if (l_push(*config) != 0) {
            // The driver keeps what is stored, as the store does.
            BS_LOG("error", "driver refused the bandsteer config\n");
            // Sends all four old values again, because some of the new ones may have been taken
            // before the refusal.
            l_push(old);
            return -1;
        }
    } else {
        BS_LOG("debug", "bandsteer config no change\n");
    }
    if (ucBandSteerSetConfig(config) != 0) {
        BS_LOG("error", "set config failed\n");
        return -1;
    }
    return 0;
}

int _bandSteerDefaultSet() {
    BandSteerCfg c{};
    if (ucBandSteerGetConfig(&c) != 0) return -1;
    return l_push(c);
}

int swBandSteerInit() {
    // The store is set up first because the last step reads from it. Each step runs even if an
    // earlier one failed.
    int rc = ucBandSteerInit();
    rc |= bandSteerCliRegister();
    rc |= bandSteerXcsRegister();
    rc |= _bandSteerDefaultSet();
    return rc ? -1 : 0;
}

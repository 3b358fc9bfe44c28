/*
 * Keeps the region record and drives its changes. A change runs under one mutex: the stored record
 * is read, given the new code, refilled with that region's channels, published as an event and
 * then stored. A failure before the publish leaves subscribers and store untouched. The name and
 * country lookups pass straight to the store layer and take no lock.
 */
#include "wlan/swRegion.h"

#include <mutex>

#include "core/logCodes.h"
#include "pal/notify.h"
#include "core/events.h"
#include "wlan/regionCli.h"
#include "wlan/regionCtl.h"
#include "wlan/regionWeb.h"

namespace {
// One change at a time, so the store ends with the region the radios were
// last fitted to.
std::mutex g_changeMutex;
}  // namespace

// The results are or-ed, so a failed step does not stop the later ones; a failure shows in the
// log, while the return value is 0 either way.
int swRegionInit() {
    int rc = ucRegionInit();
    rc |= zuxCliRegionInit();
    rc |= zuxHttpRegionInit();
    rc |= zuxXcsRegionInit();
    if (rc != 0)
        logEvent<LOG_REGION_INIT_FAIL>();
    else
        logEvent<LOG_REGION_INIT_OK>();
    return 0;
}

int swRegionSetConfig(uint16_t code) {
    const char *name = swRegionGetNameByCode(code);
    if (!name) {
        logEvent<LOG_REGION_INVALID_CODE>(int(code));
        return -1;
    }
    std::lock_guard lock(g_changeMutex);
    static RegionInfo region;  // guarded by g_changeMutex; too big for a handler's stack
    if (ucRegionGetConfig(&region) != 0) {
        logEvent<LOG_REGION_FAIL_GET_USER_CFG>();
        return -1;
    }
    // The same code ends here, before the event, so the radios are not refitted for nothing.
    if (region.regionCode == code) {
        logEvent<LOG_REGION_SET>(name);
        return 0;
    }
    region.regionCode = code;
    if (ucRegionUpdateInfo(&region) != 0) {
        logEvent<LOG_REGION_FAIL_GET_CHANNEL_INFO>();
        return -1;
    }
    logEvent<LOG_REGION_GET_CHANNEL_INFO_2G>(int(region.band2g.chan_num), int(region.band5g.chan_num));
    eventPublish(NOTIFY_WLAN_REGION_CHANGE, region);
    if (ucRegionSetConfig(&region) != 0) {
        logEvent<LOG_REGION_FAIL_SET_USER_CFG>();
        return -1;
    }
    logEvent<LOG_REGION_SET>(name);
    return 0;
}

int swRegionGetConfig(RegionInfo *region) { return region ? ucRegionGetConfig(region) : -1; }
const char *swRegionGetCountryByCode(int code) { return ucRegionGetCountryByCode(code); }
const char *swRegionGetNameByCode(int code) { return ucRegionGetNameByCode(code); }
int swRegionGetCodeByCountry(const char *country) { return ucRegionGetCodeByCountry(country); }
int swRegionGetChannelByIndex(int band, int index) { return ucRegionGetChannelByIndex(band, index); }

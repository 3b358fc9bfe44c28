/*
 * Applies radio settings to the wireless driver and keeps the stored records in step, fitted to
 * the region in force. A new record is checked, compared with the stored one, written with the
 * interface down and stored once the driver took it. A region change replaces g_region, refits the
 * stored records and sends them back through that same path. Changes to settings, WMM and TXBF run
 * under g_applyMutex, which is recursive because these calls nest. At start-up the region copy
 * must be loaded before the first full apply, which fits each radio to it.
 */
#include "wlan/swRadio.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>

#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "core/logCodes.h"
#include "pal/notify.h"
#include "pal/product.h"
#include "platform/adWlanCountry.h"
#include "platform/adWlanFrame.h"
#include "platform/adWlanRadio.h"
#include "platform/adWlanScan.h"
#include "wlan/swRegion.h"
#include "core/events.h"
#include "wlan/radioCli.h"
#include "wlan/radioCtl.h"
#include "wlan/radioWeb.h"

// The condition is text to print, not an expression to evaluate: swRadioGetConfig passes words
// that would not compile as code.
#define RADIO_ASSERT(cond) AP_ASSERT_PRINT("", cond)

namespace {

// The radio module's copy of the region; every channel, width, power and
// band question is answered from it.
RegionInfo g_region;
// Apply sequences of different callers (front ends, the region change) run
// one at a time, so the driver and the store end with the same record. The
// region change re-enters through swRadioSetConfig.
std::recursive_mutex g_applyMutex;

enum Sideband { kSbNone = 0, kSbLower = 1, kSbUpper = 2, kSb80 = 3 };

// The upper four bits of a radio ID carry the band; the lower four play no part here.
bool l_is2g(uint8_t radioID) { return (radioID & 0xF0) == RADIO_ID_2G; }
bool l_validBand(uint8_t radioID) { return (radioID & 0xF0) == RADIO_ID_2G || (radioID & 0xF0) == RADIO_ID_5G; }
// Whatever is not 2.4 GHz counts as 5 GHz, so an ID from outside has to pass l_validBand first.
int l_bandOf(uint8_t radioID) { return l_is2g(radioID) ? RADIO_BAND_2G : RADIO_BAND_5G; }

const RegionBandInfo &l_table(int band) { return band == RADIO_BAND_2G ? g_region.band2g : g_region.band5g; }

// "1/<band>/<index+1>" as the log messages name a radio.
using RadioName = RadioIdText;

// The text lives inside the object, so a temporary passed to logEvent stays valid until that call
// ends.
struct ChannelText {
    char text[8];
    explicit ChannelText(int channel) {
        if (channel == 0)
            std::snprintf(text, sizeof(text), "auto");
        else
            std::snprintf(text, sizeof(text), "%d", channel);
    }
};

const char *l_regionName() {
    const char *name = swRegionGetNameByCode(g_region.regionCode);
    return name ? name : "";
}

const char *l_ifname(uint8_t radioID) { return adWlanRadioIndexToName(radioID); }

// Compared field by field rather than with memcmp, so padding and bytes behind the description's
// terminator do not count as a change. A field left out here would never reach the driver when it
// alone changed.
bool l_same(const RadioConfig &a, const RadioConfig &b) {
    return a.radioID == b.radioID && a.regionCode == b.regionCode && a.enable == b.enable &&
           std::strncmp(a.description, b.description, sizeof(a.description)) == 0 && a.mode == b.mode &&
           a.channel == b.channel && a.chanWidth == b.chanWidth && a.txPower == b.txPower && a.beacon == b.beacon &&
           a.dtim == b.dtim && a.rts == b.rts && a.frag == b.frag && a.maxSta == b.maxSta &&
           a.lbEnable == b.lbEnable && a.wmm == b.wmm && a.atf == b.atf;
}

// chan->channel is the search key, and on a match the whole entry overwrites chan. When the band
// lacks the channel, chan stays as it was and -1 is returned. The loop is bounded by the array
// size as well as by the count.
int _radioGetChannelInfoByBand(int band, RegionChannel *chan) {
    const RegionBandInfo &t = l_table(band);
    for (int i = 0; i < t.chan_num && i < REGION_CHANNEL_MAX; ++i)
        if (t.chans[i].channel == chan->channel) {
            *chan = t.chans[i];
            return 0;
        }
    return -1;
}

bool l_bandHasChannel(int band) {
    return (band == RADIO_BAND_2G || band == RADIO_BAND_5G) && l_table(band).chan_num != 0;
}

// Gives 0 for a band without entries or without limits, which the region change reads as no limit.
uint32_t l_bandMaxPower(int band) {
    const RegionBandInfo &t = l_table(band);
    uint32_t best = 0;
    for (int i = 0; i < t.chan_num && i < REGION_CHANNEL_MAX; ++i)
        if (t.chans[i].maxPower > best) best = t.chans[i].maxPower;
    return best;
}

bool l_any40(int band) {
    const RegionBandInfo &t = l_table(band);
    for (int i = 0; i < t.chan_num && i < REGION_CHANNEL_MAX; ++i)
        if (t.chans[i].flags & (REGION_CHAN_HT40_ABOVE | REGION_CHAN_HT40_BELOW)) return true;
    return false;
}

int _radioIsHT40Supported(int band) { return (band == RADIO_BAND_2G || band == RADIO_BAND_5G) && l_any40(band); }
// 80 MHz needs the 5 GHz band, a product with 11ac and at least one channel that can be paired to
// 40 MHz.
int _radioIsHT80Supported(int band) { return band == RADIO_BAND_5G && getRadioSupport11ac() && l_any40(band); }
int _radioIs11bgOnly(const RadioConfig &r) {
    return r.mode == RADIO_MODE_11B || r.mode == RADIO_MODE_11G || r.mode == RADIO_MODE_11BG;
}

// Channel and width fitted to the region copy, in the record.
void l_fitToRegion(RadioConfig &r) {
    const int band = l_bandOf(r.radioID);
    if (r.channel != 0) {
        RegionChannel c{};
        c.channel = r.channel;
        // A channel the region lacks becomes 0, automatic choice, rather than a failure.
        if (_radioGetChannelInfoByBand(band, &c) != 0) {
            logEvent<LOG_REGION_RADIO_CHANNEL_NOT_SUPPORTED>(int(r.channel), l_regionName());
            r.channel = 0;
        }
    }
    // 80 MHz is tested before 40 so that a reduced width meets the next test too: RADIO_WIDTH_80
    // on a band without any 40 MHz channel becomes 40 here and 20 below.
    if ((r.chanWidth == RADIO_WIDTH_80 || r.chanWidth == RADIO_WIDTH_20_40_80) && !_radioIsHT80Supported(band)) {
        logEvent<LOG_REGION_RADIO_CHANNEL_WIDTH_80M>(l_regionName());
        r.chanWidth = RADIO_WIDTH_40;
    }
    if ((r.chanWidth == RADIO_WIDTH_40 || r.chanWidth == RADIO_WIDTH_20_40) && !_radioIsHT40Supported(band)) {
        logEvent<LOG_REGION_RADIO_CHANNEL_WIDTH_40M>(l_regionName());
        r.chanWidth = RADIO_WIDTH_20;
    }
}

// Sideband and width to write for the fitted record.
void l_chooseSideband(const RadioConfig &r, int *sideband, int *width) {
    *sideband = kSbNone;
    *width = r.chanWidth;
    // An automatic channel has no table entry to take flags from, and 20 MHz has no second half to
    // place, so both go out without a sideband.
    if (r.channel == 0 || r.chanWidth == RADIO_WIDTH_20) return;
    RegionChannel c{};
    c.channel = r.channel;
    if (_radioGetChannelInfoByBand(l_bandOf(r.radioID), &c) != 0) return;
    const uint32_t f = c.flags;
    const bool ac = f & REGION_CHAN_VHT;
    // The mixed widths are grouped with their widest member.
    const bool is40 = r.chanWidth == RADIO_WIDTH_40 || r.chanWidth == RADIO_WIDTH_20_40;
    const bool is80 = r.chanWidth == RADIO_WIDTH_80 || r.chanWidth == RADIO_WIDTH_20_40_80;
    // kKeep is the starting value, so a mode or width without a case below goes out with no
    // sideband and the record's own width.
    enum { kKeep, kLower, kUpper, k80, kNarrow, kError } pick = kKeep;
    switch (r.mode) {
        case RADIO_MODE_11N:
        case RADIO_MODE_11BGN:
            if (!is40) break;
            // The flags are tried in order, above first. A channel flagged above takes the lower
            // sideband up to channel 5 and the upper one beyond it: 3 gives kSbLower, 9 gives
            // kSbUpper. A channel good for HT20 alone is narrowed.
            pick = (f & REGION_CHAN_HT40_ABOVE)   ? (r.channel <= 5 ? kLower : kUpper)
                   : (f & REGION_CHAN_HT40_BELOW) ? kUpper
                   : (f & REGION_CHAN_HT20)       ? kNarrow
                                                  : kError;
            break;
        case RADIO_MODE_11NA:
            if (!is40) break;
            pick = (f & REGION_CHAN_HT40_ABOVE)   ? kLower
                   : (f & REGION_CHAN_HT40_BELOW) ? kUpper
                   : (f & REGION_CHAN_HT20)       ? kNarrow
                                                  : kError;
            break;
        case RADIO_MODE_11AC:
        case RADIO_MODE_11NAC:
        case RADIO_MODE_11ANAC:
            // For 40 MHz the HT flags count only together with the VHT flag: an entry with
            // HT40_BELOW but no VHT ends as kError.
            if (r.chanWidth == RADIO_WIDTH_40)
                pick = ac && (f & REGION_CHAN_HT40_ABOVE)   ? kLower
                       : ac && (f & REGION_CHAN_HT40_BELOW) ? kUpper
                       : ac && (f & REGION_CHAN_HT20)       ? kNarrow
                                                            : kError;
            else if (is80)
                pick = (f & (REGION_CHAN_HT40_ABOVE | REGION_CHAN_HT40_BELOW)) ? k80
                       : ac && (f & REGION_CHAN_HT20)                           ? kNarrow
                                                                                : kError;
            break;
        default: break;
    }
    // Narrowing changes only the width sent to the driver, not the record, so the configured width
    // survives. kError logs the flags and leaves width and sideband as preset.
    switch (pick) {
        case kLower: *sideband = kSbLower; break;
        case kUpper: *sideband = kSbUpper; break;
        case k80: *sideband = kSb80; break;
        case kNarrow: *width = RADIO_WIDTH_20; break;
        case kError: logEvent<LOG_REGION_INVALID_CHANNEL_FLAG_0X>(int(r.channel), f, l_regionName()); break;
        case kKeep: break;
    }
}

// Takes the record by reference: the fitting changes the caller's copy, so swRadioSetConfig goes
// on to store the fitted channel and width.
int _radioSetMode(RadioConfig &r) {
    l_fitToRegion(r);
    int sideband, width;
    l_chooseSideband(r, &sideband, &width);
    const char *ifname = l_ifname(r.radioID);
    if (!ifname) return -1;
    // Failures are gathered and not returned at once, so the later settings are still written when
    // an earlier one is refused.
    int rc = 0;
    rc |= adWlanRadioModeSet(ifname, r.mode) != 0;
    rc |= adWlanRadioChannelSet(ifname, r.channel, sideband) != 0;
    rc |= adWlanRadioChannelWidthSet(ifname, width) != 0;
    return rc ? -1 : 0;
}

// maxSta counts only with load balancing on: with lbEnable 0 and maxSta 20 the limit is still the
// product's maximum.
int l_assocLimit(const RadioConfig &r) { return r.lbEnable == 1 ? int(r.maxSta) : getRadioMaxSta(); }

// Writes the fields of n that differ from o, with the interface already taken down by the caller.
// n may come back with another channel or width, since _radioSetMode fits it.
int _radioSetBasic(RadioConfig &n, const RadioConfig &o, const char *ifname, const RadioName &name) {
    int rc = 0;
    if (n.enable != o.enable) {
        rc |= adWlanRadioEnableSet(ifname, int(n.enable)) != 0;
        if (n.enable == 1)
            logEvent<LOG_RADIO_ENABLE_IF>(name.text);
        else
            logEvent<LOG_RADIO_DISABLE_IF>(name.text);
    }
    const bool modeChanged = n.mode != o.mode, chanChanged = n.channel != o.channel,
               widthChanged = n.chanWidth != o.chanWidth;
    // Mode, channel and width go out together even if one changed, because the sideband depends on
    // all three. The events are logged before the fitting and so name the requested values.
    if (modeChanged || chanChanged || widthChanged) {
        if (modeChanged) logEvent<LOG_RADIO_CHANGE_MODE_IF>(ucRadioModeText(n.mode), name.text);
        if (chanChanged) logEvent<LOG_RADIO_CHANGE_CHANNEL_IF>(ChannelText(n.channel).text, name.text);
        if (widthChanged) logEvent<LOG_RADIO_CHANGE_CHANNEL_WIDTH_IF>(ucRadioWidthText(n.chanWidth), name.text);
        rc |= _radioSetMode(n) != 0;
    }
    if (n.txPower != o.txPower) {
        rc |= adWlanPowerOffsetSet(ifname, n.txPower) != 0;
        logEvent<LOG_RADIO_CHANGE_TRANSMIT_POWER_IF>(int(n.txPower), name.text);
    }
    return rc ? -1 : 0;
}

int _radioSetAdv(const RadioConfig &n, const RadioConfig &o, const char *ifname, const RadioName &name) {
    int rc = 0;
    if (n.beacon != o.beacon) {
        rc |= adWlanRadioBeaconIntervalSet(ifname, int(n.beacon)) != 0;
        logEvent<LOG_RADIO_CHANGE_BEACON_PERIOD_MS>(int(n.beacon), name.text);
    }
    if (n.dtim != o.dtim) {
        rc |= adWlanRadioDtimIntervalSet(ifname, int(n.dtim)) != 0;
        logEvent<LOG_RADIO_CHANGE_DTIM_PERIOD_IF>(int(n.dtim), name.text);
    }
    if (n.rts != o.rts) {
        rc |= adWlanRadioRtsThresholdSet(ifname, int(n.rts)) != 0;
        logEvent<LOG_RADIO_CHANGE_RTS_THR_IF>(int(n.rts), name.text);
    }
    if (n.atf != o.atf) rc |= adWlanRadioATFSet(ifname, int(n.atf)) != 0;
    // Outside the legacy modes the driver fragments on its own.
    rc |= adWlanRadioFragThresholdSet(ifname, _radioIs11bgOnly(n) ? int(n.frag) : 2346) != 0;
    logEvent<LOG_RADIO_CHANGE_FRAGMENT_THR_IF>(int(n.frag), name.text);
    // Both fields feed the limit, so a change of either writes it again.
    if (n.lbEnable != o.lbEnable || n.maxSta != o.maxSta) {
        const int limit = l_assocLimit(n);
        rc |= adWlanRadioAssocLimitSet(ifname, limit) != 0;
        if (n.lbEnable == 1)
            logEvent<LOG_RADIO_ON_LOAD_BALANCE_MAX>(limit);
        else
            logEvent<LOG_RADIO_OFF_LOAD_BALANCE_MAX>(limit);
    }
    return rc ? -1 : 0;
}

// The result is dropped: a driver that refuses this does not fail the apply.
void l_turboQam(uint8_t radioID, const char *ifname) {
    if (l_is2g(radioID) && getRadioSupportTurboQAM()) adWlanTurboQAMSet(ifname, 1);
}

void l_countrySet(const char *ifname, int code) {
    const char *country = swRegionGetCountryByCode(code);
    adWlanCountrySet(ifname, country ? country : "");
}

// Writes every setting without comparing, as at start-up there is no earlier apply to compare
// with. The caller holds g_applyMutex. A radio without a readable record or an interface name ends
// the loop, so the radios after it are not set.
void _radioApplyAll() {
    for (int i = 0; i < getRadioNum(); ++i) {
        RadioConfig r{};
        r.radioID = ucRadioIndexToId(i);
        const RadioName name(r.radioID);
        if (ucRadioGetConfig(&r) != 0) {
            logEvent<LOG_RADIO_FAIL_GET_USER_CFG>(name.text);
            return;
        }
        const char *ifname = l_ifname(r.radioID);
        if (!ifname) return;
        adWlanDown(ifname);
        l_countrySet(ifname, r.regionCode);
        adWlanRadioEnableSet(ifname, int(r.enable));
        if (r.enable == 1)
            logEvent<LOG_RADIO_ENABLE_IF>(name.text);
        else
            logEvent<LOG_RADIO_DISABLE_IF>(name.text);
        // The fitting works on a copy, so the settings written below still come from the stored
        // record and nothing fitted for this region is saved.
        RadioConfig fitted = r;
        _radioSetMode(fitted);
        adWlanPowerOffsetSet(ifname, r.txPower);
        adWlanRadioBeaconIntervalSet(ifname, int(r.beacon));
        adWlanRadioDtimIntervalSet(ifname, int(r.dtim));
        adWlanRadioRtsThresholdSet(ifname, int(r.rts));
        adWlanRadioFragThresholdSet(ifname, int(r.frag));
        adWlanRadioATFSet(ifname, int(r.atf));
        adWlanRadioAssocLimitSet(ifname, l_assocLimit(r));
        l_turboQam(r.radioID, ifname);
        adWlanUp(ifname);
        adWlanAcsdRestart();
        adWlanstart(ifname);
    }
}

void l_publishRadioChange(uint32_t type, uint8_t radioID) {
    WlanRadioChangeMsg msg{};
    msg.type = type;
    msg.radioID = radioID;
    eventPublish(NOTIFY_WLAN_RADIO_CHANGE, msg);
}

}  // namespace

// The caller fills radioID; the rest of the record is read from the store.
int swRadioGetConfig(RadioConfig *radio) {
    if (!radio || !l_validBand(radio->radioID)) {
        RADIO_ASSERT(radio && valid band);
        return -1;
    }
    if (ucRadioGetConfig(radio) != 0) {
        logEvent<LOG_RADIO_FAIL_GET_USER_CFG>(RadioName(radio->radioID).text);
        return -1;
    }
    return 0;
}

// The caller's record may come back fitted to the region. When the driver refuses a setting the
// store is not written and keeps the old record, though the driver may have taken part of the new
// one.
int swRadioSetConfig(RadioConfig *newconf) {
    if (!newconf) return -1;
    // Checked under the apply lock: the check reads the radio's WMM record,
    // which changes only under it (swRadioExclusive).
    std::lock_guard lock(g_applyMutex);
    if (!swRadioConfigValid(newconf)) {
        logEvent<LOG_RADIO_INVALID_USER_CFG>();
        return -1;
    }
    const RadioName name(newconf->radioID);
    RadioConfig old{};
    old.radioID = newconf->radioID;
    if (ucRadioGetConfig(&old) != 0) {
        logEvent<LOG_RADIO_FAIL_GET_USER_CFG>(name.text);
        return -1;
    }
    // Takes the description out of the comparison: a change of that text alone is stored without
    // taking the radio down and dropping its stations.
    std::memcpy(old.description, newconf->description, sizeof(old.description));
    if (!l_same(old, *newconf)) {
        const char *ifname = l_ifname(newconf->radioID);
        if (!ifname) {
            logEvent<LOG_RADIO_FAIL_SET_BASIC_FEATURE>(name.text);
            return -1;
        }
        adWlanDown(ifname);
        // The country comes from the region copy, not from the record's regionCode.
        l_countrySet(ifname, g_region.regionCode);
        if (_radioSetBasic(*newconf, old, ifname, name) != 0) {
            logEvent<LOG_RADIO_FAIL_SET_BASIC_FEATURE>(name.text);
            // Brings the interface back before giving up, so a refused setting does not leave the
            // radio down.
            adWlanUp(ifname);
            adWlanstart(ifname);
            return -1;
        }
        if (_radioSetAdv(*newconf, old, ifname, name) != 0) {
            logEvent<LOG_RADIO_FAIL_SET_ADVANCE_FEATURE>(name.text);
            adWlanUp(ifname);
            adWlanstart(ifname);
            return -1;
        }
        l_turboQam(newconf->radioID, ifname);
        adWlanUp(ifname);
        // Compared after the fitting: with old channel 0 and a requested channel 13 the region
        // lacks, the fitted channel is 0 again and does not cause a restart by itself.
        if (newconf->regionCode != old.regionCode || newconf->enable != old.enable || newconf->mode != old.mode ||
            newconf->channel != old.channel || newconf->chanWidth != old.chanWidth)
            adWlanAcsdRestart();
        adWlanstart(ifname);
    }
    // Reached also when nothing differed for the driver, which is how a new description gets
    // saved.
    if (ucRadioSetConfig(newconf) != 0) {
        logEvent<LOG_RADIO_FAIL_SET_USER_CFG>(name.text);
        return -1;
    }
    return 0;
}

// payload must point to a whole RegionInfo. The lock is held over the copy and the loop, so no
// other apply sees the new region with radios still half refitted.
void _radioNotifyRegionChange(void *payload) {
    if (!payload) return;
    std::lock_guard lock(g_applyMutex);
    std::memcpy(&g_region, payload, sizeof(RegionInfo));
    for (int i = 0; i < getRadioNum(); ++i) {
        RadioConfig r{};
        r.radioID = ucRadioIndexToId(i);
        if (ucRadioGetConfig(&r) != 0) continue;
        r.regionCode = g_region.regionCode;
        const int band = l_bandOf(r.radioID);
        const char *ifname = l_ifname(r.radioID);
        // A band without channels in the new region is taken off the air. Its record is stored
        // with the new region code and otherwise unchanged, so its channel and width are there for
        // a later region that has the band.
        if (!l_bandHasChannel(band)) {
            logEvent<LOG_REGION_RADIO_BAND_NOT_SUPPORTED>(band == RADIO_BAND_2G ? "2.4G" : "5G", l_regionName());
            if (ifname) adWlanDown(ifname);
            ucRadioSetConfig(&r);
            l_publishRadioChange(BAND_UNSUPPORTED, r.radioID);
            continue;
        }
        l_publishRadioChange(BAND_SUPPORTED, r.radioID);
        // Has to come before the power limit, which depends on the channel: one the region lacks
        // has become 0 by then and is limited by the band instead.
        l_fitToRegion(r);
        // An entry without a power limit (0) leaves the power as it is.
        uint32_t limit = 0;
        // A fixed channel uses its own limit, an automatic one the highest of the band. With
        // limits of 20 and 23 in the table, a power of 23 drops to 20 on the first channel but
        // stays 23 on automatic.
        if (r.channel != 0) {
            RegionChannel c{};
            c.channel = r.channel;
            if (_radioGetChannelInfoByBand(band, &c) == 0) limit = c.maxPower;
        } else {
            limit = l_bandMaxPower(band);
        }
        if (limit > 0 && r.txPower > limit) r.txPower = uint8_t(limit);
        // Locks g_applyMutex a second time on this thread, which works only because the mutex is
        // recursive.
        if (swRadioSetConfig(&r) != 0) {
            // The driver may hold part of the old settings: keep the radio off
            // the air rather than on a channel or power the region forbids.
            logEvent<LOG_RADIO_FAIL_SET_USER_CFG>(RadioName(r.radioID).text);
            if (ifname) adWlanDown(ifname);
            // Written straight to the store because swRadioSetConfig returned early; the record
            // then carries the new region, the fitted channel and the limited power for the next
            // apply.
            ucRadioSetConfig(&r);
        }
    }
}

// Steps go on after a failure, and rc only chooses the event logged at the end; the return value
// is 0 either way.
int swRadioInit() {
    int rc = 0;
    rc |= adWlanInit() != 0;
    rc |= ucRadioInit() != 0;
    {
        std::lock_guard lock(g_applyMutex);
        // Loaded before the region handler is registered, so this read cannot overwrite a newer
        // region delivered by a change event.
        rc |= swRegionGetConfig(&g_region) != 0;
    }
    rc |= zuxCliRadioInit() != 0;
    rc |= zuxHttpRadioInit() != 0;
    rc |= zuxXcsRadioInit() != 0;
    // Registered before the full apply: a region change published from here on is handled, waiting
    // for the lock if _radioApplyAll is running.
    notify_reg(NOTIFY_WLAN_REGION_CHANGE, _radioNotifyRegionChange, 0);
    {
        std::lock_guard lock(g_applyMutex);
        _radioApplyAll();
    }
    if (rc)
        logEvent<LOG_RADIO_INIT_FAIL>();
    else
        logEvent<LOG_RADIO_INIT_OK>();
    return 0;
}

int swRadioGetStatus(uint32_t radioID, WlanRadioStatus *status) {
    // The range is checked before narrowing to eight bits; otherwise 0x121 would be cut to 0x21
    // and pass as a 2.4 GHz radio.
    if (!status || radioID > 0xFF || !l_validBand(uint8_t(radioID))) return -1;
    const char *ifname = l_ifname(uint8_t(radioID));
    return ifname ? adWlanRadioGetStatus(ifname, status) : -1;
}

int swRadioScan(WlanScanTable *scan_table) {
    if (!scan_table) return -1;
    return adWlanRadioScan(nullptr, scan_table);
}

int swRadioSetMac(const uint8_t *pMac) { return pMac ? adWlanSetMac(pMac) : -1; }

int swRadioDriverInit() { return adWlanInit(); }

int swRadioRfTestFlagGet() { return adWlanRfTestFlagGet(); }

// Writes a WMM record to the driver without storing it. swQosSetWmmCfg calls this inside
// swRadioExclusive, so the lock is taken again on the same thread.
int swRadioQosSet(const WmmCfg *wmm) {
    if (!wmm || wmm->radioIdx >= uint32_t(getRadioNum())) return -1;
    const char *ifname = l_ifname(ucRadioIndexToId(int(wmm->radioIdx)));
    if (!ifname) return -1;
    std::lock_guard lock(g_applyMutex);
    adWlanDown(ifname);
    int rc = 0;
    // U-APSD, no-ack and the EDCA values are written only with WMM on; switching it off sends that
    // one setting and leaves the others in the driver alone.
    if (wmm->wmmEnable) {
        rc |= adWlanRadioWmmEnableSet(ifname, 1) != 0;
        rc |= adWlanRadioUapsdEnableSet(ifname, int(wmm->uapsdEnable)) != 0;
        rc |= adWlanRadioNoackEnableSet(ifname, int(wmm->noAckEnable)) != 0;
        // The second argument tells the two EDCA sets apart: 0 for the access point's queues, 1
        // for the stations'.
        for (int q = 0; q < 4; ++q) rc |= adWlanRadioEDCAParamSet(ifname, 0, q, &wmm->ap[q]) != 0;
        for (int q = 0; q < 4; ++q) rc |= adWlanRadioEDCAParamSet(ifname, 1, q, &wmm->sta[q]) != 0;
    } else {
        rc |= adWlanRadioWmmEnableSet(ifname, 0) != 0;
    }
    // Runs after a refused setting as well, so the radio returns to the air while rc still reports
    // the failure.
    adWlanUp(ifname);
    adWlanstart(ifname);
    return rc ? -1 : 0;
}

// Runs fn with the lock held, so the radio's record cannot change through swRadioSetConfig between
// the caller's check and its write. fn gets null when the record cannot be read, and otherwise a
// copy that is gone once it returns.
int swRadioExclusive(uint8_t radioID, const std::function<int(const RadioConfig *radio)> &fn) {
    std::lock_guard lock(g_applyMutex);
    RadioConfig r{};
    r.radioID = radioID;
    return fn(ucRadioGetConfig(&r) == 0 ? &r : nullptr);
}

int swRadioIsHT40Supported(int band) { return _radioIsHT40Supported(band); }
int swRadioIsHT80Supported(int band) { return _radioIsHT80Supported(band); }

namespace {
int l_setEnable(uint8_t radioID, uint32_t on) {
    std::lock_guard lock(g_applyMutex);
    RadioConfig r{};
    r.radioID = radioID;
    if (swRadioGetConfig(&r) != 0) return -1;
    // When the state already matches, the driver is left alone and the stations stay connected;
    // the record is still stored.
    if (r.enable != on) {
        const char *ifname = l_ifname(radioID);
        if (!ifname) return -1;
        r.enable = on;
        adWlanDown(ifname);
        const int rc = adWlanRadioEnableSet(ifname, int(on));
        adWlanUp(ifname);
        adWlanstart(ifname);
        // Checked only after the interface is up again; on failure the stored enable keeps its old
        // value.
        if (rc != 0) return -1;
    }
    return ucRadioSetConfig(&r);
}
}  // namespace

int swRadioEnable(uint8_t radioID) { return l_setEnable(radioID, 1); }
int swRadioDisable(uint8_t radioID) { return l_setEnable(radioID, 0); }

// An unreadable record also gives 0, so 0 does not prove that another mode is set.
int swRadio11nOnly(uint8_t radioID) {
    RadioConfig r{};
    r.radioID = radioID;
    return swRadioGetConfig(&r) == 0 && r.mode == RADIO_MODE_11N ? 1 : 0;
}

int swRadio11bgOnly(const RadioConfig *radio) { return radio && _radioIs11bgOnly(*radio) ? 1 : 0; }

// Goes to the driver alone: the setting is not put in the radio's record, and _radioApplyAll does
// not write it.
int swRadioTXBFEnable(uint8_t radioID, int enable) {
    if (!l_validBand(radioID)) return -1;
    const char *ifname = l_ifname(radioID);
    if (!ifname) return -1;
    std::lock_guard lock(g_applyMutex);
    adWlanDown(ifname);
    const int rc = adWlanRadioTXBFSet(ifname, enable);
    adWlanUp(ifname);
    adWlanstart(ifname);
    return rc;
}

int swRadioBandHasChannel(int band) { return l_bandHasChannel(band) ? 1 : 0; }

int swRadioChannelInRegion(int channel) {
    // Automatic choice is allowed in every region.
    if (channel == 0) return 1;
    RegionChannel c{};
    c.channel = uint16_t(channel);
    // The number alone picks the band: up to 14 the 2.4 GHz table is searched, above it the 5 GHz
    // one, so 11 and 36 go to different tables.
    return _radioGetChannelInfoByBand(channel <= 14 ? RADIO_BAND_2G : RADIO_BAND_5G, &c) == 0 ? 1 : 0;
}

namespace swRadio_test {
// Returned by value, so the caller keeps a consistent copy while a region change may replace the
// original.
RegionInfo regionCopy() {
    std::lock_guard lock(g_applyMutex);
    return g_region;
}
// Replaces the copy only; no radio is refitted until something is applied.
void setRegionCopy(const RegionInfo &region) {
    std::lock_guard lock(g_applyMutex);
    g_region = region;
}
void applyAll() {
    std::lock_guard lock(g_applyMutex);
    _radioApplyAll();
}
}  // namespace swRadio_test

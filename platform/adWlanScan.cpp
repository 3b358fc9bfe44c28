// Scans, channel lists and radio status.
#include "platform/adWlanScan.h"

#include <cstdlib>
#include <cstring>

#include "device/runner.h"
#include "device/wldrv.h"
#include "pal/clock.h"
#include "pal/product.h"
#include "platform/adWlanFrame.h"
#include "platform/chanspec.h"

namespace {

// Runs wl scans on one radio or on each radio in turn and turns the driver's raw result buffer
// into rows of a table the caller owns. A scan reads the valid channels, starts the wl tool with
// them, pauses, fetches the results and parses them. New rows go after those already counted in
// table->total, so that count must be correct before the first call. Driver data is read at fixed
// byte offsets, and record lengths are checked against the buffer before a record is used. The
// status query is independent of scanning and asks the driver directly for link state, rate and
// channel.
constexpr uint32_t kScanVersionMin = 107, kScanVersionMax = 109;
// Offsets in one BSS record of the scan results.
constexpr size_t kRecLength = 4, kRecBssid = 8, kRecBeacon = 14, kRecCapability = 16, kRecSsid = 19,
                 kRecChanspec = 72, kRecRssi = 78, kRecNoise = 80, kRecIeOffset = 116, kRecIeLength = 120,
                 kRecMinimum = 124;
constexpr uint16_t kCapPrivacy = 0x0010;
constexpr uint8_t kIeRsn = 48, kIeVendor = 221;
constexpr uint8_t kWpaPrefix[4] = {0x00, 0x50, 0xF2, 0x01};

// Copies the value out bytewise, because fields in driver buffers need not be aligned for their
// type. The result is in host byte order.
template <typename T>
T read(const uint8_t *p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void writeU32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

// Walks the elements as id byte, length byte, body; an element with a 5-byte body moves the walk
// on by 7. One that claims more than the bytes left ends the search, so nothing past len is read.
bool hasRsn(const uint8_t *ie, size_t len) {
    while (len >= 2) {
        size_t body = ie[1];
        if (2 + body > len) return false;
        if (ie[0] == kIeRsn) return true;
        ie += 2 + body;
        len -= 2 + body;
    }
    return false;
}

bool hasWpa(const uint8_t *ie, size_t len) {
    while (len >= 2) {
        size_t body = ie[1];
        if (2 + body > len) return false;
        // The vendor id is shared by many kinds of element, so the first four body bytes must
        // match too. A body of at least 6 bytes has room for that prefix and the two version bytes
        // after it.
        if (ie[0] == kIeVendor && body > 5 && std::memcmp(ie + 2, kWpaPrefix, 4) == 0) return true;
        ie += 2 + body;
        len -= 2 + body;
    }
    return false;
}

// The privacy bit alone can only tell open from WEP, so that is the fallback; WPA or RSN elements
// override it. Both together give the mixed value.
uint8_t securityOf(const uint8_t *rec, uint32_t recLen) {
    uint8_t security = (read<uint16_t>(rec + kRecCapability) & kCapPrivacy) ? kScanWep : kScanOpen;
    size_t ieOffset = read<uint16_t>(rec + kRecIeOffset);
    size_t ieLen = read<uint32_t>(rec + kRecIeLength);
    // The elements must lie inside the record.
    if (ieOffset > recLen) return security;
    // Cuts the element area to the record: with recLen 300, offset 124 and a claimed length of
    // 500, only 176 bytes are searched.
    if (ieLen > recLen - ieOffset) ieLen = recLen - ieOffset;
    bool wpa = hasWpa(rec + ieOffset, ieLen), rsn = hasRsn(rec + ieOffset, ieLen);
    if (wpa && rsn) return kScanWpaRsn;
    if (rsn) return kScanRsn;
    if (wpa) return kScanWpa;
    return security;
}

// Steps 2 to 6 of a scan of one radio; quiet selects the all-radio messages.
int scanRadio(const char *ifname, WlanScanTable *table, bool allRadios) {
    uint8_t chanlist[kWlanChanListSize];
    std::memset(chanlist, 0, sizeof chanlist);
    if (wl_get_chanlist(ifname, chanlist, sizeof chanlist) != 0) {
        ADWLAN_ERR("failed to get chan list\n");
        return -1;
    }
    // The channel text lives in a static buffer, so the command must run before anything else asks
    // for a channel list text.
    const char *words[] = {"wl", "-i", ifname, "scan", "-a", "100", "-c", adWlanChanListText(chanlist), nullptr};
    adWlanEval(words);
    // The scan command's result is not looked at; the pause gives the radio time to collect
    // answers before they are fetched.
    plat_sleep(2);
    uint8_t *results = nullptr;
    if (wl_scanresults(ifname, &results) != 0) {
        if (allRadios)
            ADWLAN_ERR("failed to get scan results \n");
        else
            ADWLAN_ERR("failed to get scan results radio: %s\n", ifname);
        return -1;
    }
    int rc = wl_parse_scanresults(results, table);
    // The rows hold copies of the record fields, so the raw buffer can go before the parse result
    // is examined.
    std::free(results);
    if (rc != 0) {
        if (allRadios)
            ADWLAN_ERR("failed to parse scan results \n");
        else
            ADWLAN_ERR("failed to get scan results radio: %s\n", ifname);
        return -1;
    }
    return 0;
}

}  // namespace

int wl_get_chanlist(const char *ifname, void *buf, int len) {
    if (!ifname || !buf || len < 4) return -1;
    // The first word tells the driver how many channels fit, and the driver replaces it with the
    // number found. The capacity is 64 whatever len is, which matches a buffer of 4 + 4 * 64 = 260
    // bytes.
    writeU32(static_cast<uint8_t *>(buf), kWlanChanListMax);
    if (wl_ioctl(ifname, WLC_GET_VALID_CHANNELS, buf, len) != 0) {
        ADWLAN_ERR("failed to get chanlist\n");
        return -1;
    }
    return 0;
}

const char *adWlanChanListText(const void *chanlist) {
    static char text[256];
    text[0] = '\0';
    if (!chanlist) return text;
    const uint8_t *p = static_cast<const uint8_t *>(chanlist);
    uint32_t count = read<uint32_t>(p);
    // The count comes from the buffer, so it is capped to keep the reads below within the 64
    // channel slots.
    if (count > kWlanChanListMax) count = kWlanChanListMax;
    size_t used = 0;
    // Sixty-four three-digit channels with 63 commas make 255 characters, which fill the text
    // exactly with its terminator. snprintf reports the length it wanted, so after a cut entry
    // used reaches the limit and the loop ends.
    for (uint32_t i = 0; i < count && used < sizeof text - 1; i++) {
        int n = std::snprintf(text + used, sizeof text - used, i == 0 ? "%d" : ",%d",
                              static_cast<int>(read<uint32_t>(p + 4 + 4 * i)));
        if (n < 0) break;
        used += static_cast<size_t>(n);
    }
    return text;
}

// Success does not mean there are results: an empty reply or an unsupported record version still
// returns 0, with the count zeroed so that the parser adds no rows. On failure the buffer is
// already freed and *results is left untouched.
int wl_scanresults(const char *ifname, uint8_t **results) {
    if (!ifname || !results) return -1;
    uint8_t *buf = static_cast<uint8_t *>(std::malloc(kWlanScanBufferSize));
    if (!buf) {
        ADWLAN_ERR("Failed to allocate dump buffer of %d bytes\n", kWlanScanBufferSize);
        return -1;
    }
    std::memset(buf, 0, 12);
    // The first word carries the buffer size to the driver on the way in and the length of the
    // results on the way out.
    writeU32(buf, kWlanScanBufferSize);
    if (wl_ioctl(ifname, WLC_SCAN_RESULTS, buf, kWlanScanBufferSize) != 0) {
        ADWLAN_ERR("Failed to get scan results\n");
        std::free(buf);
        return -1;
    }
    uint32_t version = read<uint32_t>(buf + 4);
    // A zero length means the driver delivered nothing, so the version is not judged and the count
    // is cleared.
    if (read<uint32_t>(buf) == 0) {
        writeU32(buf + 4, 0);
        writeU32(buf + 8, 0);
    } else if (version < kScanVersionMin || version > kScanVersionMax) {
        std::fprintf(stderr, "Sorry, your driver has bss_info_version %d but this program supports only version %d.\n",
                     static_cast<int>(version), static_cast<int>(kScanVersionMax));
        writeU32(buf, 0);
        writeU32(buf + 8, 0);
    }
    *results = buf;
    return 0;
}

// Appends rows after table->total and never beyond the table's capacity. Surplus records are
// dropped and the call still succeeds.
int wl_parse_scanresults(const uint8_t *results, WlanScanTable *table) {
    if (!results || !table) return -1;
    uint32_t count = read<uint32_t>(results + 8);
    if (count == 0) return 0;
    uint32_t room = static_cast<uint32_t>(getRadioNum() * kWlanScanRowsPerRadio);
    uint32_t total = table->total;
    uint32_t take = count;
    if (total + count > room) {
        ADWLAN_DBG("scan retults exceed max scan entry: %d(>%d)\n", static_cast<int>(total + count),
                   static_cast<int>(room));
        // With two radios and 100 rows each, a total of 150 and 80 new records leave room for 50;
        // a full table takes none.
        take = total < room ? room - total : 0;
    }
    // Records are walked only inside the buffer the driver filled.
    uint32_t limit = read<uint32_t>(results);
    // A missing or oversized length falls back to the allocation size, so the walk cannot leave
    // the buffer.
    if (limit == 0 || limit > static_cast<uint32_t>(kWlanScanBufferSize)) limit = kWlanScanBufferSize;
    size_t offset = 12;
    uint32_t taken = 0;
    for (; taken < take; taken++) {
        if (offset + kRecMinimum > limit) break;
        const uint8_t *rec = results + offset;
        uint32_t recLen = read<uint32_t>(rec + kRecLength);
        // The previous check guarantees that offset is below limit, so the subtraction cannot
        // wrap. A record that is too short or too long stops the walk, and the rows already taken
        // stay.
        if (recLen < kRecMinimum || recLen > limit - offset) break;
        WlanScanEntry *rows = table->entries;  // room for `room` rows
        WlanScanEntry &row = rows[total + taken];
        std::memset(&row, 0, sizeof row);
        std::memcpy(row.ssid, rec + kRecSsid, 32);
        std::memcpy(row.bssid, rec + kRecBssid, 6);
        uint16_t cs = read<uint16_t>(rec + kRecChanspec);
        row.is5G = (cs & kChanspecBandMask) ? 1 : 0;
        row.channel = chanspecCtlChannel(cs);
        row.beaconPeriod = read<uint16_t>(rec + kRecBeacon);
        row.rssi = read<int16_t>(rec + kRecRssi);
        row.noise = read<int8_t>(rec + kRecNoise);
        row.security = securityOf(rec, recLen);
        offset += recLen;
    }
    // Counts the rows really written, which can be fewer than take when the walk stopped early.
    table->total = static_cast<uint16_t>(total + taken);
    return 0;
}

// For a single radio the result of the scan is returned. With a null name, a radio that fails is
// logged and skipped, and the call returns 0 even if none succeeded.
int adWlanRadioScan(const char *ifname, WlanScanTable *table) {
    if (ifname) {
        char prefix[16];
        if (adWlanRadioPrefix(ifname, prefix, sizeof prefix) != 0) {
            ADWLAN_ERR("radio name check failed.\n");
            return -1;
        }
        if (!table) return -1;
        return scanRadio(ifname, table, false);
    }
    if (!table) return -1;
    for (int i = 0; i < getRadioNum(); i++) {
        // Radio ids hold the band in the high digit and the index within that band in the low one.
        // With two 2.4 GHz radios, i = 1 gives 0x21 and i = 3 gives 0x51.
        uint32_t radioId = i < getRadioNum2g() ? 0x20u | static_cast<uint32_t>(i)
                                               : 0x50u | static_cast<uint32_t>(i - getRadioNum2g());
        const char *name = adWlanRadioIndexToName(radioId);
        if (!name) {
            ADWLAN_ERR("failed to get ifname\n");
            continue;
        }
        scanRadio(name, table, true);
    }
    return 0;
}

// Fields are stored as the queries succeed, so after -1 the status may be partly updated and
// should not be used.
int adWlanRadioGetStatus(const char *ifname, WlanRadioStatus *status) {
    char prefix[16];
    if (!status || adWlanRadioPrefix(ifname, prefix, sizeof prefix) != 0) {
        ADWLAN_ERR("radio name check failed.\n");
        return -1;
    }
    int32_t up = 0;
    if (wl_ioctl(ifname, WLC_GET_UP, &up, sizeof up) != 0) {
        ADWLAN_ERR("failed to get radio link state\n");
        return -1;
    }
    status->up = up ? 1 : 0;
    uint32_t rate = 0;
    if (wl_ioctl(ifname, WLC_GET_RATE, &rate, sizeof rate) != 0) {
        ADWLAN_ERR("failed to get rate\n");
        return -1;
    }
    status->rate = rate;
    char buf[kAdWlanBufLen];
    if (wl_iovar_get(ifname, "up_bss", buf, sizeof buf) != 0) {
        ADWLAN_ERR("failed to get up bss info\n");
        return -1;
    }
    uint32_t upBss = read<uint32_t>(reinterpret_cast<uint8_t *>(buf));
    if (wl_iovar_get(ifname, "chanspec", buf, sizeof buf) != 0) {
        ADWLAN_ERR("failed to get channel info\n");
        return -1;
    }
    chanspec_t cs = static_cast<chanspec_t>(read<uint32_t>(reinterpret_cast<uint8_t *>(buf)));
    // A channel is reported only while the radio is up and at least one BSS is up; otherwise
    // channel and frequency are 0.
    if (status->up == 1 && upBss != 0) {
        status->channel = chanspecCtlChannel(cs);
        // The channel number alone does not fix the frequency, so the band bits choose the
        // starting frequency. A failed conversion gives 0.
        int mhz = chanspecChannelToMhz(status->channel,
                                       (cs & kChanspecBandMask) ? kChanspecStart5g : kChanspecStart2g);
        status->frequency = static_cast<uint16_t>(mhz < 0 ? 0 : mhz);
    } else {
        status->channel = 0;
        status->frequency = 0;
    }
    chanspec_t bw = cs & kChanspecBwMask;
    // Width is taken from the chanspec even when the radio is down; anything other than 80 or 40
    // MHz is reported as 2.
    status->bandwidth = bw == kChanspecBw80 ? 5 : bw == kChanspecBw40 ? 3 : 2;
    return 0;
}

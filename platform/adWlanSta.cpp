// Stations, MAC restriction, MAC block list and deauthentication.
#include "platform/adWlanSta.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/runner.h"
#include "device/wldrv.h"
#include "pal/conv.h"
#include "platform/adWlanFrame.h"

namespace {

// Reads associated stations from the wl driver and controls which of them may stay connected.
// Queries go through driver ioctls with count-prefixed address lists or a named variable, while
// deauthentication, block list and band steering changes are made by running wl commands. Changing
// the restriction mode or list also compares the associated stations with the list and disconnects
// those the rule excludes. The list and mode live in the driver, not here, so each call reads
// afresh what it needs.
constexpr int kAssocListLen = 772;   // count, then 128 addresses
constexpr uint32_t kAssocListMax = 128;
constexpr int kMacListLen = 8192;    // count, then up to 500 addresses
constexpr uint32_t kMacListMax = 500;
constexpr int kStaInfoBufLen = 8192;
// The driver's transmit rate when it has none to report; the station list puts a band-dependent
// value in its place.
constexpr uint32_t kNoRate = 0xFFFFFFFFu;
// Offsets in the driver's station record.
constexpr size_t kStaMac = 16, kStaSecs = 44, kStaTxRate = 68, kStaRxRate = 72, kStaTxPkts = 84, kStaRxPkts = 88,
                 kStaTxBytes = 96, kStaRssi = 144, kStaNoise = 148, kStaRxBytes[4] = {296, 312, 328, 344};

// Copies bytewise because the buffers give no alignment guarantee for wider types.
template <typename T>
T read(const uint8_t *p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

using MacList = std::vector<std::array<uint8_t, 6>>;

// Reads a count-prefixed address list (command 159 or 69).
int readList(const char *name, int cmd, int len, uint32_t room, MacList &out) {
    std::vector<uint8_t> buf(static_cast<size_t>(len), 0);
    // The capacity goes in through the same word in which the driver returns the count, so it must
    // be written before the call.
    std::memcpy(buf.data(), &room, 4);
    int rc = wl_ioctl(name, cmd, buf.data(), len);
    if (rc != 0) return rc;
    uint32_t n = read<uint32_t>(buf.data());
    // The count is capped to the announced capacity before it sizes the copy. Addresses are packed
    // after it, so the first starts at byte 4 and the second at byte 10.
    if (n > room) n = room;
    out.resize(n);
    for (uint32_t i = 0; i < n; i++) std::memcpy(out[i].data(), buf.data() + 4 + 6 * i, 6);
    return 0;
}

bool onList(const MacList &list, const uint8_t *mac) {
    for (const auto &m : list)
        if (std::memcmp(m.data(), mac, 6) == 0) return true;
    return false;
}

// Zero entries are left out so that they do not pull the average up: -60, -62, 0, 0 gives -61
// rather than -30. Four zeros give 0, and the division drops the fraction.
int8_t averageNonZero(const int8_t *v) {
    int sum = 0, n = 0;
    for (int i = 0; i < 4; i++)
        if (v[i] != 0) {
            sum += v[i];
            n++;
        }
    return static_cast<int8_t>(n ? sum / n : 0);
}

// Without b its null ends the argument list one word early, so the same array serves commands with
// and without a value.
int runWl(const char *name, const char *a, const char *b = nullptr) {
    const char *words[] = {"wl", "-i", name, a, b, nullptr};
    return adWlanEval(words);
}

void deauthenticate(const char *name, const uint8_t *mac) {
    // Six hex pairs and five separators take 17 characters, plus the terminator.
    char text[18];
    ether2str(mac, text, 0);
    runWl(name, "deauthenticate", text);
}

// Failure gives -1, which matches neither deny (1) nor allow (2), so callers then disconnect
// nobody.
int readMode(const char *name) {
    int32_t mode = -1;
    if (wl_ioctl(name, WLC_GET_MACMODE, &mode, sizeof mode) != 0) return -1;
    return mode;
}

// Callers must pass a buffer of kAdWlanBufLen bytes, since that size is assumed here.
int bssPrefix(const char *name, char *prefix) { return adWlanBssPrefix(name, prefix, kAdWlanBufLen, true); }

}  // namespace

// Returns 0 for bad arguments and failed queries as well as for an absent station, so 0 does not
// prove absence.
int adWlanStationAssociated(const char *ifname, const uint8_t *mac) {
    if (!ifname || !*ifname || !mac) return 0;
    std::vector<uint8_t> buf(kStaInfoBufLen);
    // Nine bytes include the terminator of the variable name; the address follows it directly as
    // the parameter. The reply overwrites the same buffer.
    std::memcpy(buf.data(), "sta_info", 9);
    std::memcpy(buf.data() + 9, mac, 6);
    if (wl_ioctl(ifname, WLC_GET_VAR, buf.data(), kStaInfoBufLen) != 0) return 0;
    return std::memcmp(buf.data() + kStaMac, mac, 6) == 0 ? 1 : 0;
}

// The caller supplies room for 128 rows, the most that the association list can return. The count
// is stored before the details are read, so after -1 it may be set while the rows are only partly
// filled.
int adWlanStationListGet(const char *name, uint32_t *count, WlanStaInfo *rows) {
    char prefix[kAdWlanBufLen], key[kAdWlanBufLen + 16], ifname[kAdWlanBufLen];
    if (!count || !rows || bssPrefix(name, prefix) != 0) return -1;
    // The interface name given to the driver comes from the BSS's stored settings, not straight
    // from the argument.
    std::snprintf(key, sizeof key, "%sifname", prefix);
    adWlanNvramGet(key, ifname);
    int32_t band = 0;
    int ret = wl_ioctl(ifname, WLC_GET_BAND, &band, sizeof band);
    if (ret != 0) {
        ADWLAN_ERR("failed to get band ret = %d\n", ret);
        return -1;
    }
    uint32_t fallbackRate = band == WLC_BAND_5G ? 6000 : 1000;
    MacList assoc;
    ret = readList(ifname, WLC_GET_ASSOCLIST, kAssocListLen, kAssocListMax, assoc);
    if (ret != 0) {
        ADWLAN_ERR("get mac list failed: ret = %d\n", ret);
        return -1;
    }
    *count = static_cast<uint32_t>(assoc.size());
    std::vector<uint8_t> buf(kStaInfoBufLen);
    for (size_t i = 0; i < assoc.size(); i++) {
        // The previous reply overwrote the request, so the buffer is cleared and the name and
        // address are written again for each station.
        std::fill(buf.begin(), buf.end(), 0);
        std::memcpy(buf.data(), "sta_info", 9);
        std::memcpy(buf.data() + 9, assoc[i].data(), 6);
        ret = wl_ioctl(ifname, WLC_GET_VAR, buf.data(), kStaInfoBufLen);
        if (ret != 0) {
            ADWLAN_ERR("get station info error: ret = %d\n", ret);
            return -1;
        }
        const uint8_t *sta = buf.data();
        WlanStaInfo &row = rows[i];
        int8_t rssi[4], noise[4];
        std::memcpy(rssi, sta + kStaRssi, 4);
        std::memcpy(noise, sta + kStaNoise, 4);
        row.rssi = averageNonZero(rssi);
        row.noise = averageNonZero(noise);
        // Both levels are negative, so the difference is the margin: -60 against -90 gives 30.
        row.snr = static_cast<uint8_t>(row.rssi - row.noise);
        uint32_t txRate = read<uint32_t>(sta + kStaTxRate);
        row.txRate = txRate == kNoRate ? fallbackRate : txRate;
        row.rxRate = read<uint32_t>(sta + kStaRxRate);
        row.txPackets = read<uint32_t>(sta + kStaTxPkts);
        row.rxPackets = read<uint32_t>(sta + kStaRxPkts);
        row.txBytes = read<uint64_t>(sta + kStaTxBytes);
        row.rxBytes = 0;
        // Received bytes are spread over four counters in the record and have to be added up.
        for (size_t off : kStaRxBytes) row.rxBytes += read<uint64_t>(sta + off);
        row.assocTime = read<uint32_t>(sta + kStaSecs);
        std::memcpy(row.mac, sta + kStaMac, 6);
        std::snprintf(row.ifname, sizeof row.ifname, "%.15s", ifname);
    }
    return 0;
}

// Returns 0 both for no clients and for a failed lookup or query.
int adWlanBssClientNumGet(const char *name) {
    char prefix[kAdWlanBufLen], key[kAdWlanBufLen + 16], ifname[kAdWlanBufLen];
    if (bssPrefix(name, prefix) != 0) return 0;
    std::snprintf(key, sizeof key, "%sifname", prefix);
    adWlanNvramGet(key, ifname);
    MacList assoc;
    if (readList(ifname, WLC_GET_ASSOCLIST, kAssocListLen, kAssocListMax, assoc) != 0) return 0;
    return static_cast<int>(assoc.size());
}

// Both lists are read before anything changes, so a failed read leaves the old mode in force. Any
// mode other than 0 or 1 is applied as 2. With A and B associated and only B listed, mode 1
// disconnects B and mode 2 disconnects A.
int adWlanMacRestrictModeSet(const char *name, int mode) {
    if (!name) return -1;
    MacList assoc, macs;
    int ret = readList(name, WLC_GET_ASSOCLIST, kAssocListLen, kAssocListMax, assoc);
    if (ret != 0) {
        ADWLAN_ERR("get assoc list failed: ret = %d\n", ret);
        return -1;
    }
    ret = readList(name, WLC_GET_MACLIST, kMacListLen, kMacListMax, macs);
    if (ret != 0) {
        ADWLAN_ERR("get mac list failed: ret = %d\n", ret);
        return -1;
    }
    if (mode == 0) {
        runWl(name, "macmode", "0");
    } else if (mode == 1) {
        // The mode is switched before stations are disconnected, so that one trying to return
        // meets the new rule.
        runWl(name, "macmode", "1");
        for (const auto &sta : assoc)
            if (onList(macs, sta.data())) deauthenticate(name, sta.data());
    } else {
        runWl(name, "macmode", "2");
        for (const auto &sta : assoc)
            if (!onList(macs, sta.data())) deauthenticate(name, sta.data());
    }
    return 0;
}

// Hands the driver a complete list rather than adding to one. A count of 0 is valid with null macs
// and sends an empty list; in allow mode that disconnects all associated stations.
int adWlanMacRestrictListSet(const char *name, const uint8_t (*macs)[6], uint32_t count) {
    if (!name || (count && !macs) || count > kMacListMax) return -1;
    int mode = readMode(name);
    // The size follows the count: 3 addresses need 4 + 18 = 22 bytes.
    std::vector<uint8_t> buf(4 + 6 * static_cast<size_t>(count));
    std::memcpy(buf.data(), &count, 4);
    MacList list(count);
    for (uint32_t i = 0; i < count; i++) {
        std::memcpy(buf.data() + 4 + 6 * i, macs[i], 6);
        std::memcpy(list[i].data(), macs[i], 6);
    }
    int ret = wl_ioctl(name, WLC_SET_MACLIST, buf.data(), static_cast<int>(buf.size()));
    if (ret != 0) {
        ADWLAN_ERR("get mac list failed: ret = %d\n", ret);
        return -1;
    }
    MacList assoc;
    ret = readList(name, WLC_GET_ASSOCLIST, kAssocListLen, kAssocListMax, assoc);
    if (ret != 0) {
        ADWLAN_ERR("get assoc list failed: ret = %d\n", ret);
        return -1;
    }
    for (const auto &sta : assoc) {
        bool listed = onList(list, sta.data());
        // Deny mode removes stations on the new list and allow mode removes those missing from it.
        // In mode 0, or when the mode could not be read, nobody is disconnected.
        if ((mode == 1 && listed) || (mode == 2 && !listed)) deauthenticate(name, sta.data());
    }
    return 0;
}

int adWlanMacRestrictMacSet(const char *name, const char *mac) {
    if (!name) return -1;
    // A null address stands for clearing the list, and no station is disconnected in that case.
    if (!mac) {
        runWl(name, "mac", "none");
        return 0;
    }
    int mode = readMode(name);
    runWl(name, "mac", mac);
    uint8_t addr[6];
    // The binary form is needed only to search the association list. By this point the wl command
    // has already run with the text, so -1 here does not mean it was skipped.
    if (str2ether(mac, addr) != 0) return -1;
    MacList assoc;
    int ret = readList(name, WLC_GET_ASSOCLIST, kAssocListLen, kAssocListMax, assoc);
    if (ret != 0) {
        ADWLAN_ERR("get mac list failed: ret = %d\n", ret);
        return -1;
    }
    // In allow mode a listed address may stay; only deny mode removes it.
    if (mode == 1 && onList(assoc, addr)) deauthenticate(name, addr);
    return 0;
}

int adWlanBssKickClient(const char *name, const char *mac) {
    if (!name || !mac) {
        ADWLAN_ASSERT_LINE("(NULL != name && NULL != macstr)", "Invalid param");
        return -1;
    }
    char prefix[kAdWlanBufLen];
    // The prefix itself is not used; the lookup serves to reject names that are not a BSS before a
    // command is run.
    if (bssPrefix(name, prefix) != 0) return -1;
    runWl(name, "deauthenticate", mac);
    return 0;
}

namespace {
// The command names no interface. Its result is not passed on, so 0 means only that it was issued;
// a null mac, as used for clear, ends the arguments after op.
int blockList(const char *op, const char *mac) {
    const char *words[] = {"wl", "macblocklist", op, mac, nullptr};
    adWlanEval(words);
    return 0;
}
}  // namespace

int adWlanMacBlockAdd(const char *mac) { return mac ? blockList("add", mac) : -1; }

int adWlanMacBlockAddList(const std::vector<std::string> &macs) {
    if (macs.empty()) return -1;
    std::vector<const char *> words{"wl", "macblocklist", "add"};
    // The pointers refer to the caller's strings, which outlive the command because it finishes
    // within this call.
    for (const std::string &m : macs) words.push_back(m.c_str());
    // The argument array has no length of its own, so the null must come last.
    words.push_back(nullptr);
    adWlanEval(words.data());
    return 0;
}

int adWlanMacBlockDel(const char *mac) { return mac ? blockList("del", mac) : -1; }

int adWlanMacBlockFlush() { return blockList("clear", nullptr); }

// Any nonzero value counts as on. The probe response switch is set twice, once without an
// interface and once for eth2, while the steering switch is set once.
int adWlanBandSteerEnable(int on) {
    int v = on ? 1 : 0;
    dev_systemf("wl probresp_sw %d", v);
    dev_systemf("wl -i eth2 probresp_sw %d", v);
    dev_systemf("wl bs_enable %d", v);
    return 0;
}

// Accepts 2 to 40 inclusive; other values are rejected before a command runs. The command's own
// result is returned, unlike in the enable call.
int adWlanBandSteerThreshold(int threshold) {
    if (threshold < 2 || threshold > 40) {
        ADWLAN_ERR("Invalid threshold: %d\n", threshold);
        return -1;
    }
    return dev_systemf("wl bs_threshold %d", threshold);
}

// Accepts 1 to 8 inclusive, so 0 cannot be used to turn the gap off.
int adWlanBandSteerGap(int gap) {
    if (gap < 1 || gap > 8) {
        ADWLAN_ERR("Invalid gap: %d\n", gap);
        return -1;
    }
    return dev_systemf("wl bs_gap %d", gap);
}

// Zero is a valid limit here, and 100 is the highest accepted.
int adWlanBandSteerMaxReject(int maxReject) {
    if (maxReject < 0 || maxReject > 100) {
        ADWLAN_ERR("Invalid max reject: %d\n", maxReject);
        return -1;
    }
    return dev_systemf("wl bs_maxreject %d", maxReject);
}

// Radio settings in the driver.
#include "platform/adWlanRadio.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "device/nvram.h"
#include "device/wldrv.h"
#include "pal/product.h"
#include "platform/adWlanFrame.h"

namespace {

// Translates radio settings between the callers' numbers and the text of the nvram keys. Most
// setters check their value, get the radio's prefix such as wl0_ from the driver through
// RADIO_PREFIX and store one or more keys; the getters read the same keys back. Stored values
// don't change the running radio by themselves, and nothing here calls nvram_commit. The Turbo QAM
// setter and the interface up and down functions are different: they run the wl tool on the
// interface at once and store nothing. adWlanRadioWdsSet makes all its checks before it rewrites a
// group of related keys.
struct ModeRow {
    int mode;
    const char *nmode, *gmode, *opmodeCap;
};
// Searched by mode when setting and by the three texts when reading. A new row whose texts repeat
// those of an earlier row could be set but would read back as the earlier mode.
constexpr ModeRow kModes[] = {
    {2, "1", "0", "2"}, {3, "0", "1", "0"}, {4, "1", "1", "0"},
    {8, "1", "0", "3"}, {9, "1", "0", "2"}, {10, "1", "0", "0"},
};

// The position is the ac argument of adWlanRadioEDCAParamSet, so the order must stay: 0 is "be"
// and 3 is "vo".
constexpr const char *kEdcaQueues[] = {"be", "bk", "vi", "vo"};

// The result is 0 even for a missing key, which shows as an empty value. value must hold
// kAdWlanBufLen bytes.
int readKey(const char *prefix, const char *param, char *value) {
    char key[kAdWlanBufLen];
    std::snprintf(key, sizeof key, "%s%s", prefix, param);
    adWlanNvramGet(key, value);
    return 0;
}

}  // namespace

// Forms the radio's key prefix or leaves the calling setter with -1.
#define RADIO_PREFIX(ifname, prefix)                                 \
    char prefix[16];                                                 \
    if (adWlanRadioPrefix((ifname), prefix, sizeof prefix) != 0) {   \
        ADWLAN_ERR("radio name check failed.\n");                    \
        return -1;                                                   \
    }

int adWlanRadioEnableSet(const char *ifname, int on) {
    RADIO_PREFIX(ifname, prefix);
    return adWlanSetKey(prefix, "radio", on ? "1" : "0");
}

// The three keys belong together, because adWlanRadioModeGet recognizes a mode only when all of
// them match. Mode 4 stores nmode 1, gmode 1 and bss_opmode_cap_reqd 0. An unknown mode writes
// none of them.
int adWlanRadioModeSet(const char *ifname, int mode) {
    RADIO_PREFIX(ifname, prefix);
    for (const ModeRow &row : kModes) {
        if (row.mode != mode) continue;
        adWlanSetKey(prefix, "nmode", row.nmode);
        adWlanSetKey(prefix, "gmode", row.gmode);
        adWlanSetKey(prefix, "bss_opmode_cap_reqd", row.opmodeCap);
        return 0;
    }
    ADWLAN_ERR("wrong mode: %d\r\n", mode);
    return -1;
}

// The sideband chooses the ending of the channel text: channel 36 becomes "36l" for 1, "36u" for
// 2, "36/80" for 3 and plain "36" for any other value. The channel number itself isn't checked
// here.
int adWlanRadioChannelSet(const char *ifname, int channel, int sideband) {
    RADIO_PREFIX(ifname, prefix);
    char value[kAdWlanBufLen];
    if (sideband == 1)
        std::snprintf(value, sizeof value, "%dl", channel);
    else if (sideband == 2)
        std::snprintf(value, sizeof value, "%du", channel);
    else if (sideband == 3)
        std::snprintf(value, sizeof value, "%d/80", channel);
    else
        std::snprintf(value, sizeof value, "%d", channel);
    return adWlanSetKey(prefix, "chanspec", value);
}

// Pairs of widths share a value: 3 and 4 both store "3", 5 and 6 both store "7".
// adWlanRadioChannelWidthGet counts differently, so a width set as 5 reads back as 3.
int adWlanRadioChannelWidthSet(const char *ifname, int width) {
    RADIO_PREFIX(ifname, prefix);
    const char *value = nullptr;
    if (width == 2)
        value = "1";
    else if (width == 3 || width == 4)
        value = "3";
    else if (width == 5 || width == 6)
        value = "7";
    if (!value) {
        ADWLAN_ERR("not support channel width: %d\r\n", width);
        return -1;
    }
    return adWlanSetKey(prefix, "bw_cap", value);
}

namespace {
int writeNumber(const char *prefix, const char *param, int value) {
    // 16 bytes hold any 32-bit int, whose longest text is 11 characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return adWlanSetKey(prefix, param, text);
}
}  // namespace

// Both limits are allowed. The range is tested before RADIO_PREFIX, so a bad value is refused
// without a call to the driver; the next four setters do the same.
int adWlanRadioBeaconIntervalSet(const char *ifname, int interval) {
    if (interval < 40 || interval > 1000) {
        ADWLAN_ERR("beacon interval out of range.\r\n");
        return -1;
    }
    RADIO_PREFIX(ifname, prefix);
    return writeNumber(prefix, "bcn", interval);
}

// 1 to 255 are accepted; 0 is refused.
int adWlanRadioDtimIntervalSet(const char *ifname, int interval) {
    if (interval < 1 || interval > 255) {
        ADWLAN_ERR("wrong dtim interval: %d\r\n", interval);
        return -1;
    }
    RADIO_PREFIX(ifname, prefix);
    return writeNumber(prefix, "dtim", interval);
}

int adWlanRadioRtsThresholdSet(const char *ifname, int threshold) {
    if (threshold < 1 || threshold > 2347) {
        ADWLAN_ERR("wrong rts threshold: %d\r\n", threshold);
        return -1;
    }
    RADIO_PREFIX(ifname, prefix);
    return writeNumber(prefix, "rts", threshold);
}

// The top value, 2346, is one below that of the RTS threshold; each equals its key's default in
// the frame's table.
int adWlanRadioFragThresholdSet(const char *ifname, int threshold) {
    if (threshold < 256 || threshold > 2346) {
        ADWLAN_ERR("wrong fragment threshold: %d\r\n", threshold);
        return -1;
    }
    RADIO_PREFIX(ifname, prefix);
    return writeNumber(prefix, "frag", threshold);
}

int adWlanRadioAssocLimitSet(const char *ifname, int limit) {
    if (limit < 1 || limit > 128) {
        ADWLAN_ERR("wrong max association limit: %d.\r\n", limit);
        return -1;
    }
    RADIO_PREFIX(ifname, prefix);
    return writeNumber(prefix, "maxassoc", limit);
}

// atf and nar are kept equal, so a change to one needs the other. The results are combined with
// OR, and the second write is made even if the first fails.
int adWlanRadioATFSet(const char *ifname, int on) {
    RADIO_PREFIX(ifname, prefix);
    const char *v = on ? "1" : "0";
    int rc = adWlanSetKey(prefix, "atf", v);
    return rc | adWlanSetKey(prefix, "nar", v);
}

// Values other than 0 and 1 aren't refused but store "auto", which adWlanRadioWmmEnableGet reports
// as -1.
int adWlanRadioWmmEnableSet(const char *ifname, int enable) {
    RADIO_PREFIX(ifname, prefix);
    return adWlanSetKey(prefix, "wme", enable == 0 ? "off" : enable == 1 ? "on" : "auto");
}

// Unlike the WMM switch this has no automatic setting, so anything but 0 and 1 is an error. The
// radio is checked first, and a bad name is reported before a bad value.
int adWlanRadioUapsdEnableSet(const char *ifname, int enable) {
    RADIO_PREFIX(ifname, prefix);
    if (enable != 0 && enable != 1) {
        ADWLAN_ERR("invalid param, enable=%d\n", enable);
        return -1;
    }
    return adWlanSetKey(prefix, "wme_apsd", enable ? "on" : "off");
}

int adWlanRadioNoackEnableSet(const char *ifname, int enable) {
    RADIO_PREFIX(ifname, prefix);
    if (enable != 0 && enable != 1) {
        ADWLAN_ERR("invalid param, enable=%d\n", enable);
        return -1;
    }
    return adWlanSetKey(prefix, "wme_no_ack", enable ? "on" : "off");
}

// Stores one queue's parameters under a key made from type and ac. Type 0, ac 2 with cwmin 7,
// cwmax 15, aifs 1 and txop 3008 writes wme_ap_vi as "7 15 1 3008 3008 off off".
int adWlanRadioEDCAParamSet(const char *ifname, int type, int ac, const WmmEdcaParam *edca) {
    // edca is read below without another test, so null has to be caught here. This message prints
    // even when the debug switch is off.
    if (!ifname || !edca) {
        ADWLAN_ASSERT_LINE("(NULL != name && NULL != edca)", "Invalid param");
        return -1;
    }
    RADIO_PREFIX(ifname, prefix);
    if (type != 0 && type != 1) {
        ADWLAN_ERR("invalid wmm type: %d, expect WLAN_WMM_TYPE\n", type);
        return -1;
    }
    if (ac < 0 || ac > 3) {
        ADWLAN_ERR("invalid wmm ac: %d, expect WLAN_WMM_AC\n", ac);
        return -1;
    }
    char param[32], value[kAdWlanBufLen];
    std::snprintf(param, sizeof param, "%s%s", type == 0 ? "wme_ap_" : "wme_sta_", kEdcaQueues[ac]);
    // The text has seven fields in a fixed order, as in the wl_wme_ defaults. The fourth and fifth
    // both take txop, so one limit serves both places.
    std::snprintf(value, sizeof value, "%d %d %d %d %d %s %s", edca->cwmin, edca->cwmax, edca->aifs, edca->txop,
                  edca->txop, "off", "off");
    return adWlanSetKey(prefix, param, value);
}

// The three keys are always written with the same value; the result is nonzero if any of the
// writes returned nonzero.
int adWlanRadioTXBFSet(const char *ifname, int on) {
    RADIO_PREFIX(ifname, prefix);
    const char *v = on ? "1" : "0";
    int rc = adWlanSetKey(prefix, "txbf_bfr_cap", v);
    rc |= adWlanSetKey(prefix, "txbf_bfe_cap", v);
    return rc | adWlanSetKey(prefix, "txbf_imp", v);
}

int adWlanRadioFrameBurstSet(const char *ifname, int on) {
    RADIO_PREFIX(ifname, prefix);
    // Stored as a digit because adWlanRadioFrameBurstGet converts the text with atoi, which would
    // turn "on" into 0.
    return adWlanSetKey(prefix, "frameburst", on ? "1" : "0");
}

int adWlanTurboQAMSet(const char *ifname, int on) {
    if (!getRadioSupportTurboQAM()) {
        std::fprintf(stderr, "[ASSERT]%s(%d):RADIO_SUPPORT_TURBOQAM failed: Turbo QAM isn't supported\n\n", __func__,
                     __LINE__);
        return -1;
    }
    // Serves here as the check that the name belongs to a radio, before the tool is run on it.
    RADIO_PREFIX(ifname, prefix);
    // Only 1 turns the feature on; other nonzero values turn it off, unlike the setters that take
    // any nonzero value as on. The tool's result isn't passed on to the caller.
    const char *words[] = {"wl", "-i", ifname, "vht_features", on == 1 ? "1" : "0", nullptr};
    adWlanEval(words);
    return 0;
}

// Runs "wl -i eth1 up" for eth1, whereas adWlanUp runs wlconf. The stored radio key isn't touched,
// so adWlanRadioEnableGet doesn't reflect this call.
int adWlanRadioIfUp(const char *ifname) {
    if (!ifname) return -1;
    const char *words[] = {"wl", "-i", ifname, "up", nullptr};
    return adWlanEval(words);
}

int adWlanRadioIfDown(const char *ifname) {
    if (!ifname) return -1;
    const char *words[] = {"wl", "-i", ifname, "down", nullptr};
    return adWlanEval(words);
}

namespace {
// -1 means the interface is no radio; a missing key gives 0, the same as a stored "0".
int readNumber(const char *ifname, const char *param) {
    char prefix[16], value[kAdWlanBufLen];
    if (adWlanRadioPrefix(ifname, prefix, sizeof prefix) != 0) return -1;
    readKey(prefix, param, value);
    return std::atoi(value);
}

// value is written only when the interface is a radio, so callers must test the result before
// using it.
int readText(const char *ifname, const char *param, char *value) {
    char prefix[16];
    if (adWlanRadioPrefix(ifname, prefix, sizeof prefix) != 0) return -1;
    return readKey(prefix, param, value);
}
}  // namespace

int adWlanRadioEnableGet(const char *ifname) { return readNumber(ifname, "radio"); }

int adWlanRadioChannelGet(const char *ifname, char *chanspec, size_t size) {
    // Read into a full-sized buffer first, because readText may write up to 100 bytes while the
    // caller's buffer may be smaller. The copy is cut to size.
    char value[kAdWlanBufLen];
    if (!chanspec || readText(ifname, "chanspec", value) != 0) return -1;
    std::snprintf(chanspec, size, "%s", value);
    return 0;
}

// Returns 1, 2 or 3 for the stored texts "1", "3" and "7". Anything else, a missing key included,
// gives -1, as does a bad interface.
int adWlanRadioChannelWidthGet(const char *ifname) {
    char value[kAdWlanBufLen];
    if (readText(ifname, "bw_cap", value) != 0) return -1;
    if (std::strcmp(value, "1") == 0) return 1;
    if (std::strcmp(value, "3") == 0) return 2;
    if (std::strcmp(value, "7") == 0) return 3;
    return -1;
}

// This getter and the next five return what is stored and don't apply the setters' ranges, so a
// value written by other means can lie outside them.
int adWlanRadioFragThresholdGet(const char *ifname) { return readNumber(ifname, "frag"); }
int adWlanRadioRtsThresholdGet(const char *ifname) { return readNumber(ifname, "rts"); }
int adWlanRadioDtimIntervalGet(const char *ifname) { return readNumber(ifname, "dtim"); }
int adWlanRadioBeaconIntervalGet(const char *ifname) { return readNumber(ifname, "bcn"); }
int adWlanRadioAssocLimitGet(const char *ifname) { return readNumber(ifname, "maxassoc"); }
int adWlanRadioFrameBurstGet(const char *ifname) { return readNumber(ifname, "frameburst"); }

// "auto" and a missing key give -1 like a bad interface, so -1 doesn't always mean failure.
int adWlanRadioWmmEnableGet(const char *ifname) {
    char value[kAdWlanBufLen];
    if (readText(ifname, "wme", value) != 0) return -1;
    if (std::strcmp(value, "on") == 0) return 1;
    if (std::strcmp(value, "off") == 0) return 0;
    return -1;
}

// Compares text and not numbers, so the three keys must hold exactly the strings of kModes. 1, 0
// and 3 give mode 8; a combination that isn't in the table gives -1.
int adWlanRadioModeGet(const char *ifname) {
    char prefix[16], nmode[kAdWlanBufLen], gmode[kAdWlanBufLen], cap[kAdWlanBufLen];
    if (adWlanRadioPrefix(ifname, prefix, sizeof prefix) != 0) return -1;
    readKey(prefix, "nmode", nmode);
    readKey(prefix, "gmode", gmode);
    readKey(prefix, "bss_opmode_cap_reqd", cap);
    // Mode 9 writes what mode 2 writes, so it never reads back.
    for (const ModeRow &row : kModes)
        if (row.mode != 9 && std::strcmp(row.nmode, nmode) == 0 && std::strcmp(row.gmode, gmode) == 0 &&
            std::strcmp(row.opmodeCap, cap) == 0)
            return row.mode;
    return -1;
}

// Changes the keys of a primary interface, its first virtual AP and the shared LAN list. Every
// check comes before the first nvram_set, so a return of -1 leaves the store as it was.
int adWlanRadioWdsSet(const char *ifname) {
    int unit = -1, subunit = -1;
    if (!ifname || wl_probe(ifname) != 0 || get_ifname_unit(ifname, &unit, &subunit) != 0) return -1;
    if (subunit != -1) {
        ADWLAN_ERR("wds set: only primary bss can be set to psr.\n");
        return -1;
    }
    int32_t instance = 0;
    if (wl_ioctl(ifname, WLC_GET_INSTANCE, &instance, sizeof instance) != 0) return -1;
    char key[kAdWlanBufLen], value[kAdWlanBufLen];
    std::snprintf(key, sizeof key, "wl%d_mode", instance);
    adWlanNvramGet(key, value);
    // A radio already in this mode counts as done, and none of the keys below are rewritten.
    if (std::strcmp(value, "psr") == 0) return 0;
    for (int i = 0; i < getRadioNum(); i++) {
        if (i == instance) continue;
        char mode[kAdWlanBufLen], radio[kAdWlanBufLen];
        std::snprintf(key, sizeof key, "wl%d_mode", i);
        adWlanNvramGet(key, mode);
        std::snprintf(key, sizeof key, "wl%d_radio", i);
        adWlanNvramGet(key, radio);
        // Another radio stands in the way only if it is both in one of these modes and switched
        // on; with its radio key at "0" it is ignored.
        if ((std::strcmp(mode, "psta") == 0 || std::strcmp(mode, "psr") == 0) && std::strcmp(radio, "1") == 0) {
            ADWLAN_ERR("wds set: only a radio can support psr.\n");
            return -1;
        }
    }
    char cap[1536] = {};
    if (wl_iovar_get(ifname, "cap", cap, sizeof cap) != 0) {
        ADWLAN_ERR("wds set: get cap error.\n");
        return -1;
    }
    cap[sizeof cap - 1] = '\0';
    int bssCount = 0;
    // Finds the number of BSSs in the driver's capability words, largest first. Blanks around the
    // list and the word make only whole words match, even at either end: "ap sta mbss16" gives 16.
    // Without any of the three words the count stays 0.
    for (const auto &[word, n] : {std::pair{" mbss16", 16}, std::pair{" mbss8", 8}, std::pair{" mbss4", 4}}) {
        std::string padded = std::string(" ") + cap + " ";
        if (padded.find(std::string(word) + " ") != std::string::npos) {
            bssCount = n;
            break;
        }
    }
    char lanIfnames[256];
    std::snprintf(lanIfnames, sizeof lanIfnames, "%s", nvram_safe_get("lan_ifnames"));
    // A longer list would have been cut by the copy above and then stored in its cut form. The
    // test measures the original value, and 255 characters are already refused.
    if (std::strlen(nvram_safe_get("lan_ifnames")) >= 255) {
        ADWLAN_ERR("wds set: lan_ifnames's length is too long.\n");
        return -1;
    }
    char vap[16];
    std::snprintf(vap, sizeof vap, "wl%d.1", instance);
    // The list is extended in the local buffer and then stored whole.
    add_to_list(vap, lanIfnames, sizeof lanIfnames);
    nvram_set("lan_ifnames", lanIfnames);
    char prefix[16], vapPrefix[24];
    std::snprintf(prefix, sizeof prefix, "wl%d_", instance);
    std::snprintf(vapPrefix, sizeof vapPrefix, "%s_", vap);
    adWlanSetKey(vapPrefix, "mode", "ap");
    nvram_set("dpsta_ifnames", "");
    nvram_set("wl_ure", "0");
    adWlanSetKey(prefix, "auth_mode", "none");
    adWlanSetKey(vapPrefix, "auth_mode", "none");
    // The first name is used as it stands, the second with the virtual AP's prefix, such as
    // wl0.1_akm. Only wpa and wpa2 are taken out, which agrees with the auth_mode of "none" set
    // above; other entries stay.
    for (const char *akmKey : {"wl_akm", "akm"}) {
        char list[kAdWlanBufLen];
        std::string k = std::strcmp(akmKey, "wl_akm") == 0 ? std::string(akmKey) : std::string(vapPrefix) + akmKey;
        adWlanNvramGet(k.c_str(), list);
        remove_from_list("wpa", list, sizeof list);
        remove_from_list("wpa2", list, sizeof list);
        nvram_set(k.c_str(), list);
    }
    adWlanSetKey(vapPrefix, "bss_enabled", "1");
    // Starts at 2 because virtual AP 1 has just been enabled. With a count of 4, .2 and .3 are
    // disabled; with 0 the loop does nothing.
    for (int j = 2; j < bssCount; j++) {
        std::snprintf(key, sizeof key, "wl%d.%d_bss_enabled", instance, j);
        nvram_set(key, "0");
    }
    return 0;
}

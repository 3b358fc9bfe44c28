// Wireless driver adaptation frame.
#include "platform/adWlanFrame.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "device/nvram.h"
#include "device/runner.h"
#include "device/wldrv.h"
#include "pal/product.h"

namespace {

// Brings the wl driver to a known start: adWlanInit writes the PCIe registers, rebuilds the
// default parameters in nvram, runs wlconf on eth1 and eth2, then asks the driver for the band of
// each and fills g_ifmap. The index-to-name lookups read that map, so they return null until
// init_ifname_map has run. The other functions form nvram keys such as wl0_ssid from a prefix and
// a parameter name, or run wlconf and the daemons as commands. Of the writers here only
// adWlanSetMac commits by itself; after the others adWlanNvramCommit has to be called.
struct NvramDefault {
    const char *name;
    const char *value;
};

// Applied in this order at every start; "wl_" rows are the per-radio defaults.
constexpr NvramDefault kNvramDefaults[] = {
    {"os_name", ""},
    {"os_version", "6.37.14.105"},
    {"os_date", "Aug 18 2016"},
    {"wl_version", "6.37.14.105_e1.4.1 (r485445)"},
    {"nvram_version", "1"},
    {"is_default", "1"},
    {"console_loglevel", "1"},
    {"lan_ifname", ""},
    {"lan_ifnames", ""},
    {"lan1_ifname", ""},
    {"lan1_ifnames", ""},
    {"router_disable", "1"},
    {"ure_disable", "1"},
    {"wl_ifname", ""},
    {"wl_hwaddr", ""},
    {"wl_phytype", "v"},
    {"wl_corerev", ""},
    {"wl_phytypes", ""},
    {"wl_radioids", ""},
    {"wl_ssid", ""},
    {"wl_bss_enabled", "0"},
    {"wl_country_code", "Q2"},
    {"wl_country_rev", "79"},
    {"wl_radio", "0"},
    {"wl_closed", "0"},
    {"wl_ap_isolate", "0"},
    {"wl_wmf_bss_enable", "1"},
    {"wl_mcast_regen_bss_enable", "1"},
    {"wl_bss_opmode_cap_reqd", "0"},
    {"wl_rxchain_pwrsave_enable", "1"},
    {"wl_rxchain_pwrsave_quiet_time", "1800"},
    {"wl_rxchain_pwrsave_pps", "10"},
    {"wl_rxchain_pwrsave_stas_assoc_check", "0"},
    {"wl_radio_pwrsave_enable", "0"},
    {"wl_radio_pwrsave_quiet_time", "1800"},
    {"wl_radio_pwrsave_pps", "10"},
    {"wl_radio_pwrsave_level", "0"},
    {"wl_radio_pwrsave_stas_assoc_check", "0"},
    {"wl_mode", "ap"},
    {"wl_lazywds", "0"},
    {"wl_wds", ""},
    {"wl_wds_timeout", "1"},
    {"wl_wep", "disabled"},
    {"wl_auth", "0"},
    {"wl_key", "1"},
    {"wl_key1", ""},
    {"wl_key2", ""},
    {"wl_key3", ""},
    {"wl_key4", ""},
    {"wl_maclist", ""},
    {"wl_macmode", "disabled"},
    {"wl_assoc_retry_max", "3"},
    {"wl_chanspec", "0"},
    {"wl_reg_mode", "off"},
    {"wl_rate", "0"},
    {"wl_mrate", "0"},
    {"wl_frameburst", "on"},
    {"frameburst_dyn", "0"},
    {"wl_rateset", "default"},
    {"wl_frag", "2346"},
    {"wl_rts", "2347"},
    {"wl_dtim", "3"},
    {"wl_bcn", "100"},
    {"wl_bcn_rotate", "1"},
    {"wl_plcphdr", "long"},
    {"wl_gmode", "1"},
    {"wl_gmode_protection", "auto"},
    {"wl_wme", "auto"},
    {"wl_wme_bss_disable", "0"},
    {"wl_antdiv", "-1"},
    {"wl_infra", "1"},
    {"wl_bw_cap", "1"},
    {"wl_nband", "2"},
    {"wl_nmcsidx", "-1"},
    {"wl_nmode", "-1"},
    {"wl_rifs_advert", "auto"},
    {"wl_vlan_prio_mode", "off"},
    {"wl_leddc", "0x640000"},
    {"wl_rxstreams", "0"},
    {"wl_txstreams", "0"},
    {"wl_stbc_tx", "auto"},
    {"wl_stbc_rx", "1"},
    {"wl_ampdu", "auto"},
    {"wl_ampdu_rtylimit_tid", "5 5 5 5 5 5 5 5"},
    {"wl_ampdu_rr_rtylimit_tid", "2 2 2 2 2 2 2 2"},
    {"wl_amsdu", "auto"},
    {"wl_rx_amsdu_in_ampdu", "auto"},
    {"wl_obss_coex", "1"},
    {"wl_auth_mode", "none"},
    {"wl_wpa_psk", ""},
    {"wl_wpa_gtk_rekey", "0"},
    {"wl_radius_ipaddr", ""},
    {"wl_radius_key", ""},
    {"wl_radius_port", "1812"},
    {"wl_crypto", "tkip+aes"},
    {"wl_net_reauth", "36000"},
    {"wl_akm", ""},
    {"wl_psr_mrpt", "0"},
    {"wl_wme_sta_be", "15 1023 3 0 0 off off"},
    {"wl_wme_sta_bk", "15 1023 7 0 0 off off"},
    {"wl_wme_sta_vi", "7 15 2 3008 3008 off off"},
    {"wl_wme_sta_vo", "3 7 2 1504 1504 off off"},
    {"wl_wme_ap_be", "15 63 3 0 0 off off"},
    {"wl_wme_ap_bk", "15 1023 7 0 0 off off"},
    {"wl_wme_ap_vi", "7 15 1 3008 3008 off off"},
    {"wl_wme_ap_vo", "3 7 1 1504 1504 off off"},
    {"wl_wme_no_ack", "off"},
    {"wl_wme_apsd", "on"},
    {"wl_maxassoc", "128"},
    {"wl_bss_maxassoc", "128"},
    {"wl_unit", "0"},
    {"wl_sta_retry_time", "5"},
    {"emf_entry", ""},
    {"emf_uffp_entry", ""},
    {"emf_rtport_entry", ""},
    {"emf_enable", "1"},
    {"restore_defaults", "0"},
    {"acs_ifnames", ""},
    {"igmp_enable", "0"},
    {"wl_wet_tunnel", "0"},
    {"dpsta_ifnames", ""},
    {"dpsta_policy", "1"},
    {"dpsta_lan_uif", "1"},
    {"wl_wmf_ucigmp_query", "0"},
    {"wl_wmf_mdata_sendup", "0"},
    {"wl_wmf_ucast_upnp", "0"},
    {"wl_wmf_igmpq_filter", "0"},
    {"wl_txbf_bfr_cap", "1"},
    {"wl_txbf_bfe_cap", "1"},
    {"wl_txbf_imp", "1"},
    {"wl_acs_fcs_mode", "0"},
    {"wl_dcs_csa_unicast", "0"},
    {"wl_acs_excl_chans", ""},
    {"wl_acs_dfs", "0"},
    {"wl_acs_dfsr_immediate", "300 3"},
    {"wl_acs_dfsr_deferred", "604800 5"},
    {"wl_acs_dfsr_activity", "30 10240"},
    {"wl_acs_cs_scan_timer", "900"},
    {"wl_acs_ci_scan_timer", "4"},
    {"wl_acs_ci_scan_timeout", "300"},
    {"wl_acs_scan_entry_expire", "3600"},
    {"wl_acs_tx_idle_cnt", "0"},
    {"wl_acs_chan_dwell_time", "70"},
    {"wl_acs_chan_flop_period", "70"},
    {"wl_intfer_period", "1"},
    {"wl_intfer_cnt", "3"},
    {"wl_intfer_txfail", "5"},
    {"wl_intfer_tcptxfail", "5"},
    {"wl_pspretend_retry_limit", "0"},
    {"wl_pspretend_threshold", "0"},
    {"bsd_role", "0"},
    {"bsd_hport", "9877"},
    {"bsd_pport", "9878"},
    {"bsd_helper", "192.168.1.2"},
    {"bsd_primary", "192.168.1.1"},
};
// Adding or removing a default row stops the build until this number is changed with it.
static_assert(sizeof(kNvramDefaults) / sizeof(kNvramDefaults[0]) == 155);

// Board overrides: only the rows that also have a default row take effect.
constexpr NvramDefault kBoardOverrides[] = {
    {"lan_ifname", "br0"}, {"lan_ifnames", "eth0 eth2 eth3 eth4"}, {"wan_ifname", "eth1"},
    {"wan_ifnames", "eth1"}, {"lan1_ifname", "br1"}, {"lan1_ifnames", "wl0.1 wl0.2 wl0.3 wl1.1 wl1.2 wl1.3"},
};
// Used instead of kBoardOverrides when boardflags has bit 0x100. Both tables must keep six rows,
// because the restore loop reads exactly six from whichever is chosen.
constexpr NvramDefault kBoardOverrides0x100[] = {
    {"lan_ifname", "br0"}, {"lan_ifnames", ""}, {"wan_ifname", "eth0.1"},
    {"wan_ifnames", "eth0.1"}, {"lan1_ifname", "br1"}, {"lan1_ifnames", "eth0.1"},
};

// Run from top to bottom by adPCIESet. A devmem row with only an address reads it, and the same
// two addresses are written again and again with reads in between, so sorting or merging rows
// would change the sequence of accesses.
constexpr const char *kPcieBefore[] = {
    "devmem 0x18003000 32 0x00000088", "devmem 0x18003004 32 0x507e8200", "devmem 0x18003000",
    "devmem 0x18003004 32 0x605E0000", "devmem 0x18003000", "devmem 0x18003004 32 0x505E0469",
    "devmem 0x18003000 32 0x00000088", "devmem 0x18003004 32 0x50fe8200", "devmem 0x18003000",
    "devmem 0x18003004 32 0x60DE0000", "devmem 0x18003000", "devmem 0x18003004 32 0x50DE0469",
    "devmem 0x18014000 32 0x0", "devmem 0x1800C190 32 0x0", "devmem 0x18003000 32 0x00000088",
    "devmem 0x18003004 32 0x57FE8020", "devmem 0x18003000", "devmem 0x18003004 32 0x57C22080",
    "devmem 0x18003000", "devmem 0x18003004 32 0x57EA0003", "devmem 0x18003000",
    "devmem 0x18003004 32 0x57FE8010", "devmem 0x18003000", "devmem 0x18003004 32 0x57DAFFFF",
};
// Run after the write that depends on the port number. 0x1800C180 appears twice, first with 0xEA68
// and later with 0, with a write to 0x1800C144 between them, so the order matters here too.
constexpr const char *kPcieAfter[] = {
    "devmem 0x1800702c 32 0x004A0003", "devmem 0x1800C184 32 0x23", "devmem 0x1800C180 32 0xEA68",
    "devmem 0x1800C144 32 0x4000",     "devmem 0x1800C180 32 0x0",  "devmem 0x18105800 32 0x1",
};

// Key endings without the unit part; adWlanNvramClearAll turns "vifs" into wl0_vifs, wl1_vifs and
// so on.
constexpr const char *kClearRadioKeys[] = {"vifs", "ssid", "guest", "ure", "ipconfig_index", "nas_dbg"};
constexpr const char *kClearLanKeys[] = {"ifname", "ifnames", "gateway", "proto", "ipaddr", "netmask", "lease", "stp"};
constexpr const char *kClearDhcpKeys[] = {"start", "end"};
// Endings for the virtual AP keys, such as wl0.1_ssid. Each name added here costs 4096 more unset
// calls, 256 units times 16 virtual APs.
constexpr const char *kClearVapKeys[] = {
    "ssid", "ipconfig_index", "guest", "closed", "wpa_psk", "auth", "wep", "auth_mode", "crypto", "akm",
    "bss_enabled", "bss_maxassoc", "wme_bss_disable", "ifname", "unit", "ap_isolate", "macmode", "maclist",
    "maxassoc", "mode", "radio", "radius_ipaddr", "radius_port", "radius_key", "key", "key1", "key2", "key3",
    "key4", "wpa_gtk_rekey", "nas_dbg"};

// Units 0 to 255 are cleared, whether or not such a radio exists.
constexpr int kUnits = 256;
constexpr int kVapsPerUnit = 16;

// Interface map: slot 0 serves 2.4 GHz, slot 1 5 GHz.
struct IfnameSlot {
    // Interface name such as eth1. An empty string marks a band without a radio.
    char ifname[16];
    // "wl0" or "wl1" without the underscore, the stem from which virtual AP names are built.
    char prefix[8];
};
// Indexed by band, not by interface number, so eth1 may sit in either slot. It starts zeroed,
// which reads as no radio.
IfnameSlot g_ifmap[2];
// The longest name, "wl1.255", takes 8 bytes with its terminator.
char g_vapName[16];
std::string g_meminfoPath = "/proc/meminfo";

int unsetCounted(const char *key, long &count) {
    count++;
    return nvram_unset(key);
}

// Returns 1024 when MemTotal is above 32768 kB and 512 otherwise: 65536 kB gives 1024, exactly
// 32768 kB gives 512. A file that can't be opened or a line that can't be parsed leaves kb at 0
// and so takes the smaller value.
int queueThreshold() {
    FILE *f = std::fopen(g_meminfoPath.c_str(), "r");
    int kb = 0;
    if (f) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            if (std::strstr(line, "MemTotal")) {
                // White space in a scanf format matches any run of blanks or tabs, so the exact
                // spacing of the line doesn't matter.
                if (std::sscanf(line, "MemTotal:\t\t  %d kB", &kb) != 1) kb = 0;
                break;
            }
        }
        std::fclose(f);
    }
    return kb > 32768 ? 1024 : 512;
}

// text needs 18 bytes, 17 characters for the six hex pairs with colons and the terminator.
void formatMac(const uint8_t *mac, char *text) { ether_etoa(mac, text); }

}  // namespace

void adWlanNvramGet(const char *key, char *value) {
    // Cleared before the lookup, so that callers can use value without testing whether the key
    // exists.
    value[0] = '\0';
    const char *v = key ? nvram_get(key) : nullptr;
    if (!v) return;
    // strncpy writes no terminator when the source fills the whole count, so the last byte is set
    // separately.
    std::strncpy(value, v, kAdWlanBufLen - 1);
    value[kAdWlanBufLen - 1] = '\0';
}

// A missing key, text that doesn't begin with a number and a stored "0" all give 0; callers that
// must tell them apart need adWlanNvramGet.
int adWlanNvramGetInt(const char *key) {
    char value[kAdWlanBufLen];
    adWlanNvramGet(key, value);
    return std::atoi(value);
}

int adWlanSetKey(const char *prefix, const char *param, const char *value) {
    // Twice the usual length, because the prefix may be a device path that itself fills a buffer
    // of kAdWlanBufLen.
    char key[2 * kAdWlanBufLen];
    std::snprintf(key, sizeof key, "%s%s", prefix, param);
    return nvram_set(key, value);
}

// words must end with a null pointer, as the arrays of the callers in this file do. The cast only
// fits the parameter type of _eval.
int adWlanEval(const char *const *words) {
    return _eval(const_cast<char *const *>(words), ">/dev/console", 0, nullptr);
}

// The probe comes first, so that the instance is asked only of an interface the wl driver answers
// for. prefix is written only on success: instance 0 gives "wl0_". Null fails without a message.
int adWlanRadioPrefix(const char *ifname, char *prefix, size_t size) {
    if (!ifname) return -1;
    if (wl_probe(ifname) != 0) {
        ADWLAN_ERR("wrong ifname\n");
        return -1;
    }
    int32_t instance = 0;
    if (wl_ioctl(ifname, WLC_GET_INSTANCE, &instance, sizeof instance) != 0) {
        ADWLAN_ERR("can't get unit\n");
        return -1;
    }
    std::snprintf(prefix, size, "wl%d_", instance);
    return 0;
}

// Looks at the first letters only and doesn't ask the driver, so a name that passes may still
// belong to no interface.
int adWlanBssNameCheck(const char *name) {
    if (std::strncmp(name, "wl", 2) == 0 || std::strncmp(name, "eth", 3) == 0) return 0;
    ADWLAN_ERR("wrong vap name: %s\n", name);
    return -1;
}

// Units count from 1 here because they come from the number in the Ethernet name, while the wl
// names count from 0.
const char *adWlanUnitName(int unit) {
    if (unit == 1) return "wl0";
    if (unit == 2) return "wl1";
    ADWLAN_ERR("wrong wl unit: %d\n", unit);
    return nullptr;
}

int adWlanBssPrefix(const char *name, char *prefix, size_t size, bool nameCheck) {
    if (!name) {
        ADWLAN_ASSERT_LINE("(NULL != name)", "Invalid param");
        return -1;
    }
    // The name test runs before get_ifname_unit, so a name with another beginning is refused
    // without being parsed.
    if (nameCheck && adWlanBssNameCheck(name) != 0) return -1;
    int unit = -1, subunit = -1;
    if (get_ifname_unit(name, &unit, &subunit) != 0) {
        ADWLAN_ERR("wrong vap name: %s\n", name);
        return -1;
    }
    // A name with a subunit is already the stem of its keys and is used as it stands; a primary
    // interface has to be translated through adWlanUnitName.
    if (subunit >= 0) {
        std::snprintf(prefix, size, "%s_", name);
        return 0;
    }
    const char *unitName = adWlanUnitName(unit);
    if (!unitName) return -1;
    std::snprintf(prefix, size, "%s_", unitName);
    return 0;
}

// Runs three groups in a fixed order: kPcieBefore, one write to 0x18007034 whose value depends on
// getPortNumber, then kPcieAfter. A failing command doesn't stop the sequence, and rc keeps the
// result of the last command alone.
int adPCIESet() {
    ADWLAN_DBG("Set PCIE reg...\n");
    int rc = 0;
    for (const char *cmd : kPcieBefore) rc = dev_system(cmd);
    rc = dev_system(getPortNumber() == 2 ? "devmem 0x18007034 32 0x1C" : "devmem 0x18007034 32 0x1E");
    for (const char *cmd : kPcieAfter) rc = dev_system(cmd);
    return rc;
}

// Unsets by constructed name and doesn't look at what the store holds. Each unit takes 16 radio,
// LAN and DHCP keys and 16 times 31 virtual AP keys, 512 in all, so 256 units plus the two single
// keys make 131074 calls. Per-radio keys that come from the "wl_" defaults are left to
// adWlanNvramRestoreDefaults, apart from those also listed in kClearRadioKeys.
int adWlanNvramClearAll() {
    char key[kAdWlanBufLen];
    long count = 0;
    unsetCounted("unbridged_ifnames", count);
    unsetCounted("ure_disable", count);
    for (int i = 0; i < kUnits; i++) {
        for (const char *k : kClearRadioKeys) {
            std::snprintf(key, sizeof key, "wl%d_%s", i, k);
            unsetCounted(key, count);
        }
        for (const char *k : kClearLanKeys) {
            std::snprintf(key, sizeof key, "lan%d_%s", i, k);
            unsetCounted(key, count);
        }
        for (const char *k : kClearDhcpKeys) {
            std::snprintf(key, sizeof key, "dhcp%d_%s", i, k);
            unsetCounted(key, count);
        }
        for (int j = 0; j < kVapsPerUnit; j++)
            for (const char *k : kClearVapKeys) {
                std::snprintf(key, sizeof key, "wl%d.%d_%s", i, j, k);
                unsetCounted(key, count);
            }
    }
    return 0;
}

int adWlanNvramRestoreDefaults() {
    std::printf("Restoring defaults...\n");
    std::fflush(stdout);
    char key[kAdWlanBufLen];
    long count = 0;
    for (int unit = 0; unit < kUnits; unit++)
        for (const NvramDefault &d : kNvramDefaults) {
            // Only the "wl_" rows have per-radio copies. Skipping three characters of the name and
            // putting the unit in gives, for wl_bcn and unit 1, the key wl1_bcn.
            if (std::strncmp(d.name, "wl_", 3) != 0) continue;
            std::snprintf(key, sizeof key, "wl%d_%s", unit, d.name + 3);
            unsetCounted(key, count);
        }
    // Has to run before the defaults are written: it also unsets ure_disable, lan1_ifname and
    // lan1_ifnames, which the table below sets again.
    adWlanNvramClearAll();

    const char *flags = nvram_get("boardflags");
    // Base 0 lets strtoul take both hexadecimal text with 0x and decimal text. A missing key
    // counts as 0 and chooses kBoardOverrides.
    unsigned long boardflags = flags ? std::strtoul(flags, nullptr, 0) : 0;
    const NvramDefault *overrides = (boardflags & 0x100) ? kBoardOverrides0x100 : kBoardOverrides;

    const char *version = nvram_get("nvram_version");
    if (version && std::atoi(version) < 1) {
        std::printf("NVRAM: Updating from %d to %d\n", std::atoi(version), 1);
        nvram_set("nvram_version", "1");
    }
    // Each default is written once, with the board's value when the names match. Without bit 0x100
    // lan_ifnames becomes "eth0 eth2 eth3 eth4"; with it, the value is empty.
    for (const NvramDefault &d : kNvramDefaults) {
        const char *value = d.value;
        for (size_t i = 0; i < 6; i++)
            if (std::strcmp(overrides[i].name, d.name) == 0) value = overrides[i].value;
        nvram_set(d.name, value);
    }
    // These follow the loop because it has just written the table's values, among them an empty
    // os_name that must end up as "linux".
    nvram_set("router_disable", "1");
    nvram_set("os_name", "linux");
    nvram_set("os_version", "6.37.14.105");
    nvram_set("os_date", "Aug 18 2016");
    nvram_set("wl_version", "6.37.14.105_e1.4.1 (r485445)");
    nvram_set("is_modified", "0");
    nvram_set("ezc_version", "2");
    const char *thresh = queueThreshold() == 1024 ? "1024" : "512";
    nvram_set("wl_txq_thresh", thresh);
    nvram_set("et_txq_thresh", thresh);
    nvram_set("watchdog", "3000");
    // wlconf takes its settings from nvram, so the interfaces are brought up only after the
    // defaults are in place.
    adWlanUp("eth1");
    adWlanUp("eth2");
    // The per-unit loop above unset wl1_nband, so it has to be set after that loop. The function
    // returns the result of this one write.
    return nvram_set("wl1_nband", "1");
}

// Asks the driver for each radio's band and files the interface under it. An interface that
// doesn't answer the probe is skipped and its slot stays empty, still with result 0; a failed band
// query or an unknown band ends the function with -1 and keeps the slots filled so far. If both
// radios report one band, the second replaces the first.
int init_ifname_map() {
    static const char *const kPairs[2][2] = {{"eth1", "wl0"}, {"eth2", "wl1"}};
    std::memset(g_ifmap, 0, sizeof g_ifmap);
    for (const auto &pair : kPairs) {
        if (wl_probe(pair[0]) != 0) {
            ADWLAN_ERR("ifname: %s isn't created\n", pair[0]);
            continue;
        }
        int32_t band = 0;
        if (wl_ioctl(pair[0], WLC_GET_BAND, &band, sizeof band) != 0) {
            ADWLAN_ERR("failed to get radio band type of ifname: %s\n", pair[0]);
            return -1;
        }
        int slot;
        if (band == WLC_BAND_5G)
            slot = 1;
        else if (band == WLC_BAND_2G)
            slot = 0;
        else {
            ADWLAN_ERR("unknown radio band type: %d\n", band);
            return -1;
        }
        std::snprintf(g_ifmap[slot].ifname, sizeof g_ifmap[slot].ifname, "%s", pair[0]);
        std::snprintf(g_ifmap[slot].prefix, sizeof g_ifmap[slot].prefix, "%s", pair[1]);
    }
    return 0;
}

// The map comes last because the interfaces are brought up while the defaults are restored. Only
// the result of the map is returned.
int adWlanInit() {
    adPCIESet();
    adWlanNvramRestoreDefaults();
    return init_ifname_map();
}

namespace {
// Everything but band 2 goes to the 5 GHz slot, so callers must first limit the band to 2 or 5.
const IfnameSlot *slotOfBand(unsigned band) {
    const IfnameSlot *slot = band == 2 ? &g_ifmap[0] : &g_ifmap[1];
    return slot->ifname[0] ? slot : nullptr;
}
}  // namespace

// 0x20 is radio 0 on 2.4 GHz and 0x50 radio 0 on 5 GHz. There is one slot for each band, so a
// radio index other than 0 is refused.
const char *adWlanRadioIndexToName(uint32_t radioId) {
    unsigned band = (radioId >> 4) & 0xF;
    if (band != 2 && band != 5) {
        ADWLAN_ERR("band error\n");
        return nullptr;
    }
    if ((radioId & 0xF) != 0) {
        ADWLAN_ERR("radio index error\n");
        return nullptr;
    }
    const IfnameSlot *slot = slotOfBand(band);
    return slot ? slot->ifname : nullptr;
}

// 0x5003 splits into band 5, radio index 0 and virtual AP 3; with eth2 on 5 GHz the result is
// "wl1.3". Index 0 is the primary BSS and returns the interface name itself, which points into
// g_ifmap and not into g_vapName.
const char *adWlanVapIndexToName(uint32_t vapId) {
    unsigned band = (vapId >> 12) & 0xF;
    if (band != 2 && band != 5) {
        ADWLAN_ERR("radio error\n");
        return nullptr;
    }
    if (((vapId >> 8) & 0xF) != 0) {
        ADWLAN_ERR("radio index error\n");
        return nullptr;
    }
    const IfnameSlot *slot = slotOfBand(band);
    if (!slot) return nullptr;
    unsigned index = vapId & 0xFF;
    if (index == 0) return slot->ifname;
    std::snprintf(g_vapName, sizeof g_vapName, "%s.%u", slot->prefix, index);
    return g_vapName;
}

// Returns the band digit, 2 for a match with wl0_ifname and 5 for wl1_ifname. The comparison
// covers the length of the stored name, so a longer name that begins with it matches too. An empty
// stored name is passed over, since comparing zero characters would match everything.
int adWlanNameToRadioIndex(const char *ifname) {
    if (!ifname) return -1;
    char value[kAdWlanBufLen];
    adWlanNvramGet("wl0_ifname", value);
    if (value[0] && std::strncmp(ifname, value, std::strlen(value)) == 0) return 2;
    adWlanNvramGet("wl1_ifname", value);
    if (value[0] && std::strncmp(ifname, value, std::strlen(value)) == 0) return 5;
    return -1;
}

int adWlanNameToVapIndex(const char *ifname) {
    if (!ifname || wl_probe(ifname) != 0) return -1;
    int unit, subunit;
    if (get_ifname_unit(ifname, &unit, &subunit) != 0) return -1;
    // get_ifname_unit leaves a negative subunit for a primary interface, which counts as virtual
    // AP 0; "wl0.3" gives 3.
    return subunit < 0 ? 0 : subunit;
}

// Goes through dev_system as one command line because of the redirection that discards the tool's
// error output. adWlanstart and adWlanDown pass word lists to adWlanEval instead.
int adWlanUp(const char *ifname) {
    if (!ifname) return -1;
    char cmd[kAdWlanBufLen];
    std::snprintf(cmd, sizeof cmd, "wlconf %s up 2>/dev/null", ifname);
    return dev_system(cmd);
}

int adWlanstart(const char *ifname) {
    if (!ifname) return -1;
    const char *words[] = {"wlconf", ifname, "start", nullptr};
    return adWlanEval(words);
}

void adWlanDown(const char *ifname) {
    if (!ifname) return;
    const char *words[] = {"wlconf", ifname, "down", nullptr};
    adWlanEval(words);
}

// The two results are combined with OR, so a nonzero value may come from the kill as well as from
// the start. The start is tried in both cases.
int adWlanAcsdRestart() {
    const char *kill[] = {"killall", "acsd", nullptr};
    const char *start[] = {"acsd", nullptr};
    int rc = adWlanEval(kill);
    return rc | adWlanEval(start);
}

// nas is stopped before eapd and started after it, so keep this order when adding daemons. Every
// step runs whatever the earlier ones returned.
int adWlanEapdNasRestart() {
    const char *killNas[] = {"killall", "nas", nullptr};
    const char *killEapd[] = {"killall", "eapd", nullptr};
    const char *eapd[] = {"eapd", nullptr};
    const char *nas[] = {"nas", nullptr};
    int rc = adWlanEval(killNas);
    rc |= adWlanEval(killEapd);
    rc |= adWlanEval(eapd);
    return rc | adWlanEval(nas);
}

int adWlanRfTestFlagGet() {
    const char *v = nvram_get("rftestflag");
    // Only the number 1 counts as set; a missing key, 0 and 2 all give 0.
    return v && std::strtol(v, nullptr, 10) == 1 ? 1 : 0;
}

// Derives all addresses from base: et0macaddr gets base itself, the radios get base+1, base+2 and
// so on, and the virtual APs get locally administered variants of their radio's address. An
// all-zero or all-ones base is logged and changes no key.
int adWlanSetMac(const uint8_t *base) {
    if (!base) return -1;
    static const uint8_t kZero[6] = {0, 0, 0, 0, 0, 0};
    static const uint8_t kOnes[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    if (std::memcmp(base, kZero, 6) == 0 || std::memcmp(base, kOnes, 6) == 0) {
        ADWLAN_ERR("Invalid mac address\n");
        return 0;
    }
    char text[18];
    formatMac(base, text);
    nvram_set("et0macaddr", text);
    const int vaps = getMssidNumPerRadio();
    uint32_t k = 1;
    // Numbering follows the band and not the unit. If wl0 is on 5 GHz and wl1 on 2.4 GHz, wl1 gets
    // base+1 and wl0 base+2.
    for (int band : {WLC_BAND_2G, WLC_BAND_5G}) {
        for (int i = 0; i < getRadioNum(); i++) {
            char key[kAdWlanBufLen], name[kAdWlanBufLen];
            std::snprintf(key, sizeof key, "wl%d_ifname", i);
            adWlanNvramGet(key, name);
            int32_t radioBand = 0;
            if (wl_ioctl(name, WLC_GET_BAND, &radioBand, sizeof radioBand) != 0) {
                ADWLAN_ERR("failed to get radio band type of ifname: %s\n", name);
                return -1;
            }
            if (radioBand != band) continue;
            char devpath[kAdWlanBufLen];
            if (wl_iovar_get(name, "devpath", devpath, sizeof devpath) != 0) {
                ADWLAN_ERR("failed to get devpath IOVAR\n");
                // Without a device path the unit number stands in, giving a key such as 0:macaddr.
                std::snprintf(devpath, sizeof devpath, "%d:", i);
            }
            devpath[sizeof devpath - 1] = '\0';
            uint8_t mac[6];
            std::memcpy(mac, base, 6);
            // The sum is made over the last three bytes, so carries pass between them: an ending
            // of 00:00:FF plus 1 becomes 00:01:00. A carry out of the 24 bits is dropped and the
            // first three bytes stay as they are.
            uint32_t low = (uint32_t(mac[3]) << 16 | uint32_t(mac[4]) << 8 | mac[5]) + k;
            k++;
            mac[3] = uint8_t(low >> 16);
            mac[4] = uint8_t(low >> 8);
            mac[5] = uint8_t(low);
            formatMac(mac, text);
            adWlanSetKey(devpath, "macaddr", text);
            // Clears the bits of the first byte that the mask covers, then sets the locally
            // administered bit. With 4 virtual APs the mask is 3 shifted by 4, or 0x30.
            mac[0] = uint8_t(mac[0] & ~(((vaps - 1) << 4) & 0xFF));
            mac[0] |= 0x02;
            mac[3] = uint8_t(mac[3] + mac[5]);
            for (int j = 1; j < vaps; j++) {
                // Steps only the low bits and wraps within them, so the upper bits stay equal for
                // the whole group. With vaps 4 and a last byte of 0x4F the names .1 to .3 get
                // 0x4C, 0x4D and 0x4E. The masks rely on vaps being a power of two.
                mac[5] = uint8_t((mac[5] & ~(vaps - 1)) | ((mac[5] + 1) & (vaps - 1)));
                formatMac(mac, text);
                std::snprintf(key, sizeof key, "wl%d.%d_hwaddr", i, j);
                nvram_set(key, text);
            }
        }
    }
    nvram_commit();
    return 0;
}

// Reads the hwaddr key of the radio, such as wl0_hwaddr. adWlanSetMac stores a radio's address
// under its device path instead and uses hwaddr keys for the virtual APs.
int adWlanGetMac(const char *ifname, uint8_t *mac) {
    if (!ifname || !mac) return -1;
    char prefix[16], value[kAdWlanBufLen];
    if (adWlanRadioPrefix(ifname, prefix, sizeof prefix) != 0) return -1;
    char key[kAdWlanBufLen];
    std::snprintf(key, sizeof key, "%shwaddr", prefix);
    adWlanNvramGet(key, value);
    if (ether_atoe(value, mac) != 0) {
        ADWLAN_ERR("failed to convert mac string to array\n");
        return -1;
    }
    return 0;
}

int adWlanRouterDisableSet(int disable) { return nvram_set("router_disable", disable ? "1" : "0"); }

int adWlanRouterDisableGet() { return adWlanNvramGetInt("router_disable"); }

int adWlanNvramCommit() { return nvram_commit(); }

namespace adWlan_test {
// Null restores the default path. The next restore of the defaults reads the new file, since
// queueThreshold opens it on each call.
void setMeminfoPath(const char *path) { g_meminfoPath = path ? path : "/proc/meminfo"; }
}  // namespace adWlan_test

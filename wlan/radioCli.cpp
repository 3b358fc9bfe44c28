/*
 * Implements the radio's CLI: commands that change a RadioConfig, their ? help, the show command
 * and the producer of its running-configuration lines. A setter loads the stored record of the
 * radio named by radioPort, lets a small callback compare and edit it, and writes the whole record
 * back only when the callback reports a change. The producer prints the settings that differ from
 * the defaults, in the same words the commands take. zuxCliRadioInit registers the command table,
 * the radio ID commands and the producer.
 */
#include "wlan/radioCli.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/cli_core.h"
#include "core/cmdRow.h"
#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "pal/product.h"
#include "wlan/swQos.h"
#include "wlan/swRadio.h"

#define RADIO_ERR(fmt, ...) AP_DEBUG(stderr, debugRadio, AP_TAGGED("radio", "error"), fmt __VA_OPT__(, ) __VA_ARGS__)

// The numbers are the mode values stored in the record; 6 has no keyword, and l_modeKeyword leaves
// the same slot empty. The two lists have to stay in step, because the running configuration
// prints words that this grammar must read back.
#define MODES "dot11b=0|dot11g=1|dot11n=2|dot11bg=3|dot11bgn=4|dot11a=5|dot11na=7|dot11ac=8|dot11nac=9|dot11naac=10"

namespace {

CmdTable l_cmds;

// The high four bits of a radio ID tell the band and the low four the radio within it, so the low
// ones are masked off before comparing.
bool l_is2g(uint8_t id) { return (id & 0xF0) == RADIO_ID_2G; }

uint8_t l_defaultWidth(uint8_t id) {
    return !l_is2g(id) && getRadioSupport11ac() ? RADIO_WIDTH_20_40_80 : RADIO_WIDTH_20_40;
}
// Used both to restore the mode and to decide whether the running configuration prints it, so a
// change here alters which radios get a radio-mode line.
uint8_t l_defaultMode(uint8_t id) {
    return l_is2g(id) ? RADIO_MODE_11BGN : getRadioSupport11ac() ? RADIO_MODE_11ANAC : RADIO_MODE_11NA;
}

int l_get(ZuxParams *args, RadioConfig &r) {
    int32_t port = 0;
    r = RadioConfig{};
    // The port becomes an 8-bit radio ID, so a wider value is refused; cut down, 0x110 would turn
    // into 0x10 and name a different radio.
    if (zux_param_get_int(args, "radioPort", &port) != 0 || port < 0 || port > 0xFF) return -1;
    r.radioID = uint8_t(port);
    if (swRadioGetConfig(&r) != 0) {
        RADIO_ERR("fail to get config\n");
        return -1;
    }
    return 0;
}

// Reads the record, lets change decide (-1 refused, 0 nothing to change,
// 1 changed), applies.
template <typename F>
int l_setter(ZuxParams *args, F change) {
    RadioConfig r;
    if (l_get(args, r) != 0) return -1;
    // change works on a local copy, so an edit made before a refusal is simply dropped.
    const int c = change(r);
    // An answer of 0 returns success without a write, so repeating the current setting does not
    // apply the radio configuration again.
    if (c <= 0) return c;
    if (swRadioSetConfig(&r) != 0) {
        RADIO_ERR("fail to set config\n");
        return -1;
    }
    return 0;
}

// An unsigned parameter within lo..hi; outside it the command is refused
// rather than cut to the field.
bool l_param(ZuxParams *args, const char *name, uint32_t lo, uint32_t hi, uint32_t &out) {
    int32_t v;
    // Negative values are refused before the cast, since -1 would become 4294967295 and pass a hi
    // of UINT32_MAX. The largest value that can get through is therefore 2147483647.
    if (zux_param_get_int(args, name, &v) != 0 || v < 0 || uint32_t(v) < lo || uint32_t(v) > hi) return false;
    out = uint32_t(v);
    return true;
}

template <typename T>
int l_field(T &field, uint32_t value) {
    // The value is compared at full width and narrowed only when stored, so the caller's range has
    // to fit T. With a T of uint8_t, 300 would never compare equal and would be stored as 44.
    if (field == value) return 0;
    field = T(value);
    return 1;
}

// A setter of one numeric field from a parameter.
template <typename T>
int l_numeric(ZuxParams *args, const char *name, T RadioConfig::*field, uint32_t lo, uint32_t hi) {
    uint32_t v;
    // The range is checked before the record is read, so a bad value costs no access to the
    // configuration.
    if (!l_param(args, name, lo, hi, v)) return -1;
    return l_setter(args, [&](RadioConfig &r) { return l_field(r.*field, v); });
}

template <typename T>
int l_reset(ZuxParams *args, T RadioConfig::*field, uint32_t value) {
    // The value comes from the code or a product getter and not from the command line, so it
    // passes no range check.
    return l_setter(args, [&](RadioConfig &r) { return l_field(r.*field, value); });
}

void l_print(ZuxEnv *env, const char *fmt, auto... a) {
    // One call is one line of at most 199 characters; snprintf cuts anything longer. The callers
    // in ucRadio_setCfg give no newline.
    char line[200];
    std::snprintf(line, sizeof line, fmt, a...);
    zux_print(env, line);
}

const char *l_modeKeyword(int mode) {
    static constexpr const char *kWords[] = {"dot11b", "dot11g",  "dot11n",   "dot11bg",  "dot11bgn", "dot11a",
                                             nullptr,  "dot11na", "dot11ac", "dot11nac", "dot11naac"};
    // The null test covers the gap at 6, which would otherwise hand a null pointer to a %s in
    // ucRadio_setCfg.
    return mode >= 0 && mode <= 10 && kWords[mode] ? kWords[mode] : "Unknown";
}

const char *l_widthKeyword(int width) {
    switch (width) {
        case RADIO_WIDTH_20: return "ht20";
        case RADIO_WIDTH_40: return "ht40";
        case RADIO_WIDTH_80: return "ht80";
        // Two stored widths share the word auto; which of them the word selects on input is
        // decided again by l_defaultWidth.
        case RADIO_WIDTH_20_40:
        case RADIO_WIDTH_20_40_80: return "auto";
        default: return "Unknown";
    }
}

void l_showOne(ZuxEnv *env, const RadioConfig &r) {
    // The middle number is the band, 0 for 2.4 GHz and 1 otherwise, and the last counts from 1. A
    // 2.4 GHz ID whose low four bits are 0 shows as 1/0/1.
    zux_printf(env, "interface: dot11radio 1/%d/%d\n", l_is2g(r.radioID) ? 0 : 1, (r.radioID & 0x0F) + 1);
    zux_printf(env, "band: %s\n", l_is2g(r.radioID) ? "2.4G" : "5G");
    zux_printf(env, "status: %s\n", r.enable ? "enable" : "disable");
    zux_printf(env, "radio mode: %s\n", ucRadioModeText(r.mode));
    if (r.channel == 0)
        zux_print(env, "channel: auto\n");
    else
        zux_printf(env, "channel: %d\n", r.channel);
    zux_printf(env, "channel width: %s\n", ucRadioWidthText(r.chanWidth));
    zux_printf(env, "transmit power: %d dBm\n", r.txPower);
    zux_printf(env, "beacon period: %d ms\n", int(r.beacon));
    zux_printf(env, "dtim period: %d\n", int(r.dtim));
    zux_printf(env, "rts threshold: %d\n", int(r.rts));
    zux_printf(env, "frag threshold: %d\n", int(r.frag));
    zux_printf(env, "airtime fairness: %s\n", r.atf ? "enable" : "disable");
    // A stored limit of 0 means that none is set, so the product's maximum is shown in its place.
    zux_printf(env, "max stations: %d(load balance %s)\n", r.maxSta ? int(r.maxSta) : getRadioMaxSta(),
               r.lbEnable == 1 ? "on" : "off");
    zux_printf(env, "wmm: %s\n", r.wmm ? "on" : "off");
    zux_print(env, "\n");
}

int l_helpBand(ZuxEnv *env, ZuxParams *args) {
    int32_t port = 0;
    zux_param_get_int(args, "radioPort", &port);
    // Bits 4 to 7 of the port hold the band, so 0x10 gives 1. The band is also the return value,
    // and callers take a negative one as the refusal.
    const int band = (port & 0xF0) >> 4;
    if (band != RADIO_BAND_2G && band != RADIO_BAND_5G) {
        zux_print(env, "Ivalid radio port\n");
        return -1;
    }
    return band;
}

}  // namespace

// A setting equal to its default prints nothing, so each comparison here has to use the same
// default that the matching "no" command restores. A radio whose record cannot be read prints no
// lines at all.
void ucRadio_setCfg(ZuxEnv *env, int index) {
    RadioConfig r{};
    r.radioID = ucRadioIndexToId(index);
    if (ucRadioGetConfig(&r) != 0) return;
    if (r.description[0]) l_print(env, "description %s", r.description);
    if (r.chanWidth != l_defaultWidth(r.radioID)) l_print(env, "channel-width %s", l_widthKeyword(r.chanWidth));
    if (r.channel != 0) l_print(env, "channel %d", r.channel);
    if (r.mode != l_defaultMode(r.radioID)) l_print(env, "radio-mode %s", l_modeKeyword(r.mode));
    // 20 is also the value zux_cli_radio_notxpower restores; the two have to change together.
    if (r.txPower != 20) l_print(env, "power %d", r.txPower);
    if (int(r.beacon) != getRadioBcnPeriod()) l_print(env, "beacon-period %d", int(r.beacon));
    if (int(r.dtim) != getRadioDtimPeriod()) l_print(env, "beacon-dtim-period %d", int(r.dtim));
    if (int(r.rts) != getRadioRtsThr()) l_print(env, "rts-threshold %d", int(r.rts));
    if (int(r.frag) != getRadioFragThr()) l_print(env, "frag-threshold %d", int(r.frag));
    // lbEnable decides whether the limit is printed, not maxSta, because max-stations sets both
    // and "no max-stations" clears both.
    if (r.lbEnable != 0) l_print(env, "max-stations %d", int(r.maxSta));
    if (r.atf != 0) zux_print(env, "atf enable");
    if (r.enable != 1) zux_print(env, r.enable == 0 ? "shutdown" : "no shutdown");
}

// zuxCliRadioInit registers this producer by its name in a string, so renaming the function means
// changing that string too. One call prints one radio, chosen by radioIndex.
int zux_cli_radio_config_get(ZuxEnv *env, ZuxParams *args) {
    int32_t type = -1, index = -1;
    if (zux_param_get_int(args, "config_type", &type) != 0 || type != 6) return -1;
    zux_param_get_int(args, "radioIndex", &index);
    ucRadio_setCfg(env, index);
    return 1;
}
ZUX_HANDLER_DOC(l_cmds, zux_cli_radio_config_get, "config_type:int", "1 its radio blocks of the running configuration printed (asked for as config_type 6); -1 config_type missing or not 6");

int zux_cli_radio_shutdown(ZuxEnv *, ZuxParams *args) {
    // The comma expression clears the field and yields 1, which makes l_setter write the record; a
    // radio that is not at 1 yields 0 and is left alone.
    return l_setter(args, [](RadioConfig &r) { return r.enable == 1 ? (r.enable = 0, 1) : 0; });
}
CLI_CMD(l_cmds, zux_cli_radio_shutdown, CliMode::Radio, "shutdown", "Turn the radio off");
int zux_cli_radio_noshutdown(ZuxEnv *, ZuxParams *args) {
    return l_setter(args, [](RadioConfig &r) { return r.enable == 0 ? (r.enable = 1, 1) : 0; });
}
CLI_CMD(l_cmds, zux_cli_radio_noshutdown, CliMode::Radio, "no shutdown", "Turn the radio on");

int zux_cli_radio_dtim_period(ZuxEnv *, ZuxParams *args) {
    return l_numeric(args, "dtimPeriod", &RadioConfig::dtim, 1, 255);
}
CLI_CMD(l_cmds, zux_cli_radio_dtim_period, CliMode::Radio, "beacon-dtim-period {dtimPeriod:uint(1-255)}", "DTIM period");
int zux_cli_radio_nodtim_period(ZuxEnv *, ZuxParams *args) {
    // The default is asked for at each call, from the same getter that ucRadio_setCfg compares
    // with.
    return l_reset(args, &RadioConfig::dtim, uint32_t(getRadioDtimPeriod()));
}
CLI_CMD(l_cmds, zux_cli_radio_nodtim_period, CliMode::Radio, "no beacon-dtim-period", "Default DTIM period");
int zux_cli_radio_beacon_period(ZuxEnv *, ZuxParams *args) {
    return l_numeric(args, "beaconPeriod", &RadioConfig::beacon, 40, 1000);
}
CLI_CMD(l_cmds, zux_cli_radio_beacon_period, CliMode::Radio, "beacon-period {beaconPeriod:uint(40-1000)}", "Beacon period in ms");
int zux_cli_radio_nobeacon_period(ZuxEnv *, ZuxParams *args) {
    return l_reset(args, &RadioConfig::beacon, uint32_t(getRadioBcnPeriod()));
}
CLI_CMD(l_cmds, zux_cli_radio_nobeacon_period, CliMode::Radio, "no beacon-period", "Default beacon period");
int zux_cli_radio_channel(ZuxEnv *, ZuxParams *args) {
    // 0 is the stored form of automatic selection. The auto branch of the grammar sends channel=0,
    // so 0 has to pass here although a typed number starts at 1.
    return l_numeric(args, "channel", &RadioConfig::channel, 0, 255);
}
CLI_CMD(l_cmds, zux_cli_radio_channel, CliMode::Radio,
        "channel {?zux_cli_helpChannel} ({channel:uint(1-255)} | auto {channel=0})",
        "Fixed channel, or automatic selection");
int zux_cli_radio_nochannel(ZuxEnv *, ZuxParams *args) { return l_reset(args, &RadioConfig::channel, 0); }
CLI_CMD(l_cmds, zux_cli_radio_nochannel, CliMode::Radio, "no channel", "Automatic channel selection");

int zux_cli_radio_channel_width(ZuxEnv *, ZuxParams *args) {
    uint32_t w;
    if (!l_param(args, "channelWidth", 0, 255, w)) return -1;
    // auto arrives as 0 and is resolved inside the callback, because the default depends on the
    // radio ID that l_setter has put into r.
    return l_setter(args, [&](RadioConfig &r) { return l_field(r.chanWidth, w == 0 ? l_defaultWidth(r.radioID) : w); });
}
CLI_CMD(l_cmds, zux_cli_radio_channel_width, CliMode::Radio,
        "channel-width {?zux_cli_helpChannelWidth} {channelWidth:enum(ht20=2|ht40=3|ht80=5|auto=0)}",
        "Channel width");
int zux_cli_radio_nochannel_width(ZuxEnv *, ZuxParams *args) {
    return l_setter(args, [](RadioConfig &r) { return l_field(r.chanWidth, l_defaultWidth(r.radioID)); });
}
CLI_CMD(l_cmds, zux_cli_radio_nochannel_width, CliMode::Radio, "no channel-width", "Default channel width");

int zux_cli_radio_description(ZuxEnv *, ZuxParams *args) {
    char text[200];
    if (zux_param_get_str(args, "description", text) != 0) return -1;
    return l_setter(args, [&](RadioConfig &r) {
        // Only the first 32 bytes count: a longer text is cut there, and one that differs only
        // beyond them is taken as unchanged.
        if (std::strncmp(r.description, text, 32) == 0) return 0;
        // Clearing first keeps the tail of a longer old text from showing: "lab" over "warehouse"
        // would otherwise read "labehouse".
        std::memset(r.description, 0, sizeof r.description);
        std::memcpy(r.description, text, strnlen(text, 32));
        return 1;
    });
}
CLI_CMD(l_cmds, zux_cli_radio_description, CliMode::Radio, "description {description:line}", "Describe the radio");
int zux_cli_radio_nodescription(ZuxEnv *, ZuxParams *args) {
    // There is no comparison here, so the record is written even when the description is already
    // empty.
    return l_setter(args, [](RadioConfig &r) { return std::memset(r.description, 0, sizeof r.description), 1; });
}
CLI_CMD(l_cmds, zux_cli_radio_nodescription, CliMode::Radio, "no description", "Remove the description");

int zux_cli_radio_frag_threshold(ZuxEnv *, ZuxParams *args) {
    return l_numeric(args, "fragThreshold", &RadioConfig::frag, 0, UINT32_MAX);
}
CLI_CMD(l_cmds, zux_cli_radio_frag_threshold, CliMode::Radio, "frag-threshold {fragThreshold:uint(256-2346)}",
        "Fragmentation threshold in bytes");
int zux_cli_radio_nofrag_threshold(ZuxEnv *, ZuxParams *args) {
    return l_reset(args, &RadioConfig::frag, uint32_t(getRadioFragThr()));
}
CLI_CMD(l_cmds, zux_cli_radio_nofrag_threshold, CliMode::Radio, "no frag-threshold", "Default fragmentation threshold");

int zux_cli_radio_max_station(ZuxEnv *, ZuxParams *args) {
    uint32_t v;
    if (!l_param(args, "maxStation", 0, UINT32_MAX, v)) return -1;
    return l_setter(args, [&](RadioConfig &r) {
        // Both fields have to match before the write is skipped: the same number stored with
        // lbEnable at 0 is not in force yet and still needs the switch.
        if (r.lbEnable == 1 && r.maxSta == v) return 0;
        r.maxSta = v, r.lbEnable = 1;
        return 1;
    });
}
// The driver takes a limit of 1 to 128; the check holds it to the product's largest.
CLI_CMD(l_cmds, zux_cli_radio_max_station, CliMode::Radio, "max-stations {maxStation:uint(1-128)}", "Station limit (load balance)");
int zux_cli_radio_nomax_station(ZuxEnv *, ZuxParams *args) {
    // Clearing lbEnable removes the max-stations line from the running configuration, and a maxSta
    // of 0 makes the show command fall back to the product's maximum.
    return l_setter(args, [](RadioConfig &r) { return r.lbEnable = 0, r.maxSta = 0, 1; });
}
CLI_CMD(l_cmds, zux_cli_radio_nomax_station, CliMode::Radio, "no max-stations", "No station limit");

int zux_cli_radio_txpower(ZuxEnv *, ZuxParams *args) {
    return l_numeric(args, "txpower", &RadioConfig::txPower, 0, 255);
}
CLI_CMD(l_cmds, zux_cli_radio_txpower, CliMode::Radio, "power {txpower:uint(1-30)}", "Transmit power in dBm");
int zux_cli_radio_notxpower(ZuxEnv *, ZuxParams *args) { return l_reset(args, &RadioConfig::txPower, 20); }
CLI_CMD(l_cmds, zux_cli_radio_notxpower, CliMode::Radio, "no power", "Default transmit power");

int zux_cli_radio_mode(ZuxEnv *env, ZuxParams *args) {
    uint32_t mode;
    if (!l_param(args, "mode", 0, 255, mode)) return -1;
    return l_setter(args, [&](RadioConfig &r) {
        // The mode numbers are ordered by band: those up to RADIO_MODE_11BGN belong to 2.4 GHz and
        // those from RADIO_MODE_11A to 5 GHz. So dot11ac is refused on a 2.4 GHz radio and dot11bg
        // on a 5 GHz one, both with -1.
        if (l_is2g(r.radioID) ? mode > RADIO_MODE_11BGN : mode < RADIO_MODE_11A) return -1;
        if (r.mode == mode) return 0;
        WmmCfg wmm{};
        // WMM records are addressed by radio index and radio records by ID, hence the conversion.
        wmm.radioIdx = uint32_t(ucRadioIdToIndex(r.radioID));
        // The mode is held back only when a successful read shows WMM off; if the WMM record
        // cannot be read, the change goes on.
        if (radioModeNeedsWmm(int(mode)) && swQosGetWmmCfg(&wmm) == 0 && wmm.wmmEnable == 0) {
            zux_print(env, mode == RADIO_MODE_11N
                               ? " 802.11n only mode can't be set when WMM is disabled, please enable WMM first.\r\n"
                               : " 802.11ac only and 802.11n.ac mixed mode can't be set when WMM is disabled, please "
                                 "enable WMM first.\r\n");
            // 0 makes l_setter skip the write and return success, so the printed text is the only
            // sign that the mode did not change.
            return 0;
        }
        r.mode = uint8_t(mode);
        return 1;
    });
}
CLI_CMD(l_cmds, zux_cli_radio_mode, CliMode::Radio, "radio-mode {?zux_cli_helpRadioMode} {mode:enum(" MODES ")}", "Wireless mode");
int zux_cli_radio_nomode(ZuxEnv *, ZuxParams *args) {
    return l_setter(args, [](RadioConfig &r) { return l_field(r.mode, l_defaultMode(r.radioID)); });
}
CLI_CMD(l_cmds, zux_cli_radio_nomode, CliMode::Radio, "no radio-mode", "Default wireless mode");

int zux_cli_radio_rts_threshold(ZuxEnv *, ZuxParams *args) {
    return l_numeric(args, "rtsTreshold", &RadioConfig::rts, 0, UINT32_MAX);
}
CLI_CMD(l_cmds, zux_cli_radio_rts_threshold, CliMode::Radio, "rts-threshold {rtsTreshold:uint(1-2347)}", "RTS threshold in bytes");
int zux_cli_radio_norts_threshold(ZuxEnv *, ZuxParams *args) {
    return l_reset(args, &RadioConfig::rts, uint32_t(getRadioRtsThr()));
}
CLI_CMD(l_cmds, zux_cli_radio_norts_threshold, CliMode::Radio, "no rts-threshold", "Default RTS threshold");

// The value is not typed by the user: the grammar sets status to 1 for enable and 0 for disable.
int zux_cli_radio_atf(ZuxEnv *, ZuxParams *args) { return l_numeric(args, "status", &RadioConfig::atf, 0, 1); }
CLI_CMD(l_cmds, zux_cli_radio_atf, CliMode::Radio, "atf (enable {status=1} | disable {status=0})", "Airtime fairness");

int zux_cli_radio_show(ZuxEnv *env, ZuxParams *args) {
    int32_t port = 0;
    zux_param_get_int(args, "radioPort", &port);
    // The port is optional in the command and stays 0 when it is left out; 0 therefore selects the
    // listing of all radios below.
    if (port != 0) {
        RadioConfig r;
        if (l_get(args, r) != 0) return -1;
        l_showOne(env, r);
        return 0;
    }
    for (int i = 0; i < getRadioNum(); ++i) {
        RadioConfig r{};
        r.radioID = ucRadioIndexToId(i);
        // A failed read ends the listing with -1, after the blocks of the earlier radios have been
        // printed.
        if (swRadioGetConfig(&r) != 0) return -1;
        l_showOne(env, r);
    }
    return 0;
}
CLI_CMD(l_cmds, zux_cli_radio_show, CliMode::Exec, "show interface dot11radio [{radioPort:dot11radio}]",
        "Show the radio settings");

// The channel command's grammar names this handler in its {?...} part, so the two names have to
// match. The same holds for the width and mode help.
int zux_cli_helpChannel(ZuxEnv *env, ZuxParams *args) {
    const int band = l_helpBand(env, args);
    if (band < 0) return -1;
    if (band == RADIO_BAND_2G)
        zux_HELP_PrintHelpHandler(env, "INTEGER", "Legal channels: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 ,11, 12, 13");
    else
        zux_HELP_PrintHelpHandler(env, "INTEGER",
                                  "Legal channels: 36, 40, 44, 48, 52, 56, 60, 64, 100, 104, 108, 112, 116, 120, 124, "
                                  "128, 132, 136, 140, 149, 153, 157, 161, 184, 188, 192, 196, 200, 204, 208, 212, 216");
    zux_HELP_PrintHelpHandler(env, "auto", "Automatic channel selection (Default)");
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_cli_helpChannel, "radioPort:int", "0 (the help lines of ?: the radio band's legal channels and auto); -1 radioPort of neither band");

int zux_cli_helpChannelWidth(ZuxEnv *env, ZuxParams *args) {
    int32_t port = 0;
    zux_param_get_int(args, "radioPort", &port);
    // This handler does not refuse an unknown band as l_helpBand does; the band goes straight to
    // the capability checks, and the ht20 line is printed in every case.
    const int band = (port & 0xF0) >> 4;
    const bool ht40 = swRadioIsHT40Supported(band), ht80 = swRadioIsHT80Supported(band);
    zux_HELP_PrintHelpHandler(env, "ht20", "Specify the BandWidth Mode as 20M");
    if (ht40) zux_HELP_PrintHelpHandler(env, "ht40", "Specify the BandWidth Mode as 40M");
    if (ht80) zux_HELP_PrintHelpHandler(env, "ht80", "Specify the BandWidth Mode as 80M");
    // auto is offered only where there is a second width to choose from; a band with ht20 alone
    // gets a single help line.
    if (ht40 || ht80) zux_HELP_PrintHelpHandler(env, "auto", "Specify the BandWidth Mode as auto");
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_cli_helpChannelWidth, "radioPort:int", "0 (the help lines of ?: ht20, and ht40, ht80 and auto where the band has them)");

int zux_cli_helpRadioMode(ZuxEnv *env, ZuxParams *args) {
    const int band = l_helpBand(env, args);
    if (band < 0) return -1;
    if (band == RADIO_BAND_2G) {
        zux_HELP_PrintHelpHandler(env, "dot11n", "Specify radio mode as 11n");
        zux_HELP_PrintHelpHandler(env, "dot11bg", "Specify radio mode as 11bg");
        zux_HELP_PrintHelpHandler(env, "dot11bgn", "Specify radio mode as 11bgn (Default)");
    } else {
        zux_HELP_PrintHelpHandler(env, "dot11ac", "Specify radio mode as 11ac");
        zux_HELP_PrintHelpHandler(env, "dot11nac", "Specify radio mode as 11nac");
        zux_HELP_PrintHelpHandler(env, "dot11naac", "Specify radio mode as 11naac (Default)");
    }
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_cli_helpRadioMode, "radioPort:int", "0 (the help lines of ?: the radio band's modes); -1 radioPort of neither band");

#undef MODES

int zuxCliRadioInit() {
    // The results are combined with |=, so the command table is registered even if the radio ID
    // commands fail, and a failure of either gives -1.
    int rc = radioIdCliRegister();
    rc |= cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
    // The registry holds one producer per name; a second start-up keeps the first.
    cli_running_config_register(kCoreProcess, ZUX_MOD_RADIO, "zux_cli_radio_config_get", 50);
    // The producer's registration does not count towards the result.
    return rc ? -1 : 0;
}

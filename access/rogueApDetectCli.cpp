/*
 * Runs the rogue AP detection from the command line: start a scan, switch detection, edit the
 * trusted list and show the status and both tables. The commands check what was typed, leave the
 * work to the swRogueApDetect functions and format what comes back. Text sent through env is the
 * command's output, while the printf lines go to the program's own stdout. SSIDs are shown through
 * l_shown, and typed BSSIDs become six bytes in l_bssidText.
 */
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "access/swRogueApDetect.h"
#include "core/cmdRow.h"
#include "pal/conv.h"

namespace {

// Filled in by way of the CLI_CMD rows and passed to cmdRegister at the end, so it stands ahead of
// them.
CmdTable l_cmds;

// A neighbour's SSID as the terminal shows it: bytes that are not printable
// appear as \xNN, so that no neighbour can drive the administrator's terminal.
std::string l_shown(const char *ssid) {
    std::string out;
    // An SSID may use all 32 bytes and then has no terminator, so the count ends the loop as well
    // as a zero byte.
    for (size_t i = 0; i < 32 && ssid[i]; ++i) {
        // Unsigned, so that a byte such as 0xC4 is not negative and taken for one below 0x20.
        const unsigned char c = static_cast<unsigned char>(ssid[i]);
        if (c < 0x20 || c == 0x7F) {
            // A backslash, an x, two digits and the terminator: byte 0x1b becomes the four
            // characters \x1b.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

int l_bssidText(ZuxParams *args, const char *name, uint8_t *mac) {
    char text[32] = {};
    if (zux_param_get_str(args, name, text) != 0 || !swRogueApDetect_checkMacStr(text)) return -1;
    // Sets positions 2, 5, 8, 11 and 14 to colons, so str2ether gets one form whichever separator
    // was typed. The check above must pass first, as it vouches for the layout.
    for (int i = 2; i < 17; i += 3) text[i] = ':';
    return str2ether(text, mac);
}

}  // namespace

int zux_cli_RADScan(ZuxEnv *, ZuxParams *) {
    const int rc = swRogueApDetect_VACScan();
    if (rc != 0) std::printf("[%s:%d]swRogueApDetect_VACScan() failed.\r\n", __func__, __LINE__);
    return rc;
}
CLI_CMD(l_cmds, zux_cli_RADScan, CliMode::Privileged, "rogue-ap-detect scan", "Scan for neighbouring access points");

int zux_cli_RADStatusSet(ZuxEnv *env, ZuxParams *args) {
    // -1 makes a missing parameter fail the check below instead of reading as off.
    int32_t v = -1;
    zux_param_get_int(args, "enable", &v);
    // Only off and on: any other value would switch detection off and on at once.
    if (v != 0 && v != 1) {
        zux_print(env, " Invalid rogue ap detect status.\r\n");
        return -1;
    }
    const int rc = swRogueApDetect_setStatus(v);
    if (rc != 0) std::printf("[%s:%d]save config to flash failed.\r\n", __func__, __LINE__);
    return rc;
}
CLI_CMD(l_cmds, zux_cli_RADStatusSet, CliMode::Config, "rogue-ap-detect enable {enable:int(0-1)}",
        "Rogue AP detection off (0) or on (1)");

int zux_cli_RADTatableAdd(ZuxEnv *, ZuxParams *args) {
    uint8_t mac[6];
    // mac is uninitialised until this succeeds, so a failure has to return before the list is
    // touched.
    if (l_bssidText(args, "bssid_cli_add", mac) != 0) return -1;
    const int rc = swRogueApDetect_addEntry(mac);
    if (rc != 0) std::printf("[%s:%d]RogueApDetect add entry failed.\r\n", __func__, __LINE__);
    return rc;
}
CLI_CMD(l_cmds, zux_cli_RADTatableAdd, CliMode::Config, "rogue-ap-detect tatable add {bssid_cli_add:mac}",
        "Trust an access point by its BSSID");

int zux_cli_RADTatableDel(ZuxEnv *, ZuxParams *args) {
    uint8_t mac[6];
    if (l_bssidText(args, "bssid_cli_del", mac) != 0) return -1;
    const int rc = swRogueApDetect_delEntry(mac);
    if (rc != 0) std::printf("[%s:%d]RogueApDetect del entry failed.\r\n", __func__, __LINE__);
    return rc;
}
CLI_CMD(l_cmds, zux_cli_RADTatableDel, CliMode::Config, "rogue-ap-detect tatable del {bssid_cli_del:mac}",
        "No longer trust an access point");

int zux_cli_showRADStatus(ZuxEnv *env, ZuxParams *) {
    zux_print(env, "\r\n");
    zux_printf(env, "\tCurrent rogue ap detect status : %s\r\n", swRogueApDetect_getStatus() ? "enable" : "disable");
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showRADStatus, CliMode::Privileged, "show rogue-ap-detect status",
        "Show whether rogue AP detection is on");

int zux_cli_showRADRatable(ZuxEnv *env, ZuxParams *) {
    // With detection off the table is not read at all, and only this notice appears.
    if (swRogueApDetect_getStatus() == 0) {
        zux_print(env, "\r\n");
        zux_printf(env, "\tCurrent rogue ap detect is disable !!\r\n");
        return 0;
    }
    std::unique_ptr<RogueApCache> t(new RogueApCache{});
    const int rc = swRogueApDetect_getRATable(t.get());
    zux_print(env, "\r\n");
    if (rc != 0) {
        zux_printf(env, "\tswRogueApDetect_getRATable() failed.\r\n");
        return 0;
    }
    zux_printf(env, "\trogue ap table:\r\n");
    // count is used as it comes, so swRogueApDetect_getRATable has to keep it within rows.
    // Numbering starts at 00.
    for (uint32_t i = 0; i < t->count; ++i) {
        const RogueApEntry &r = t->rows[i];
        // The string made by l_shown lives until the end of this statement, long enough for its
        // c_str() to be printed.
        zux_printf(env, "\trogue ap %02d :   mac [%02X:%02X:%02X:%02X:%02X:%02X],    ssid [%s].\r\n", int(i), r.bssid[0],
                   r.bssid[1], r.bssid[2], r.bssid[3], r.bssid[4], r.bssid[5], l_shown(r.ssid).c_str());
    }
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showRADRatable, CliMode::Privileged, "show rogue-ap-detect ratable",
        "Show the access points that are not trusted");

int zux_cli_showRADTatable(ZuxEnv *env, ZuxParams *) {
    // Unlike the rogue table, the trusted one is shown whether detection is on or off.
    std::unique_ptr<TrustedApView> t(new TrustedApView{});
    const int rc = swRogueApDetect_getTATable(t.get());
    zux_print(env, "\r\n");
    if (rc != 0) {
        zux_printf(env, "\tswRogueApDetect_getTATable() failed.\r\n");
        return 0;
    }
    zux_printf(env, "\trogue ap rable:\r\n");
    for (uint32_t i = 0; i < t->count; ++i) {
        const TrustedApViewEntry &r = t->rows[i];
        zux_printf(env, "\trogue ap %02d :   mac [%02X:%02X:%02X:%02X:%02X:%02X],     ssid [%s].\r\n", int(i), r.bssid[0],
                   r.bssid[1], r.bssid[2], r.bssid[3], r.bssid[4], r.bssid[5], l_shown(r.ssid).c_str());
    }
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showRADTatable, CliMode::Privileged, "show rogue-ap-detect tatable",
        "Show the trusted access points");

int rogueApDetectCliRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

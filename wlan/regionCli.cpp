/*
 * Implements the commands that set and reset the region, and prints the region's line of the
 * running configuration. The word after the command passes through l_country, which turns letters
 * or digits into a region code before the handler sees it. The printed line is chosen so that the
 * same converter reads it back to the same code. A region fixed by the product limits the commands
 * once the saved configuration has loaded.
 */
#include "wlan/regionCli.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cli_core.h"
#include "core/core.h"
#include "core/cmdRow.h"
#include "platform/nmProductInfo.h"
#include "wlan/swRegion.h"

namespace {

CmdTable l_cmds;

// Once the saved configuration is in, the CLI leaves a fixed region alone.
bool l_guarded() { return regionFixedCode() != 0 && cli_get_config_load_finished() != 0; }

// A country's two letters, or a numeric region code: the letters of a few
// countries name several regions, and the saved line names the region.
int l_country(const char *word, int32_t *value) {
    // The cast is needed because isdigit is undefined for negative char values.
    if (std::isdigit(static_cast<unsigned char>(word[0]))) {
        char *end = nullptr;
        const long v = std::strtol(word, &end, 10);
        // Trailing text such as "276x" is refused, and so is 0. A number too long for strtol comes
        // back as its largest value and fails the upper limit.
        if (*end || v <= 0 || v > 0xFFFF) return -1;
        *value = int32_t(v);
        return 0;
    }
    const int code = swRegionGetCodeByCountry(word);
    if (code <= 0) return -1;
    *value = code;
    return 0;
}

}  // namespace

int regionFixedCode() {
    const int flash = nm_getFlashRegionCode();
    // A code in flash wins over the product information; 0 in both means that no region is fixed.
    return flash != 0 ? flash : nm_getProductInfoRegionCode();
}

int regionFactoryCode() {
    const int fixed = regionFixedCode();
    return fixed != 0 ? fixed : REGION_CODE_DEFAULT;
}

int zux_cli_region_setcode(ZuxEnv *, ZuxParams *args) {
    // Answers 0, as a success would, though nothing changes. While the saved configuration is
    // still loading the guard is open, so its line can take effect.
    if (l_guarded()) return 0;
    int32_t code = 0;
    if (zux_param_get_int(args, "code", &code) != 0 || code <= 0 || code > 0xFFFF) return -1;
    return swRegionSetConfig(uint16_t(code));
}
CLI_CMD(l_cmds, zux_cli_region_setcode, CliMode::Config, "wlan-country-code {code:country}",
        "Region the radios work in");

int zux_cli_region_resetcode(ZuxEnv *, ZuxParams *) {
    if (l_guarded()) return 0;
    return swRegionSetConfig(uint16_t(regionFactoryCode()));
}
CLI_CMD(l_cmds, zux_cli_region_resetcode, CliMode::Config, "no wlan-country-code", "Back to the product's region");

int zux_cli_region_config_get(ZuxEnv *env, ZuxParams *args) {
    int32_t type = -1;
    if (zux_param_get_int(args, "config_type", &type) != 0 || type != 1) return -1;
    RegionInfo region{};
    // The factory region prints no line, and neither does a failed read; both still return 1.
    if (swRegionGetConfig(&region) == 0 && region.regionCode != regionFactoryCode()) {
        const char *country = swRegionGetCountryByCode(region.regionCode);
        char line[40];
        // The letters are printed only if they lead back to this very code. If they lead to
        // another region of the same country, the number is printed, so that loading the line
        // restores the right one.
        if (country && swRegionGetCodeByCountry(country) == region.regionCode)
            std::snprintf(line, sizeof line, "wlan-country-code %s", country);
        else
            std::snprintf(line, sizeof line, "wlan-country-code %d", region.regionCode);
        zux_print(env, line);
    }
    return 1;
}
ZUX_HANDLER_DOC(l_cmds, zux_cli_region_config_get, "config_type:int", "1 its lines of the running configuration printed; -1 config_type missing or not 1");

int zuxCliRegionInit() {
    int rc = cli_grammar_converter("country", l_country, "two-letter country code, or a numeric region code");
    // Both registrations are attempted, and a failure of either makes the result -1.
    rc |= cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
    // The registry holds one producer per name; a second start-up keeps the first.
    cli_running_config_register(kCoreProcess, ZUX_MOD_RADIO, "zux_cli_region_config_get", 50);
    return rc ? -1 : 0;
}

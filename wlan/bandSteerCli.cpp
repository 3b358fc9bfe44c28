/*
 * Serves the band-steering commands by a read, change and write-back of the whole BandSteerCfg
 * record. Each setter hands l_change a small lambda that alters one field; l_change fetches the
 * record, runs the lambda and stores the result unless nothing changed. The show command and the
 * running-configuration producer only read. The macros collect their rows in l_cmds, which
 * bandSteerCliRegister hands over together with the producer's name.
 */
#include "wlan/bandSteerCli.h"

#include <cstdio>

#include "core/cli_core.h"
#include "core/cmdRow.h"
#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "wlan/swBandSteer.h"

#define BS_ERR(fmt, ...) AP_DEBUG(stderr, debugBandsteer, AP_TAGGED("bandsteer", "error"), fmt __VA_OPT__(, ) __VA_ARGS__)

namespace {

CmdTable l_cmds;

// Reads the record, changes one field, applies. sameApplies: an unchanged
// value is stored again rather than answered at once.
template <typename F>
int l_change(F change, bool sameApplies = false) {
    // A lambda that returns false leaves the stored record as it was, because the change was made
    // on this local copy.
    BandSteerCfg c{};
    if (swBandSteerGetConfig(&c) != 0) {
        BS_ERR("fail to get config\n");
        return -1;
    }
    const BandSteerCfg before = c;
    if (!change(c)) return -1;
    // The record is compared field by field, so a field added to BandSteerCfg has to be added here
    // too; otherwise a change to it alone would count as unchanged and be dropped.
    if (!sameApplies && c.enable == before.enable && c.threshold == before.threshold && c.gap == before.gap &&
        c.maxreject == before.maxreject)
        return 0;
    if (swBandSteerSetConfig(&c) != 0) {
        BS_ERR("fail to set config\n");
        return -1;
    }
    return 0;
}

// A byte-sized parameter; a larger value is refused, not cut.
bool l_byte(ZuxParams *args, const char *name, uint8_t &out) {
    uint32_t v = 0;
    // Checked before the narrowing: 300 cast to uint8_t would become 44 and pass for a valid
    // setting.
    if (zux_param_get_uint(args, name, &v) != 0 || v > 0xFF) return false;
    out = uint8_t(v);
    return true;
}

}  // namespace

int zux_cli_bandsteer_config_get(ZuxEnv *env, ZuxParams *args) {
    int32_t type = -1;
    if (zux_param_get_int(args, "config_type", &type) != 0 || type != 1) return -1;
    ucBandSteer_setCfg(env);
    return 1;
}
ZUX_HANDLER_DOC(l_cmds, zux_cli_bandsteer_config_get, "config_type:int", "1 its lines of the running configuration printed; -1 config_type missing or not 1");

int zux_cli_bandsteer_enable(ZuxEnv *, ZuxParams *args) {
    int32_t status = 0;
    if (zux_param_get_int(args, "status", &status) != 0) return -1;
    // The comma expression assigns first and then yields true. Any non-zero status is stored as 1,
    // so l_change compares like with like.
    return l_change([&](BandSteerCfg &c) { return c.enable = status != 0 ? 1 : 0, true; });
}
CLI_CMD(l_cmds, zux_cli_bandsteer_enable, CliMode::Config, "bandsteer enable {status=1}", "Turn band steering on");
CLI_CMD(l_cmds, zux_cli_bandsteer_enable, CliMode::Config, "no bandsteer enable {status=0}", "Turn band steering off");

int zux_cli_bandsteer_threshold(ZuxEnv *, ZuxParams *args) {
    return l_change([&](BandSteerCfg &c) { return l_byte(args, "threshold", c.threshold); });
}
CLI_CMD(l_cmds, zux_cli_bandsteer_threshold, CliMode::Config, "bandsteer threshold {threshold:uint(2-40)}", "Connection threshold");
int zux_cli_bandsteer_noThreshold(ZuxEnv *, ZuxParams *) {
    return l_change([](BandSteerCfg &c) { return c.threshold = BANDSTEER_THRESHOLD_DEFAULT, true; });
}
CLI_CMD(l_cmds, zux_cli_bandsteer_noThreshold, CliMode::Config, "no bandsteer threshold", "Connection threshold back to 20");
int zux_cli_bandsteer_gap(ZuxEnv *, ZuxParams *args) {
    // The true makes this the one setter that stores an unchanged value again: with gap 4 stored,
    // "bandsteer gap 4" still reaches swBandSteerSetConfig, while "no bandsteer gap" then returns
    // early.
    return l_change([&](BandSteerCfg &c) { return l_byte(args, "gap", c.gap); }, true);
}
CLI_CMD(l_cmds, zux_cli_bandsteer_gap, CliMode::Config, "bandsteer gap {gap:uint(1-8)}", "Difference threshold");
int zux_cli_bandsteer_noGap(ZuxEnv *, ZuxParams *) {
    return l_change([](BandSteerCfg &c) { return c.gap = BANDSTEER_GAP_DEFAULT, true; });
}
CLI_CMD(l_cmds, zux_cli_bandsteer_noGap, CliMode::Config, "no bandsteer gap", "Difference threshold back to 4");
int zux_cli_bandsteer_maxreject(ZuxEnv *, ZuxParams *args) {
    return l_change([&](BandSteerCfg &c) { return l_byte(args, "maxreject", c.maxreject); });
}
CLI_CMD(l_cmds, zux_cli_bandsteer_maxreject, CliMode::Config, "bandsteer max-reject {maxreject:uint(0-100)}", "Maximum number of rejections");
int zux_cli_bandsteer_noMaxreject(ZuxEnv *, ZuxParams *) {
    return l_change([](BandSteerCfg &c) { return c.maxreject = BANDSTEER_MAXREJECT_DEFAULT, true; });
}
CLI_CMD(l_cmds, zux_cli_bandsteer_noMaxreject, CliMode::Config, "no bandsteer max-reject", "Maximum number of rejections back to 10");

int zux_cli_bandsteer_show(ZuxEnv *env, ZuxParams *) {
    BandSteerCfg c{};
    if (swBandSteerGetConfig(&c) != 0) return -1;
    zux_printf(env, "status: %s\n", c.enable ? "enable" : "disable");
    zux_printf(env, "connection threshold: %d\n", c.threshold);
    zux_printf(env, "difference threshold: %d\n", c.gap);
    zux_printf(env, "max reject: %d\n", c.maxreject);
    zux_print(env, "\n");
    return 0;
}
CLI_CMD(l_cmds, zux_cli_bandsteer_show, CliMode::Exec, "show bandsteer", "Show band steering");

int bandSteerCliRegister() {
    // The producer is registered by its name as text, so renaming the handler means changing that
    // string as well; the compiler will not notice a mismatch.
    const int rc = cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
    // The registry holds one producer per name; a second start-up keeps the first.
    cli_running_config_register(kCoreProcess, 45, "zux_cli_bandsteer_config_get", 50);
    return rc;
}

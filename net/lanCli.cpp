// LAN settings CLI: the setter whose lines are the running configuration,
// and the writer of those lines.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/cli_core.h"
#include "core/cmdRow.h"
#include "engine/zux.h"
#include "net/lanFront.h"
#include "net/swLan.h"

using namespace lan_front;

namespace {
CmdTable l_cmds;
}  // namespace

namespace {
// A mask's ones come first, without a gap.
bool l_contiguous(uint32_t mask) {
    const uint32_t inv = ~mask;
    return (inv & (inv + 1)) == 0;
}
}  // namespace

int zux_CliLanCfgSet(ZuxEnv *env, ZuxParams *args) {
    int32_t type = -1;
    char value[32] = {};
    if (zux_param_get_int(args, "cfg_type", &type) != 0) return -1;
    zux_param_get_str(args, "lan_value", value);
    LanCfg c{};
    swLanGetCfg(&c);
    const bool dhcp = c.connType == 1;
    uint32_t a = 0;
    const bool isAddr = type == 0 || type == 1 || type == 2 || type >= 5;
    if (isAddr && l_parse(value, &a) != 0) {
        zux_printf(env, "%% Invalid address \"%s\": give a dotted address such as 192.168.0.10.\r\n", value);
        return -1;
    }
    if ((type == 1 || type == 6) && !l_contiguous(a)) {
        zux_printf(env, "%% Invalid mask \"%s\": its ones must be contiguous, such as 255.255.255.0.\r\n", value);
        return -1;
    }
    if ((type == 3 || type == 4) && std::string(value) != "0" && std::string(value) != "1") {
        zux_printf(env, type == 3 ? "%% Invalid LAN type \"%s\": 0 (static address) or 1 (DHCP).\r\n"
                                  : "%% Invalid fallback \"%s\": 0 (off) or 1 (on).\r\n",
                   value);
        return -1;
    }
    switch (type) {
    case 0: if (!dhcp) c.ipAddress = a; break;
    case 1: if (!dhcp) c.netMask = a; break;
    case 2: if (!dhcp) c.gateWay = a; break;
    case 3: c.connType = static_cast<uint32_t>(strtoul(value, nullptr, 10)); break;
    case 4:
        if (dhcp) {
            c.isUseFallback = static_cast<uint32_t>(strtoul(value, nullptr, 10));
            if (c.isUseFallback == 0) c.fallbackIp = c.fallbackMask = c.fallbackGateway = 0;
        }
        break;
    case 5: if (dhcp && c.isUseFallback == 1) c.fallbackIp = a; break;
    case 6: if (dhcp && c.isUseFallback == 1) c.fallbackMask = a; break;
    case 7: if (dhcp && c.isUseFallback == 1) c.fallbackGateway = a; break;
    default: return -1;
    }
    if (c.connType != 1) {
        c.fallbackIp = c.ipAddress;
        c.fallbackMask = c.netMask;
        c.fallbackGateway = c.gateWay;
    }
    swSetLanCfg(&c);
    return 0;
}
CLI_CMD(l_cmds, zux_CliLanCfgSet, CliMode::Config,
        "lan-cfg-set (ip {cfg_type=0} | mask {cfg_type=1} | gateway {cfg_type=2} | lantype {cfg_type=3} | "
        "fallback {cfg_type=4} | fallback_ip {cfg_type=5} | fallback_mask {cfg_type=6} | "
        "fallback_gateway {cfg_type=7}) {lan_value:word(31)}",
        "Set the management address (field and value)");

int zux_lan_config_get(ZuxEnv *env, ZuxParams *args) {
    int32_t type = -1;
    if (zux_param_get_int(args, "config_type", &type) != 0 || type != 1) return -1;
    LanCfg c{}, f{};
    swLanGetCfg(&c);
    swLanGetFactoryCfg(&f);
    if (c.connType != f.connType) zux_printf(env, "lan-cfg-set lantype %u", c.connType);
    if (c.connType != 1) {
        if (c.ipAddress != f.ipAddress) zux_printf(env, "lan-cfg-set ip %s", l_dotted(c.ipAddress).c_str());
        if (c.netMask != f.netMask) zux_printf(env, "lan-cfg-set mask %s", l_dotted(c.netMask).c_str());
        if (c.gateWay != f.gateWay) zux_printf(env, "lan-cfg-set gateway %s", l_dotted(c.gateWay).c_str());
    } else {
        if (c.isUseFallback != f.isUseFallback) zux_printf(env, "lan-cfg-set fallback %u", c.isUseFallback);
        if (c.isUseFallback == 1) {
            if (c.fallbackIp != f.fallbackIp) zux_printf(env, "lan-cfg-set fallback_ip %s", l_dotted(c.fallbackIp).c_str());
            if (c.fallbackMask != f.fallbackMask)
                zux_printf(env, "lan-cfg-set fallback_mask %s", l_dotted(c.fallbackMask).c_str());
            if (c.fallbackGateway != f.fallbackGateway)
                zux_printf(env, "lan-cfg-set fallback_gateway %s", l_dotted(c.fallbackGateway).c_str());
        }
    }
    return 1;
}
ZUX_HANDLER(l_cmds, zux_lan_config_get);

int lan_front_register() {
    int rc = lanWebRegister();
    rc |= lanCtlRegister();
    rc |= cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
    cli_running_config_register(kCoreProcess, ZUX_MOD_DEFAULT, "zux_lan_config_get", 50);
    return rc ? -1 : 0;
}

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
// Collects the setter's command lines and the writer's handler entry; lan_front_register hands it
// over.
CmdTable l_cmds;
}  // namespace

namespace {
// A mask's ones come first, without a gap.
bool l_contiguous(uint32_t mask) {
    const uint32_t inv = ~mask;
    return (inv & (inv + 1)) == 0;
}

// Why a field would not be kept in the LAN's present mode (the record keeps
// the static address only with lantype 0, the fallback only with DHCP and
// fallback 1); null when it is.
const char *l_notKept(int32_t type, const LanCfg &c) {
    // c is the record before the change. Type 3, the LAN type itself, is never refused, since it
    // is the way from one mode to the other.
    const bool dhcp = c.connType == 1;
    if (type <= 2 && dhcp)
        return "The LAN gets its address by DHCP (lantype 1): ip, mask and gateway are kept only with lantype 0.";
    if (type == 4 && !dhcp) return "The fallback applies only with DHCP: set lantype 1 first.";
    if (type >= 5 && (!dhcp || c.isUseFallback != 1))
        return "The fallback address is kept only with lantype 1 and fallback 1.";
    return nullptr;
}
}  // namespace

// Reads the whole record, changes the one field chosen by cfg_type and writes the record back.
// Every refusal returns -1 before swSetLanCfg, so the stored settings stay as they were.
int zux_CliLanCfgSet(ZuxEnv *env, ZuxParams *args) {
    int32_t type = -1;
    // Room for the 31 characters the command lines allow, plus the terminating zero.
    char value[32] = {};
    if (zux_param_get_int(args, "cfg_type", &type) != 0) return -1;
    zux_param_get_str(args, "lan_value", value);
    LanCfg c{};
    swLanGetCfg(&c);
    uint32_t a = 0;
    // Types above 7 count as addresses here as well and end in the switch's default.
    const bool isAddr = type == 0 || type == 1 || type == 2 || type >= 5;
    if (isAddr && l_parse(value, &a) != 0) {
        zux_printf(env, "%% Invalid address \"%s\": give a dotted address such as 192.168.0.10.\r\n", value);
        return -1;
    }
    if ((type == 1 || type == 6) && !l_contiguous(a)) {
        zux_printf(env, "%% Invalid mask \"%s\": its ones must be contiguous, such as 255.255.255.0.\r\n", value);
        return -1;
    }
    // Comparing the text refuses forms such as "01" or "1x", so the strtoul calls below see only 0
    // or 1.
    if ((type == 3 || type == 4) && std::string(value) != "0" && std::string(value) != "1") {
        zux_printf(env, type == 3 ? "%% Invalid LAN type \"%s\": 0 (static address) or 1 (DHCP).\r\n"
                                  : "%% Invalid fallback \"%s\": 0 (off) or 1 (on).\r\n",
                   value);
        return -1;
    }
    if (const char *why = l_notKept(type, c)) {
        zux_printf(env, "%% %s\r\n", why);
        return -1;
    }
    switch (type) {
    case 0: c.ipAddress = a; break;
    case 1: c.netMask = a; break;
    case 2: c.gateWay = a; break;
    case 3: c.connType = static_cast<uint32_t>(strtoul(value, nullptr, 10)); break;
    case 4:
        c.isUseFallback = static_cast<uint32_t>(strtoul(value, nullptr, 10));
        // Switching the fallback off also drops its addresses, so they must be entered again after
        // it is switched on.
        if (c.isUseFallback == 0) c.fallbackIp = c.fallbackMask = c.fallbackGateway = 0;
        break;
    case 5: c.fallbackIp = a; break;
    case 6: c.fallbackMask = a; break;
    case 7: c.fallbackGateway = a; break;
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
// Fixes cfg_type in each command line, so the user types only the field name and the value.
#define LAN_SET(field, type, help) \
    CLI_CMD(l_cmds, zux_CliLanCfgSet, CliMode::Config, "lan-cfg-set " field " {cfg_type=" type "} {lan_value:word(31)}", help)
LAN_SET("ip", "0", "Set the static LAN address (dotted, such as 192.168.0.254; kept with lantype 0)");
LAN_SET("mask", "1", "Set the static LAN mask (dotted with contiguous ones, such as 255.255.255.0)");
LAN_SET("gateway", "2", "Set the static LAN gateway (a dotted address)");
LAN_SET("lantype", "3", "Set how the LAN gets its address: 0 static, 1 DHCP");
LAN_SET("fallback", "4", "With DHCP, use the fallback address when no lease comes: 0 off, 1 on");
LAN_SET("fallback_ip", "5", "Set the fallback address (dotted; kept with lantype 1 and fallback 1)");
LAN_SET("fallback_mask", "6", "Set the fallback mask (dotted with contiguous ones)");
LAN_SET("fallback_gateway", "7", "Set the fallback gateway (a dotted address)");
#undef LAN_SET

// Prints only what differs from the factory settings, in an order the setter accepts when the
// lines are replayed.
int zux_lan_config_get(ZuxEnv *env, ZuxParams *args) {
    int32_t type = -1;
    if (zux_param_get_int(args, "config_type", &type) != 0 || type != 1) return -1;
    LanCfg c{}, f{};
    swLanGetCfg(&c);
    swLanGetFactoryCfg(&f);
    // The type has to come first, because the setter checks the later lines against the mode
    // already stored.
    if (c.connType != f.connType) zux_printf(env, "lan-cfg-set lantype %u", c.connType);
    if (c.connType != 1) {
        if (c.ipAddress != f.ipAddress) zux_printf(env, "lan-cfg-set ip %s", l_dotted(c.ipAddress).c_str());
        if (c.netMask != f.netMask) zux_printf(env, "lan-cfg-set mask %s", l_dotted(c.netMask).c_str());
        if (c.gateWay != f.gateWay) zux_printf(env, "lan-cfg-set gateway %s", l_dotted(c.gateWay).c_str());
    } else {
        // Printed before the fallback addresses, which the setter refuses until fallback is 1.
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
ZUX_HANDLER_DOC(l_cmds, zux_lan_config_get, "config_type:int", "1 its lines of the running configuration printed; -1 config_type missing or not 1");

int lan_front_register() {
    // The results are or-ed together, so a failed registration does not keep the others from being
    // tried; any nonzero result makes the return -1.
    int rc = lanWebRegister();
    rc |= lanCtlRegister();
    rc |= cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
    // The writer is given by name, so this text must match the handler registered above.
    cli_running_config_register(kCoreProcess, ZUX_MOD_DEFAULT, "zux_lan_config_get", 50);
    return rc ? -1 : 0;
}

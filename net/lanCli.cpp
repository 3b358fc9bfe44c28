// LAN settings front ends: web getter and setter, the CLI setter whose lines
// are the running configuration, and the controller's getter and setter.
#include <arpa/inet.h>
#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/cli_core.h"
#include "core/jsonPrint.h"
#include "engine/cli_grammar.h"
#include "engine/zux.h"
#include "net/swLan.h"
#include "pal/conv.h"

namespace {

std::string l_dotted(uint32_t hostAddr) {
    char text[32] = {};
    IpInt2Str(htonl(hostAddr), text);
    return text;
}

std::string l_dottedOrEmpty(uint32_t hostAddr) { return hostAddr ? l_dotted(hostAddr) : std::string(); }

// Dotted text to a host-order address; empty text is 0. -1 for text that is no address.
int l_parse(const char *text, uint32_t *out) {
    if (!text[0]) {
        *out = 0;
        return 0;
    }
    uint32_t a = 0;
    if (IpStr2Int(text, &a) != 0) return -1;
    *out = ntohl(a);
    return 0;
}

void l_webReply(ZuxEnv *env, int result, const LanCfg &c) {
    cJSON *root = cJSON_CreateObject();
    cJSON_AddNumberToObject(root, "error", result);
    cJSON_AddBoolToObject(root, "success", result == 0);
    cJSON *d = cJSON_AddObjectToObject(root, "data");
    cJSON_AddStringToObject(d, "connType", c.connType == 1 ? "dynamic" : "static");
    cJSON_AddStringToObject(d, "ipAddress", l_dottedOrEmpty(c.ipAddress).c_str());
    cJSON_AddStringToObject(d, "netMask", l_dotted(c.netMask).c_str());
    cJSON_AddBoolToObject(d, "isUseFallback", c.isUseFallback != 0);
    cJSON_AddStringToObject(d, "fallbackIp", l_dotted(c.fallbackIp).c_str());
    cJSON_AddStringToObject(d, "fallbackMask", l_dotted(c.fallbackMask).c_str());
    cJSON_AddStringToObject(d, "fallbackGateway", l_dottedOrEmpty(c.fallbackGateway).c_str());
    cJSON_AddStringToObject(d, "gateWay", l_dottedOrEmpty(c.gateWay).c_str());
    char *text = cJSON_PrintUnformatted(root);
    if (text) zux_print(env, text);
    cJSON_free(text);
    cJSON_Delete(root);
}

}  // namespace

int zux_Http_set_lan_date(ZuxEnv *env, ZuxParams *args) {
    LanCfg in{}, live{};
    if (zux_param_get_mem(args, "lan_cfg", &in) != 0) return -1;
    swLanGetCfg(&live);
    if (in.connType != 1) {
        in.isUseFallback = live.isUseFallback;
        in.fallbackIp = in.ipAddress;
        in.fallbackMask = in.netMask;
        in.fallbackGateway = in.gateWay;
    } else {
        in.ipAddress = live.ipAddress;
        in.netMask = live.netMask;
        in.gateWay = live.gateWay;
        if (in.isUseFallback == 0) {
            in.fallbackIp = live.fallbackIp;
            in.fallbackMask = live.fallbackMask;
            in.fallbackGateway = live.fallbackGateway;
        }
    }
    int rc = swChkLanCfg(&in);
    if (rc == 0) swSetLanCfg(&in);
    l_webReply(env, rc, in);
    return ZUX_HTTP_REPLY_DONE;
}

int zux_Http_get_lan_date(ZuxEnv *env, ZuxParams *) {
    LanCfg c{};
    swLanGetCfg(&c);
    l_webReply(env, 0, c);
    return 0;
}

int zux_CliLanCfgSet(ZuxEnv *, ZuxParams *args) {
    int32_t type = -1;
    char value[32] = {};
    if (zux_param_get_int(args, "cfg_type", &type) != 0) return -1;
    zux_param_get_str(args, "lan_value", value);
    LanCfg c{};
    swLanGetCfg(&c);
    const bool dhcp = c.connType == 1;
    uint32_t a = 0;
    const bool isAddr = type == 0 || type == 1 || type == 2 || type >= 5;
    if (isAddr && l_parse(value, &a) != 0) return -1;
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

static cJSON *l_LanCfg2CsJson(const LanCfg &c) {
    cJSON *o = cJSON_CreateObject();
    cJSON_AddNumberToObject(o, "connType", c.connType);
    cJSON_AddStringToObject(o, "ipAddr", l_dotted(c.ipAddress).c_str());
    cJSON_AddStringToObject(o, "netMask", l_dotted(c.netMask).c_str());
    cJSON_AddBoolToObject(o, "useFallBack", c.isUseFallback != 0);
    cJSON_AddStringToObject(o, "fallBackIp", l_dotted(c.fallbackIp).c_str());
    cJSON_AddStringToObject(o, "fallBackMask", l_dotted(c.fallbackMask).c_str());
    if (c.gateWay) cJSON_AddStringToObject(o, "gateway", l_dotted(c.gateWay).c_str());
    if (c.fallbackGateway) cJSON_AddStringToObject(o, "fallbackGateway", l_dotted(c.fallbackGateway).c_str());
    return o;
}

// Keys are matched without regard to case; a value that is no text is ignored.
static int l_CsJson2LanCfg(const cJSON *root, LanCfg *c) {
    *c = LanCfg{};
    const cJSON *type = cJSON_GetObjectItem(root, "connType");
    if (!cJSON_IsNumber(type)) {
        printf("[%s:%d]Pointer Address: 0x%X", __func__, __LINE__, 0u);
        return -1;
    }
    c->connType = static_cast<uint32_t>(type->valuedouble);
    auto addr = [&](const char *key, uint32_t *a, uint32_t *b) {
        const cJSON *v = cJSON_GetObjectItem(root, key);
        uint32_t x = 0;
        if (!cJSON_IsString(v) || l_parse(v->valuestring, &x) != 0) return;
        *a = x;
        if (b) *b = x;
    };
    if (c->connType == 1) {
        const cJSON *fb = cJSON_GetObjectItem(root, "useFallBack");
        c->isUseFallback = cJSON_IsTrue(fb) || (cJSON_IsNumber(fb) && fb->valuedouble == 1) ? 1 : 0;
        addr("fallBackIp", &c->fallbackIp, &c->ipAddress);
        addr("fallBackMask", &c->fallbackMask, &c->netMask);
    } else if (c->connType == 0) {
        addr("ipAddr", &c->ipAddress, &c->fallbackIp);
        addr("netmask", &c->netMask, &c->fallbackMask);
    }
    addr("gateway", &c->gateWay, nullptr);
    addr("fallbackGateway", &c->fallbackGateway, nullptr);
    return 0;
}

int zux_velacs_LanCfgGet(ZuxEnv *env, ZuxParams *) {
    LanCfg c{};
    swLanGetCfg(&c);
    cJSON *o = l_LanCfg2CsJson(c);
    httpJsonPrint(env, o);
    cJSON_Delete(o);
    return 0;
}

int zux_velacs_LanCfgSet(ZuxEnv *, ZuxParams *args) {
    std::string text;
    if (zux_param_get_jumbo_str(args, "lanConfig", text) != 0) return -1;
    cJSON *root = cJSON_Parse(text.c_str());
    if (!root) return -1;
    LanCfg c{};
    int rc = l_CsJson2LanCfg(root, &c);
    cJSON_Delete(root);
    if (rc != 0) return -1;
    return swSetLanCfg(&c) == 0 ? 0 : -1;
}

int lan_front_register() {
    int rc = 0;
    rc |= zux_function_register(1, "zux_Http_set_lan_date", zux_Http_set_lan_date);
    rc |= zux_function_register(1, "zux_Http_get_lan_date", zux_Http_get_lan_date);
    rc |= zux_function_register(1, "zux_velacs_LanCfgGet", zux_velacs_LanCfgGet);
    rc |= zux_function_register(1, "zux_velacs_LanCfgSet", zux_velacs_LanCfgSet);
    rc |= zux_function_register(1, "zux_CliLanCfgSet", zux_CliLanCfgSet);
    rc |= zux_function_register(1, "zux_lan_config_get", zux_lan_config_get);
    rc |= cli_grammar_add(CliMode::Config,
                          "lan-cfg-set (ip {cfg_type=0} | mask {cfg_type=1} | gateway {cfg_type=2} | lantype {cfg_type=3} | "
                          "fallback {cfg_type=4} | fallback_ip {cfg_type=5} | fallback_mask {cfg_type=6} | "
                          "fallback_gateway {cfg_type=7}) {lan_value:word(31)}",
                          "zux_CliLanCfgSet", "Set the management address (field and value)");
    cli_running_config_register(kCoreProcess, 1, "zux_lan_config_get", 50);
    return rc ? -1 : 0;
}

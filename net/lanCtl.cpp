// LAN settings controller handlers: the record as JSON, read and set.
#include <cjson/cJSON.h>

#include <cstdio>

#include "core/cmdRow.h"
#include "core/jsonPrint.h"
#include "engine/zux.h"
#include "net/lanFront.h"
#include "net/swLan.h"

using namespace lan_front;

namespace {
// Turns the LAN record into JSON for a controller and takes such JSON back. The getter fills a
// LanCfg from swLanGetCfg and prints it as an object; the setter parses the lanConfig text, builds
// a fresh LanCfg from it and hands that to swSetLanCfg. Addresses are host-order numbers in the
// record and dotted text in the JSON.
CmdTable l_cmds;
}  // namespace

static cJSON *l_LanCfg2CsJson(const LanCfg &c) {
    cJSON *o = cJSON_CreateObject();
    cJSON_AddNumberToObject(o, "connType", c.connType);
    cJSON_AddStringToObject(o, "ipAddr", l_dotted(c.ipAddress).c_str());
    cJSON_AddStringToObject(o, "netMask", l_dotted(c.netMask).c_str());
    cJSON_AddBoolToObject(o, "useFallBack", c.isUseFallback != 0);
    cJSON_AddStringToObject(o, "fallBackIp", l_dotted(c.fallbackIp).c_str());
    cJSON_AddStringToObject(o, "fallBackMask", l_dotted(c.fallbackMask).c_str());
    // A zero gateway leaves its key out of the object, so a reader has to take a missing key as no
    // gateway.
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
        // A missing key or a bad address leaves the field at the zero set by the reset above;
        // empty text parses to 0, with the same result.
        if (!cJSON_IsString(v) || l_parse(v->valuestring, &x) != 0) return;
        *a = x;
        if (b) *b = x;
    };
    if (c->connType == 1) {
        const cJSON *fb = cJSON_GetObjectItem(root, "useFallBack");
        c->isUseFallback = cJSON_IsTrue(fb) || (cJSON_IsNumber(fb) && fb->valuedouble == 1) ? 1 : 0;
        // Under DHCP the fallback values also fill ipAddress and netMask; the static branch copies
        // the other way, so both pairs agree after either one.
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
ZUX_HANDLER_DOC(l_cmds, zux_velacs_LanCfgGet, "", "0");

int zux_velacs_LanCfgSet(ZuxEnv *, ZuxParams *args) {
    std::string text;
    if (zux_param_get_jumbo_str(args, "lanConfig", text) != 0) return -1;
    cJSON *root = cJSON_Parse(text.c_str());
    if (!root) return -1;
    LanCfg c{};
    int rc = l_CsJson2LanCfg(root, &c);
    // The tree can go as soon as the record is filled, since the record holds parsed numbers and
    // no pointer into the tree.
    cJSON_Delete(root);
    if (rc != 0) return -1;
    return swSetLanCfg(&c) == 0 ? 0 : -1;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_LanCfgSet, "lanConfig:text", "0; -1 lanConfig not a JSON object with connType (1 DHCP: useFallBack, fallBackIp, fallBackMask; 0 static: ipAddr, netmask; gateway, fallbackGateway), or refused");

int lanCtlRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

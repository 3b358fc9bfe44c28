/*
 * Turns parameters pushed by the controller into portal entries, free rules, client records and
 * kernel messages. A JSON parameter goes through l_withJson, which parses it, hands the object to
 * a converter and logs a failure; the converter checks each field it needs with l_str, l_num or
 * l_bool before the portal layer is called. Client handlers look the MAC up with sw_get_SSID first
 * and take the SSID and interface from that lookup, not from the message. The controller's own
 * facts take a shorter path, through l_kernel32 to the kernel module. The handlers keep no state
 * between calls; what lasts is in the two command tables and behind the portal calls.
 */
#include "portal/portalCtl.h"

#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/cmdRow.h"
#include "core/debugSwitch.h"
#include "core/jsonPrint.h"
#include "core/sysTime.h"
#include "monitor/swMonitoringClient.h"
#include "pal/conv.h"
#include "pal/product.h"
#include "portal/portalNotify.h"
#include "portal/swPortal.h"
#include "wlan/swMssid.h"
#include "portal/portalDbg.h"
#include "wlan/radioId.h"

namespace {

CmdTable l_cmds;
// Handlers that end in a message to the kernel module have their own table, so they can be
// registered separately from the rest.
CmdTable l_kernelCmds;

using Json = JsonOwner;

// The JSON text of a parameter, parsed; null when missing, empty or not JSON.
Json l_param(ZuxParams *args, const char *name) {
    void *p = nullptr;
    uint16_t len = 0;
    if (zux_param_get_ptr(args, name, &p, &len) != 0 || !p || len < 2) return Json();
    // Parsing ends at the first NUL or at len, whichever comes first, so a parameter without a
    // terminator is not read past its end.
    return Json(cJSON_ParseWithLength(static_cast<const char *>(p), strnlen(static_cast<const char *>(p), len)));
}

// Copies a text field into dst, which must hold max + 1 bytes. A value of another type, one longer
// than max or one with a control character is refused before dst is touched. An absent key
// succeeds only when required is false, and dst then keeps what it had. An empty string counts as
// present and passes.
bool l_str(const cJSON *o, const char *key, char *dst, size_t max, bool required = true) {
    const cJSON *v = cJSON_GetObjectItem(o, key);
    if (!v) return !required;
    if (!cJSON_IsString(v) || std::strlen(v->valuestring) > max) return false;
    for (const char *c = v->valuestring; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20) return false;
    // Clearing the whole field supplies the terminator and leaves no old characters behind a
    // shorter text.
    std::memset(dst, 0, max + 1);
    std::memcpy(dst, v->valuestring, std::strlen(v->valuestring));
    return true;
}

// Both bounds are inclusive, and a missing key fails because cJSON_IsNumber is false for null.
// Fractions pass, so a caller's cast cuts them off: 1.9 becomes 1. On failure out keeps its old
// value.
bool l_num(const cJSON *o, const char *key, double lo, double hi, double *out) {
    const cJSON *v = cJSON_GetObjectItem(o, key);
    if (!cJSON_IsNumber(v) || v->valuedouble < lo || v->valuedouble > hi) return false;
    *out = v->valuedouble;
    return true;
}

// Only JSON true and false: any other type would end up in the flag as a
// type code and read as "on".
bool l_bool(const cJSON *o, const char *key, uint32_t *out) {
    const cJSON *v = cJSON_GetObjectItem(o, key);
    if (!cJSON_IsBool(v)) return false;
    *out = cJSON_IsTrue(v) ? 1 : 0;
    return true;
}

bool l_macText(ZuxParams *args, const char *name, uint8_t mac[6]) {
    void *p = nullptr;
    uint16_t len = 0;
    // The length of 18 is 17 characters of MAC text plus the terminator.
    return zux_param_get_ptr(args, name, &p, &len) == 0 && p && len == 18 &&
           str2ether(static_cast<const char *>(p), mac) == 0;
}

// The redirect address is bounded by what the command line replays (255).
int l_CsJson2PortalCfg(const cJSON *c, PortalEntry *e) {
    double v = 0;
    if (!l_num(c, "authType", 0, 4, &v)) return -1;
    const int auth = int(v);
    // Types 3 and 4 both mean no authentication with a fixed one-hour timeout. This branch is
    // lenient: an unusable title, term or address becomes empty and a bad flag is passed over, so
    // it cannot fail.
    if (auth >= 3) {
        e->authType = PORTAL_AUTH_NONE;
        e->timeoutType = PORTAL_TIMEOUT_1H;
        uint32_t flag = 0;
        if (l_bool(c, "redirect", &flag) && flag) {
            e->redirect = 1;
            if (!l_str(c, "redirectUrl", e->redirectUrl, 255)) e->redirectUrl[0] = '\0';
        }
        if (!l_str(c, "portalTitle", e->title, 31, false)) e->title[0] = '\0';
        if (!l_str(c, "portalUseTerm", e->term, 1023, false)) e->term[0] = '\0';
        if (l_bool(c, "portalAccept", &flag)) e->accept = flag;
        return 0;
    }
    // The controller counts from 0 and the entry from 1, so authType 1 is stored as 2 and needs a
    // password, while authType 2 is stored as 3 and needs the RADIUS fields.
    e->authType = uint32_t(auth + 1);
    if (auth == 1 && !l_str(c, "password", e->password, 31)) return -1;
    if (auth == 2) {
        char ip[16];
        in_addr a{};
        if (!l_str(c, "radiusServer", ip, 15) || !inet_aton(ip, &a) || !l_num(c, "radiusPort", 0, 65535, &v) ||
            !l_str(c, "radiusPassword", e->radiusSecret, 31))
            return -1;
        e->radiusServer = ntohl(a.s_addr);
        e->radiusPort = uint32_t(v);
    }
    if (!l_num(c, "authTimeout", 0, 4, &v)) return -1;
    // The same shift by one applies here: authTimeout 0 to 4 becomes 1 to 5. The day, hour and
    // minute fields are read only for the custom type and otherwise stay as the caller left them.
    e->timeoutType = uint32_t(v + 1);
    if (e->timeoutType == PORTAL_TIMEOUT_CUSTOM) {
        double d = 0, h = 0, m = 0;
        if (!l_num(c, "portalDay", 0, 29, &d) || !l_num(c, "portalHour", 0, 23, &h) || !l_num(c, "portalMin", 0, 59, &m))
            return -1;
        e->timeoutDays = uint16_t(d);
        e->timeoutHours = uint16_t(h);
        e->timeoutMinutes = uint16_t(m);
    }
    if (!l_bool(c, "redirect", &e->redirect)) return -1;
    if (e->redirect && !l_str(c, "redirectUrl", e->redirectUrl, 255)) return -1;
    if (!l_num(c, "authServerType", 0, 1, &v)) return -1;
    e->webType = uint32_t(v + 1);
    // A local page needs title, term and accept flag together, and extAuthServer is not looked at.
    // Any other web type needs only extAuthServer.
    if (e->webType == PORTAL_WEB_LOCAL)
        return l_str(c, "portalTitle", e->title, 31) && l_str(c, "portalUseTerm", e->term, 1023) &&
                       l_bool(c, "portalAccept", &e->accept)
                   ? 0
                   : -1;
    return l_str(c, "extAuthServer", e->externalUrl, 255) ? 0 : -1;
}

// Only id and a name that is not empty are required. Every other field is optional, and one that
// is absent or fails its check leaves the default in r, so the caller must pass a zeroed record.
int l_portal_buildFreeAuthEntry(const cJSON *o, PortalFreeRuleEntry *r) {
    double v = 0;
    // The upper bound is the largest 32-bit value, which keeps the later cast to uint32_t in
    // range.
    if (!l_num(o, "id", 0, 4294967295.0, &v) || !l_str(o, "name", r->name, 31) || !r->name[0]) return -1;
    r->id = uint32_t(v);
    char text[18];
    if (l_str(o, "srcIp", text, 15) && text[0]) std::memcpy(r->srcIp, text, 16);
    if (l_str(o, "dstIp", text, 15) && text[0]) std::memcpy(r->dstIp, text, 16);
    if (l_num(o, "srcMask", 0, 4294967295.0, &v)) r->srcMask = uint32_t(v);
    if (l_num(o, "dstMask", 0, 4294967295.0, &v)) r->dstMask = uint32_t(v);
    if (l_str(o, "srcMac", text, 17) && std::strlen(text) == 17) {
        // Positions 2, 5, 8, 11 and 14 are overwritten, so AA-BB-CC-DD-EE-FF is stored as
        // AA:BB:CC:DD:EE:FF. The digits themselves are not checked here.
        for (int i = 2; i < 17; i += 3) text[i] = ':';
        std::memcpy(r->srcMac, text, 18);
    }
    if (l_num(o, "dstPort", 0, 65535, &v)) r->dstPort = uint32_t(v);
    l_bool(o, "enable", &r->status);
    return 0;
}

int l_handlePortalFreeRuleOneItem(const cJSON *o) {
    double op = 0;
    PortalFreeRuleEntry r{};
    // The whole rule is built before the operation is looked at, so a delete needs a valid id and
    // name too.
    if (!l_num(o, "operation", 1, 3, &op) || l_portal_buildFreeAuthEntry(o, &r) != 0) return -1;
    if (op == 1) {
        // An add does not use the id from the message; the rule is passed on with id 0.
        r.id = 0;
        return swAddPortaFreeRuleEntry(&r) == -1 ? -1 : 0;
    }
    if (op == 2) return ucRemovePortaFreeRuleByName(r.name) == -1 ? -1 : 0;
    char oldName[33];
    PortalFreeRuleEntry old{};
    // A modify finds the stored rule by its old name and takes over that rule's id, so the rule
    // can be renamed and the id in the message has no effect.
    if (!l_str(o, "oldName", oldName, 32) || swGetPortalFreeRuleByName(&old, oldName) != 0) return -1;
    r.id = old.id;
    return swModifyPortalFreeRuleEntry(&r) == -1 ? -1 : 0;
}

// Records the controller's verdict on one client. The client must be known to sw_get_SSID, and the
// SSID in the message must equal the one found there, so a verdict for a network the client has
// since left is refused.
int l_handlePortalUserOneItem(const cJSON *o) {
    char macText[18], ssid[33], found[33] = {}, ifName[17] = {};
    uint8_t mac[6];
    double result = 0, band = 0;
    if (!l_str(o, "clientMac", macText, 17) || std::strlen(macText) != 17 || str2ether(macText, mac) != 0) return -1;
    if (sw_get_SSID(mac, found, ifName) != 0) return -1;
    if (!l_num(o, "authedResult", 0, 1, &result) || !l_str(o, "ssid", ssid, 32) || std::strncmp(ssid, found, 32) != 0 ||
        !l_num(o, "radioId", 0, 1, &band))
        return -1;
    PortalAuthedUser u{};
    std::memcpy(u.mac, mac, 6);
    std::memcpy(u.ifName, ifName, strnlen(ifName, sizeof u.ifName));  // u is zeroed
    std::memcpy(u.ssid, found, sizeof u.ssid);
    u.band = uint32_t(band);
    // A client that is not authenticated needs no times; its timeout and elapsed stay zero.
    u.status = result == 1 ? PORTAL_USER_AUTHED : PORTAL_USER_UNAUTHED;
    if (u.status == PORTAL_USER_AUTHED) {
        double start = 0, end = 0;
        if (!l_num(o, "startTime", 0, 4294967295.0, &start) || !l_num(o, "endTime", 0, 4294967295.0, &end)) return -1;
        const uint32_t s = uint32_t(start), e = uint32_t(end);
        if (s >= e) {
            std::printf("<portal>[cs debug]%s(): %d  -> startTime later then endtime\r\n", __func__, __LINE__);
            return -1;
        }
        uint32_t now = 0;
        // The start may lie up to 5 seconds ahead of the local clock: with now 1000, a start of
        // 1005 passes and 1006 is refused. The sum is made in 64 bits so that it cannot wrap near
        // the top of the 32-bit range. A session whose end has been reached is refused too.
        if ((swSysTimeGetUtcSeconds(&now) & 0xFF) != 0 || uint64_t(now) + 5 < s || now >= e) return -1;
        // With start 1003, end 4600 and now 1000, timeout is 3597 and elapsed is 4294967293, which
        // is -3 in 32 bits.
        u.timeout = e - s;
        u.elapsed = now - s;  // wraps for a start a few seconds ahead; ageing wraps it back
    }
    return _portal_addAuthedUser(&u);
}

template <typename Fn>
int l_withJson(ZuxParams *args, const char *param, const char *name, Fn fn) {
    // The parsed tree is held by j until fn has returned, so fn may use the pointer only during
    // the call. Callers pass their own __func__ as name, because here it would name this template
    // in the log.
    Json j = l_param(args, param);
    if (!j || !cJSON_IsObject(j.get())) {
        PORTAL_CS_DBG(name);
        return -1;
    }
    const int rc = fn(j.get());
    if (rc != 0) PORTAL_CS_DBG(name);
    return rc;
}

// The address of the by-value argument is enough, since portal_notifyToKernel copies the payload
// before it returns.
int l_kernel32(uint32_t value, uint16_t type) { return portal_notifyToKernel(&value, sizeof value, type); }

}  // namespace

int zux_velacs_PortalGet(ZuxEnv *, ZuxParams *) {
    std::printf("%s ***************FIXME*****************\n", __func__);
    return -1;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_PortalGet, "", "-1 (not made)");

int zux_velacs_PortalSet(ZuxEnv *, ZuxParams *args) {
    return l_withJson(args, "portalConfig", __func__, [](const cJSON *c) {
        // The entry starts from zero and not from the current settings, so a field the message
        // does not carry is passed on as zero.
        PortalEntry e{};
        if (l_CsJson2PortalCfg(c, &e) != 0) return -1;
        return swSetPortalEntry(&e) == -1 ? -1 : 0;
    });
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_PortalSet, "portalConfig:text", "0; -1 portalConfig not a JSON object of authType, password, radiusServer, radiusPort, radiusPassword, authTimeout, portalDay, portalHour, portalMin, redirect, redirectUrl, authServerType, portalTitle, portalUseTerm, portalAccept and extAuthServer as its authType needs, or refused");

int zux_velacs_PortalFreeRulesGet(ZuxEnv *, ZuxParams *) {
    std::printf("%s ***************FIXME*****************\n", __func__);
    return -1;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_PortalFreeRulesGet, "", "-1 (not made)");

int zux_velacs_PortalFreeRulesSet(ZuxEnv *, ZuxParams *args) {
    return l_withJson(args, "portalFreePolicyItem", __func__, l_handlePortalFreeRuleOneItem);
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_PortalFreeRulesSet, "portalFreePolicyItem:text", "0; -1 portalFreePolicyItem not a JSON object of operation (1 add, 2 delete, 3 modify), id, name, srcIp, dstIp, srcMask, dstMask, srcMac, dstPort, enable and, to modify, oldName, or refused");

int zux_velacs_PortalSetWaitAuthClient(ZuxEnv *, ZuxParams *args) {
    uint8_t mac[6];
    char want[17] = {}, ssid[33] = {}, ifName[17] = {};
    // The MAC is checked before the lookup that uses it, and the lookup fills ssid and ifName for
    // the comparison and the record below.
    if (!l_macText(args, "clientMac", mac) || zux_param_get_str(args, "ifName", want) != 0 || !want[0] ||
        sw_get_SSID(mac, ssid, ifName) != 0) {
        PORTAL_CS_DBG(__func__);
        return -1;
    }
    // A client found on another interface than the one named is refused, with a line of its own
    // that shows both names.
    if (std::strncmp(want, ifName, 16) != 0) {
        std::printf("[%s] error, ifName %s %s not the same\n", __func__, want, ifName);
        return -1;
    }
    PortalAuthedUser u{};
    std::memcpy(u.mac, mac, 6);
    std::memcpy(u.ifName, ifName, strnlen(ifName, sizeof u.ifName));  // u is zeroed
    std::memcpy(u.ssid, ssid, sizeof u.ssid);
    u.status = PORTAL_USER_WAITING;
    return _portal_addAuthedUser(&u);
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_PortalSetWaitAuthClient, "clientMac:mac ifName:text", "0; -1 a malformed clientMac, or the client not associated on ifName");

int zux_velacs_PortalSetUser(ZuxEnv *, ZuxParams *args) {
    return l_withJson(args, "velacsAuthedUser", __func__, l_handlePortalUserOneItem);
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_PortalSetUser, "velacsAuthedUser:text", "0; -1 velacsAuthedUser not a JSON object of clientMac, authedResult, ssid, radioId, startTime and endTime that fit the client and the clock, or refused");

int zux_velacs_PortalGetUsers(ZuxEnv *env, ZuxParams *) { return velacsShowUserList(env); }
ZUX_HANDLER_DOC(l_cmds, zux_velacs_PortalGetUsers, "", "0; -1 no memory");

int zux_velacs_PortalUnauthClient(ZuxEnv *, ZuxParams *args) {
    uint8_t mac[6];
    char ssid[33] = {};
    int32_t radio = -1;
    void *p = nullptr;
    uint16_t len = 0;
    if (!l_macText(args, "clientMac", mac) || zux_param_get_ptr(args, "ssid", &p, &len) != 0 || !p || len > 33 ||
        zux_param_get_int(args, "radioId", &radio) != 0 || radio < 0) {
        PORTAL_CS_DBG(__func__);
        return -1;
    }
    // At most 32 characters go into a zeroed array of 33, so the text is terminated even when the
    // parameter is not.
    std::memcpy(ssid, p, strnlen(static_cast<const char *>(p), 32));
    if (radio >= getRadioNum()) return 0;  // names no radio: nothing to remove
    MssidConfig c{};
    // The controller counts radios by index, while the lookup wants the radio id. It is given id
    // and SSID and supplies the interface in c.bssif.
    c.radioID = ucRadioIndexToId(radio);
    std::memcpy(c.essid, ssid, sizeof c.essid);
    if (swMssidGetConfigByEssid(&c) != 0) return 0;
    // The interface name may fill its field without a terminator, so a bounded std::string
    // supplies one. The temporary lives until the call returns.
    swPortalDelAuthedUserForVelacs(mac, std::string(c.bssif, strnlen(c.bssif, sizeof c.bssif)).c_str());
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_PortalUnauthClient, "clientMac:mac ssid:text radioId:int", "0, also when radioId or ssid names nothing; -1 a malformed parameter");

int zux_velacs_PortalSetVelacsPid(ZuxEnv *, ZuxParams *args) {
    int32_t pid = 0;
    // The result is not checked: if nothing is written to pid, 0 is sent.
    zux_param_get_int(args, "velacsPid", &pid);
    return l_kernel32(uint32_t(pid), PORTAL_KMSG_VELACS_PID);
}
ZUX_HANDLER_DOC(l_kernelCmds, zux_velacs_PortalSetVelacsPid, "velacsPid:int", "0; -1 the kernel module was not told");

int zux_velacs_PortalSetVelacsManageMode(ZuxEnv *, ZuxParams *args) {
    int32_t mode = 0;
    zux_param_get_int(args, "velacsManageMode", &mode);
    // Both steps run before either result is tested, so a failure to store does not keep the mode
    // from the module. A -1 can therefore mean that one of the two took effect.
    const int a = swPortalSetVelacsManageMode(uint16_t(mode));
    const int b = l_kernel32(uint32_t(mode), PORTAL_KMSG_VELACS_MANAGE_MODE);
    return a == 0 && b == 0 ? 0 : -1;
}
ZUX_HANDLER_DOC(l_kernelCmds, zux_velacs_PortalSetVelacsManageMode, "velacsManageMode:int", "0; -1 not stored or the kernel module not told");

int zux_velacs_PortalSetVelacsIpPort(ZuxEnv *, ZuxParams *args) {
    int32_t ip = 0, port = 0;
    zux_param_get_int(args, "velacsIp", &ip);
    zux_param_get_int(args, "velacsHttpPort", &port);
    // Address and port are each stored and then sent, with no early exit and no rollback. The
    // address passes through without a byte-order change, and the cast keeps the bits of one that
    // arrives as a negative int.
    const int a = swPortalSetVelacsIp(uint32_t(ip));
    const int b = l_kernel32(uint32_t(ip), PORTAL_KMSG_VELACS_IP);
    const int c = swPortalSetVelacsPort(uint16_t(port));
    const int d = l_kernel32(uint32_t(port), PORTAL_KMSG_VELACS_HTTP_PORT);
    return a == 0 && b == 0 && c == 0 && d == 0 ? 0 : -1;
}
ZUX_HANDLER_DOC(l_kernelCmds, zux_velacs_PortalSetVelacsIpPort, "velacsIp:int velacsHttpPort:int", "0; -1 not stored or the kernel module not told");

int portalVelacsRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }
int portalVelacsKernelRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_kernelCmds); }

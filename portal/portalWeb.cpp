/*
 * Serves the portal's administration requests: the configuration form, the free rules and the
 * removal of an authenticated client. Handlers turn request parameters into an entry, pass it to
 * the sw functions and answer with JSON. The form counts its choices from 0 and the stored entry
 * from 1, so saving adds one and printing subtracts one. The two secrets are printed only as
 * PORTAL_SECRET_MASK, and the mask coming back means that the stored secret stays.
 */
#include "portal/portalWeb.h"

#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/cmdRow.h"
#include "core/jsonPrint.h"
#include "core/logCodes.h"
#include "pal/conv.h"
#include "portal/portalCaptiveWeb.h"
#include "portal/swPortal.h"

namespace {

CmdTable l_cmds;
// Returned by the configuration and free-rule handlers once a change was accepted; a refusal
// returns 0, as a plain read does.
constexpr int kChanged = 17893;

using Json = JsonOwner;
Json l_json(cJSON *j) { return Json(j); }

// A text parameter whose engine length (with its NUL) is at most limit.
bool l_text(ZuxParams *args, const char *name, char *dst, size_t limit) {
    void *p = nullptr;
    uint16_t len = 0;
    // The length counts the NUL, so an empty text has length 1 and passes, while 0 is refused. A
    // limit of 33 admits 32 characters.
    if (zux_param_get_ptr(args, name, &p, &len) != 0 || !p || len == 0 || len > limit) return false;
    const char *s = static_cast<const char *>(p);
    const size_t n = strnlen(s, len);
    // Control characters are refused; bytes from 0x80 up pass, so UTF-8 text is accepted.
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(s[i]) < 0x20 || s[i] == 0x7f) return false;
    // Clears the whole field, so no tail of a longer old value stays in the entry.
    std::memset(dst, 0, limit);
    std::memcpy(dst, s, n);
    return true;
}

// Zero stands for unset and shows as a blank field; for the rules, l_ruleFromJson reads a blank
// back as 0.
void l_numberOrEmpty(cJSON *o, const char *key, uint32_t v) {
    cJSON_AddItemToObject(o, key, v ? cJSON_CreateNumber(v) : cJSON_CreateString(""));
}

// inet_ntoa returns a static buffer, so the text is copied into a string before another call can
// overwrite it.
std::string l_dotted(uint32_t hostOrder) {
    in_addr a{htonl(hostOrder)};
    return inet_ntoa(a);
}

// The outcome is in success alone; errorcode stays 0. After a refused save the entry holds the
// fields taken over before the refusal, so the reply can mix stored and submitted values.
void l_printConfig(ZuxEnv *env, const PortalEntry &e, bool success) {
    Json root = l_json(cJSON_CreateObject());
    cJSON *d = cJSON_CreateObject();
    cJSON_AddItemToObject(root.get(), "success", cJSON_CreateBool(success));
    cJSON_AddItemToObject(root.get(), "errorcode", cJSON_CreateNumber(0));
    cJSON_AddItemToObject(root.get(), "data", d);
    // Stored 1 to 3 go out as 0 to 2; a value outside that range shows as the first choice.
    cJSON_AddItemToObject(d, "authType", cJSON_CreateNumber(e.authType >= 1 && e.authType <= 3 ? e.authType - 1 : 0));
    // Tells the page that a password is set without sending it.
    cJSON_AddItemToObject(d, "password", cJSON_CreateString(e.password[0] ? PORTAL_SECRET_MASK : ""));
    cJSON_AddItemToObject(d, "radiusServerIp", cJSON_CreateString(e.radiusServer ? l_dotted(e.radiusServer).c_str() : ""));
    l_numberOrEmpty(d, "radiusPort", e.radiusPort);
    cJSON_AddItemToObject(d, "radiusPwd", cJSON_CreateString(e.radiusSecret[0] ? PORTAL_SECRET_MASK : ""));
    // Stored 1 to 5 go out as 0 to 4. The page's 4 is the choice that uses the day, hour and
    // minute below.
    cJSON_AddItemToObject(d, "authTimeout",
                          cJSON_CreateNumber(e.timeoutType >= 1 && e.timeoutType <= 5 ? e.timeoutType - 1 : 0));
    char part[8];
    // Two digits at least: 7 goes out as 07.
    std::snprintf(part, sizeof part, "%02d", int(e.timeoutDays));
    cJSON_AddItemToObject(d, "portal_day", cJSON_CreateString(part));
    std::snprintf(part, sizeof part, "%02d", int(e.timeoutHours));
    cJSON_AddItemToObject(d, "portal_hour", cJSON_CreateString(part));
    std::snprintf(part, sizeof part, "%02d", int(e.timeoutMinutes));
    cJSON_AddItemToObject(d, "portal_min", cJSON_CreateString(part));
    cJSON_AddItemToObject(d, "redir", cJSON_CreateBool(e.redirect != 0));
    cJSON_AddItemToObject(d, "redirUrl", cJSON_CreateString(e.redirectUrl));
    cJSON_AddItemToObject(d, "serverType", cJSON_CreateNumber(e.webType == 1 || e.webType == 2 ? e.webType - 1 : 0));
    cJSON_AddItemToObject(d, "rmtPortalUrl", cJSON_CreateString(e.externalUrl));
    cJSON_AddItemToObject(d, "portal_title", cJSON_CreateString(e.title));
    cJSON_AddItemToObject(d, "portal_useTerm", cJSON_CreateString(e.term));
    cJSON_AddItemToObject(d, "portal_accept", cJSON_CreateBool(e.accept != 0));
    httpJsonPrint(env, root.get());
}

// Answers all four free-rule requests. The table is read afresh, so the page sees the state after
// its change, or the unchanged rules after a refusal.
void l_printRules(ZuxEnv *env, bool success) {
    // Zeroed, so a table that the read leaves untouched prints as an empty list.
    PortalFreeRuleTable t{};
    swGetPortalFreeRuleTable(&t);
    Json root = l_json(cJSON_CreateObject());
    cJSON *list = cJSON_CreateArray();
    cJSON_AddItemToObject(root.get(), "success", cJSON_CreateBool(success));
    cJSON_AddItemToObject(root.get(), "errorcode", cJSON_CreateNumber(0));
    cJSON_AddItemToObject(root.get(), "data", list);
    // With a count above the capacity no rule is printed, so the loop cannot run past what the
    // table claims to hold.
    for (uint32_t i = 0; t.count <= t.capacity && i < t.count; ++i) {
        const PortalFreeRuleEntry &r = t.rules[i];
        cJSON *o = cJSON_CreateObject();
        // The page sends this id back as key to remove or update the rule.
        cJSON_AddItemToObject(o, "key", cJSON_CreateNumber(r.id));
        cJSON_AddItemToObject(o, "portal_policyName", cJSON_CreateString(r.name));
        cJSON_AddItemToObject(o, "portal_sIp", cJSON_CreateString(r.srcIp));
        l_numberOrEmpty(o, "portal_sMask", r.srcMask);
        cJSON_AddItemToObject(o, "portal_dIp", cJSON_CreateString(r.dstIp));
        l_numberOrEmpty(o, "portal_dMask", r.dstMask);
        // One byte more than the 17 copied characters, so the text is terminated.
        char mac[18] = {};
        std::memcpy(mac, r.srcMac, 17);
        // The separators at positions 2, 5, 8, 11 and 14 become dashes for the page;
        // l_ruleFromJson turns them into colons on the way in.
        if (mac[0])
            for (int k = 2; k < 17; k += 3) mac[k] = '-';
        cJSON_AddItemToObject(o, "portal_sMac", cJSON_CreateString(mac));
        l_numberOrEmpty(o, "portal_port", r.dstPort);
        cJSON_AddItemToObject(o, "portal_status", cJSON_CreateBool(r.status == 1));
        cJSON_AddItemToArray(list, o);
    }
    cJSON *others = cJSON_CreateObject();
    // A table that reports no capacity falls back to the fixed maximum.
    cJSON_AddItemToObject(others, "max_rules", cJSON_CreateNumber(t.capacity ? t.capacity : PORTAL_FREE_RULE_MAX));
    cJSON_AddItemToObject(root.get(), "others", others);
    httpJsonPrint(env, root.get());
}

// A rule from the page's "new" object; false when a key is missing, not
// text, too long or a number that is not one.
bool l_ruleFromJson(ZuxParams *args, PortalFreeRuleEntry *r) {
    std::string text;
    if (zux_param_get_jumbo_str(args, "new", text) != 0) return false;
    Json j = l_json(cJSON_Parse(text.c_str()));
    if (!j || !cJSON_IsObject(j.get())) return false;
    // Copies one text member. The destination needs max + 1 bytes, all of which are cleared first.
    // A missing key gives a null item, which cJSON_IsString refuses too.
    auto str = [&](const char *key, char *dst, size_t max) {
        const cJSON *v = cJSON_GetObjectItem(j.get(), key);
        if (!cJSON_IsString(v) || std::strlen(v->valuestring) > max) return false;
        for (const char *c = v->valuestring; *c; ++c)
            if (static_cast<unsigned char>(*c) < 0x20) return false;
        std::memset(dst, 0, max + 1);
        std::memcpy(dst, v->valuestring, std::strlen(v->valuestring));
        return true;
    };
    // Numbers arrive as text, and ten characters are enough for 4294967295. For the port, "80"
    // gives 80 and an empty text 0; "80x" stops at the x and is refused, as is "70000", which
    // exceeds 65535.
    auto num = [&](const char *key, uint32_t *out, uint32_t max) {
        char buf[12];
        if (!str(key, buf, 10)) return false;
        if (!buf[0]) return *out = 0, true;
        char *end = nullptr;
        const unsigned long v = std::strtoul(buf, &end, 10);
        if (*end || v > max) return false;
        *out = uint32_t(v);
        return true;
    };
    // The status is also text: "true" enables the rule and other text disables it, while a JSON
    // boolean is not a string and fails the whole rule.
    char status[8] = {};
    *r = {};
    if (!str("portal_policyName", r->name, 32) || !r->name[0] || !str("portal_sIp", r->srcIp, 16) ||
        !num("portal_sMask", &r->srcMask, UINT32_MAX) || !str("portal_dIp", r->dstIp, 16) ||
        !num("portal_dMask", &r->dstMask, UINT32_MAX) || !str("portal_sMac", r->srcMac, 17) ||
        !num("portal_port", &r->dstPort, 65535) || !str("portal_status", status, 7))
        return false;
    // A mask above 32 is refused only beside an address; with the address blank it is let through.
    if ((r->srcMask > 32 && r->srcIp[0]) || (r->dstMask > 32 && r->dstIp[0])) return false;
    // Only a text of full length gets its separators rewritten; a shorter one goes on as it was
    // typed.
    if (r->srcMac[0] && std::strlen(r->srcMac) == 17)
        for (int k = 2; k < 17; k += 3) r->srcMac[k] = ':';
    r->status = std::strcmp(status, "true") == 0 ? 1 : 0;
    return true;
}

}  // namespace

// A failed read is still answered, with success false.
int zux_http_PortalCfgVskHtmGet(ZuxEnv *env, ZuxParams *) {
    PortalEntry e{};
    const bool ok = swGetPortalEntry(&e) == 0;
    l_printConfig(env, e, ok);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_PortalCfgVskHtmGet, "", "0");

// Works on a copy. The lambda loads the stored entry, lays the submitted fields over it and stops
// at the first bad one; swSetPortalEntry is called only if it reached the end. Fields of the modes
// not chosen keep their stored values.
int zux_http_PortalCfgVskHtmSet(ZuxEnv *env, ZuxParams *args) {
    PortalEntry e{};
    int32_t v = 0;
    auto fill = [&]() {
        if (swGetPortalEntry(&e) != 0 || zux_param_get_int(args, "authType", &v) != 0) return false;
        e.authType = uint32_t(v + 1);
        char buf[33];
        if (v == 1) {
            if (!l_text(args, "password", buf, 33)) return false;
            // The mask means the field was left alone, so the old password stays. The copy takes
            // the size of the entry's field from a 33-byte buffer, so that field must not grow
            // beyond 33.
            if (std::strcmp(buf, PORTAL_SECRET_MASK) != 0) std::memcpy(e.password, buf, sizeof e.password);
        } else if (v == 2) {
            char ip[16] = {};
            in_addr a{};
            int32_t port = 0;
            if (zux_param_get_str(args, "radiusServerIp", ip) != 0 || !inet_aton(ip, &a) ||
                zux_param_get_int(args, "radiusPort", &port) != 0 || !l_text(args, "radiusPwd", buf, 33))
                return false;
            if (port < 0 || port > 65535) return false;  // never cut to another port
            // Stored in host order, which l_dotted expects when the form is printed.
            e.radiusServer = ntohl(a.s_addr);
            e.radiusPort = uint32_t(port);
            if (std::strcmp(buf, PORTAL_SECRET_MASK) != 0) std::memcpy(e.radiusSecret, buf, sizeof e.radiusSecret);
        }
        if (zux_param_get_int(args, "authTimeout", &v) != 0) return false;
        e.timeoutType = uint32_t(v + 1);
        // A custom timeout. Three zeros would be no time at all and are refused.
        if (v == 4) {
            int32_t d = 0, h = 0, m = 0;
            if (zux_param_get_int(args, "portal_day", &d) != 0 || zux_param_get_int(args, "portal_hour", &h) != 0 ||
                zux_param_get_int(args, "portal_min", &m) != 0 || (d == 0 && h == 0 && m == 0))
                return false;
            // What the command line replays at boot, or the saved file loses it.
            if (d < 0 || d > 29 || h < 0 || h > 23 || m < 0 || m > 59) return false;
            e.timeoutDays = uint16_t(d);
            e.timeoutHours = uint16_t(h);
            e.timeoutMinutes = uint16_t(m);
        }
        if (zux_param_get_int(args, "redir", &v) != 0) return false;
        e.redirect = uint32_t(v);
        // The address is read only when redirection is on, so switching it off keeps the old one.
        if (v == 1 && !l_text(args, "redirUrl", e.redirectUrl, 257)) return false;
        if (zux_param_get_int(args, "serverType", &v) != 0) return false;
        e.webType = uint32_t(v + 1);
        // Choice 0 needs the title, the terms and the accept flag; choice 1 needs the external
        // address instead.
        if (v == 0) {
            int32_t accept = 0;
            if (!l_text(args, "portal_title", e.title, 33) || !l_text(args, "portal_useTerm", e.term, 1025) ||
                zux_param_get_int(args, "portal_accept", &accept) != 0)
                return false;
            e.accept = uint32_t(accept);
        } else if (v == 1) {
            if (!l_text(args, "rmtPortalUrl", e.externalUrl, 257)) return false;
        }
        return true;
    };
    // The store is skipped when a field was refused, so a half-filled entry is not saved.
    const bool stored = fill() && swSetPortalEntry(&e) == 0;
    l_printConfig(env, e, stored);
    return stored ? kChanged : 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_PortalCfgVskHtmSet, "authType:int password:text radiusServerIp:text radiusPort:int radiusPwd:text authTimeout:int portal_day:int portal_hour:int portal_min:int redir:int redirUrl:text serverType:int portal_title:text portal_useTerm:text portal_accept:int rmtPortalUrl:text", "17893 stored; 0 refused (the reply's success is false)");

int zux_http_PortalFreeRuleVskHtmLoad(ZuxEnv *env, ZuxParams *) {
    l_printRules(env, true);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_PortalFreeRuleVskHtmLoad, "", "0");

// A rule that cannot be parsed is answered without a log event; the two events record what
// swAddPortaFreeRuleEntry decided. The rule's id is still 0 here.
int zux_http_PortalFreeRuleVskHtmInsert(ZuxEnv *env, ZuxParams *args) {
    PortalFreeRuleEntry r{};
    if (!l_ruleFromJson(args, &r)) {
        l_printRules(env, false);
        return 0;
    }
    const bool ok = swAddPortaFreeRuleEntry(&r) == 0;
    if (ok)
        logEvent<LOG_PORTAL_ADD_FREE_RULE>(static_cast<const char *>(r.name));
    else
        logEvent<LOG_PORTAL_FAIL_ADD_FREE_RULE>(static_cast<const char *>(r.name));
    l_printRules(env, ok);
    return ok ? kChanged : 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_PortalFreeRuleVskHtmInsert, "new:text", "17893 added; 0 new not a JSON object of portal_policyName, portal_sIp, portal_sMask, portal_dIp, portal_dMask, portal_sMac, portal_port and portal_status, or refused (the reply's success is false)");

int zux_http_PortalFreeRuleVskHtmRemove(ZuxEnv *env, ZuxParams *args) {
    int32_t key = 0;
    zux_param_get_int(args, "key", &key);
    char text[32];
    // The request carries no rule name, so the log identifies the rule by its key.
    std::snprintf(text, sizeof text, "key=%ld", long(key));
    const bool ok = swRemovePortalFreeRuleById(uint32_t(key)) == 0;
    if (ok)
        logEvent<LOG_PORTAL_DELETE_FREE_RULE>(static_cast<const char *>(text));
    else
        logEvent<LOG_PORTAL_FAIL_DELETE_FREE_RULE>(static_cast<const char *>(text));
    l_printRules(env, ok);
    return ok ? kChanged : 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_PortalFreeRuleVskHtmRemove, "key:int", "17893 removed; 0 refused (the reply's success is false)");

int zux_http_PortalFreeRuleVskHtmUpdate(ZuxEnv *env, ZuxParams *args) {
    int32_t key = 0;
    PortalFreeRuleEntry r{};
    if (zux_param_get_int(args, "key", &key) != 0 || !l_ruleFromJson(args, &r)) {
        l_printRules(env, false);
        return 0;
    }
    // Must follow l_ruleFromJson, which resets the whole rule, the id included.
    r.id = uint32_t(key);
    const bool ok = swModifyPortalFreeRuleEntry(&r) == 0;
    if (ok)
        logEvent<LOG_PORTAL_MODIFIED_FREE_RULE>(static_cast<const char *>(r.name));
    else
        logEvent<LOG_PORTAL_FAIL_MODIFY_FREE_RULE>(static_cast<const char *>(r.name));
    l_printRules(env, ok);
    return ok ? kChanged : 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_PortalFreeRuleVskHtmUpdate, "key:int new:text", "17893 changed; 0 key missing, new malformed or refused (the reply's success is false)");

// The guest's pages, registered here in their place of the list.
ZUX_HANDLER_DOC(l_cmds, zux_http_PortalEntryVskHtmGet, "", "0");
ZUX_HANDLER_DOC(l_cmds, zux_http_PortalEntryVskHtmLogin, "clientMAC:text username:text password:text", "0 (the reply says whether the login succeeded)");
ZUX_HANDLER_DOC(l_cmds, zux_http_PortalAuthVskHtmLogin, "clientMAC:text username:text password:text", "0 the captive page; -1 the error page");
ZUX_HANDLER_DOC(l_cmds, zux_http_PortalEntryVskHtm, "clientMAC:text", "0 the captive page; -1 the error page");

int zux_http_portalUserUnauthVskHtm(ZuxEnv *env, ZuxParams *args) {
    void *p = nullptr;
    uint16_t len = 0;
    // Length 18 is 17 characters and the NUL. It is checked before str2ether reads the text, and a
    // mismatch returns -1 without a JSON reply. A removal that fails later still returns 0, with
    // success false.
    uint8_t mac[6];
    if (zux_param_get_ptr(args, "clientMac", &p, &len) != 0 || len != 18 ||
        str2ether(static_cast<const char *>(p), mac) != 0)
        return -1;
    const bool ok = swPortalDelAuthedUserByMac(mac) == 0;
    Json root = l_json(cJSON_CreateObject());
    cJSON_AddItemToObject(root.get(), "success", cJSON_CreateBool(ok));
    cJSON_AddItemToObject(root.get(), "timeout", cJSON_CreateBool(false));
    httpJsonPrint(env, root.get());
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_portalUserUnauthVskHtm, "clientMac:mac", "0 (the reply's success says whether the client was removed); -1 a malformed clientMac");

// Hands over the whole table at once, the guest pages included, and returns cmdRegister's result
// as it is.
int portalHttpRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

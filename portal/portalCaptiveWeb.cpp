/*
 * Answers the guest's browser: entry requests get a small HTML page whose script sends the browser
 * on, data and login requests get JSON. Each handler that takes parameters first runs them through
 * l_text, so lengths and control characters are settled before a value reaches the portal calls or
 * a page. The entry page and the form login both end in l_captivePage, which reads the stored
 * PortalEntry and the client's state and picks the next address. Texts placed in a script string
 * go through one of the two escape functions first.
 */
#include "portal/portalCaptiveWeb.h"

#include <cjson/cJSON.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/jsonPrint.h"
#include "core/sysTime.h"
#include "monitor/swMonitoringClient.h"
#include "platform/swSys.h"
#include "portal/swPortal.h"

namespace {

// Longest texts taken from a request: the controller branch copies clientMAC
// into 32 bytes; user name and password fill the RADIUS request's fields.
constexpr size_t kMacMax = 31;
constexpr size_t kUserMax = 32;
constexpr size_t kPasswordMax = 32;

struct Login {
    std::string username, password, clientMAC;
};

bool l_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// A text parameter; absent is empty. False when it is longer than max or
// holds a control character (or a quote, where quotes have no business).
bool l_text(ZuxParams *args, const char *name, std::string &out, size_t max, bool quotes) {
    // Parameter values may or may not count their closing NUL in len. "alice" passes with len 5 or
    // 6, since n is 5 and 6 < 6 is false; "al", NUL, "ce", NUL has n = 2 and len 6, so 3 < 6
    // refuses it.
    out.clear();
    void *p = nullptr;
    uint16_t len = 0;
    if (zux_param_get_ptr(args, name, &p, &len) != 0 || !p || len == 0) return true;
    const char *s = static_cast<const char *>(p);
    const size_t n = strnlen(s, len);
    if (n > max || n + 1 < len) return false;  // a NUL inside hides the rest
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (l_control(c) || (!quotes && (c == '"' || c == '\''))) return false;
    }
    out.assign(s, n);
    return true;
}

bool l_clientMac(ZuxParams *args, std::string &mac) { return l_text(args, "clientMAC", mac, kMacMax, false); }

// Stops at the first bad field. The password alone may hold quotes; the user name and clientMAC
// may not. Missing fields pass as empty strings, so the caller cannot tell them from empty ones.
bool l_login(ZuxParams *args, Login &in) {
    return l_clientMac(args, in.clientMAC) && l_text(args, "username", in.username, kUserMax, false) &&
           l_text(args, "password", in.password, kPasswordMax, true);
}

void l_page(ZuxEnv *env, const char *script) {
    zux_printf(env, "<html>\n<head></head>\n<body><script language=\"javaScript\">%s</script>\n</body></html>\n", script);
}

std::string l_format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats into a stack buffer first and goes to the heap when the text needs 512 characters or
// more. A formatting error gives an empty string.
std::string l_format(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) return {};
    if (size_t(n) < sizeof small) return std::string(small, size_t(n));
    std::string big(size_t(n) + 1, '\0');
    // The first vsnprintf used up the argument list, so it has to be started again before the
    // second pass.
    va_start(ap, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    // Drops the extra byte that held the terminator, so size() equals the text length.
    big.resize(size_t(n));
    return big;
}

int l_errorPage(ZuxEnv *env) {
    zux_httpVskFsA(env, PORTAL_PAGE_ERROR);
    return -1;
}

// Splits a host-order address for four %d: 0xC0A80001 gives 192, 168, 0, 1. The argument is
// evaluated four times, so pass a plain variable.
#define L_IP4(ip) int((ip) >> 24 & 0xFF), int((ip) >> 16 & 0xFF), int((ip) >> 8 & 0xFF), int((ip) & 0xFF)

// The controller runs the portal: the browser goes to the controller's entry
// page with the client, the access point and the SSID.
int l_controllerEntry(ZuxEnv *env, const std::string &clientMAC, uint32_t ip, uint16_t port) {
    // Every return of -1 in this function comes before l_page, so on failure no page has been
    // written here.
    uint8_t dev[6] = {};
    if ((swSysGetDefaultMac(dev) & 0xFF) != 0) return -1;
    char ap[18];
    std::snprintf(ap, sizeof ap, "%02X:%02X:%02X:%02X:%02X:%02X", dev[0], dev[1], dev[2], dev[3], dev[4], dev[5]);
    unsigned b[6];
    char sep[6];
    // Eleven conversions are six hex pairs and five separators of whatever character, so
    // AA-BB-CC-DD-EE-FF and aa:bb:cc:dd:ee:ff both parse. An empty clientMAC gives no conversion
    // and ends here.
    if (std::sscanf(clientMAC.c_str(), "%2x%c%2x%c%2x%c%2x%c%2x%c%2x", &b[0], &sep[0], &b[1], &sep[1], &b[2], &sep[2],
                    &b[3], &sep[3], &b[4], &sep[4], &b[5]) != 11)
        return -1;
    uint8_t mac[6];
    for (int i = 0; i < 6; ++i) mac[i] = uint8_t(b[i]);
    char ssid[33] = {}, ifName[17] = {};
    uint32_t band = 0;
    // The order matters: the client's MAC yields the SSID and interface name, and that interface
    // name is then the key for the band sent as rid.
    if (sw_get_SSID(mac, ssid, ifName) != 0 || swPortalGetRuleBand(ifName, &band) != 0) return -1;
    uint32_t now = 0;
    swSysTimeGetUtcSeconds(&now);
    const std::string script = l_format(
        "window.location.href=\"http://%d.%d.%d.%d:%d/portal/entry?cid=%s&ap=%s&ssid=%s&t=%u&rid=%d\";", L_IP4(ip),
        int(port), portalUrlValueEscape(clientMAC.c_str()).c_str(), ap, portalUrlValueEscape(ssid).c_str(), now,
        int(band));
    l_page(env, script.c_str());
    return 0;
}

int l_captivePage(ZuxEnv *env, const std::string &clientMAC) {
    PortalEntry e{};
    int need = 0;
    uint32_t manageMode = 0, velacsIp = 0;
    uint16_t velacsPort = 0;
    if (swGetPortalEntry(&e) != 0 || swPortalNeedAuth(clientMAC.c_str(), &need) != 0 ||
        swPortalGetVelacsInfo(&manageMode, &velacsIp, &velacsPort) != 0)
        return l_errorPage(env);
    // Both URLs are used as C strings below, so a field filled to its last byte must be closed
    // first.
    e.redirectUrl[sizeof e.redirectUrl - 1] = e.externalUrl[sizeof e.externalUrl - 1] = '\0';
    // A client that needs no login goes to the configured redirect if it is on, else to the
    // controller's success page in manage mode 1, else to the local welcome page.
    if (!need) {
        if (e.redirect) {
            l_page(env, l_format("window.location.href=\"%s\";", portalScriptEscape(e.redirectUrl).c_str()).c_str());
        } else if (manageMode == 1) {
            l_page(env, l_format("window.location.href=\"http://%d.%d.%d.%d:%d/portal/success\";", L_IP4(velacsIp),
                                 int(velacsPort))
                            .c_str());
        } else {
            zux_httpVskFsA(env, PORTAL_PAGE_WELCOME);
        }
        return 0;
    }
    if (manageMode == 1) return l_controllerEntry(env, clientMAC, velacsIp, velacsPort);
    uint16_t port = 0;
    uint32_t devIp = 0;
    if (swPortalGetHttpPort(&port) != 0 || swPortalGetDevIp(&devIp) != 0) return l_errorPage(env);
    const std::string mac = portalUrlValueEscape(clientMAC.c_str());
    // The external page is used when RADIUS and the external web type are both set. It receives
    // this device's address and port as target; other combinations open the login page on the
    // device itself.
    if (e.authType == PORTAL_AUTH_RADIUS && e.webType == PORTAL_WEB_EXTERNAL)
        l_page(env, l_format("top.location.href=\"%s?target=%d.%d.%d.%d:%d&clientMAC=%s\";",
                             portalScriptEscape(e.externalUrl).c_str(), L_IP4(devIp), int(port), mac.c_str())
                        .c_str());
    else
        l_page(env, l_format("top.location.href=\"http://%d.%d.%d.%d:%d%s?clientMAC=%s\";", L_IP4(devIp), int(port),
                             PORTAL_PAGE_LOGIN, mac.c_str())
                        .c_str());
    return 0;
}

void l_loginReply(ZuxEnv *env, bool success, int errCode, const PortalEntry &e) {
    // Deleting root frees the whole tree, including d once it has been added, so nothing else here
    // is freed by hand.
    std::unique_ptr<cJSON, void (*)(cJSON *)> root(cJSON_CreateObject(), cJSON_Delete);
    cJSON *d = cJSON_CreateObject();
    cJSON_AddItemToObject(root.get(), "success", cJSON_CreateBool(success));
    cJSON_AddItemToObject(root.get(), "errCode", cJSON_CreateNumber(errCode));
    cJSON_AddItemToObject(root.get(), "data", d);
    // Stored types 1 to 3 go out as 0 to 2; a value outside that range, such as the 0 of an empty
    // entry, goes out as 0.
    cJSON_AddItemToObject(d, "portal_authType",
                          cJSON_CreateNumber(e.authType >= 1 && e.authType <= 3 ? e.authType - 1 : 0));
    // The title and term fields may lack a terminator, so strnlen bounds the copy by the field
    // size.
    cJSON_AddItemToObject(d, "portal_title", cJSON_CreateString(std::string(e.title, strnlen(e.title, sizeof e.title)).c_str()));
    cJSON_AddItemToObject(d, "portal_useTerm", cJSON_CreateString(std::string(e.term, strnlen(e.term, sizeof e.term)).c_str()));
    cJSON_AddItemToObject(d, "portal_accept", cJSON_CreateBool(e.accept != 0));
    httpJsonPrint(env, root.get());
}

}  // namespace

std::string portalUrlValueEscape(const char *text) {
    std::string out;
    for (const char *p = text ? text : ""; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        // The loop ends at NUL, so strchr cannot match its own terminator here. "My Net" becomes
        // "My%20Net", and % itself is escaped so that decoding gives back the same text. Bytes
        // from 0x80 up pass unchanged.
        if (std::strchr("\"\\ +/?%#&=", c) || l_control(c)) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string portalScriptEscape(const char *text) {
    std::string out;
    for (const char *p = text ? text : ""; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        // Escaping < turns "</script>" into "\x3c/script\x3e", which cannot end the script
        // element, while the script still reads the original characters. Characters such as & and
        // ? stay, so a configured query string keeps its meaning.
        if (c == '\\' || c == '"' || c == '<' || c == '>' || l_control(c)) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

int zux_http_PortalEntryVskHtm(ZuxEnv *env, ZuxParams *args) {
    std::string mac;
    if (!l_clientMac(args, mac)) return l_errorPage(env);
    return l_captivePage(env, mac);
}

int zux_http_PortalEntryVskHtmGet(ZuxEnv *env, ZuxParams *) {
    PortalEntry e{};
    if (swGetPortalEntry(&e) == 0)
        l_loginReply(env, true, 0, e);
    else
        l_loginReply(env, false, 0, PortalEntry{});
    return 0;
}

int zux_http_PortalEntryVskHtmLogin(ZuxEnv *env, ZuxParams *args) {
    Login in;
    int outcome = -1;
    // Refused input skips the authentication call. Both cases answer with a zeroed entry, success
    // false and errCode 0.
    if (!l_login(args, in) ||
        swPortalAuthenticate(in.username.c_str(), in.password.c_str(), in.clientMAC.c_str(), &outcome) != 0) {
        l_loginReply(env, false, 0, PortalEntry{});
        return 0;
    }
    PortalEntry e{};
    const bool read = swGetPortalEntry(&e) == 0;
    if (read && outcome == 0)
        l_loginReply(env, true, 0, e);
    else
        l_loginReply(env, false, outcome == -2 || outcome == -3 ? 2 : outcome == -1 ? 1 : 0, read ? e : PortalEntry{});
    return 0;
}

int zux_http_PortalAuthVskHtmLogin(ZuxEnv *env, ZuxParams *args) {
    Login in;
    if (!l_login(args, in)) return l_errorPage(env);
    int outcome = -1;
    // The result is not used: l_captivePage asks again whether the client needs a login, so a
    // client still unauthenticated is sent back to log in and one that passed moves on.
    swPortalAuthenticate(in.username.c_str(), in.password.c_str(), in.clientMAC.c_str(), &outcome);
    return l_captivePage(env, in.clientMAC);
}

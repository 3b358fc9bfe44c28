/*
 * Configures and shows the portal from the command line and prints its part of the running
 * configuration. A command that changes settings checks its arguments, then hands l_change an edit
 * that is applied to a fresh copy of the whole PortalEntry and stored; free rules go through their
 * own table calls instead. The show commands read the same entry or rule table and print it, with
 * secrets masked. CLI_CMD ties each handler to its syntax in l_cmds, and portalCliRegister hands
 * the tables over at start-up. The running-configuration printer writes lines in the syntax of
 * these commands, so a change to a command's words has to be made there too.
 */
#include "portal/portalCli.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cli_core.h"
#include "core/cmdRow.h"
#include "core/logCodes.h"
#include "pal/conv.h"
#include "portal/portalWeb.h"
#include "portal/swPortal.h"

namespace {

CmdTable l_cmds;
CmdTable l_producer;  // registered before the commands, as it always was
// Printed by the show commands in place of the local password and the RADIUS secret.
constexpr const char *kMask = PORTAL_SECRET_MASK;

// Absent is kept apart from Bad so that optional parameters can be left out. l_text prints a
// message for Bad but is silent for Absent.
enum class Text { Ok, Absent, Bad };

// A text parameter of at most maxChars characters, without control
// characters (and without quotes where a page or URL will carry it).
Text l_text(ZuxEnv *env, ZuxParams *args, const char *name, char *dst, size_t maxChars, bool noQuotes = false) {
    // dst must hold maxChars + 1 bytes and is written only when the result is Ok. An empty value
    // counts as Ok and gives an empty string, so a caller that needs content has to check for it.
    void *p = nullptr;
    uint16_t len = 0;
    if (zux_param_get_ptr(args, name, &p, &len) != 0 || !p) return Text::Absent;
    const char *s = static_cast<const char *>(p);
    const size_t n = strnlen(s, len);
    if (n > maxChars) {
        zux_printf(env, "%s is longer than %u characters\n", name, unsigned(maxChars));
        return Text::Bad;
    }
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7f || (noQuotes && (c == '"' || c == '\'' || c == '\\'))) {
            zux_printf(env, "%s holds a character it may not\n", name);
            return Text::Bad;
        }
    }
    // The whole buffer is cleared, not just terminated, because callers copy it into the entry by
    // field size; otherwise stale stack bytes would be stored after the text.
    std::memset(dst, 0, maxChars + 1);
    std::memcpy(dst, s, n);
    return Text::Ok;
}

// Reads, changes and stores the whole entry; logs ok or fail with the argument.
template <uint32_t Ok, uint32_t Fail, typename Edit, typename... A>
int l_change(ZuxEnv *env, Edit edit, A... logArgs) {
    // The edit works on a local copy, so a failed read, a refusing edit or a failed store all end
    // in the Fail event and -1. An edit returns 0 to have its changes stored. Reading first
    // matters because the store call takes the complete entry, and fields the edit does not touch
    // must keep their values.
    PortalEntry e{};
    if (swGetPortalEntry(&e) != 0) {
        logEvent<Fail>(logArgs...);
        return -1;
    }
    if (edit(e) != 0 || swSetPortalEntry(&e) != 0) {
        logEvent<Fail>(logArgs...);
        return -1;
    }
    logEvent<Ok>(logArgs...);
    return 0;
}

std::string l_word(const char *text, size_t max) {
    // Leaves room for twice the text plus three bytes, 67 for a 32-character field, as the
    // converted word can be longer than its source. strnlen keeps the read inside a field that has
    // no terminator.
    std::string out(2 * max + 3, '\0');
    conv2CliStr(text, int(strnlen(text, max)), out.data(), int(out.size()));
    // Cuts the string at its first NUL; without this the unused tail of the buffer would be part
    // of the result.
    return std::string(out.c_str());
}

std::string l_dotted(uint32_t hostOrder) {
    in_addr a{htonl(hostOrder)};
    return inet_ntoa(a);
}

// Used by both free-rule listings. An address that is not set still gets its label, so each rule
// prints the same set of lines.
void l_showRule(ZuxEnv *env, const PortalFreeRuleEntry &r) {
    zux_printf(env, "\tID:\t\t\t%d\r\n", int(r.id));
    zux_printf(env, "\tPolicy Name:\t\t%s\r\n", r.name);
    if (r.srcIp[0])
        zux_printf(env, "\tSource IP Range:\t%s/%d\r\n", r.srcIp, int(r.srcMask));
    else
        zux_print(env, "\tSource IP Range:\r\n");
    if (r.dstIp[0])
        zux_printf(env, "\tDestination IP Range:\t%s/%d\r\n", r.dstIp, int(r.dstMask));
    else
        zux_print(env, "\tDestination IP Range:\r\n");
    if (r.srcMac[0])
        zux_printf(env, "\tSource MAC:\t\t%s\r\n", r.srcMac);
    else
        zux_print(env, "\tSource MAC:\r\n");
    zux_printf(env, "\tDestination Port:\t%d\r\n", int(r.dstPort));
    zux_printf(env, "\tStatus:\t\t\t%s\r\n", r.status == 1 ? "Enable" : "Disable");
    zux_print(env, "\r\n");
}

}  // namespace

int zux_cli_portalAuthTypeNoAuth(ZuxEnv *env, ZuxParams *) {
    // The lambda's comma expression makes the change and then yields 0, which l_change takes as
    // permission to store. The other one-line edits in this file work the same way.
    return l_change<LOG_PORTAL_CHANGE_AUTH_TYPE, LOG_PORTAL_FAIL_CHANGE_AUTH_TYPE>(
        env, [](PortalEntry &e) { return e.authType = PORTAL_AUTH_NONE, 0; }, "no auth");
}
CLI_CMD(l_cmds, zux_cli_portalAuthTypeNoAuth, CliMode::Config, "portal auth-type no-auth", "Clients pass without a login");

int zux_cli_portalAuthTypeLocalAccount(ZuxEnv *env, ZuxParams *args) {
    char pw[33];
    // 32 characters, as the store and the web keep them, so every saved
    // password replays.
    if (l_text(env, args, "password", pw, 32) != Text::Ok) {
        logEvent<LOG_PORTAL_FAIL_CHANGE_AUTH_TYPE>("local account");
        return -1;
    }
    return l_change<LOG_PORTAL_CHANGE_AUTH_TYPE, LOG_PORTAL_FAIL_CHANGE_AUTH_TYPE>(
        env,
        [&](PortalEntry &e) {
            e.authType = PORTAL_AUTH_LOCAL;
            // Copies by the size of the field, so the field may not be larger than the 33-byte
            // buffer. The same holds for the other text fields copied this way: a longer field
            // needs a longer buffer and limit.
            std::memcpy(e.password, pw, sizeof e.password);
            return 0;
        },
        "local account");
}
CLI_CMD(l_cmds, zux_cli_portalAuthTypeLocalAccount, CliMode::Config, "portal auth-type local-account {password:text}",
        "Clients log in with a password");

int zux_cli_portalAuthTypeRadius(ZuxEnv *env, ZuxParams *args) {
    char ip[16] = {}, secret[33], ext[257];
    int32_t port = -1;
    in_addr a{};
    // Evaluation stops at the first failure, so secret is filled only if ok comes out true. The
    // address is checked by inet_aton, which also leaves it in a in network order.
    bool ok = zux_param_get_str(args, "ip", ip) == 0 && inet_aton(ip, &a) != 0 &&
              zux_param_get_int(args, "port", &port) == 0 && l_text(env, args, "password", secret, 32) == Text::Ok;
    // A port the client cannot reach as given is refused, not cut to 16 bits.
    if (ok && (port < 0 || port > 65535)) {
        zux_print(env, "port must be 0-65535\n");
        ok = false;
    }
    // After an earlier failure the external address is not looked at, and Bad stands in for it.
    // That sends both kinds of failure through the one exit below.
    const Text extern_ = ok ? l_text(env, args, "externAddr", ext, 256, true) : Text::Bad;
    if (!ok || extern_ == Text::Bad) {
        logEvent<LOG_PORTAL_FAIL_CHANGE_AUTH_TYPE>("remote radius auth");
        return -1;
    }
    return l_change<LOG_PORTAL_CHANGE_AUTH_TYPE, LOG_PORTAL_FAIL_CHANGE_AUTH_TYPE>(
        env,
        [&](PortalEntry &e) {
            e.authType = PORTAL_AUTH_RADIUS;
            e.radiusServer = ntohl(a.s_addr);
            e.radiusPort = uint32_t(port);
            std::memcpy(e.radiusSecret, secret, sizeof e.radiusSecret);
            // ext holds text only when the parameter was given and accepted. Without externAddr
            // the stored web type and external URL stay as they were.
            if (extern_ == Text::Ok) {
                e.webType = PORTAL_WEB_EXTERNAL;
                std::memcpy(e.externalUrl, ext, sizeof e.externalUrl);
            }
            return 0;
        },
        "remote radius auth");
}
CLI_CMD(l_cmds, zux_cli_portalAuthTypeRadius, CliMode::Config,
        "portal auth-type radius {ip:ipv4} {port:int} {password:text} [{externAddr:text}]",
        "Clients log in at a RADIUS server");

int zux_cli_portalLocalWebTitle(ZuxEnv *env, ZuxParams *args) {
    char title[33];
    // Quotes are allowed in the title and in the term; the login reply carries both as JSON
    // strings, where cJSON escapes them.
    if (l_text(env, args, "title", title, 32) != Text::Ok) {
        logEvent<LOG_PORTAL_FAIL_SET_LOCAL_WEB>();
        return -1;
    }
    return l_change<LOG_PORTAL_SET_LOCAL_WEB_TITLE, LOG_PORTAL_FAIL_SET_LOCAL_WEB>(
        env, [&](PortalEntry &e) { return std::memcpy(e.title, title, sizeof e.title), 0; });
}
CLI_CMD(l_cmds, zux_cli_portalLocalWebTitle, CliMode::Config, "portal local-web title {title:text}",
        "Title of the login page");

int zux_cli_portalLocalWebTerm(ZuxEnv *env, ZuxParams *args) {
    // 1024 characters and the terminator, the same limit the running configuration uses when it
    // prints the term back.
    char term[1025];
    if (l_text(env, args, "term", term, 1024) != Text::Ok) {
        logEvent<LOG_PORTAL_FAIL_SET_LOCAL_WEB_1C>();
        return -1;
    }
    return l_change<LOG_PORTAL_SET_LOCAL_WEB_TERM, LOG_PORTAL_FAIL_SET_LOCAL_WEB_1C>(
        env, [&](PortalEntry &e) { return std::memcpy(e.term, term, sizeof e.term), 0; });
}
CLI_CMD(l_cmds, zux_cli_portalLocalWebTerm, CliMode::Config, "portal local-web term {term:text}",
        "Terms of use on the login page");

int zux_cli_portalLocalWebAcceptUserTerm(ZuxEnv *env, ZuxParams *args) {
    // The enable and disable keywords in the syntax carry the value 1 or 0. The start value -1
    // makes a missing parameter fail the check below.
    int32_t v = -1;
    zux_param_get_int(args, "acceptUseTerm", &v);
    // Chosen before the check because the failure event needs a word too; any value other than 1
    // is logged as FALSE.
    const char *word = v == 1 ? "TRUE" : "FALSE";
    if (v != 0 && v != 1) {
        logEvent<LOG_PORTAL_FAIL_SET_LOCAL_WEB_1E>(word);
        return -1;
    }
    return l_change<LOG_PORTAL_SET_LOCAL_WEB_DEFAULT, LOG_PORTAL_FAIL_SET_LOCAL_WEB_1E>(
        env, [&](PortalEntry &e) { return e.accept = v == 1 ? 1 : 0, 0; }, word);
}
CLI_CMD(l_cmds, zux_cli_portalLocalWebAcceptUserTerm, CliMode::Config,
        "portal local-web acceptterm (enable {acceptUseTerm=1} | disable {acceptUseTerm=0})",
        "Terms box ticked by default");

int zux_cli_portalRedirUrl(ZuxEnv *env, ZuxParams *args) {
    char url[257];
    // Quotes and backslashes are refused because the address later goes into a script string on
    // the guest's page.
    if (l_text(env, args, "url", url, 256, true) != Text::Ok) {
        logEvent<LOG_PORTAL_FAIL_SET_REDIR_URL>("");
        return -1;
    }
    // Flag and address are set in one edit, so redirecting is not switched on with an older
    // address still in place. The log argument is a pointer into url, which lives until l_change
    // returns.
    return l_change<LOG_PORTAL_SET_REDIR_URL, LOG_PORTAL_FAIL_SET_REDIR_URL>(
        env,
        [&](PortalEntry &e) {
            e.redirect = 1;
            std::memcpy(e.redirectUrl, url, sizeof e.redirectUrl);
            return 0;
        },
        static_cast<const char *>(url));
}
CLI_CMD(l_cmds, zux_cli_portalRedirUrl, CliMode::Config, "portal redirect {url:text}", "Address after the login");

int zux_cli_portalNoRedir(ZuxEnv *env, ZuxParams *) {
    // Clears just the flag; the stored address stays in the entry and is ignored while the flag is
    // 0.
    return l_change<LOG_PORTAL_SET_REDIR_URL, LOG_PORTAL_FAIL_SET_REDIR_URL>(
        env, [](PortalEntry &e) { return e.redirect = 0, 0; }, "none");
}
CLI_CMD(l_cmds, zux_cli_portalNoRedir, CliMode::Config, "no portal redirect", "No address after the login");

int zux_cli_portalTimeoutPre(ZuxEnv *env, ZuxParams *args) {
    static const char *const kWords[] = {"", "1 hour", "8 hours", "1 day", "7 days"};
    int32_t mode = 0;
    zux_param_get_int(args, "premode", &mode);
    // The check comes before kWords is indexed with mode. A missing premode leaves 0, which is
    // refused here, so the empty word at index 0 is a placeholder.
    if (mode < 1 || mode > 4) {
        logEvent<LOG_PORTAL_FAIL_SET_AUTH_SESSTION>("");
        return -1;
    }
    // The number the keyword carries is stored as the timeout type itself, so 8HOURS stores 2 and
    // is logged as "8 hours". Keywords, kWords and the tables in the show commands must keep the
    // same order.
    return l_change<LOG_PORTAL_SET_AUTH_SESSTION_TIMEOUT, LOG_PORTAL_FAIL_SET_AUTH_SESSTION>(
        env, [&](PortalEntry &e) { return e.timeoutType = uint32_t(mode), 0; }, kWords[mode]);
}
CLI_CMD(l_cmds, zux_cli_portalTimeoutPre, CliMode::Config,
        "portal time-out predefined (1HOUR {premode=1} | 8HOURS {premode=2} | 24HOURS {premode=3} | 7DAYS {premode=4})",
        "A predefined session length");

int zux_cli_portalTimeoutCustom(ZuxEnv *env, ZuxParams *args) {
    char text[16] = {};
    unsigned d = 0, h = 0, m = 0;
    // The length must be exactly 8, so single digits need a leading zero: 01/12/30 is one day, 12
    // hours and 30 minutes, while 1/12/30 is refused.
    bool ok = zux_param_get_str(args, "custom", text) == 0 && std::strlen(text) == 8;
    // Positions 2 and 5 must be slashes and the rest digits. Without this pass sscanf would also
    // take signs and leading spaces for a number.
    for (int i = 0; ok && i < 8; ++i)
        ok = (i == 2 || i == 5) ? text[i] == '/' : std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    // A length of zero, 00/00/00, is refused, as is each part above its own limit; 00/24/00 fails
    // although it equals one day.
    ok = ok && std::sscanf(text, "%u/%u/%u", &d, &h, &m) == 3 && (d || h || m) && d <= 29 && h <= 23 && m <= 59;
    char shown[48];
    // Built before the result is tested because both events carry it. When the text does not reach
    // sscanf, the zero start values give "0 days 0 hours 0 mins".
    std::snprintf(shown, sizeof shown, "%d days %d hours %d mins", int(d), int(h), int(m));
    if (!ok) {
        zux_print(env, "custom time-out is dd/hh/mm, at most 29/23/59\n");
        logEvent<LOG_PORTAL_FAIL_SET_AUTH_SESSTION>(static_cast<const char *>(shown));
        return -1;
    }
    return l_change<LOG_PORTAL_SET_AUTH_SESSTION_TIMEOUT, LOG_PORTAL_FAIL_SET_AUTH_SESSTION>(
        env,
        [&](PortalEntry &e) {
            e.timeoutType = PORTAL_TIMEOUT_CUSTOM;
            e.timeoutDays = uint16_t(d);
            e.timeoutHours = uint16_t(h);
            e.timeoutMinutes = uint16_t(m);
            return 0;
        },
        static_cast<const char *>(shown));
}
CLI_CMD(l_cmds, zux_cli_portalTimeoutCustom, CliMode::Config, "portal time-out custom {custom:word(8)}",
        "Session length dd/hh/mm");

int zux_cli_portalFreeRuleSetAdd(ZuxEnv *env, ZuxParams *args) {
    char name[33];
    // l_text accepts an empty value, so the empty name is ruled out here; the name is what later
    // commands use to find the rule.
    if (l_text(env, args, "name", name, 32, true) != Text::Ok || !name[0]) {
        logEvent<LOG_PORTAL_FAIL_ADD_FREE_RULE>("");
        return -1;
    }
    PortalFreeRuleEntry r{};
    // A known name turns the command into a modification: the stored rule is loaded and parameters
    // left out keep their old values. A new rule starts zeroed, so whatever is not given stays
    // empty or 0, status included.
    const bool exists = swPortalFreeRuleNameConflict(name, 0) == 1;
    if (exists && swGetPortalFreeRuleByName(&r, name) != 0) {
        logEvent<LOG_PORTAL_FAIL_MODIFY_FREE_RULE>(static_cast<const char *>(name));
        return -1;
    }
    std::memcpy(r.name, name, sizeof r.name);
    char text[18];
    int32_t v = 0;
    bool ok = true;
    // Shared by both address fields. An absent parameter leaves the field alone, and a bad one
    // marks the command as failed without stopping, so later parameters are still checked. The
    // copy is 18 bytes, so the target field must be at least that large.
    auto textField = [&](const char *key, char *field) {
        const Text t = l_text(env, args, key, text, 17, true);
        if (t == Text::Bad) ok = false;
        if (t == Text::Ok) std::memcpy(field, text, 18);
    };
    textField("sIpRange", r.srcIp);
    textField("dIpRange", r.dstIp);
    // v is shared by the numeric parameters below, so it may be used only right after a read that
    // returned 0; otherwise it could still hold the previous parameter's number.
    if (zux_param_get_int(args, "sMask", &v) == 0) r.srcMask = uint32_t(v);
    if (zux_param_get_int(args, "dMask", &v) == 0) r.dstMask = uint32_t(v);
    const Text mac = l_text(env, args, "sMac", text, 17, true);
    // A MAC has to be exactly 17 characters, so an empty value is refused rather than taken as a
    // way to clear the field.
    if (mac == Text::Bad || (mac == Text::Ok && std::strlen(text) != 17)) ok = false;
    if (mac == Text::Ok && ok) {
        // Puts a colon at positions 2, 5, 8, 11 and 14, so aa-bb-cc-dd-ee-ff is stored as
        // aa:bb:cc:dd:ee:ff. The hex digits are not checked here.
        for (int i = 2; i < 17; i += 3) text[i] = ':';
        std::memcpy(r.srcMac, text, 18);
    }
    if (zux_param_get_int(args, "dPort", &v) == 0) r.dstPort = uint32_t(v);
    if (zux_param_get_int(args, "enable", &v) == 0) {
        // The syntax uses 2 for disable while the rule stores 0. Without the keyword the status
        // stays as loaded, or 0 for a new rule.
        if (v == 1) r.status = 1;
        if (v == 2) r.status = 0;
    }
    // Starting at -1 makes rejected parameters take the same failure path as a refused store,
    // without calling the store at all.
    int rc = -1;
    if (ok) rc = exists ? swModifyPortalFreeRuleEntry(&r) : swAddPortaFreeRuleEntry(&r);
    if (exists) {
        // The event depends on whether the name existed before the call, so a failed change is not
        // logged as a failed addition.
        if (rc == 0)
            logEvent<LOG_PORTAL_MODIFIED_FREE_RULE>(static_cast<const char *>(name));
        else
            logEvent<LOG_PORTAL_FAIL_MODIFY_FREE_RULE>(static_cast<const char *>(name));
    } else {
        if (rc == 0)
            logEvent<LOG_PORTAL_ADD_FREE_RULE>(static_cast<const char *>(name));
        else
            logEvent<LOG_PORTAL_FAIL_ADD_FREE_RULE>(static_cast<const char *>(name));
    }
    // Printed only when the store itself refused; with ok false the table was not asked, and this
    // text would name the wrong reason.
    if (rc != 0 && ok) zux_print(env, "free rule refused (table full, or a source MAC that is not aa:bb:cc:dd:ee:ff)\n");
    return rc == 0 ? 0 : -1;
}
CLI_CMD(l_cmds, zux_cli_portalFreeRuleSetAdd, CliMode::Config,
        "portal free-rule {name:text} [src-ip {sIpRange:ipv4}] [src-mask {sMask:int(0-32)}] [dst-ip {dIpRange:ipv4}] "
        "[dst-mask {dMask:int(0-32)}] [src-mac {sMac:mac}] [dst-port {dPort:int(0-65535)}] "
        "[status (enable {enable=1} | disable {enable=2})]",
        "Traffic let through before login");

int zux_cli_portalFreeRuleDel(ZuxEnv *env, ZuxParams *args) {
    char name[33];
    if (l_text(env, args, "name", name, 32) != Text::Ok) {
        logEvent<LOG_PORTAL_FAIL_DELETE_FREE_RULE>("");
        return -1;
    }
    // Rules are removed by name, not by id. A failed removal is logged with the name, whereas a
    // bad name parameter is logged with an empty one.
    if (swRemovePortalFreeRuleByName(name) != 0) {
        logEvent<LOG_PORTAL_FAIL_DELETE_FREE_RULE>(static_cast<const char *>(name));
        return -1;
    }
    logEvent<LOG_PORTAL_DELETE_FREE_RULE>(static_cast<const char *>(name));
    return 0;
}
CLI_CMD(l_cmds, zux_cli_portalFreeRuleDel, CliMode::Config, "no portal free-rule {name:text}", "Remove a free rule");

int zux_cli_portalDelAuthedUser(ZuxEnv *env, ZuxParams *args) {
    uint8_t mac[6];
    // The macbin parameter arrives as six raw bytes rather than text, so no separators or case
    // have to be handled.
    if (zux_param_get_mem_n(args, "mac", mac, sizeof mac) != 0) return -1;
    if (swPortalDelAuthedUserByMac(mac) != 0) {
        zux_print(env, "the client is not associated\n");
        return -1;
    }
    return 0;
}
CLI_CMD(l_cmds, zux_cli_portalDelAuthedUser, CliMode::Config, "portal delete-user {mac:macbin}",
        "Log an authenticated client out");

int zux_cli_showPortalCfg(ZuxEnv *env, ZuxParams *) {
    PortalEntry e{};
    // These checks guard the table lookups below: types outside 1 to 3 or timeouts outside 1 to 5
    // would index past the arrays. An entry that fails them, or that redirects to an empty
    // address, prints nothing and returns -1.
    if (swGetPortalEntry(&e) != 0 || e.authType == 0 || e.authType > 3 || e.timeoutType == 0 || e.timeoutType > 5 ||
        (e.redirect == 1 && !e.redirectUrl[0]))
        return -1;
    static const char *const kAuth[] = {"", "No Authentication", "Local Password", "External Radius Server"};
    static const char *const kTime[] = {"", "1 Hours", "8 Hours", "24 Hours", "7 Days"};
    zux_printf(env, "\tAuthentication Type:\t%s\r\n", kAuth[e.authType]);
    char custom[40];
    std::snprintf(custom, sizeof custom, "Custom %02uD %02uH %02uM", unsigned(e.timeoutDays), unsigned(e.timeoutHours),
                  unsigned(e.timeoutMinutes));
    // Type 5 takes the custom text, so kTime is indexed with 1 to 4. One day, 12 hours and 30
    // minutes shows as "Custom 01D 12H 30M".
    zux_printf(env, "\tAuthentication Timeout:\t%s\r\n", e.timeoutType == 5 ? custom : kTime[e.timeoutType]);
    zux_printf(env, "\tRedirect:\t\t%s\r\n", e.redirect == 1 ? "Enable" : "Disable");
    if (e.redirect == 1) zux_printf(env, "\tRedirect URL:\t\t%s\r\n", e.redirectUrl);
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showPortalCfg, CliMode::Privileged, "show portal config", "Portal settings");

int zux_cli_showPortalLocalAccount(ZuxEnv *env, ZuxParams *) {
    PortalEntry e{};
    if (swGetPortalEntry(&e) != 0) return -1;
    // Shows that a local password is in use, with the mask in its place; the stored password is
    // not printed here.
    if (e.authType == PORTAL_AUTH_LOCAL)
        zux_printf(env, "\tPassword:\t\t%s\r\n", kMask);
    else
        zux_print(env, "\tLocal Password Authentication not enable\r\n");
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showPortalLocalAccount, CliMode::Privileged, "show portal local-account", "Local password login");

int zux_cli_showPortalRadius(ZuxEnv *env, ZuxParams *) {
    PortalEntry e{};
    if (swGetPortalEntry(&e) != 0) return -1;
    if (e.authType != PORTAL_AUTH_RADIUS) {
        zux_print(env, "\tExternal Radius Server Authentication not enable\r\n");
    } else if (e.radiusServer == 0) {
        zux_print(env, "\tRadius Server IP:\tPort:\tRadius Password:\tWeb Portal:");
    } else {
        zux_printf(env, "\tRadius Server IP:\t%s\r\n", l_dotted(e.radiusServer).c_str());
        zux_printf(env, "\tPort:\t\t\t%d\r\n", int(e.radiusPort));
        zux_printf(env, "\tRadius Password:\t%s\r\n", kMask);
        zux_printf(env, "\tWeb Portal:\t\t%s\r\n", e.webType == 1 ? "Local Web Portal" : "External Web Portal");
        if (e.webType == PORTAL_WEB_EXTERNAL) zux_printf(env, "\tExternal Web Portal URL:%s\r\n", e.externalUrl);
    }
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showPortalRadius, CliMode::Privileged, "show portal radius", "RADIUS login");

int zux_cli_showPortalLocalWeb(ZuxEnv *env, ZuxParams *) {
    PortalEntry e{};
    if (swGetPortalEntry(&e) != 0) return -1;
    // With RADIUS and an external page the guest does not see the local login page, so its title
    // and term are not shown. RADIUS with the local page still prints them.
    if (e.authType == PORTAL_AUTH_RADIUS && e.webType == PORTAL_WEB_EXTERNAL) {
        zux_print(env, "\tLocal Web Portal not enable\r\n");
        return 0;
    }
    zux_printf(env, "\tTitle:\t\t\t%s\r\n", e.title);
    zux_printf(env, "\tTerm of Use:\t\t%s\r\n", e.term);
    zux_printf(env, "\tDefault of accept:\t%s\r\n", e.accept == 1 ? "Accept" : "Not accept");
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showPortalLocalWeb, CliMode::Privileged, "show portal local-web", "Local login page");

int zux_cli_showPortalTimeout(ZuxEnv *env, ZuxParams *) {
    PortalEntry e{};
    if (swGetPortalEntry(&e) != 0) return -1;
    static const char *const kPre[] = {"", "1 Hour", "8 Hour", "1 Day", "7 Days"};
    // Other than show portal config, this command reports an unknown type as text and still
    // returns 0.
    if (e.timeoutType >= 1 && e.timeoutType <= 4)
        zux_printf(env, "\tPremode:\t%s\r\n", kPre[e.timeoutType]);
    else if (e.timeoutType == 5)
        zux_printf(env, "\tCustom:\t%02dDays %02dHour %02dMinute\r\n", int(e.timeoutDays), int(e.timeoutHours),
                   int(e.timeoutMinutes));
    else
        zux_print(env, "\ttimeout error\r\n");
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showPortalTimeout, CliMode::Privileged, "show portal time-out", "Session length");

int zux_cli_showPortalFreeRule(ZuxEnv *env, ZuxParams *args) {
    PortalFreeRuleTable t{};
    if (swGetPortalFreeRuleTable(&t) != 0) return -1;
    int32_t id = -1;
    // The id is optional: without it the whole table is listed and an empty table is still a
    // success. With it, -1 is returned if no rule has that id.
    const bool one = zux_param_get_int(args, "id", &id) == 0;
    zux_print(env, "\r\n");
    bool found = false;
    for (uint32_t i = 0; i < t.count; ++i) {
        if (one && t.rules[i].id != uint32_t(id)) continue;
        l_showRule(env, t.rules[i]);
        found = true;
    }
    return one && !found ? -1 : 0;
}
CLI_CMD(l_cmds, zux_cli_showPortalFreeRule, CliMode::Privileged, "show portal free-rule [{id:int}]", "Free rules");

int zux_cli_showPortalFreeRuleRange(ZuxEnv *env, ZuxParams *args) {
    PortalFreeRuleTable t{};
    if (swGetPortalFreeRuleTable(&t) != 0) return -1;
    uint32_t from = 0, to = 0;
    zux_param_get_uint(args, "idFrom", &from);
    zux_param_get_uint(args, "idTo", &to);
    // The ends may come in either order and both are included: 9 and 3 list rules 3 to 9. A
    // missing end counts as 0.
    if (from > to) std::swap(from, to);
    zux_print(env, "\r\n");
    for (uint32_t i = 0; i < t.count; ++i)
        if (t.rules[i].id >= from && t.rules[i].id <= to) l_showRule(env, t.rules[i]);
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showPortalFreeRuleRange, CliMode::Privileged,
        "show portal free-rule range {idFrom:uint} {idTo:uint}", "Free rules by id range");

int zux_cli_showPortalUserList(ZuxEnv *env, ZuxParams *) {
    // The heading goes out before the list is fetched, so it appears even when the command then
    // fails.
    zux_print(env, "\r\nAuthed User List\r\n");
    return swPortalShowUserList(env) == 0 ? 0 : -1;
}
CLI_CMD(l_cmds, zux_cli_showPortalUserList, CliMode::Privileged, "show portal user-list", "Authenticated clients");

int zux_cli_showPortalSSID(ZuxEnv *env, ZuxParams *) {
    zux_print(env, "\r\nPortal wireless SSID\r\n");
    return swPortalShowSsidList(env) == 0 ? 0 : -1;
}
CLI_CMD(l_cmds, zux_cli_showPortalSSID, CliMode::Privileged, "show portal ssid", "SSIDs with the portal on");

namespace {

// Writes the settings as commands that can be entered again. Texts go through l_word so that they
// come back as a single argument, and the lines must follow the syntax given to CLI_CMD above.
void ucPortal_setCfg(ZuxEnv *env, const PortalEntry &e) {
    const bool external = e.authType == PORTAL_AUTH_RADIUS && e.webType == PORTAL_WEB_EXTERNAL;
    if (e.authType == PORTAL_AUTH_LOCAL)
        zux_printf(env, "portal auth-type local-account %s", l_word(e.password, 32).c_str());
    if (e.authType == PORTAL_AUTH_RADIUS) {
        // The order of the parts follows the radius command: address, port, secret and then the
        // optional external address. The address is converted from host order by l_dotted.
        std::string line = "portal auth-type radius " + l_dotted(e.radiusServer) + " " + std::to_string(e.radiusPort) +
                           " " + l_word(e.radiusSecret, 32);
        if (external) line.append(" ").append(l_word(e.externalUrl, 256));
        zux_print(env, line.c_str());
    }
    if (e.timeoutType == 1) zux_print(env, "portal time-out predefined 1HOUR");
    if (e.timeoutType == 3) zux_print(env, "portal time-out predefined 24HOURS");
    if (e.timeoutType == 4) zux_print(env, "portal time-out predefined 7DAYS");
    if (e.timeoutType == 5)
        zux_printf(env, "portal time-out custom %02d/%02d/%02d", int(e.timeoutDays), int(e.timeoutHours),
                   int(e.timeoutMinutes));
    if (e.redirect == 1) zux_printf(env, "portal redirect %s", l_word(e.redirectUrl, 256).c_str());
    // Title, term and accept belong to the local login page, so they are left out when an external
    // page is used.
    if (external) return;
    if (e.title[0]) zux_printf(env, "portal local-web title %s", l_word(e.title, 32).c_str());
    if (e.term[0]) zux_printf(env, "portal local-web term %s", l_word(e.term, 1024).c_str());
    if (e.accept) zux_print(env, "portal local-web acceptterm enable");
}

// One line for each rule, built up from the fields that are set. Fields left out rely on the add
// command starting a new rule from zeroes: a rule without "status enable" comes back with status
// 0.
void ucPortal_setFreeRuleCfg(ZuxEnv *env, const PortalFreeRuleTable &t) {
    for (uint32_t i = 0; i < t.count; ++i) {
        const PortalFreeRuleEntry &r = t.rules[i];
        std::string line = "portal free-rule " + l_word(r.name, 32);
        if (r.srcIp[0]) line += std::string(" src-ip ") + r.srcIp;
        if (r.srcIp[0] && r.srcMask) line += " src-mask " + std::to_string(r.srcMask);
        if (r.dstIp[0]) line += std::string(" dst-ip ") + r.dstIp;
        if (r.dstIp[0] && r.dstMask) line += " dst-mask " + std::to_string(r.dstMask);
        if (r.srcMac[0]) line += std::string(" src-mac ") + r.srcMac;
        if (r.dstPort) line += " dst-port " + std::to_string(r.dstPort);
        if (r.status == 1) line += " status enable";
        zux_print(env, line.c_str());
    }
}

}  // namespace

int zux_portal_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args) {
    int32_t type = -1;
    zux_param_get_int(ptr_args, "config_type", &type);
    if (type != 1) return -1;
    PortalEntry e{};
    PortalFreeRuleTable t{};
    // Settings and free rules are read separately, so a failed read of one leaves out its lines
    // while the other is still printed. The return value is 1 in either case.
    if (swGetPortalEntry(&e) == 0) ucPortal_setCfg(ptr_env, e);
    if (swGetPortalFreeRuleTable(&t) == 0) ucPortal_setFreeRuleCfg(ptr_env, t);
    return 1;
}
ZUX_HANDLER_DOC(l_producer, zux_portal_config_get, "config_type:int", "1 its lines of the running configuration printed; -1 config_type missing or not 1");

int portalCliRegister() {
    cmdRegister(ZUX_MOD_PORTAL, l_producer);
    // The printer is given by name, not by pointer, so this text must match the handler name in
    // l_producer. Renaming the function means changing it here too.
    cli_running_config_register(kCoreProcess, ZUX_MOD_PORTAL, "zux_portal_config_get", 50);
    // The return value reflects the registration of the commands; the two calls before it do not
    // influence it.
    return cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
}

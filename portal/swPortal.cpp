/*
 * Keeps the captive portal's state: which SSID and interface pairs need a login, and which clients
 * have one, and mirrors both to the module through the portal_notify calls. Notification handlers
 * turn WLAN, web-server and management-IP events into rule and setting changes. A login runs from
 * swPortalAuthenticate through the configured authentication type into _portal_addAuthedUser, and
 * a periodic timer later ages the entry out. Entries sit in a list for walking and in a hash for
 * lookup, and both must change together under the one mutex. swPortalInit has to run first, since
 * it creates the mutex, pool, hash and rule table.
 */
#include "portal/swPortal.h"

#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cli_core.h"
#include "core/debugSwitch.h"
#include "core/events.h"
#include "core/jsonPrint.h"
#include "core/logCodes.h"
#include "core/palLock.h"
#include "core/sysTime.h"
#include "pal/clock.h"
#include "pal/conv.h"
#include "pal/notify.h"
#include "pal/pal.h"
#include "pal/timer.h"
#include "platform/swSys.h"
#include "monitor/swMonitoringClient.h"
#include "portal/portalCli.h"
#include "portal/portalCtl.h"
#include "portal/portalNotify.h"
#include "portal/portalWeb.h"
#include "portal/radiusTask.h"
#include "portal/portalDbg.h"

namespace {

// Each client entry is a block from pool that is linked into authed and indexed by hash at the
// same time. The pool, hash and rules pointers stay null until swPortalInit fills them, which is
// why entry points test them before use.
struct PortalCore {
    PalMutex mutex = nullptr;  // "swPortal_mutex", taken again by its holder
    // Host byte order: swPortalMgmtIpNotify prints the top byte as the first octet.
    uint32_t devIp = 0;
    uint16_t httpPort = 0;
    PortalVelacsInfo velacs{};
    uint32_t maxAuthed = 0;
    PortalListNode authed{};
    PortalMemPool *pool = nullptr;
    PortalHashTable *hash = nullptr;
    PortalRuleTable *rules = nullptr;
    int ageingTimer = -1;
};
PortalCore g_core;

// The cast holds only while the list node is the first member of PortalAuthedNode; moving it would
// break each list walk here.
PortalAuthedNode *l_node(PortalListNode *n) { return reinterpret_cast<PortalAuthedNode *>(n); }

// The MAC's hash seeds the hash of the interface name, so the same MAC on two interfaces is two
// separate keys. Both hash callbacks go through here, because an element and a key that match must
// produce the same value.
uint32_t l_keyHash(const PortalAuthedUser &u) {
    return portalUtilHash(u.ifName, sizeof u.ifName, portalUtilHash(u.mac, sizeof u.mac, 0));
}

uint32_t _portalAuthedNodeHash(const void *element) { return l_keyHash(static_cast<const PortalAuthedNode *>(element)->user); }
uint32_t _portalAuthedKeyHash(const void *key) { return l_keyHash(*static_cast<const PortalAuthedUser *>(key)); }
// Returns nonzero for a match, the reverse of memcmp. It compares the same two fields that
// l_keyHash covers; the SSID is not part of the identity.
int _portalAuthedKeyCompare(const void *element, const void *key) {
    const PortalAuthedUser &a = static_cast<const PortalAuthedNode *>(element)->user;
    const PortalAuthedUser &k = *static_cast<const PortalAuthedUser *>(key);
    return std::memcmp(a.mac, k.mac, 6) == 0 && std::strncmp(a.ifName, k.ifName, sizeof a.ifName) == 0;
}

// Keys hash over the whole zero-padded ifName field.
PortalAuthedUser l_key(const uint8_t mac[6], const char *ifName) {
    PortalAuthedUser k{};
    std::memcpy(k.mac, mac, 6);
    std::memcpy(k.ifName, ifName, strnlen(ifName, sizeof k.ifName));  // the rest stays zero
    return k;
}

void l_macText(const uint8_t *m, char out[18]) {
    std::snprintf(out, 18, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

// An interface name of 16 characters fills its field without a terminator, so it is copied into a
// string before it goes to calls that expect C text.
std::string l_ifName(const char *field) { return std::string(field, strnlen(field, 16)); }

// Tells the module about the entry and remembers a failure in kernelStale, which the ageing timer
// uses to resend authenticated entries.
int l_sendUser(PortalAuthedNode *n) {
    const std::string ifName = l_ifName(n->user.ifName);
    const int rc = portal_notifyAddUser(n->user.mac, ifName.c_str(), n->user.status);
    n->kernelStale = rc != 0;
    return rc;
}

PortalAuthedNode *l_find(const uint8_t mac[6], const char *ifName) {
    const PortalAuthedUser key = l_key(mac, ifName);
    return static_cast<PortalAuthedNode *>(portalHashFind(g_core.hash, &key));
}

// Takes an entry out of the table and then tells the module. The caller holds the mutex and must
// not touch n afterwards. The entry is gone even when the notification fails; only the logged
// event differs.
void l_remove(PortalAuthedNode *n) {
    char mac[18];
    l_macText(n->user.mac, mac);
    portalListUnlink(&n->node);
    portalHashRemove(g_core.hash, n);
    // The notification below still needs the MAC, interface and status after the node has gone
    // back to the pool, so they are copied first.
    const PortalAuthedUser user = n->user;
    portal_app_mem_free(g_core.pool, n);
    const std::string ifName = l_ifName(user.ifName);
    if (portal_notifyDelUser(user.mac, ifName.c_str(), user.status) == 0)
        logEvent<LOG_PORTAL_UNAUTHED_USER>(mac);
    else
        logEvent<LOG_PORTAL_FAIL_UNAUTH_USER>(mac);
}

// Gives the position of the exact SSID and interface pair, or -1. The caller holds the mutex and
// has checked that the rule table exists.
int l_ruleIndex(const char *ssid, const char *ifName) {
    for (uint32_t i = 0; i < g_core.rules->count; ++i) {
        const PortalRule &r = g_core.rules->rules[i];
        if (std::strncmp(r.ssid, ssid, 32) == 0 && std::strncmp(r.ifName, ifName, 16) == 0) return int(i);
    }
    return -1;
}

// Lengths of exactly 32 and 16 are accepted because they fit the compared widths. Anything longer
// would be cut when stored and could then match a different rule.
bool l_ruleArgsOk(const char *ssid, const char *ifName) {
    return ssid && ifName && std::strlen(ssid) <= 32 && std::strlen(ifName) <= 16;
}

// Clients of a removed rule: every entry on its interface that no remaining
// rule covers. The module forgot the rule, so such a client must log in anew.
void _portal_delRuleUsers(const PortalRule &rule) {
    for (PortalListNode *n = portalListFirst(&g_core.authed), *next; n; n = next) {
        // The successor is read before l_remove can free the current node.
        next = portalListNext(n);
        PortalAuthedNode *a = l_node(n);
        if (std::strncmp(a->user.ifName, rule.ifName, 16) != 0) continue;
        // The rule must already be out of the table here, otherwise the lookup would still find
        // it. With rules A and B on one interface and A removed, clients on A go, clients on B
        // stay, and clients on an SSID with no rule there go too.
        if (std::strncmp(a->user.ssid, rule.ssid, 32) == 0 || l_ruleIndex(a->user.ssid, rule.ifName) < 0) l_remove(a);
    }
}

}  // namespace

int swPortalSetHttpPort(uint16_t port) {
    PalLock lock(g_core.mutex);
    // An unchanged port is accepted without another notification or log event.
    if (port == g_core.httpPort) return 0;
    g_core.httpPort = port;
    if (portal_notifySetHttpPort(port) != 0) {
        logEvent<LOG_PORTAL_FAIL_SET_WEB_PORT>(int(port));
        return -1;
    }
    logEvent<LOG_PORTAL_SET_WEB_PORT>(int(port));
    return 0;
}

int swPortalGetHttpPort(uint16_t *port) {
    if (!port) return -1;
    PalLock lock(g_core.mutex);
    *port = g_core.httpPort;
    return 0;
}

// Both notifications are sent, but the result reports only the second one, to the kernel.
int swPortalSetDevIp(uint32_t ip) {
    PalLock lock(g_core.mutex);
    g_core.devIp = ip;
    portal_notifySetPortalDevIp(ip);
    return portal_notifySetKernelDevIp(ip);
}

int swPortalGetDevIp(uint32_t *ip) {
    if (!ip) return -1;
    PalLock lock(g_core.mutex);
    *ip = g_core.devIp;
    return 0;
}

int swPortalSetDevMac() {
    uint8_t mac[6] = {};
    // Only the low byte of the result decides whether the MAC was read.
    if ((swSysGetDefaultMac(mac) & 0xFF) != 0) return -1;
    return portal_notifySetDevMac(mac);
}

int swPortalSetVelacsIp(uint32_t ipNet) {
    PalLock lock(g_core.mutex);
    // The address arrives in network byte order and is kept in host order, which is also how
    // swPortalGetVelacsInfo returns it.
    g_core.velacs.ip = ntohl(ipNet);
    return 0;
}

int swPortalSetVelacsPort(uint16_t port) {
    PalLock lock(g_core.mutex);
    g_core.velacs.port = port;
    return 0;
}

int swPortalSetVelacsManageMode(uint16_t mode) {
    PalLock lock(g_core.mutex);
    g_core.velacs.manageMode = mode;
    return 0;
}

int swPortalGetVelacsInfo(uint32_t *manageMode, uint32_t *ip, uint16_t *port) {
    if (!manageMode || !ip || !port) return -1;
    // One lock spans the three reads, so the caller cannot get a mix of values from before and
    // after a setter ran.
    PalLock lock(g_core.mutex);
    *manageMode = g_core.velacs.manageMode;
    *ip = g_core.velacs.ip;
    *port = g_core.velacs.port;
    return 0;
}

int portal_api_addRule(const char *ssid, const char *ifName, uint8_t radioId) {
    if (!l_ruleArgsOk(ssid, ifName) || !g_core.rules) return -1;
    // The upper four bits of radioId pick the band: 0x21 gives 2 and so band 0, while 0x50 gives 5
    // and so band 1, as does any other value.
    const uint32_t band = (radioId >> 4) == 2 ? 0 : 1;
    PalLock lock(g_core.mutex);
    PortalRuleTable &t = *g_core.rules;
    if (t.count >= PORTAL_RULE_MAX) {
        PORTAL_ERR("rule list is full, add fail\r\n");
        logEvent<LOG_PORTAL_SSID_FULL_CANNOT_ENABLE>();
        return -1;
    }
    // Adding a rule that is already there succeeds without telling the module again, and the
    // stored band keeps its first value.
    if (l_ruleIndex(ssid, ifName) >= 0) {
        logEvent<LOG_PORTAL_SSID_EXIST_ENABLE>(ssid);
        return 0;
    }
    PortalRule &r = t.rules[t.count++];
    r = {};
    std::memcpy(r.ssid, ssid, strnlen(ssid, 32));  // r is zeroed
    std::memcpy(r.ifName, ifName, strnlen(ifName, sizeof r.ifName));
    r.band = band;
    portal_notifyAddRule(ssid, ifName, band);
    logEvent<LOG_PORTAL_ENABLE_SSID>(ssid);
    return 0;
}

int portal_api_delRule(const char *ssid, const char *ifName) {
    if (!l_ruleArgsOk(ssid, ifName) || !g_core.rules) return -1;
    PalLock lock(g_core.mutex);
    PortalRuleTable &t = *g_core.rules;
    const int i = l_ruleIndex(ssid, ifName);
    // Removing a rule that does not exist counts as success, so callers may repeat the call.
    if (i < 0) return 0;
    // The shift below overwrites this slot, and the client cleanup still needs the rule's names.
    const PortalRule removed = t.rules[i];
    // Closes the gap so that the used slots stay contiguous and in order. With count 4 and i 1,
    // slot 2 moves to 1 and slot 3 to 2; then slot 3 is cleared and count becomes 3.
    for (uint32_t j = uint32_t(i); j + 1 < t.count; ++j) t.rules[j] = t.rules[j + 1];
    t.rules[--t.count] = {};
    portal_notifyDelRule(ssid, ifName);
    // Runs last because it asks the reduced table which clients are still covered.
    _portal_delRuleUsers(removed);
    logEvent<LOG_PORTAL_DISABLE_SSID>(ssid);
    return 0;
}

int swPortalIsRule(const char *ssid, const char *ifName) {
    if (!ssid || !ifName || !g_core.rules) return 0;
    PalLock lock(g_core.mutex);
    return l_ruleIndex(ssid, ifName) >= 0 ? 1 : 0;
}

// When several SSIDs share the interface, the first rule in table order supplies the band. Names
// shorter than two characters are refused, and band is left untouched on failure.
int swPortalGetRuleBand(const char *ifName, uint32_t *band) {
    if (!ifName || !band || std::strlen(ifName) < 2 || !g_core.rules) return -1;
    PalLock lock(g_core.mutex);
    for (uint32_t i = 0; i < g_core.rules->count; ++i) {
        if (std::strncmp(g_core.rules->rules[i].ifName, ifName, 16) == 0) {
            *band = g_core.rules->rules[i].band;
            return 0;
        }
    }
    return -1;
}

int swPortalShowSsidList(ZuxEnv *env) {
    if (!g_core.rules) return -1;
    PalLock lock(g_core.mutex);
    for (uint32_t i = 0; i < g_core.rules->count; ++i) zux_printf(env, "\t%s\r\n", g_core.rules->rules[i].ssid);
    return 0;
}

// Inserts a client or refreshes the one with the same MAC and interface. It returns 0 once the
// entry is in the table, even if the module could not be told; the failure stays marked in
// kernelStale.
int _portal_addAuthedUser(const PortalAuthedUser *user) {
    if (!user || !g_core.hash) return -1;
    PalLock lock(g_core.mutex);
    char mac[18];
    l_macText(user->mac, mac);
    // Rebuilding the key zeroes whatever follows the name's terminator in the caller's field. The
    // hash covers the whole field, so stray bytes there would make an existing entry impossible to
    // find.
    const PortalAuthedUser key = l_key(user->mac, user->ifName);
    if (auto *n = static_cast<PortalAuthedNode *>(portalHashFind(g_core.hash, &key))) {
        // A caller may pass the stored entry itself to have it sent again; copying it onto itself
        // is pointless and memcpy does not allow overlap. Otherwise the caller's elapsed time is
        // taken over, so a new login that passes 0 restarts the session clock.
        if (&n->user != user) {
            n->user.status = user->status;
            n->user.timeout = user->timeout;
            n->user.elapsed = user->elapsed;
            n->user.report = user->report;
            n->user.band = user->band;
            std::memcpy(n->user.ssid, user->ssid, sizeof n->user.ssid);
        }
        l_sendUser(n);
        return 0;
    }
    auto *n = static_cast<PortalAuthedNode *>(portal_app_mem_alloc(g_core.pool));
    if (!n) {
        logEvent<LOG_PORTAL_FAIL_ADD_AUTHED_USER>(mac);
        PORTAL_ERR("portal_app_mem_alloc(): authedPool fail\r\n");
        return -1;
    }
    // Clearing the block gives elapsed 0, a zero-padded name and a clear kernelStale, whatever the
    // pool block held before.
    std::memset(n, 0, sizeof *n);
    std::memcpy(n->user.mac, user->mac, 6);
    std::memcpy(n->user.ifName, key.ifName, sizeof n->user.ifName);
    std::memcpy(n->user.ssid, user->ssid, sizeof n->user.ssid);
    n->user.ssid[32] = '\0';
    n->user.band = user->band;
    // A new entry takes its timeout from the configuration and is marked for reporting; the
    // caller's timeout, elapsed and report values count only when an existing entry is refreshed.
    n->user.timeout = ucGetPortalTimeoutSecs();
    n->user.status = user->status;
    n->user.report = 1;
    // The hash comes before the list, so on failure the block can go straight back to the pool
    // with nothing to unlink.
    if (portalHashInsert(g_core.hash, n) != 0) {
        portal_app_mem_free(g_core.pool, n);
        logEvent<LOG_PORTAL_FAIL_ADD_AUTHED_USER>(mac);
        return -1;
    }
    portalListPushBack(&g_core.authed, &n->node);
    if (l_sendUser(n) == 0)
        logEvent<LOG_PORTAL_ADD_AUTHED_USER>(mac);
    else
        logEvent<LOG_PORTAL_FAIL_ADD_AUTHED_USER>(mac);
    return 0;
}

// Returns 0 whether or not an entry matched, so success does not show that something was removed.
int _portal_delAuthedUser(const PortalAuthedUser *key) {
    if (!key || !g_core.hash) return 0;
    PalLock lock(g_core.mutex);
    if (PortalAuthedNode *n = l_find(key->mac, key->ifName)) l_remove(n);
    return 0;
}

int swPortalDelAuthedUserForVelacs(const uint8_t mac[6], const char *ifName) {
    if (!mac || !ifName) return -1;
    PortalAuthedUser key = l_key(mac, ifName);
    return _portal_delAuthedUser(&key);
}

int swPortalDelAuthedUserByMac(const uint8_t mac[6]) {
    if (!mac || !g_core.hash) return -1;
    PalLock lock(g_core.mutex);
    char ssid[33] = {}, ifName[17] = {};
    // The caller knows only the MAC, so the interface half of the key comes from the client's
    // current SSID lookup; if that fails nothing is removed.
    if (sw_get_SSID(mac, ssid, ifName) != 0) return -1;
    if (PortalAuthedNode *n = l_find(mac, ifName)) l_remove(n);
    return 0;
}

// The SSID must be non-null but takes no part in the lookup, which goes by MAC and interface.
// Waiting and unauthenticated entries answer 0, as does an unknown client.
int swPortalIsUserAuthed(const uint8_t mac[6], const char *ssid, const char *ifName) {
    if (!mac || !ssid || !ifName || !g_core.hash) return 0;
    PalLock lock(g_core.mutex);
    const PortalAuthedNode *n = l_find(mac, ifName);
    return n && n->user.status == PORTAL_USER_AUTHED ? 1 : 0;
}

int swPortalGetUserElapsed(const uint8_t mac[6], const char *ssid, const char *ifName, uint32_t *elapsed) {
    if (!mac || !ssid || !ifName || !elapsed || !g_core.hash) return -1;
    PalLock lock(g_core.mutex);
    const PortalAuthedNode *n = l_find(mac, ifName);
    if (!n) return -1;
    *elapsed = n->user.elapsed;
    return 0;
}

// Prints as JSON the clients whose report flag is set and clears the flag, so a client appears
// once until a login sets it again. The mutex covers only the building of the list; printing runs
// after it is released by this function.
int velacsShowUserList(ZuxEnv *env) {
    if (!env) return 0;
    cJSON *list = cJSON_CreateArray();
    if (!list) return -1;
    int rc = 0;
    {
        PalLock lock(g_core.mutex);
        for (PortalListNode *p = portalListFirst(&g_core.authed); p; p = portalListNext(p)) {
            PortalAuthedUser &u = l_node(p)->user;
            if (u.report != 1) continue;
            uint32_t now = 0;
            if ((swSysTimeGetUtcSeconds(&now) & 0xFF) != 0) {
                std::printf("<portal>[cs debug]%s(): %d  -> get current time error\r\n", __func__, __LINE__);
                rc = -1;
                break;
            }
            char mac[18];
            l_macText(u.mac, mac);
            cJSON *o = cJSON_CreateObject();
            cJSON_AddItemToObject(o, "clientMac", cJSON_CreateString(mac));
            cJSON_AddItemToObject(o, "ssid", cJSON_CreateString(u.ssid));
            cJSON_AddItemToObject(o, "radioId", cJSON_CreateNumber(u.band));
            // Working in double avoids unsigned wraparound when elapsed exceeds the clock value.
            // With now 1000 and elapsed 100 the start is 900.
            cJSON_AddItemToObject(o, "startTime", cJSON_CreateNumber(double(now) - u.elapsed));
            cJSON_AddItemToObject(o, "endTime", cJSON_CreateNumber(double(now) + u.timeout));
            cJSON_AddItemToArray(list, o);
            u.report = 0;
        }
    }
    if (rc == 0) httpJsonPrint(env, list);
    cJSON_Delete(list);
    return rc;
}

int swPortalShowUserList(ZuxEnv *env) {
    if (!g_core.hash) return -1;
    PalLock lock(g_core.mutex);
    for (PortalListNode *p = portalListFirst(&g_core.authed); p; p = portalListNext(p)) {
        const PortalAuthedUser &u = l_node(p)->user;
        const char *status = u.status == PORTAL_USER_AUTHED ? " Authed " : u.status == PORTAL_USER_UNAUTHED ? "Unauthed" : "Waiting ";
        const uint32_t e = u.elapsed;
        // Splits the seconds by successive remainders: 93784 prints as 1 day, 2 hours, 3 minutes
        // and 4 seconds.
        zux_printf(env, "\t%02x:%02x:%02x:%02x:%02x:%02x\t%s\t\tstatus(%s)\t%02d Days %02d Hours %02d Minutes %02d Seconds\r\n",
                   u.mac[0], u.mac[1], u.mac[2], u.mac[3], u.mac[4], u.mac[5], u.ssid, status, int(e / 86400),
                   int(e % 86400 / 3600), int(e % 3600 / 60), int(e % 60));
    }
    return 0;
}

int swPortalClearFreeRules() {
    if (!g_core.mutex) return 0;  // the portal never started: no rules to clear
    PalLock lock(g_core.mutex);
    auto *t = static_cast<PortalFreeRuleTable *>(pal_alloc(sizeof(PortalFreeRuleTable), "portal"));
    if (!t) return -1;
    if (ucGetPortalFreeRuleTable(t) != 0) {
        pal_free(t);
        return -1;
    }
    // The loop walks a private copy of the table, so removing rules by id does not disturb the
    // iteration.
    for (uint32_t i = 0; i < t->count; ++i) swRemovePortalFreeRuleById(t->rules[i].id);
    pal_free(t);
    return 0;
}

// Looks the address up in the kernel's ARP table. The mac output is written only on a match; an
// unknown address or an unreadable file gives -1.
int pPortal_getMacByIp(const char *ip, uint8_t mac[6]) {
    if (!ip || !mac) return -1;
    FILE *f = std::fopen("/proc/net/arp", "r");
    if (!f) {
        std::printf("<portal>[error]%s(): %d  -> open /proc/net/arp fail\r\n", __func__, __LINE__);
        return -1;
    }
    char line[256];
    int rc = -1;
    // The first line holds the column titles and is read away before parsing starts.
    if (std::fgets(line, sizeof line, f)) {
        char addr[64], hw[64];
        // Of the six columns only the first, the IP address, and the fourth, the hardware address,
        // are stored. Suppressed fields do not count, so a complete row yields 2.
        while (rc != 0 && std::fscanf(f, "%63s %*s %*s %63s %*s %*s\n", addr, hw) == 2) {
            unsigned b[6];
            if (std::strncmp(addr, ip, 16) == 0 &&
                std::sscanf(hw, "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) == 6) {
                for (int i = 0; i < 6; ++i) mac[i] = uint8_t(b[i]);
                rc = 0;
            }
        }
    }
    std::fclose(f);
    return rc;
}

// Ages the entries by one tick. A waiting entry becomes unauthenticated once elapsed has passed
// 59, and an unauthenticated one is removed once it has passed 299. The counter is not reset
// between the two, so the second limit includes the waiting time.
void swPortalAgeingTimer(void *) {
    PalLock lock(g_core.mutex);
    for (PortalListNode *p = portalListFirst(&g_core.authed), *next; p; p = next) {
        next = portalListNext(p);
        PortalAuthedNode *n = l_node(p);
        PortalAuthedUser &u = n->user;
        switch (u.status) {
        case PORTAL_USER_WAITING:
            if (u.elapsed > 59) {
                u.status = PORTAL_USER_UNAUTHED;
                l_sendUser(n);
            } else {
                u.elapsed += PORTAL_AGEING_SECONDS;
            }
            break;
        case PORTAL_USER_UNAUTHED:
            if (u.elapsed > 299)
                l_remove(n);
            else
                u.elapsed += PORTAL_AGEING_SECONDS;
            break;
        // Authenticated clients are handled here. Time is added before the comparison, so the
        // entry goes on the very tick that reaches its timeout.
        default:
            u.elapsed += PORTAL_AGEING_SECONDS;
            if (u.elapsed >= u.timeout) {
                l_remove(n);
                logEvent<LOG_PORTAL_AUTHED_USER_TIMEOUT>();
                // The node has been freed, so the resend check below must be skipped.
                continue;
            }
            // A client the module never heard of would be held there while
            // this table says it may pass: tell the module again.
            if (n->kernelStale) l_sendUser(n);
            break;
        }
    }
}

void swPortalWebServerCtlNotify(void *payload) {
    if (!payload) return;
    WebServerCtl ctl;
    std::memcpy(&ctl, payload, sizeof ctl);
    swPortalSetHttpPort(ctl.httpPort);
}

void swPortalSsidPortalNotify(void *payload) {
    if (!payload) return;
    WlanSsidNotifyMsg m;
    std::memcpy(&m, payload, sizeof m);
    // The copy gets a terminator because the rule functions measure the SSID with strlen, and the
    // sender may have filled the field completely.
    m.essid[32] = '\0';
    const std::string ifName = l_ifName(m.ifname);
    if (m.op == NOTIFY_WLAN_SSID_PORTAL_ON)
        portal_api_addRule(m.essid, ifName.c_str(), m.radioID);
    else if (m.op == NOTIFY_WLAN_SSID_PORTAL_OFF)
        portal_api_delRule(m.essid, ifName.c_str());
}

void swPortalSsidNotify(void *payload) {
    if (!payload) return;
    WlanSsidNotifyMsg m;
    std::memcpy(&m, payload, sizeof m);
    m.essid[32] = m.oldEssid[32] = '\0';
    const std::string ifName = l_ifName(m.ifname);
    // Held across the removal and the addition so that no other thread sees the interface between
    // the two rules. The functions called inside take the mutex again, which its holder may do.
    PalLock lock(g_core.mutex);
    if (m.op == NOTIFY_WLAN_SSID_CHANGE && swPortalIsRule(m.oldEssid, ifName.c_str())) {
        // A renamed SSID keeps its portal only if the old name had a rule. Dropping the old rule
        // also drops its clients, so they must log in again under the new name.
        portal_api_delRule(m.oldEssid, ifName.c_str());
        portal_api_addRule(m.essid, ifName.c_str(), m.radioID);
    } else if (m.op == NOTIFY_WLAN_SSID_DELETE && swPortalIsRule(m.essid, ifName.c_str())) {
        portal_api_delRule(m.essid, ifName.c_str());
    }
}

void swPortalMgmtIpNotify(void *payload) {
    if (!payload) return;
    uint32_t ip;
    std::memcpy(&ip, payload, sizeof ip);
    char text[16];
    // The address is in host order: 0xC0A80001 gives 192.168.0.1. The longest text is 15
    // characters, which with the terminator fills the buffer.
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", int(ip >> 24), int(ip >> 16 & 0xFF), int(ip >> 8 & 0xFF),
                  int(ip & 0xFF));
    if (swPortalSetDevIp(ip) == 0)
        logEvent<LOG_PORTAL_SET_DEVICE_IP>(text);
    else
        logEvent<LOG_PORTAL_FAIL_SET_DEVICE_IP>(text);
}

// Sets up the portal and returns -1 when the mutex, pool, hash or rule table cannot be created. A
// failed timer is only logged: the portal still starts, but entries then do not age.
int swPortalInit() {
    if (!g_core.mutex) g_core.mutex = pal_mutex_create("swPortal_mutex");  // a second start-up keeps it
    if (!g_core.mutex) return -1;
    ucPortalInit();
    portalCliRegister();
    portalHttpRegister();
    portalVelacsRegister();
    portalVelacsKernelRegister();
    // The socket is opened before the first settings are sent to the module further down.
    portal_notifySocketOpen();
    notify_reg(NOTIFY_WEB_SERVER_CTL, swPortalWebServerCtlNotify, 10);
    notify_reg(NOTIFY_WLAN_SSID_PORTAL, swPortalSsidPortalNotify, 10);
    notify_reg(NOTIFY_WLAN_SSID, swPortalSsidNotify, 10);
    notify_reg(NOTIFY_MGMT_IP_CHANGE, swPortalMgmtIpNotify, 10);
    // The module learns the web port and the device MAC first.
    swPortalSetHttpPort(80);
    swPortalSetDevMac();
    g_core.maxAuthed = PORTAL_AUTHED_MAX;
    portalListInit(&g_core.authed);
    // The pool is sized for PORTAL_AUTHED_MAX entries; when it has no block left,
    // _portal_addAuthedUser refuses the client.
    g_core.pool = portalMemPoolCreate("authedPool", sizeof(PortalAuthedNode), PORTAL_AUTHED_MAX);
    if (!g_core.pool) {
        logEvent<LOG_PORTAL_INIT_FAIL>();
        PORTAL_ERR("creat authed mem pool fail\r\n");
        return -1;
    }
    g_core.hash = portalHashNewDefault(_portalAuthedNodeHash, _portalAuthedKeyHash, _portalAuthedKeyCompare);
    if (!g_core.hash) {
        logEvent<LOG_PORTAL_INIT_FAIL>();
        PORTAL_ERR("create authed hash fail.\r\n");
        return -1;
    }
    // The interval is the same constant that the timer adds to elapsed on each tick, which keeps
    // elapsed in real seconds. Change them together.
    TimerInterval every{PORTAL_AGEING_SECONDS, 0};
    g_core.ageingTimer = add_timer(&every, swPortalAgeingTimer, nullptr, -1);
    if (g_core.ageingTimer < 0)
        logEvent<LOG_PORTAL_FAIL_ADD_TIMER>();
    else
        logEvent<LOG_PORTAL_ADD_TIMER>();
    g_core.rules = static_cast<PortalRuleTable *>(pal_calloc(1, sizeof(PortalRuleTable), "portal"));
    if (!g_core.rules) {
        logEvent<LOG_PORTAL_INIT_FAIL>();
        PORTAL_ERR("create authed hash fail.\r\n");
        return -1;
    }
    g_core.rules->capacity = PORTAL_RULE_MAX;
    logEvent<LOG_PORTAL_INIT_OK>();
    return 0;
}

// Sets need to 1 only when a rule covers the client's current SSID and interface and the client is
// not authenticated there. A malformed MAC or a failed SSID lookup returns -1.
int swPortalNeedAuth(const char *clientMAC, int *need) {
    if (!clientMAC || !need) return -1;
    uint8_t mac[6];
    char ssid[33] = {}, ifName[17] = {};
    if (str2ether(clientMAC, mac) != 0 || sw_get_SSID(mac, ssid, ifName) != 0) return -1;
    *need = 0;
    PalLock lock(g_core.mutex);
    if (swPortalIsRule(ssid, ifName) == 1) {
        const PortalAuthedNode *n = g_core.hash ? l_find(mac, ifName) : nullptr;
        *need = !n || n->user.status != PORTAL_USER_AUTHED;
    }
    return 0;
}

namespace {

// The RADIUS client's answer for the MAC, asked once a second; the portal
// stays locked meanwhile, as ageing and events must not see a half-made login.
int l_radiusOutcome(const uint8_t mac[6], const char *username, const char *password, int *outcome) {
    // Missing credentials are sent as empty strings rather than null pointers.
    radius_api_send_access_request(mac, username ? username : "", password ? password : "");
    *outcome = RADIUS_RESULT_PENDING;
    // Each poll is preceded by a one-second sleep, so the wait is about six seconds at most. If no
    // answer has come by then, the function returns 0 with the outcome still pending, which the
    // caller treats as not logged in.
    for (int polls = 0; polls < 6 && *outcome == RADIUS_RESULT_PENDING; ++polls) {
        plat_sleep(1);
        int answer = 0;
        // No row for this MAC means there is no request left to wait for, so the login is given up
        // with an error.
        if (radius_api_get_access_result(mac, &answer) != 0) return -1;
        switch (answer) {
        case RADIUS_RESULT_ACCEPT:
        case RADIUS_RESULT_REJECT:
        case RADIUS_RESULT_PENDING:
        case RADIUS_RESULT_TIMEOUT: *outcome = answer; break;
        default: return -1;
        }
    }
    return 0;
}

}  // namespace

// The return value says whether the attempt could be carried out, and outcome says whether the
// client may pass, with 0 for yes. Read the return value first: outcome can already be 0 when a
// later step fails and returns -1.
int swPortalAuthenticate(const char *username, const char *password, const char *clientMAC, int *outcome) {
    if (!outcome) return -1;
    *outcome = -1;
    int need = 0;
    if (swPortalNeedAuth(clientMAC, &need) != 0) return -1;
    // No rule applies or the client is already authenticated, so credentials are not examined and
    // the session clock is not restarted.
    if (!need) {
        *outcome = 0;
        return 0;
    }
    uint8_t mac[6];
    char ssid[33] = {}, ifName[17] = {};
    if (str2ether(clientMAC, mac) != 0 || sw_get_SSID(mac, ssid, ifName) != 0) return -1;
    PalLock lock(g_core.mutex);
    PortalEntry e{};
    if (swGetPortalEntry(&e) != 0) return -1;
    switch (e.authType) {
    case PORTAL_AUTH_NONE: *outcome = 0; break;
    case PORTAL_AUTH_LOCAL:
        e.password[sizeof e.password - 1] = '\0';
        *outcome = password && password[0] && std::strcmp(password, e.password) == 0 ? 0 : -1;
        break;
    case PORTAL_AUTH_RADIUS:
        if (l_radiusOutcome(mac, username, password, outcome) != 0) return -1;
        break;
    default: *outcome = -1; break;
    }
    // A refused, timed-out or pending login is a completed attempt: it returns 0, leaves the
    // reason in outcome and creates no entry.
    if (*outcome != 0) return 0;
    // Zeroing first pads the interface name and terminates an SSID of 32 characters, since the
    // copies below add no terminator.
    PortalAuthedUser u{};
    // The band comes from the interface's rule, so the login fails if no rule is left there.
    if (swPortalGetRuleBand(ifName, &u.band) != 0) return -1;
    std::memcpy(u.mac, mac, 6);
    std::memcpy(u.ifName, ifName, strnlen(ifName, sizeof u.ifName));
    std::memcpy(u.ssid, ssid, strnlen(ssid, 32));
    u.status = PORTAL_USER_AUTHED;
    u.report = 1;
    u.timeout = ucGetPortalTimeoutSecs();
    // A full table would answer success while the module keeps the client
    // out: the login fails instead.
    if (_portal_addAuthedUser(&u) != 0) return -1;
    return 0;
}

// These calls forward to the configuration layer as they are and do not take the portal mutex.
int swGetPortalEntry(PortalEntry *entry) { return ucGetPortalEntry(entry); }
int swSetPortalEntry(PortalEntry *entry) { return ucSetPortalEntry(entry); }
int swGetPortalFreeRuleTable(PortalFreeRuleTable *table) { return ucGetPortalFreeRuleTable(table); }
size_t swGetPortalFreeRuleTableSize() { return sizeof(PortalFreeRuleTable); }
int swGetPortalFreeRuleByName(PortalFreeRuleEntry *rule, const char *name) { return ucGetPortalFreeRuleByName(rule, name); }
int swGetPortalFreeRuleById(PortalFreeRuleEntry *rule, uint32_t id) { return ucGetPortalFreeRuleById(rule, id); }
int swAddPortaFreeRuleEntry(PortalFreeRuleEntry *rule) { return ucAddPortalFreeRuleEntry(rule); }
int swModifyPortalFreeRuleEntry(PortalFreeRuleEntry *rule) { return ucModifyPortalFreeRuleEntry(rule); }
int swPortalFreeRuleNameConflict(const char *name, uint32_t id) { return ucPortalFreeRuleNameConflict(name, id); }
int swRemovePortalFreeRuleById(uint32_t id) { return ucRemovePortalFreeRuleById(id); }
int swRemovePortalFreeRuleByName(const char *name) { return ucRemovePortaFreeRuleByName(name); }

namespace portal_test {
// These accessors read the state without the mutex, so use them only while nothing else is
// changing it.
size_t authedCount() { return g_core.authed.count; }
// An index past the end gives a zeroed entry instead of failing.
PortalAuthedUser authedAt(size_t i) {
    PortalListNode *p = portalListFirst(&g_core.authed);
    while (p && i--) p = portalListNext(p);
    return p ? l_node(p)->user : PortalAuthedUser{};
}
const PortalHashTable *hash() { return g_core.hash; }
const PortalMemPool *pool() { return g_core.pool; }
PortalRuleTable rules() { return g_core.rules ? *g_core.rules : PortalRuleTable{}; }
int ageingTimer() { return g_core.ageingTimer; }
}  // namespace portal_test

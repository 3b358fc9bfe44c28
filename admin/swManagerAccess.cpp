#include "admin/swManagerAccess.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

#include "core/events.h"
#include "core/logCodes.h"
#include "device/runner.h"
#include "engine/engine_host.h"
#include "pal/conv.h"
#include "pal/notify.h"

namespace {

ManagerAccessCfg l_cfg;
WebServerCtl l_webCtl;  // as last received on event 38
std::string l_arpFile = "/proc/net/arp";

constexpr const char *kFreeMac = "00:00:00:00:00:00";

// What a host the list does not name may still ask for: the captive
// portal's handlers and pages, each an exact path as the web server routes
// it (case-sensitive). The firewall matches the same request lines.
struct CaptivePath {
    const char *path;
    bool post;  // also a form's target
};
constexpr CaptivePath kCaptivePaths[] = {
    {"/zux/zux_http_PortalEntryVskHtm", false},      {"/zux/zux_http_PortalEntryVskHtmGet", false},
    {"/zux/zux_http_PortalEntryVskHtmLogin", true},  {"/zux/zux_http_PortalAuthVskHtmLogin", true},
    {"/pages/uservsk/portal_login.html", false},     {"/pages/uservsk/portal_welcome.html", false},
    {"/pages/uservsk/portal_error.html", false},     {"/favicon.ico", false},
};

// A connection whose first data began with a captive request line keeps
// this conntrack mark, so the rest of that request (a body, a long header)
// passes too; the web dispatch still checks every request on it.
constexpr const char *kCaptiveMark = "0x10000/0x10000";

int iptables(const char *args) { return dev_systemf("iptables %s", args); }

bool slotFree(const uint8_t *mac) {
    char text[18];
    return std::strcmp(ether2str(mac, text, 0), kFreeMac) == 0;
}

// Four decimal numbers 0-255 joined by points, nothing else.
bool dottedQuad(const char *ip) {
    const char *p = ip;
    for (int i = 0; i < 4; ++i) {
        if (i && *p++ != '.') return false;
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        int v = 0, digits = 0;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            v = v * 10 + (*p++ - '0');
            if (++digits > 3 || v > 255) return false;
        }
    }
    return *p == '\0';
}

// u32 matches of a TCP segment whose data begins with "METHOD PATH"
// followed by a blank or '?': four bytes at a time from the start of the
// data, the last word masked to what is left; at most ten words a match.
std::string requestLineMatch(const char *method, const char *path) {
    const std::string line = std::string(method) + " " + path;
    const size_t n = line.size();  // the delimiter's place
    std::string out;
    for (size_t at = 0, tests = 0; at <= n; at += 4, ++tests) {
        const size_t used = std::min<size_t>(4, n + 1 - at);
        uint32_t mask = 0, word = 0;
        for (size_t i = 0; i < used; ++i) {
            mask |= 0xFFu << (24 - 8 * i);
            if (at + i < n) word |= uint32_t(static_cast<unsigned char>(line[at + i])) << (24 - 8 * i);
        }
        out += tests % 10 == 0 ? std::string(tests ? "\" -m u32 --u32 \"" : "-m u32 --u32 \"") : std::string("&&");
        char test[96];
        if (at + used <= n) {
            std::snprintf(test, sizeof test, "0>>22&0x3C@12>>26&0x3C@%zu&0x%08X=0x%08X", at, mask, word);
        } else {
            const unsigned shift = unsigned(24 - 8 * (n - at));
            std::snprintf(test, sizeof test, "0>>22&0x3C@12>>26&0x3C@%zu&0x%08X=0x%08X,0x%08X", at, mask,
                          word | uint32_t(' ') << shift, word | uint32_t('?') << shift);
        }
        out += test;
    }
    return out + "\"";
}

// What a host the list does not name may send to the web ports: segments
// without data (handshake, acknowledgement, teardown), whatever the flags;
// a captive request line and the rest of its connection. A segment with
// data that starts anything else returns to INPUT_MAC's DROP.
void addPortalUrlRules() {
    // No data: an IPv4 header of 20 bytes and a total length of exactly the
    // two headers, for each TCP header length.
    for (int words = 5; words <= 15; ++words)
        dev_systemf("iptables -A PORTAL_URL -p tcp -m u32 --u32 \"0>>24=0x45&&0&0xFFFF=%d&&32>>28=%d\" -j ACCEPT",
                    20 + 4 * words, words);
    dev_systemf("iptables -A PORTAL_URL -m connmark --mark %s -j ACCEPT", kCaptiveMark);
    for (const CaptivePath &c : kCaptivePaths)
        for (const char *method : {"GET", "POST"}) {
            if (!c.post && std::strcmp(method, "POST") == 0) continue;
            dev_systemf("iptables -A PORTAL_URL -p tcp %s -j CONNMARK --set-xmark %s",
                        requestLineMatch(method, c.path).c_str(), kCaptiveMark);
        }
    dev_systemf("iptables -A PORTAL_URL -m connmark --mark %s -j ACCEPT", kCaptiveMark);
}

bool captivePath(const char *url) {
    if (!url) return false;
    for (const CaptivePath &c : kCaptivePaths)
        if (std::strcmp(url, c.path) == 0) return true;
    return false;
}

// The device's interface towards an IPv4 peer: the one whose subnet holds
// it, the longest prefix first. Replies of the connection leave there, and
// its ARP entry there is the MAC the connection really talks to.
bool peerInterface(in_addr peer, char (&name)[IFNAMSIZ]) {
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    int best = -1;
    for (const ifaddrs *a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || !a->ifa_netmask || a->ifa_addr->sa_family != AF_INET || !a->ifa_name) continue;
        const uint32_t addr = ntohl(reinterpret_cast<const sockaddr_in *>(a->ifa_addr)->sin_addr.s_addr);
        const uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in *>(a->ifa_netmask)->sin_addr.s_addr);
        if (((addr ^ ntohl(peer.s_addr)) & mask) != 0) continue;
        const int prefix = __builtin_popcount(mask);
        if (prefix <= best) continue;
        best = prefix;
        std::snprintf(name, sizeof name, "%s", a->ifa_name);
    }
    ::freeifaddrs(list);
    return best >= 0;
}

void rebuildPortChain() {
    iptables("-F INPUT_LAN_HTTP_CLIENT");
    dev_systemf("iptables -A INPUT_LAN_HTTP_CLIENT -p tcp --dport %d -j INPUT_MAC", l_webCtl.httpPort);
    dev_systemf("iptables -A INPUT_LAN_HTTP_CLIENT -p tcp --dport %d -j INPUT_MAC", l_webCtl.httpsPort);
}

}  // namespace

namespace manager_access_test {
void setArpFile(const char *path) { l_arpFile = path && *path ? path : "/proc/net/arp"; }
void reset() {
    std::memset(&l_cfg, 0, sizeof l_cfg);
    std::memset(&l_webCtl, 0, sizeof l_webCtl);
}
}  // namespace manager_access_test

int managerAccessCreateChains() {
    // A restart of the daemon finds its chains from the last run: they are
    // emptied and the one jump from INPUT is not added a second time.
    iptables("-N INPUT_LAN_HTTP_CLIENT");
    iptables("-F INPUT_LAN_HTTP_CLIENT");
    if (iptables("-C INPUT -p tcp -j INPUT_LAN_HTTP_CLIENT 2>/dev/null") != 0) iptables("-A INPUT  -p tcp -j INPUT_LAN_HTTP_CLIENT");
    iptables("-N INPUT_MAC");
    iptables("-F INPUT_MAC");
    iptables("-N PORTAL_URL");
    iptables("-F PORTAL_URL");
    iptables("-A INPUT_LAN_HTTP_CLIENT -p tcp --dport 80 -j INPUT_MAC");
    iptables("-A INPUT_LAN_HTTP_CLIENT -p tcp --dport 443 -j INPUT_MAC");
    addPortalUrlRules();
    iptables("-A PORTAL_URL -j RETURN");
    return 0;
}

void managerAccessWebPortHandler(void *payload) {
    if (!payload) return;
    WebServerCtl ctl;
    std::memcpy(&ctl, payload, sizeof ctl);
    if (ctl.httpPort == l_webCtl.httpPort && ctl.httpsPort == l_webCtl.httpsPort) return;
    l_webCtl = ctl;
    rebuildPortChain();
}

ManagerAccessCfg *swManagerAccessGetCfg() { return &l_cfg; }

int swManagerAccessSetCfg(const ManagerAccessCfg *cfg) {
    if (!cfg) {
        std::printf("[MNGACCS_ERROR],[%s,%d]invalid param\n", __func__, __LINE__);
        return -1;
    }
    if (cfg->enable != l_cfg.enable) {
        if (cfg->enable)
            logEvent<LOG_MGMT_ENABLE_ACCESS_MAC_ADDR>();
        else
            logEvent<LOG_MGMT_DISABLE_ACCESS_MAC_ADDR>();
    }
    if (cfg->enable) {
        for (int i = 0; i < kManagerMacSlots; ++i) {
            const bool newUsed = !slotFree(cfg->mac[i]), oldUsed = !slotFree(l_cfg.mac[i]);
            char oldText[18], newText[18];
            ether2str(l_cfg.mac[i], oldText, 1);
            ether2str(cfg->mac[i], newText, 1);
            if (oldUsed && (!newUsed || std::memcmp(cfg->mac[i], l_cfg.mac[i], 6) != 0))
                logEvent<LOG_MGMT_DELETE_ACCESSIBLE_HOST_MAC>(static_cast<const char *>(oldText));
            if (newUsed && (!oldUsed || std::memcmp(cfg->mac[i], l_cfg.mac[i], 6) != 0))
                logEvent<LOG_MGMT_ADD_ACCESSIBLE_HOST_MAC>(static_cast<const char *>(newText));
        }
    }
    std::memmove(&l_cfg, cfg, sizeof l_cfg);
    return 0;
}

int swManagerAccessMacAdd(const char *text) {
    uint8_t mac[6];
    if (!text || str2ether(text, mac) != 0) {
        std::printf("[MNGACCS_ERROR],[%s,%d]invalid param\n", __func__, __LINE__);
        return -1;
    }
    for (auto &slot : l_cfg.mac) {
        if (!slotFree(slot)) continue;
        std::memcpy(slot, mac, 6);
        return 0;
    }
    std::printf("[MNGACCS_ERROR],[%s,%d]access mac address over max count %d\n", __func__, __LINE__,
                kManagerMacSlots);
    return -1;
}

int swManagerAccessMacDel(const char *text) {
    uint8_t mac[6];
    if (!text || str2ether(text, mac) != 0) {
        std::printf("[MNGACCS_ERROR],[%s,%d]invalid param\n", __func__, __LINE__);
        return -1;
    }
    for (auto &slot : l_cfg.mac) {
        if (std::memcmp(slot, mac, 6) != 0) continue;
        std::memset(slot, 0, 6);
        return 0;
    }
    std::printf("[MNGACCS_ERROR],[%s,%d]mac addr %s not found\n", __func__, __LINE__, text);
    return -1;
}

int swManagerAccessApply(const ManagerAccessCfg *cfg) {
    if (!cfg) {
        std::printf("[MNGACCS_ERROR],[%s,%d]invalid param\n", __func__, __LINE__);
        return -1;
    }
    iptables("-F INPUT_MAC");
    if (cfg->enable == 0) {
        iptables("-A INPUT_MAC  -j RETURN");
        return 0;
    }
    iptables("-A INPUT_MAC -j PORTAL_URL");
    iptables("-A INPUT_MAC -j DROP");
    for (const auto &slot : cfg->mac) {
        char text[18];
        if (std::strcmp(ether2str(slot, text, 0), kFreeMac) == 0) continue;
        dev_systemf("iptables -I INPUT_MAC  -m mac --mac-source %s -j ACCEPT", text);
    }
    return 0;
}

int managerAccessArpLookup(const char *ip, char *out) {
    if (!ip || !out) return -1;
    FILE *f = std::fopen(l_arpFile.c_str(), "r");
    if (!f) return -1;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        char addr[17] = {}, hw[19] = {};
        if (std::sscanf(line, "%16[^ ] 0x%*x 0x%*x %18s %*s\n", addr, hw) < 2) continue;
        if (std::strncmp(addr, ip, 16) != 0) continue;
        std::memcpy(out, hw, 17);
        out[17] = '\0';
        for (int i = 0; i < 17; ++i) {
            if (out[i] >= 'a' && out[i] <= 'f') out[i] = static_cast<char>(out[i] - 'a' + 'A');
            if (out[i] == ':') out[i] = '-';
        }
        std::fclose(f);
        return 0;
    }
    std::fclose(f);
    return -1;
}

int managerAccessGetHostMac(const char *ip, char *out) {
    if (managerAccessArpLookup(ip, out) == 0) return 0;
    if (!ip || !dottedQuad(ip)) return -1;
    // The address is one argument of its own: no shell reads it.
    dev_run_argv({"arping", "-I", "br0", "-c", "1", ip});
    ::usleep(5000);
    return managerAccessArpLookup(ip, out);
}

int managerAccessPeerMac(const char *ip, const char *ifName, uint8_t *out) {
    if (!ip || !ifName || !out) return -1;
    FILE *f = std::fopen(l_arpFile.c_str(), "r");
    if (!f) return -1;
    char line[256];
    bool found = false, disagree = false;
    uint8_t seen[6] = {};
    bool any = false;
    while (std::fgets(line, sizeof line, f)) {
        char addr[17] = {}, hw[19] = {}, dev[IFNAMSIZ + 1] = {};
        unsigned flags = 0;
        if (std::sscanf(line, "%16s 0x%*x 0x%x %18s %*s %16s", addr, &flags, hw, dev) < 4) continue;
        if (std::strcmp(addr, ip) != 0 || !(flags & 0x2)) continue;  // only complete entries
        uint8_t mac[6];
        if (str2ether(hw, mac) != 0) continue;
        if (any && std::memcmp(mac, seen, 6) != 0) disagree = true;
        std::memcpy(seen, mac, 6);
        any = true;
        if (std::strcmp(dev, ifName) == 0) {
            std::memcpy(out, mac, 6);
            found = true;
        }
    }
    std::fclose(f);
    return found && !disagree ? 0 : -1;
}

bool managerAccessPeerAllowed(const sockaddr *peer, const char *url, bool portal) {
    if (l_cfg.enable == 0 || portal || !peer) return true;
    // The device's own loopback carries no MAC: the firewall decides there.
    if (peer->sa_family == AF_INET6)
        return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6 *>(peer)->sin6_addr);
    if (peer->sa_family != AF_INET) return false;
    const auto *in = reinterpret_cast<const sockaddr_in *>(peer);
    if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) return true;
    if (captivePath(url)) return true;
    char ip[INET_ADDRSTRLEN] = "", ifName[IFNAMSIZ] = "";
    ::inet_ntop(AF_INET, &in->sin_addr, ip, sizeof ip);
    uint8_t bytes[6];
    if (!peerInterface(in->sin_addr, ifName) || managerAccessPeerMac(ip, ifName, bytes) != 0) return false;
    for (const auto &slot : l_cfg.mac)
        if (!slotFree(slot) && std::memcmp(slot, bytes, 6) == 0) return true;
    return false;
}

void swManagerAccessInit() {
    managerAccessCreateChains();
    managerAccessHttpRegister();
    managerAccessCliRegister();
    notify_reg(NOTIFY_WEB_SERVER_CTL, managerAccessWebPortHandler, 10);
    web_set_source_check(managerAccessPeerAllowed);
}

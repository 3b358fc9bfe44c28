#include "admin/swManagerAccess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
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

// Pages a host the list does not name may still reach: the captive portal's.
constexpr const char *kPortalPrefixes[] = {"/portal", "/icons-01/", "/favicon.ico", "/pages/uservsk/portal_login.html",
                                           "/pages/uservsk/portal_welcome.html", "/pages/uservsk/portal_error.html"};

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
    iptables("-A PORTAL_URL -p tcp --tcp-flag ALL ACK -j ACCEPT");
    iptables("-A PORTAL_URL -p tcp --tcp-flag ALL SYN -j ACCEPT");
    iptables("-A PORTAL_URL -p tcp --tcp-flag ALL SYN,ACK -j ACCEPT");
    iptables("-A PORTAL_URL -p tcp --tcp-flag ALL FIN -j ACCEPT");
    iptables("-A PORTAL_URL -p tcp --tcp-flag ALL FIN,ACK -j ACCEPT");
    iptables("-A PORTAL_URL  -m string --algo bm --string portal -j ACCEPT");
    iptables("-A PORTAL_URL  -m string --algo bm --string icons-01 -j ACCEPT");
    iptables("-A PORTAL_URL  -m string --algo bm --string favicon.ico -j ACCEPT");
    iptables("-A PORTAL_URL  -m string --algo bm --string operation -j ACCEPT");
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

bool managerAccessPeerAllowed(const sockaddr *peer, const char *url, bool portal) {
    if (l_cfg.enable == 0 || portal || !peer) return true;
    // The device's own loopback carries no MAC: the firewall decides there.
    if (peer->sa_family == AF_INET6)
        return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6 *>(peer)->sin6_addr);
    if (peer->sa_family != AF_INET) return false;
    const auto *in = reinterpret_cast<const sockaddr_in *>(peer);
    if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) return true;
    for (const char *prefix : kPortalPrefixes)
        if (url && std::strncmp(url, prefix, std::strlen(prefix)) == 0) return true;
    char ip[INET_ADDRSTRLEN] = "", mac[18] = "";
    ::inet_ntop(AF_INET, &in->sin_addr, ip, sizeof ip);
    if (managerAccessArpLookup(ip, mac) != 0) return false;
    uint8_t bytes[6];
    if (str2ether(mac, bytes) != 0) return false;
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

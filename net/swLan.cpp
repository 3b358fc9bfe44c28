/*
 * Keeps the management address of VLAN 1 and the default route in step with the LAN settings,
 * static or by DHCP with a fallback. ucLan_init must run first: it creates the semaphore behind
 * LanLock and fills the settings. swLanStartupApply then puts on an unchanged fallback and starts
 * the link watch, a thread that looks at the port links about once a second and starts DHCP when
 * one comes up. Leases are reported to swLanDhcpIpHandler and l_leaseLost, which take the fallback
 * off and put it back.
 */
#include "net/swLan.h"

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "core/logCodes.h"
#include "core/palLock.h"
#include "device/runner.h"
#include "net/swDhcpc.h"
#include "net/swNetif.h"
#include "net/sysNetif.h"
#include "net/swSwitch.h"
#include "pal/conv.h"
#include "pal/notify.h"
#include "pal/pal.h"
#include "pal/product.h"

#define LAN_DEBUG(fmt, ...) AP_DEBUG(stdout, debugLan, "lan fun:%s,line%d:", fmt "\r\n" __VA_OPT__(, ) __VA_ARGS__)

namespace {

PalSem l_sem = nullptr;
LanCfg l_cfg{};
LanCfg l_factory{};
// True while a lease holds instead of the fallback. l_leasedAddr can outlast it: the renewal in
// swSetLanCfg clears this flag alone.
bool l_leased = false;
uint32_t l_leasedAddr = 0;

// "lan" serialises the apply, the lease handlers and the start-up; address
// changes made under it publish event 46 only after it is given back.
struct LanLock {
    EventDefer events;  // declared first: published after the semaphore is given
    PalLock lock{PalLock::Sem, l_sem};
};

bool l_dhcp(const LanCfg &c) { return c.connType == 1; }

uint32_t l_hostAddr(const char *text) {
    uint32_t a = 0;
    if (!text || IpStr2Int(text, &a) != 0) return 0;
    return ntohl(a);
}

void l_add(uint32_t addr, uint32_t mask) { swNetif_vlanif_add_addrv4(1, addr, lan_mask_len(mask)); }
void l_del(uint32_t addr, uint32_t mask) { swNetif_vlanif_del_addrv4(1, addr, lan_mask_len(mask)); }

// ---- link watch ----

struct Watch {
    std::mutex m;
    std::condition_variable cv;
    bool stop = false;
    bool busy = false;
};
// The current watch, null when none. The thread keeps its own reference, so the record outlives
// the swap in l_watchStop.
std::shared_ptr<Watch> l_watch;
std::mutex l_watchLock;

void l_watchStop() {
    std::shared_ptr<Watch> w;
    {
        std::lock_guard<std::mutex> g(l_watchLock);
        w.swap(l_watch);
    }
    if (!w) return;
    // The watch ends at its pause, never inside a DHCP start.
    std::unique_lock<std::mutex> g(w->m);
    w->stop = true;
    w->cv.notify_all();
    // swSetLanCfg waits here with the "lan" semaphore held, so nothing the watch calls in a pass
    // may wait for that semaphore.
    w->cv.wait(g, [&] { return !w->busy; });
}

// The watched ports' links from one read of the link status register: a
// powered-down port has no link, so the PHY control registers need no read.
uint32_t l_linkMap(int ports) {
    uint32_t links = 0;
    // A failed read counts as all links down, so the next good read can look like a link coming
    // up.
    if (swSwitchGetLinkMap(&links) == 0) return links;
    for (int p = 0; p < ports && p < 2; ++p) printf("[%s:%d]Fail to get State.\n", "l_portUp", __LINE__);
    return 0;
}

void l_watchRun(std::shared_ptr<Watch> w) {
    LanLinkWatch state;
    const int ports = getPortNumber();
    for (;;) {
        {
            std::unique_lock<std::mutex> g(w->m);
            w->busy = false;
            w->cv.notify_all();
            // True only when stop is set; a timeout gives false and lets a pass run. A stop set
            // during a pass is seen here without another pause.
            if (w->cv.wait_for(g, std::chrono::seconds(1), [&] { return w->stop; })) return;
            w->busy = true;
        }
        const uint32_t links = l_linkMap(ports);
        bool up0 = links & 1;
        bool up1 = ports == 2 && (links & 2);
        if (lan_link_step(state, up0, up1, ports)) swNetif_vlanif_dhcpc(1, 1);
    }
}

}  // namespace

uint32_t lan_mask_len(uint32_t mask) {
    // Without this the loop would find no set bit to end on. Unlike swDhcpcMaskLen, 0 is not taken
    // as /24. Otherwise the low zero bits are counted: 0xFFFFFF00 has 8, giving 24.
    if (!mask) return 0;
    uint32_t zeros = 0;
    while (!(mask & (1u << zeros))) zeros++;
    return 32 - zeros;
}

bool lan_link_step(LanLinkWatch &w, bool up0, bool up1, int ports) {
    const bool ev0 = up0 && !w.last[0];
    if (ports != 2) {
        w.last[0] = up0;
        return ev0;
    }
    const bool ev1 = up1 && !w.last[1];
    // With two ports, a start is allowed again only after a step that saw both down. Port 0 up
    // starts DHCP, port 1 joining later does not; once both were down, either one starts it again.
    if (!w.last[0] && !w.last[1]) w.restart = true;
    w.last[0] = up0;
    w.last[1] = up1;
    bool start = false;
    // The flag is cleared at the first start, so two ports coming up in the same step give one
    // start.
    if (w.restart && ev1) start = true, w.restart = false;
    if (w.restart && ev0) start = true, w.restart = false;
    return start;
}

int initLanLinkThread() {
    l_watchStop();
    // A product without a wired port has no link to watch.
    if (getPortNumber() < 1) return 0;
    auto w = std::make_shared<Watch>();
    // Set before the thread exists, so that a stop arriving early waits until the thread has
    // reached its first pause.
    w->busy = true;
    try {
        std::thread(l_watchRun, w).detach();
    } catch (...) {
        printf("[%s:%d]\r\n", __func__, __LINE__);
        return -1;
    }
    std::lock_guard<std::mutex> g(l_watchLock);
    l_watch = w;
    return 0;
}

int ucLan_init() {
    if (!l_sem) l_sem = pal_sem_create("lan", 0, 1);
    if (!l_sem) printf("[%s:%d]the lan pal_sem_create failed \r\n", __func__, __LINE__);
    l_cfg = LanCfg{};
    l_cfg.ipAddress = l_hostAddr(getSysDefaultIp());
    l_cfg.netMask = l_hostAddr(getSysDefaultMask());
    l_cfg.connType = 1;
    l_cfg.isUseFallback = 1;
    l_cfg.fallbackIp = l_cfg.ipAddress;
    l_cfg.fallbackMask = l_cfg.netMask;
    l_cfg.fallbackGateway = 0;
    l_cfg.gateWay = l_hostAddr(getSysDefaultGateway());
    if (l_cfg.gateWay) dev_systemf("route add default gw %s", getSysDefaultGateway());
    // Copied last, so that the factory record includes the fallback and gateway; swLanStartupApply
    // compares with it.
    l_factory = l_cfg;
    l_leased = false;
    l_leasedAddr = 0;
    return 0;
}

static void l_leaseLost(uint32_t vid, uint32_t addr);

int swLanInit() {
    ucLan_init();
    lan_front_register();
    notify_reg(NOTIFY_DHCP_LEASE, swLanDhcpIpHandler, 10);
    swDhcpcSetLeaseLostHook(l_leaseLost);
    logEvent<LOG_LAN_INIT_OK>();
    return 0;
}

int swChkLanCfg(const LanCfg *c) {
    if (!c) {
        printf("[%s:%d]swChkLanCfg:data is null \r\n", __func__, __LINE__);
        return -1;
    }
    auto valid = [](uint32_t a, uint32_t m, uint32_t gw) {
        return (gw == 0 || (gw & m) == (a & m)) && chkLegalIpAddr(htonl(a), htonl(m)) == 1;
    };
    uint32_t tested = 0;
    if (!l_dhcp(*c)) {
        if (valid(c->ipAddress, c->netMask, c->gateWay)) return 0;
        printf("[%s:%d]swChkLanCfg:The IP chk fail \r\n", __func__, __LINE__);
        tested = c->ipAddress;
    } else {
        if (c->isUseFallback != 1 || valid(c->fallbackIp, c->fallbackMask, c->fallbackGateway)) return 0;
        printf("[%s:%d]swChkLanCfg:The fallback IP chk fail \r\n", __func__, __LINE__);
        tested = c->fallbackIp;
    }
    char text[32] = {};
    IpInt2Str(htonl(tested), text);
    logEvent<LOG_LAN_INVALID_IP_ADDR>(static_cast<const char *>(text));
    return -1;
}

int swLanGetCfg(LanCfg *out) {
    if (!out) return -1;
    LanLock g;
    *out = l_cfg;
    return 0;
}

int swLanGetFactoryCfg(LanCfg *out) {
    if (!out) return -1;
    LanLock g;
    *out = l_factory;
    return 0;
}

int swSetLanCfg(const LanCfg *pn) {
    if (!pn) return -1;
    const LanCfg n = *pn;
    // The settings are not validated here; a caller that needs that runs swChkLanCfg first.
    if (memcmp(&n, &l_cfg, sizeof n) == 0) return 0;
    LanLock g;
    const LanCfg o = l_cfg;
    LAN_DEBUG("connType %u -> %u, ip 0x%08x -> 0x%08x, fallback %u -> %u, leased %d", o.connType, n.connType,
              o.ipAddress, n.ipAddress, o.isUseFallback, n.isUseFallback, l_leased ? 1 : 0);
    if (!l_dhcp(o) && !l_dhcp(n)) {
        if (o.ipAddress != n.ipAddress || o.netMask != n.netMask) {
            l_del(o.ipAddress, o.netMask);
            l_add(n.ipAddress, n.netMask);
        }
        sys_route_default(n.gateWay);
    } else if (l_dhcp(o) && !l_dhcp(n)) {
        // Once leased, the fallback is already off the interface, so only the unleased case has an
        // address to remove here.
        if (!l_leased) {
            if (o.isUseFallback) l_del(o.fallbackIp, o.fallbackMask);
            else l_del(o.ipAddress, o.netMask);
        }
        l_leased = false;
        l_leasedAddr = 0;
        // The watch goes first, so that it cannot start the client again.
        l_watchStop();
        swNetif_vlanif_dhcpc(1, 0);
        logEvent<LOG_LAN_CHANGE_IP_MODE_STATIC>();
        // Added after the client is told to stop, since ending it can take off a leased address
        // equal to this one.
        l_add(n.ipAddress, n.netMask);
        sys_route_default(n.gateWay);
    } else if (!l_dhcp(o) && l_dhcp(n)) {
        // Without a fallback the static address stays on until a lease arrives.
        if (n.isUseFallback) {
            l_del(o.ipAddress, o.netMask);
            l_add(n.fallbackIp, n.fallbackMask);
            sys_route_default(n.fallbackGateway);
        }
        logEvent<LOG_LAN_CHANGE_IP_MODE_DHCP>();
        // A new watch remembers no link, so a port already up counts as coming up and starts DHCP.
        // A quick lease waits for the semaphore and then sees the new settings.
        initLanLinkThread();
    } else if (n.isUseFallback) {
        if (!l_leased) {
            if (o.fallbackIp != n.fallbackIp || o.fallbackMask != n.fallbackMask) {
                l_del(o.fallbackIp, o.fallbackMask);
                l_add(n.fallbackIp, n.fallbackMask);
            }
            sys_route_default(n.fallbackGateway);
        } else if (n.fallbackIp == l_leasedAddr) {
            swNetif_vlanif_dhcpc_renew(1);
            l_leased = false;
        }
    }
    l_cfg = n;
    return 0;
}

void swLanDhcpIpHandler(void *payload) {
    if (!payload) return;
    uint32_t addr;
    memcpy(&addr, payload, sizeof addr);
    LanLock g;
    LAN_DEBUG("lease 0x%08x, remembered 0x%08x, connType %u", addr, l_leasedAddr, l_cfg.connType);
    // A lease reported during a change to static waited for the semaphore and is dropped here.
    if (!l_dhcp(l_cfg)) return;
    if (addr != l_leasedAddr) {
        if (l_cfg.isUseFallback) l_del(l_cfg.fallbackIp, l_cfg.fallbackMask);
        else l_del(l_cfg.ipAddress, l_cfg.netMask);
    }
    l_leased = true;
    l_leasedAddr = addr;
}

// The lease of VLAN 1 is gone: the fallback holds again while there is none.
static void l_leaseLost(uint32_t vid, uint32_t addr) {
    if (vid != 1) return;
    LanLock g;
    // A loss reported for an address other than the remembered lease must not bring the fallback
    // back.
    if (!l_dhcp(l_cfg) || !l_leased || addr != l_leasedAddr) return;
    l_leased = false;
    l_leasedAddr = 0;
    if (l_cfg.isUseFallback) {
        l_add(l_cfg.fallbackIp, l_cfg.fallbackMask);
        // The DHCP side cleared the default route before calling this hook.
        sys_route_default(l_cfg.fallbackGateway);
    }
}

int swLanStartupApply() {
    {
        LanLock g;
        if (!l_dhcp(l_cfg)) return 0;
        // A changed fallback was already put on by the swSetLanCfg call that changed it; only the
        // factory one still has to be added.
        if (l_cfg.isUseFallback == l_factory.isUseFallback && l_cfg.fallbackIp == l_factory.fallbackIp &&
            l_cfg.fallbackMask == l_factory.fallbackMask)
            l_add(l_cfg.fallbackIp, l_cfg.fallbackMask);
    }
    return initLanLinkThread();
}

bool lan_test::leased(uint32_t *addr) {
    LanLock g;
    if (addr) *addr = l_leasedAddr;
    return l_leased;
}

bool lan_test::watchRunning() {
    std::lock_guard<std::mutex> g(l_watchLock);
    return l_watch != nullptr;
}

void lan_test::stopWatch() { l_watchStop(); }

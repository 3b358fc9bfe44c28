/*
 * Builds each VLAN from a kernel bridge and its member devices, and mirrors them in records: a
 * Vlan has a list of ports, which are tagged devices made here, a list of links, which are devices
 * this code only attaches, and at most one bridge named after its id. An operation takes the
 * module semaphore, finds the records, applies the change to kernel and records, and logs it. The
 * SSID calls at the end chain these operations, so they hold the semaphore only while they look at
 * a link count. The semaphore has to be created before the first operation, which swNetifInit does
 * before it builds VLAN 1.
 */
#include "net/swNetif.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/dbg.h"
#include "core/logCodes.h"
#include "net/netif.h"
#include "net/swDhcpc.h"
#include "net/swSwitch.h"
#include "net/sysNetif.h"
#include "pal/conv.h"
#include "pal/notify.h"
#include "core/palLock.h"
#include "pal/pal.h"

// cond is often the system call itself, so it has to be evaluated exactly once. A false cond
// leaves the calling function with ret, and a NetifLock in scope gives the semaphore back on the
// way out.
#define SWNETIF_ASSERT(cond, ret, ...) AP_CHECK_RET(cond, ret, "swNetif", __VA_ARGS__)

// Made once by ucNetif_init and read by NetifLock when it is constructed, so the init has to come
// first.
static PalSem l_sem = nullptr;

namespace {

// The module semaphore; not recursive, so no operation calls another
// semaphore-taking operation while holding it.
struct NetifLock : PalLock {
    NetifLock() : PalLock(PalLock::Sem, l_sem) {}
};

// l_addrChange sends this after it has released the semaphore, so a handler that calls back into
// this layer does not wait on its own caller.
void l_publish46(uint32_t primary) { eventPublish(NOTIFY_MGMT_IP_CHANGE, primary); }

// A record has a single memberNode, so it is on one list at a time. Comparing the node's owner
// with the address of a list head tells which list of which VLAN that is.
bool l_isPortOf(const netif *n, const Vlan *v) { return n->memberNode.owner == &v->ports; }
bool l_isLinkOf(const netif *n, const Vlan *v) { return n->memberNode.owner == &v->links; }

template <typename F>
void l_eachMember(netif_list *head, F f) {
    for (netif_list *p = head->next, *next; p != head; p = next) {
        // next is read before f runs, so f may take the current record off the list without
        // breaking the walk.
        next = p->next;
        f(netif_from_member(p));
    }
}

// Gives a new bridge or tagged device the device MAC. When that MAC cannot be read or is not
// valid, the interface keeps the one it has and no error is raised.
void l_setDeviceMac(const char *ifname) {
    uint8_t mac[6];
    if (netif_device_mac(mac) == 0 && netif_mac_valid(mac)) sys_if_set_mac(ifname, mac, 6);
}

// Addresses are held in host order here and IpInt2Str is handed network order, hence the htonl.
std::string l_dotted(uint32_t hostAddr) {
    char text[32] = {};
    IpInt2Str(htonl(hostAddr), text);
    return text;
}

}  // namespace

int ucNetif_init() {
    if (!l_sem) l_sem = pal_sem_create("netif", 0, 1);
    if (!l_sem) {
        printf("[%s %d]ucNetif assert failed: !!!pal_sem_create failed!!!\r\n", __func__, __LINE__);
        return -1;
    }
    return 0;
}

// ---- VLANs ----

int swNetif_vlan_create(uint32_t vid) {
    SWNETIF_ASSERT(vid <= NETIF_VLAN_MAX, -1, "no valid vlan id - %u", vid);
    NetifLock g;
    int rc = vlan_create(vid);
    if (vid != 1) swSwitchVlanCreate(static_cast<uint16_t>(vid));
    return rc;
}

int swNetif_vlan_delete(uint32_t vid) {
    SWNETIF_ASSERT(vid <= NETIF_VLAN_MAX, -1, "no valid vlan id - %u", vid);
    NetifLock g;
    int rc = vlan_delete(vid);
    if (vid != 1) swSwitchVlanDelete(static_cast<uint16_t>(vid));
    return rc;
}

// ---- ports ----

int swNetif_vlan_port(uint32_t vid, const char *alias) {
    if (!alias) return -1;
    NetifLock g;
    Vlan *v = vlan_get(vid);
    SWNETIF_ASSERT(v, -1, "no vlan%u", vid);
    netif *b = v->vlanif;
    netif *p = netif_get_by_alias(alias);
    SWNETIF_ASSERT(p, -1, "no interface %s", alias);
    // A tagged device is named parent.vid: eth0 with vid 20 gives eth0.20, the form
    // l_teardownIfUnlinked looks up again.
    char dev[64];
    if (vid == 0) snprintf(dev, sizeof dev, "%s", p->ifname);
    else snprintf(dev, sizeof dev, "%s.%u", p->ifname, vid);
    // A record of this name means the port was made before, so a repeated call succeeds and
    // changes nothing. swNetif_vlan_vlan_add relies on that when a further SSID joins the VLAN.
    if (netif_get_by_ifname(dev)) return 0;
    SWNETIF_ASSERT(sys_vlan_add(p->ifname, vid) == 0, -1, "system vlan add failed");
    SWNETIF_ASSERT(netif_create(dev) == 0, -1, "create netif object failed");
    l_setDeviceMac(dev);
    netif *r = netif_get_by_ifname(dev);
    SWNETIF_ASSERT(r, -1, "get interface %s failed", dev);
    r->vlan = v;
    netif_list_add_tail(&r->memberNode, &v->ports);
    v->portCount++;
    // Without a VLAN interface there is no bridge to join yet; swNetif_vlanif_create attaches the
    // ports already listed when it makes one.
    if (b) {
        SWNETIF_ASSERT(sys_br_addif(b->ifname, r->ifname) == 0, -1, "sys %s add %s failed", b->ifname, r->ifname);
        logEvent<LOG_NETIF_ADD_PORT_VLAN>(static_cast<const char *>(r->ifname), static_cast<int>(vid));
    }
    SWNETIF_ASSERT(sys_if_up(dev) == 0, -1, "sys up %s failed", dev);
    return 0;
}

int swNetif_vlan_noport(uint32_t vid, const char *alias) {
    if (!alias) return -1;
    NetifLock g;
    Vlan *v = vlan_get(vid);
    SWNETIF_ASSERT(v, -1, "no vlan%u", vid);
    netif *b = v->vlanif;
    netif *r = netif_get_by_alias(alias);
    // An unknown alias, or a record that is not a port of this very VLAN, counts as already
    // removed. The check also keeps a link from being deleted as though it were a port.
    if (!r || !l_isPortOf(r, v)) return 0;
    // Takes the port apart in steps: down, out of the bridge, off the list, then the kernel device
    // and last the record, whose ifname the steps before still use.
    SWNETIF_ASSERT(sys_if_down(r->ifname) == 0, -1, "sys down %s failed", r->ifname);
    if (b) {
        SWNETIF_ASSERT(sys_br_delif(b->ifname, r->ifname) == 0, -1, "sys %s delete %s failed", b->ifname, r->ifname);
        logEvent<LOG_NETIF_REMOVED_PORT_FORM_VLAN>(static_cast<const char *>(r->ifname), static_cast<int>(vid));
    }
    r->vlan = nullptr;
    netif_list_del_init(&r->memberNode);
    v->portCount--;
    SWNETIF_ASSERT(sys_vlan_del(r->ifname) == 0, -1, "system vlan delete failed");
    SWNETIF_ASSERT(netif_remove(alias) == 0, -1, "netif remove %s failed", alias);
    return 0;
}

// ---- links ----

static int l_link(Vlan *v, netif *r, uint32_t vid, bool log) {
    // memberNode can sit on one list only, so adding it while it is on another would corrupt both
    // lists. This also refuses a second link to the same VLAN.
    SWNETIF_ASSERT(netif_list_empty(&r->memberNode), -1, "interface has link to other vlan");
    r->vlan = v;
    netif_list_add_tail(&r->memberNode, &v->links);
    v->linkCount++;
    netif *b = v->vlanif;
    if (!b) return 0;
    int rc = sys_br_addif(b->ifname, r->ifname);
    if (!log) return 0;
    SWNETIF_ASSERT(rc == 0, -1, "sys %s add %s failed", b->ifname, r->ifname);
    logEvent<LOG_NETIF_LINKED_IF_VLAN>(static_cast<const char *>(r->ifname), static_cast<int>(vid));
    return 0;
}

static int l_unlink(Vlan *v, netif *r, uint32_t vid) {
    // r may be null, which is how callers pass on a failed lookup. That, and a record linked
    // elsewhere, is a success with nothing to do.
    if (!r || !l_isLinkOf(r, v)) return 0;
    if (netif *b = v->vlanif) {
        // The bridge gives the device up before the record changes, so after a failure the link is
        // still listed and counted and the call can be repeated.
        SWNETIF_ASSERT(sys_br_delif(b->ifname, r->ifname) == 0, -1, "sys %s delete if %s failed", b->ifname, r->ifname);
        logEvent<LOG_NETIF_LINK_IF_FORM_VLAN>(static_cast<const char *>(r->ifname), static_cast<int>(vid));
    }
    r->vlan = nullptr;
    netif_list_del_init(&r->memberNode);
    v->linkCount--;
    return 0;
}

int swNetif_vlan_link(uint32_t vid, const char *alias) {
    if (!alias) return -1;
    NetifLock g;
    Vlan *v = vlan_get(vid);
    SWNETIF_ASSERT(v, -1, "no vlan%u", vid);
    netif *r = netif_get_by_alias(alias);
    SWNETIF_ASSERT(r, -1, "no interface %s", alias);
    return l_link(v, r, vid, true);
}

int swNetif_vlan_nolink(uint32_t vid, const char *alias) {
    if (!alias) return -1;
    NetifLock g;
    Vlan *v = vlan_get(vid);
    SWNETIF_ASSERT(v, -1, "no vlan%u", vid);
    return l_unlink(v, netif_get_by_alias(alias), vid);
}

int swNetif_vlan_link_by_ifname(uint32_t vid, const char *ifname) {
    if (!ifname) return -1;
    NetifLock g;
    Vlan *v = vlan_get(vid);
    SWNETIF_ASSERT(v, -1, "no vlan%u", vid);
    // A record that serves nothing is taken again, so that moving a BSS
    // between VLANs does not add a record each time; one that is linked
    // already gets a fresh record beside it.
    netif *r = netif_get_by_ifname(ifname);
    // Both tests are needed to find a record that is free: the record of a bridge, for example,
    // has its vlan set although its memberNode is on no list.
    if (!r || r->vlan || !netif_list_empty(&r->memberNode)) {
        SWNETIF_ASSERT(netif_create(ifname) == 0, -1, "create netif object failed");
        r = netif_get_by_ifname(ifname);
    }
    SWNETIF_ASSERT(r, -1, "no interface %s", ifname);
    return l_link(v, r, vid, false);
}

int swNetif_vlan_nolink_by_ifname(uint32_t vid, const char *ifname) {
    if (!ifname) return -1;
    NetifLock g;
    Vlan *v = vlan_get(vid);
    SWNETIF_ASSERT(v, -1, "no vlan%u", vid);
    return l_unlink(v, netif_get_by_ifname(ifname), vid);
}

// ---- VLAN interfaces ----

int swNetif_vlanif_create(uint32_t vid) {
    NetifLock g;
    Vlan *v = vlan_get(vid);
    SWNETIF_ASSERT(v, -1, "no vlan%u", vid);
    if (v->vlanif) return 0;
    char br[32];
    snprintf(br, sizeof br, "br%u", vid);
    SWNETIF_ASSERT(sys_br_add(br) == 0, -1, "create vlan-interface%u failed", vid);
    l_setDeviceMac(br);
    SWNETIF_ASSERT(netif_create(br) == 0, -1, "create netif %s failed", br);
    logEvent<LOG_NETIF_CREATE_VLAN_IF>(static_cast<const char *>(br));
    netif *r = netif_get_by_ifname(br);
    if (!r) return -1;
    r->vlan = v;
    v->vlanif = r;
    // Members that joined before the bridge existed were only listed, so they are attached now.
    // This lets members and interface be created in either order.
    l_eachMember(&v->ports, [&](netif *m) { sys_br_addif(br, m->ifname); });
    l_eachMember(&v->links, [&](netif *m) { sys_br_addif(br, m->ifname); });
    SWNETIF_ASSERT(sys_if_up(br) == 0, -1, "up %s failed", br);
    return 0;
}

int swNetif_vlanif_remove(uint32_t vid) {
    NetifLock g;
    Vlan *v = vlan_get(vid);
    SWNETIF_ASSERT(v, -1, "no vlan%u", vid);
    netif *r = v->vlanif;
    if (!r) return 0;
    SWNETIF_ASSERT(r->vlan == v, -1, "invalid vlan-interface%u", vid);
    SWNETIF_ASSERT(sys_if_down(r->ifname) == 0, -1, "down %s failed", r->ifname);
    // Members leave the bridge but stay on the lists of the VLAN, so a later swNetif_vlanif_create
    // attaches them again.
    l_eachMember(&v->ports, [&](netif *m) { sys_br_delif(r->ifname, m->ifname); });
    l_eachMember(&v->links, [&](netif *m) { sys_br_delif(r->ifname, m->ifname); });
    SWNETIF_ASSERT(sys_br_del(r->ifname) == 0, -1, "sys delete vlan-interface%u failed", vid);
    logEvent<LOG_NETIF_DELETE_VLAN_IF>(static_cast<const char *>(r->ifname));
    r->vlan = nullptr;
    v->vlanif = nullptr;
    char alias[32];
    // netif_remove is given a copy of the alias rather than a pointer into the very record it
    // removes.
    memcpy(alias, r->alias, sizeof alias);
    SWNETIF_ASSERT(netif_remove(alias) == 0, -1, "netif remove %s failed", alias);
    return 0;
}

// The VLAN interface of vid for a setting: 1 and the record, 0 when the VLAN
// has none (success without change), -1 on failure.
static int l_vlanifFor(uint32_t vid, netif **out) {
    Vlan *v = vlan_get(vid);
    SWNETIF_ASSERT(v, -1, "no vlan%u", vid);
    if (!v->vlanif) return 0;
    SWNETIF_ASSERT(v->vlanif->vlan == v, -1, "invalid vlan-interface%u", vid);
    *out = v->vlanif;
    return 1;
}

int swNetif_vlanif_shutdown(uint32_t vid) {
    NetifLock g;
    netif *b = nullptr;
    int st = l_vlanifFor(vid, &b);
    // Covers both early ends, 0 for a VLAN without an interface and -1 for a failed lookup. b is
    // set only when st is 1.
    if (st <= 0) return st;
    b->shutdown = 1;
    int rc = sys_if_down(b->ifname);
    logEvent<LOG_NETIF_CHANGE_VLAN_IF_STATE_10>(static_cast<const char *>(b->ifname));
    return rc;
}

int swNetif_vlanif_noshutdown(uint32_t vid) {
    NetifLock g;
    netif *b = nullptr;
    int st = l_vlanifFor(vid, &b);
    if (st <= 0) return st;
    b->shutdown = 0;
    int rc = sys_if_up(b->ifname);
    logEvent<LOG_NETIF_CHANGE_VLAN_IF_STATE>(static_cast<const char *>(b->ifname));
    return rc;
}

int swNetif_vlanif_mtu(uint32_t vid, uint32_t mtu) {
    NetifLock g;
    netif *b = nullptr;
    int st = l_vlanifFor(vid, &b);
    if (st <= 0) return st;
    int rc = sys_if_set_mtu(b->ifname, mtu);
    // The record keeps what the kernel holds: a refused MTU is not recorded.
    if (rc == 0) b->mtu = mtu;
    return rc;
}

int swNetif_vlanif_dhcpc(uint32_t vid, int on) {
    NetifLock g;
    netif *b = nullptr;
    int st = l_vlanifFor(vid, &b);
    if (st <= 0) return st;
    b->dhcp = on ? 1 : 0;
    char br[32];
    // The name is copied for the log lines below, since the record may be removed by another task
    // once the semaphore is released.
    memcpy(br, b->ifname, sizeof br);
    // Stopping the client deletes the lease address, which takes the semaphore.
    g.release();
    if (on) {
        // A start the client control refused is a failure, not a started client.
        if (swDhcpcEnableV4(vid, 0) != 0) return -1;
        logEvent<LOG_NETIF_START_DHCP_FUNCTION_VLAN>(static_cast<const char *>(br));
    } else {
        swDhcpcStopV4(vid);
        logEvent<LOG_NETIF_STOP_DHCP_FUNCTION_VLAN>(static_cast<const char *>(br));
    }
    return 0;
}

void swNetif_vlanif_dhcpc_renew(uint32_t vid) { swDhcpcRenew(vid); }

// ---- addresses ----

static int l_addrChange(uint32_t vid, uint32_t addr, uint32_t maskLen, bool add) {
    NetifLock g;
    Vlan *v = vlan_get(vid);
    SWNETIF_ASSERT(v, -1, "no vlan%u", vid);
    netif *b = v->vlanif;
    SWNETIF_ASSERT(b, -1, "no vlan-interface%u", vid);
    uint32_t before = 0, after = 0;
    // Only VLAN 1 leads to the management address event, so only there is the old address kept for
    // comparison.
    if (vid == 1) sys_if_get_addrv4(b->ifname, &before);
    if (add) {
        SWNETIF_ASSERT(sys_if_add_addrv4(b->ifname, addr, maskLen) == 0, -1, "sys_if_add_addrv4 failed");
        logEvent<LOG_NETIF_SET_VLAN_IF_IP>(static_cast<const char *>(b->ifname), l_dotted(addr).c_str());
        bool known = false;
        for (netif_list *p = b->ipv4.next; p != &b->ipv4; p = p->next) {
            Ip_settings *e = netif_ip_from_node(p);
            known = known || (e->addr == addr && e->maskLen == maskLen);
        }
        // The kernel replaces an address it holds already: one entry for it.
        if (!known) {
            auto *e = static_cast<Ip_settings *>(calloc(1, sizeof(Ip_settings)));
            SWNETIF_ASSERT(e, -1, "malloc Ip_settings failed");
            e->addr = addr;
            e->maskLen = maskLen;
            netif_list_init(&e->node);
            netif_list_add_tail(&e->node, &b->ipv4);
        }
    } else {
        SWNETIF_ASSERT(sys_if_del_addrv4(b->ifname, addr, maskLen) == 0, -1, "sys_if_del_addrv4 failed");
        logEvent<LOG_NETIF_DELETE_VLAN_IF_IP>(static_cast<const char *>(b->ifname), l_dotted(addr).c_str());
        for (netif_list *p = b->ipv4.next; p != &b->ipv4; p = p->next) {
            Ip_settings *e = netif_ip_from_node(p);
            if (e->addr == addr) {
                // p lies inside e, so the node is unlinked before the free, and the loop is left
                // at once instead of reading p->next from freed memory.
                netif_list_del_init(p);
                free(e);
                break;
            }
        }
    }
    bool publish = vid == 1 && sys_if_get_addrv4(b->ifname, &after) == 0 && after != before;
    g.release();
    if (publish) l_publish46(after);
    return 0;
}

int swNetif_vlanif_add_addrv4(uint32_t vid, uint32_t addr, uint32_t maskLen) { return l_addrChange(vid, addr, maskLen, true); }
int swNetif_vlanif_del_addrv4(uint32_t vid, uint32_t addr, uint32_t maskLen) { return l_addrChange(vid, addr, maskLen, false); }

static int l_brVid(const char *ifname, uint32_t *vid) {
    if (!ifname || strncmp(ifname, "br", 2) != 0) return -1;
    // "br12" gives 12. A name with no number after "br", or one that starts otherwise, such as
    // "eth0", gives -1.
    return sscanf(ifname + 2, "%u", vid) == 1 ? 0 : -1;
}

int swNetif_netif_IP_check(const char *ifname, uint32_t addr, uint32_t maskLen) {
    uint32_t vid = 0;
    if (l_brVid(ifname, &vid) != 0) return -1;
    NetifLock g;
    Vlan *v = vid <= NETIF_VLAN_MAX ? vlan_get(vid) : nullptr;
    if (!v || !v->vlanif) return -1;
    for (netif_list *p = v->vlanif->ipv4.next; p != &v->vlanif->ipv4; p = p->next) {
        Ip_settings *e = netif_ip_from_node(p);
        // The answer 0 means that the pair can still be added; -1 means that it is held already or
        // that the name leads to no VLAN interface.
        if (e->addr == addr && e->maskLen == maskLen) return -1;
    }
    return 0;
}

int swNetif_netif_add_addrv4(const char *ifname, uint32_t addr, uint32_t maskLen) {
    uint32_t vid = 0;
    if (l_brVid(ifname, &vid) != 0) return -1;
    return swNetif_vlanif_add_addrv4(vid, addr, maskLen);
}

int swNetif_netif_del_addrv4(const char *ifname, uint32_t addr, uint32_t maskLen) {
    uint32_t vid = 0;
    if (l_brVid(ifname, &vid) != 0) return -1;
    return swNetif_vlanif_del_addrv4(vid, addr, maskLen);
}

int swNetif_netif_get_addrv4(const char *ifname, uint32_t *addr) { return sys_if_get_addrv4(ifname, addr); }

// ---- SSID bridging ----

int swNetif_vlan_vlan_add(uint32_t vid, const char *ifname) {
    // The VLAN comes first because the port and interface steps look it up by vid. Those two
    // return 0 when theirs exists already, so a further SSID on the same VLAN passes through to
    // the link step.
    swNetif_vlan_create(vid);
    swNetif_vlan_port(vid, "gigabitEthernet 1/0/1");
    int rc = swNetif_vlanif_create(vid);
    if (!ifname) return rc;
    return swNetif_vlan_link_by_ifname(vid, ifname);
}

static void l_teardownIfUnlinked(uint32_t vid) {
    char alias[32], dev[32];
    // The record of the uplink device, eth0.20 for VLAN 20, yields the alias that
    // swNetif_vlan_noport needs. Without such a record nothing is torn down.
    snprintf(dev, sizeof dev, "eth0.%u", vid);
    if (netif_get_alias_by_ifname(dev, alias) != 0) return;
    // The VLAN goes last because the two steps before it look it up by vid. Each step takes the
    // semaphore itself, so callers release theirs first.
    swNetif_vlan_noport(vid, alias);
    swNetif_vlanif_remove(vid);
    swNetif_vlan_delete(vid);
}

void swNetif_vlan_vlan_del(uint32_t vid, const char *ifname) {
    swNetif_vlan_nolink_by_ifname(vid, ifname);
    // VLAN 1 stays up even when its last link has gone.
    if (vid == 1) return;
    NetifLock g;
    Vlan *v = vlan_get(vid);
    if (!v) {
        printf("swNetif_vlan_vlan_del:get the pvlan ==NULL,vlanid=%d!!!\r\n", static_cast<int>(vid));
        return;
    }
    bool unlinked = v->linkCount == 0;
    g.release();
    if (unlinked) l_teardownIfUnlinked(vid);
}

void swNetif_vlan_vlan_change(uint32_t newVid, uint32_t oldVid, const char *ifname) {
    // Leaving the old VLAN first frees the record of the device, so that the add at the end can
    // take the same record for newVid.
    swNetif_vlan_nolink_by_ifname(oldVid, ifname);
    NetifLock g;
    Vlan *v = vlan_get(oldVid);
    if (!v) {
        printf("swNetif_vlan_vlan_change:get the pvlan ==NULL,vlanid_old=%d!!!\r\n", static_cast<int>(oldVid));
        return;
    }
    // Moving the last SSID from VLAN 20 to 30 removes eth0.20, br20 and VLAN 20 before 30 is
    // built; with another link left, VLAN 20 stays.
    bool unlinked = oldVid != 1 && v->linkCount == 0;
    g.release();
    if (unlinked) l_teardownIfUnlinked(oldVid);
    swNetif_vlan_vlan_add(newVid, ifname);
}

// ---- start-up ----

int swNetifInit() {
    bool failed = false;
    if (sys_init() != 0) {
        failed = true;
        printf("\r\n!!!sys_init failed!!!\r");
    }
    printf("[netif]sys init ok ...\r\n");
    if (netif_start_init() != 0) failed = true;
    if (failed) printf("\r\n!!!netif_start_init failed!!!\r");
    printf("[netif]netif start init ok ...\r\n");
    if (vlan_start_init() != 0) failed = true;
    if (failed) printf("\r\n!!!vlan_start_init failed!!!\r");
    printf("[netif]vlan start init ok ...\r\n");
    if (ucNetif_init() != 0) failed = true;
    if (failed) printf("\r\n!!!ucNetif_init failed!!!\r");
    printf("[netif]ucNetif start init ok ...\r\n");
    netif_cli_register();
    swNetif_vlan_vlan_add(1, nullptr);
    swDhcpcInit();
    if (failed) logEvent<LOG_NETIF_INIT_FAIL>();
    else logEvent<LOG_NETIF_INIT_OK>();
    return 0;
}

// ---- displays ----

static void l_vlanBlock(Vlan *v, ZuxEnv *env) {
    zux_printf(env, "------------\r\n");
    zux_printf(env, "%-20s%s\r\n", "Description: ", v->name);
    if (netif_list_empty(&v->ports)) {
        zux_printf(env, "%-20s%s\r\n", "Members: ", "N/A");
    } else {
        bool first = true;
        l_eachMember(&v->ports, [&](netif *m) {
            std::string a = m->alias;
            // The shown name ends before the first hyphen; without one, find returns npos and the
            // whole alias is shown.
            a = a.substr(0, a.find('-'));
            zux_printf(env, "%-20s%s\r\n", first ? "Members: " : "", a.c_str());
            first = false;
        });
    }
    if (netif_list_empty(&v->links)) {
        zux_printf(env, "%-20s%s\r\n", "Linkers: ", "N/A");
    } else {
        bool first = true;
        l_eachMember(&v->links, [&](netif *m) {
            zux_printf(env, "%-20s%s\r\n", first ? "Linkers: " : "", m->alias);
            first = false;
        });
    }
}

static void l_vlanifBlock(Vlan *v, ZuxEnv *env) {
    netif *b = v->vlanif;
    if (!b) return;
    uint8_t mac[6] = {};
    sys_if_get_mac(b->ifname, mac, 6);
    zux_printf(env, "------------\r\n");
    zux_printf(env, "%-20s%s\r\n", "Description: ", b->alias);
    zux_printf(env, "%-20s%s\r\n", "Device: ", b->ifname);
    zux_printf(env, "%-20s%s\r\n", "State: ", sys_if_is_up(b->ifname) ? "UP" : "DOWN");
    zux_printf(env, "%-20s%u\r\n", "MTU: ", sys_if_get_mtu(b->ifname));
    zux_printf(env, "%-20s%02x-%02x-%02x-%02x-%02x-%02x\r\n", "HWaddr: ", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    for (netif_list *p = b->ipv4.next; p != &b->ipv4; p = p->next) {
        Ip_settings *e = netif_ip_from_node(p);
        // Host order puts the first octet in the top byte: 0x0A000105 prints as 10.0.1.5.
        zux_printf(env, "%-20s%u.%u.%u.%u/%u\r\n", "IPv4 address: ", e->addr >> 24, (e->addr >> 16) & 0xFF,
                   (e->addr >> 8) & 0xFF, e->addr & 0xFF, e->maskLen);
    }
}

void swNetif_vlan_prtAll(ZuxEnv *env) {
    NetifLock g;
    // The callback has to return an int, so the comma expression runs the void printer and then
    // yields 0. The semaphore is held for the whole walk, which keeps the lists from changing
    // under it.
    vlan_foreach([](Vlan *v, void *e) { return l_vlanBlock(v, static_cast<ZuxEnv *>(e)), 0; }, env);
}

void swNetif_vlan_prtOne(uint32_t vid, ZuxEnv *env) {
    SWNETIF_ASSERT(vid <= NETIF_VLAN_MAX, , "no valid vlan id - %u", vid);
    NetifLock g;
    if (Vlan *v = vlan_get(vid)) l_vlanBlock(v, env);
}

void swNetif_vlanif_prtAll(ZuxEnv *env) {
    NetifLock g;
    vlan_foreach([](Vlan *v, void *e) { return l_vlanifBlock(v, static_cast<ZuxEnv *>(e)), 0; }, env);
}

void swNetif_vlanif_prtOne(uint32_t vid, ZuxEnv *env) {
    if (vid > NETIF_VLAN_MAX) return;
    NetifLock g;
    if (Vlan *v = vlan_get(vid)) l_vlanifBlock(v, env);
}

void swNetif_netif_prtAll(ZuxEnv *env) {
    NetifLock g;
    netif_foreach(
        [](netif *n, void *e) {
            zux_printf(static_cast<ZuxEnv *>(e), "interface-name: %s\r\n", n->alias);
            zux_printf(static_cast<ZuxEnv *>(e), "device-name: %s\r\n", n->ifname);
            return 0;
        },
        env);
}

/*
 * Keeps the records of interfaces and VLANs in memory. An interface record is reachable by kernel
 * name and by display alias through two hash tables, and in creation order through a list; a VLAN
 * is reachable by ID through an array and likewise through a list. The lists are circular and run
 * through nodes embedded in the records, so linking allocates nothing. netif_start_init has to run
 * first, since it makes the tables that new interface records are added to; the VLAN side needs no
 * such step. Adding or removing a record has to keep its indexes, list and count in step.
 */
#include "net/netif.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/dbg.h"
#include "net/sysNetif.h"
#include "core/logCodes.h"

#define NETIF_ASSERT(cond, ret, ...) AP_CHECK_RET(cond, ret, "netif", __VA_ARGS__)

#define VLAN_ASSERT(cond, ret, ...) AP_CHECK_RET(cond, ret, "vlan", __VA_ARGS__)

// A node on its own points at itself, which is also how an empty head looks; netif_list_empty
// rests on this.
void netif_list_init(netif_list *n) { n->next = n->prev = n->owner = n; }

// Links n just before the head, which is the tail of the circle. n must not be in a list already,
// or its old neighbours would still point at it.
void netif_list_add_tail(netif_list *n, netif_list *head) {
    n->prev = head->prev;
    n->next = head;
    head->prev->next = n;
    head->prev = n;
    n->owner = head;
}

// Leaves n pointing at itself, so a second call on the same node changes nothing.
void netif_list_del_init(netif_list *n) {
    n->prev->next = n->next;
    n->next->prev = n->prev;
    netif_list_init(n);
}

bool netif_list_empty(const netif_list *n) { return n->next == n; }

// Steps back from the embedded node to the start of its record. The node must really be that
// member: an allNode passed here would give a wrong address.
netif *netif_from_member(netif_list *n) { return reinterpret_cast<netif *>(reinterpret_cast<char *>(n) - offsetof(netif, memberNode)); }
netif *netif_from_all(netif_list *n) { return reinterpret_cast<netif *>(reinterpret_cast<char *>(n) - offsetof(netif, allNode)); }
// A plain cast is enough because node is the first member of Ip_settings, which the assertion
// below enforces.
Ip_settings *netif_ip_from_node(netif_list *n) { return reinterpret_cast<Ip_settings *>(n); }
static Vlan *l_vlanFromNode(netif_list *n) { return reinterpret_cast<Vlan *>(reinterpret_cast<char *>(n) - offsetof(Vlan, node)); }
static_assert(offsetof(Ip_settings, node) == 0);
static_assert(offsetof(netif, ifname) == 0);

// ---- interface records ----

static hlist_hash *l_ifname_hash = nullptr;
static hlist_hash *l_alias_hash = nullptr;
static netif_list l_allNetif = {&l_allNetif, &l_allNetif, &l_allNetif};
static uint32_t l_netifCount = 0;

// Stops at 32 bytes, the size of both name fields and the limit of the comparisons below. Records
// and lookup keys share this hash, so that a name and its record give the same value.
static uint32_t l_strHash(const char *s) { return hlist_hash_string(s, static_cast<uint32_t>(strnlen(s, 32)), 0); }
static uint32_t l_ifnameObjHash(const void *o) { return l_strHash(static_cast<const netif *>(o)->ifname); }
static uint32_t l_aliasObjHash(const void *o) { return l_strHash(static_cast<const netif *>(o)->alias); }
static uint32_t l_keyHash(const void *k) { return l_strHash(static_cast<const char *>(k)); }
// Returns nonzero on a match, the reverse of strncmp.
static int l_ifnameCmp(const void *o, const void *k) { return strncmp(static_cast<const netif *>(o)->ifname, static_cast<const char *>(k), 32) == 0; }
static int l_aliasCmp(const void *o, const void *k) { return strncmp(static_cast<const netif *>(o)->alias, static_cast<const char *>(k), 32) == 0; }
static hlist_hash_node *l_ifnameNode(void *o) { return &static_cast<netif *>(o)->ifnameNode; }
static hlist_hash_node *l_aliasNode(void *o) { return &static_cast<netif *>(o)->aliasNode; }
// Undoes l_ifnameNode: the table links nodes, and this gets the record back from one.
static void *l_ifnameObj(hlist_hash_node *n) { return reinterpret_cast<char *>(n) - offsetof(netif, ifnameNode); }
static void *l_aliasObj(hlist_hash_node *n) { return reinterpret_cast<char *>(n) - offsetof(netif, aliasNode); }

// Pairs the start of a kernel name with the text that replaces it in the alias.
struct AliasRule {
    const char *prefix;
    const char *alias;
};
// The first matching prefix wins, so a longer prefix must stand before a shorter one that begins
// it: with br ahead of bridge, bridge5 would have its number read from "idge5" and come out as 0.
static constexpr AliasRule l_aliasMap[] = {
    {"eth", "gigabitEthernet 1/0/"}, {"bridge", "Vlan-interface"}, {"br", "Vlan-interface"},
    {"vlan", "Ethernet"},             {"ath", "WLAN-BSS"},          {"wlan", "WLAN-CLIENT"},
    {"wl", "WLAN-BSS"},               {"wifi", "WLAN-Radio"},       {"lo", "Loopback"},
};

static const AliasRule *l_aliasRule(const char *name) {
    for (const auto &r : l_aliasMap)
        if (strncmp(name, r.prefix, strlen(r.prefix)) == 0) return &r;
    return nullptr;
}

// Gives 0 when no number follows, so lo becomes Loopback0.
static uint32_t l_number(const char *p) {
    uint32_t n = 0;
    if (sscanf(p, "%u", &n) != 1) return 0;
    return n;
}

// Builds the display alias from prefix and number. Ethernet ports count from 1 in aliases and from
// 0 in the kernel: eth0 gives "gigabitEthernet 1/0/1", while br3 gives "Vlan-interface3". An
// unknown prefix gives -1 with alias untouched.
int netif_ifname_to_alias(const char *ifname, char alias[32], const char *parent) {
    if (!ifname || !alias) return -1;
    const AliasRule *r = l_aliasRule(ifname);
    if (!r) return -1;
    const bool eth = strcmp(r->prefix, "eth") == 0;
    uint32_t n = l_number(ifname + strlen(r->prefix));
    // The number after the dot is the VLAN ID and goes behind a dash: eth0.5 gives
    // "gigabitEthernet 1/0/1-5". This test comes before the vlan one, so a dotted name needs no
    // parent.
    if (const char *dot = strchr(ifname, '.')) {
        uint32_t m = l_number(dot + 1);
        snprintf(alias, 32, "%s%u-%u", r->alias, eth ? n + 1 : n, m);
        return 0;
    }
    // A name such as vlan5 does not say which interface carries it, so the caller must name the
    // parent.
    if (strcmp(r->prefix, "vlan") == 0) {
        if (!parent) {
            printf("!!!Need parent interface ifname!!!\r");
            return -1;
        }
        if (strchr(parent, '.')) {
            printf("!!!Not support nest vlan!!!\r");
            return -1;
        }
        const AliasRule *pr = l_aliasRule(parent);
        if (!pr) {
            printf("!!!Invalid parent interface!!!\r");
            return -1;
        }
        snprintf(alias, 32, "%s%u-%u", pr->alias, l_number(parent + strlen(pr->prefix)), n);
        return 0;
    }
    snprintf(alias, 32, "%s%u", r->alias, eth ? n + 1 : n);
    return 0;
}

// Refuses vlan names up front because it has no parent to offer.
int netif_get_alias_by_ifname(const char *ifname, char alias[32]) {
    if (!ifname || strncmp(ifname, "vlan", 4) == 0) return -1;
    return netif_ifname_to_alias(ifname, alias, nullptr);
}

static int l_newRecord(const char *ifname) {
    auto *n = static_cast<netif *>(calloc(1, sizeof(netif)));
    NETIF_ASSERT(n, -1, "malloc netif failed");
    printf("ifname: %s\r\n", ifname);
    // Copies at most 31 characters; calloc has already zeroed the last byte, which ends the
    // string.
    strncpy(n->ifname, ifname, sizeof n->ifname - 1);
    // Without a known prefix, or for a vlan name without a dot, the kernel name doubles as the
    // alias, so the record can still be found by alias.
    if (netif_ifname_to_alias(n->ifname, n->alias, nullptr) != 0) {
        printf("!!!Convert ifname to alias failed, copy ifname!!!\r");
        memcpy(n->alias, n->ifname, sizeof n->alias);
    }
    printf("alias: %s\r\n", n->alias);
    n->mtu = 1500;
    netif_list_init(&n->ipv4);
    netif_list_init(&n->allNode);
    netif_list_init(&n->memberNode);
    hlist_hash_node_init(&n->ifnameNode);
    hlist_hash_node_init(&n->aliasNode);
    // Name and alias must be final by now, because the tables hash them; changing either later
    // would leave the record under its old hash.
    hlist_hash_add(l_ifname_hash, n);
    hlist_hash_add(l_alias_hash, n);
    netif_list_add_tail(&n->allNode, &l_allNetif);
    l_netifCount++;
    return 0;
}

// Frees the tables, not the records they index. With the pointers cleared, both lookups answer
// nullptr instead of reading freed memory.
static void l_freeTables() {
    hlist_hash_free(l_ifname_hash);
    hlist_hash_free(l_alias_hash);
    l_ifname_hash = l_alias_hash = nullptr;
}

static int l_createCb(const char *ifname, void *) { return l_newRecord(ifname); }
// The result of sys_if_up is dropped, so one interface that stays down does not end the walk.
static int l_upCb(const char *ifname, void *) {
    sys_if_up(ifname);
    return 0;
}

int netif_start_init() {
    l_ifname_hash = hlist_hash_new(l_ifnameObjHash, l_keyHash, l_ifnameCmp, l_ifnameNode, l_ifnameObj, 1024);
    if (!l_ifname_hash) {
        printf("[%s %d]netif assert failed: !!!new ifname hash failed!!!\r\n", __func__, __LINE__);
        l_freeTables();
        return -1;
    }
    printf("Get l_ifname_hash = %p\r\n", static_cast<void *>(l_ifname_hash));
    l_alias_hash = hlist_hash_new(l_aliasObjHash, l_keyHash, l_aliasCmp, l_aliasNode, l_aliasObj, 1024);
    if (!l_alias_hash) {
        printf("[%s %d]netif assert failed: !!!new alias hash failed!!!\r\n", __func__, __LINE__);
        l_freeTables();
        return -1;
    }
    printf("Get l_alias_hash = %p\r\n", static_cast<void *>(l_alias_hash));
    // Records for the interfaces come first, and only then does a second walk set the interfaces
    // up. A failure in either walk drops both tables.
    if (sys_ifname_foreach(l_createCb, nullptr) != 0) {
        printf("[%s %d]netif assert failed: !!!sys ifname init failed!!!\r\n", __func__, __LINE__);
        l_freeTables();
        return -1;
    }
    if (sys_ifname_foreach(l_upCb, nullptr) != 0) {
        printf("[%s %d]netif assert failed: !!!sys ifname up failed!!!\r\n", __func__, __LINE__);
        l_freeTables();
        return -1;
    }
    return 0;
}

// Its 1 is the sign netif_create looks for to know that the name was found.
static int l_listed(const char *, void *) { return 1; }

int netif_create(const char *ifname) {
    NETIF_ASSERT(ifname, -1, "no parameter ifname");
    // A name the system does not list makes no record yet still returns 0, so a caller that needs
    // the record has to look it up afterwards.
    if (sys_ifname_forone(ifname, l_listed, nullptr) != 1) return 0;
    return l_newRecord(ifname);
}

netif *netif_get_by_ifname(const char *ifname) {
    if (!ifname || !l_ifname_hash) return nullptr;
    return static_cast<netif *>(hlist_hash_get(l_ifname_hash, ifname));
}

netif *netif_get_by_alias(const char *alias) {
    if (!alias || !l_alias_hash) return nullptr;
    return static_cast<netif *>(hlist_hash_get(l_alias_hash, alias));
}

int netif_check_existence_by_alias(const char *alias) { return netif_get_by_alias(alias) ? 1 : 0; }

// An unknown alias counts as removed and gives 0. The record owns its IPv4 entries, which are
// freed with it.
int netif_remove(const char *alias) {
    NETIF_ASSERT(alias, -1, "no parameter alias");
    netif *n = netif_get_by_alias(alias);
    if (!n) return 0;
    // Both tables must lead to this very record before anything is unlinked; otherwise the call
    // ends with nothing changed.
    NETIF_ASSERT(netif_get_by_ifname(n->ifname) == n, -1, "hash confict");
    hlist_hash_remove(l_alias_hash, n);
    hlist_hash_remove(l_ifname_hash, n);
    netif_list_del_init(&n->allNode);
    l_netifCount--;
    while (!netif_list_empty(&n->ipv4)) {
        netif_list *e = n->ipv4.next;
        netif_list_del_init(e);
        free(netif_ip_from_node(e));
    }
    free(n);
    return 0;
}

int netif_foreach(NetifCb cb, void *arg) {
    if (!cb) return 0;
    for (netif_list *p = l_allNetif.next, *next; p != &l_allNetif; p = next) {
        // The next node is read before the callback, so the callback may remove the record it is
        // given, but not the one after it. Its result is ignored.
        next = p->next;
        cb(netif_from_all(p), arg);
    }
    return 0;
}

uint32_t netif_count() { return l_netifCount; }

// ---- VLAN records ----

static Vlan *l_vlanTable[NETIF_VLAN_MAX + 1];
static netif_list l_allVlan = {&l_allVlan, &l_allVlan, &l_allVlan};
static uint32_t l_vlanCount = 0;

int vlan_start_init() { return 0; }

// Creating a VLAN that exists gives 0 and logs nothing. IDs run from 0 to 4094, the indexes of the
// table.
int vlan_create(uint32_t vid) {
    VLAN_ASSERT(vid <= NETIF_VLAN_MAX, -1, "no valid vlan id, %d", static_cast<int>(vid));
    if (l_vlanTable[vid]) return 0;
    auto *v = static_cast<Vlan *>(calloc(1, sizeof(Vlan)));
    VLAN_ASSERT(v, -1, "malloc Vlan failed");
    // Pads the ID to four digits: 7 gives VLAN0007.
    snprintf(v->name, sizeof v->name, "VLAN%04u", vid);
    v->vid = vid;
    netif_list_init(&v->ports);
    netif_list_init(&v->links);
    netif_list_init(&v->node);
    l_vlanTable[vid] = v;
    netif_list_add_tail(&v->node, &l_allVlan);
    l_vlanCount++;
    logEvent<LOG_NETIF_CREATE_VLAN>(static_cast<int>(vid));
    return 0;
}

int vlan_delete(uint32_t vid) {
    VLAN_ASSERT(vid <= NETIF_VLAN_MAX, -1, "no valid vlan id, %d", static_cast<int>(vid));
    Vlan *v = l_vlanTable[vid];
    if (!v) return 0;
    // A VLAN with an interface, ports or links left is refused with -2, distinct from the -1 for a
    // bad ID, so those have to be taken off first.
    VLAN_ASSERT(!v->vlanif && v->portCount == 0 && v->linkCount == 0, -2, "%s is being referenced", v->name);
    netif_list_del_init(&v->node);
    l_vlanTable[vid] = nullptr;
    l_vlanCount--;
    free(v);
    logEvent<LOG_NETIF_DELETE_VLAN>(static_cast<int>(vid));
    return 0;
}

Vlan *vlan_get(uint32_t vid) {
    VLAN_ASSERT(vid <= NETIF_VLAN_MAX, nullptr, "no valid vlan id, %d", static_cast<int>(vid));
    return l_vlanTable[vid];
}

// The range test comes first and keeps a large ID from indexing past the table.
int vlan_check_existence(uint32_t vid) { return vid <= NETIF_VLAN_MAX && l_vlanTable[vid] ? 1 : 0; }

int vlan_foreach(VlanCb cb, void *arg) {
    if (!cb) return 0;
    for (netif_list *p = l_allVlan.next, *next; p != &l_allVlan; p = next) {
        next = p->next;
        cb(l_vlanFromNode(p), arg);
    }
    return 0;
}

// Gives 0 for a missing VLAN too, so the result does not tell whether the callback ran.
int vlan_forone(uint32_t vid, VlanCb cb, void *arg) {
    VLAN_ASSERT(vid <= NETIF_VLAN_MAX, -1, "no valid vlan id, %d", static_cast<int>(vid));
    if (l_vlanTable[vid] && cb) cb(l_vlanTable[vid], arg);
    return 0;
}

void netif_test::reset() {
    // The tables go first because they still link nodes inside the records freed below. VLANs are
    // freed here even when referenced, unlike in vlan_delete, and netif_start_init must run again
    // before new interface records are made.
    l_freeTables();
    while (!netif_list_empty(&l_allVlan)) {
        Vlan *v = l_vlanFromNode(l_allVlan.next);
        netif_list_del_init(&v->node);
        l_vlanTable[v->vid] = nullptr;
        free(v);
    }
    l_vlanCount = 0;
    while (!netif_list_empty(&l_allNetif)) {
        netif *n = netif_from_all(l_allNetif.next);
        netif_list_del_init(&n->allNode);
        while (!netif_list_empty(&n->ipv4)) {
            netif_list *e = n->ipv4.next;
            netif_list_del_init(e);
            free(netif_ip_from_node(e));
        }
        free(n);
    }
    l_netifCount = 0;
}

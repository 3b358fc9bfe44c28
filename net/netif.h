// Interface and VLAN objects: records of kernel interfaces with their display
// aliases, and VLAN records with their ports, links and VLAN interface.
#pragma once
#include <cstdint>

#include "net/hlistHash.h"

// Circular list whose nodes know the head that holds them.
struct netif_list {
    netif_list *next;
    netif_list *prev;
    netif_list *owner;
};

void netif_list_init(netif_list *n);
void netif_list_add_tail(netif_list *n, netif_list *head);
void netif_list_del_init(netif_list *n);
bool netif_list_empty(const netif_list *n);

struct Vlan;

struct Ip_settings {
    netif_list node;
    uint32_t addr;     // host order
    uint32_t maskLen;
};

struct netif {
    char ifname[32];  // first: a record passes wherever a kernel name is expected
    char alias[32];
    uint8_t dhcp;
    uint8_t shutdown;
    uint32_t mtu;
    Vlan *vlan;
    netif_list ipv4;
    netif_list allNode;
    netif_list memberNode;
    hlist_hash_node ifnameNode;
    hlist_hash_node aliasNode;
};

struct Vlan {
    char name[32];
    netif *vlanif;
    uint32_t portCount;
    uint32_t linkCount;
    netif_list ports;
    netif_list links;
    netif_list node;
    uint32_t vid;
};

constexpr uint32_t NETIF_VLAN_MAX = 4094;

// Records from their embedded list nodes.
netif *netif_from_member(netif_list *n);
netif *netif_from_all(netif_list *n);
Ip_settings *netif_ip_from_node(netif_list *n);

int netif_start_init();
int netif_create(const char *ifname);
int netif_remove(const char *alias);
netif *netif_get_by_ifname(const char *ifname);
netif *netif_get_by_alias(const char *alias);
int netif_check_existence_by_alias(const char *alias);
using NetifCb = int (*)(netif *n, void *arg);
int netif_foreach(NetifCb cb, void *arg);
int netif_ifname_to_alias(const char *ifname, char alias[32], const char *parent);
int netif_get_alias_by_ifname(const char *ifname, char alias[32]);
uint32_t netif_count();

int vlan_start_init();
int vlan_create(uint32_t vid);
int vlan_delete(uint32_t vid);
Vlan *vlan_get(uint32_t vid);
int vlan_check_existence(uint32_t vid);
using VlanCb = int (*)(Vlan *v, void *arg);
int vlan_foreach(VlanCb cb, void *arg);
int vlan_forone(uint32_t vid, VlanCb cb, void *arg);

namespace netif_test {
// Releases every record, VLAN and both tables.
void reset();
}  // namespace netif_test

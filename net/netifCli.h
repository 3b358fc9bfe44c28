// Parsing shared by the interface CLI handlers (exposed for tests).
#pragma once
#include <cstdint>
#include <vector>

struct VlanRange {
    uint32_t first;
    uint32_t last;
};

// Validates and merges a "vlan-list"; 0, or -1 with a debug line naming handler
// and, in why when given, the rule the list breaks as the session says it.
int netif_cli_vlan_list(const char *handler, const char *text, std::vector<VlanRange> &out,
                        const char **why = nullptr);
// "ip-address" and "mask" (dotted, or a decimal prefix length); address in host order.
int netif_cli_addr(const char *handler, const char *ip, const char *mask, uint32_t *addr, uint32_t *maskLen);

// Interface CLI: VLANs, ports, links and VLAN interfaces. Handlers print no
// error to the user; failures are the result and a debug line.
#include <arpa/inet.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cmdRow.h"
#include "core/dbg.h"
#include "engine/cli_grammar.h"
#include "net/netifCli.h"
#include "net/swNetif.h"

// Turns typed VLAN and interface commands into calls on the swNetif functions. A CLI_CMD row ties
// a grammar line to a handler, which reads its parameters by the names in that grammar and leaves
// the work to a few shared helpers. VLAN lists pass through netif_cli_vlan_list, which checks,
// merges and limits them. Creating, deleting and showing cover the whole list, whereas port, link,
// address, MTU, DHCP and shutdown commands act on its first VLAN. A failure gives -1 and a debug
// line in most helpers; the vlan and no vlan commands also tell the session which rule a list
// breaks.
#define CLI_FAIL(name, ...) AP_FAIL_PRINT(name, "netif cli", __VA_ARGS__)

namespace {

// Counts the comma-separated items as typed, before merging; kMaxVlans counts the IDs after it.
constexpr size_t kMaxItems = 15;
constexpr uint32_t kMaxVlans = 16;

// Accepts digits, dashes and commas, with a digit at both ends and no two separators in a row:
// "2,5-7" passes, while "", "5-" and "2,,5" do not. Blanks are refused too.
bool l_syntaxOk(const std::string &s) {
    if (s.empty() || !isdigit(static_cast<unsigned char>(s.front())) || !isdigit(static_cast<unsigned char>(s.back())))
        return false;
    for (size_t i = 0; i < s.size(); i++) {
        char c = s[i];
        if (!isdigit(static_cast<unsigned char>(c)) && c != '-' && c != ',') return false;
        if ((c == '-' || c == ',') && i + 1 < s.size() && (s[i + 1] == '-' || s[i + 1] == ',')) return false;
    }
    return true;
}

// Reads digits up to the first other character and reports where it stopped; with no digit the
// result is 0.
uint32_t l_num(const char *p, const char **end) {
    unsigned long long v = 0;
    while (isdigit(static_cast<unsigned char>(*p))) {
        v = v * 10 + unsigned(*p - '0');
        // Holds the value at the 32-bit maximum instead of letting it wrap: 4294967301 would
        // otherwise come back as 5, a valid VLAN ID.
        if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
        p++;
    }
    if (end) *end = p;
    return static_cast<uint32_t>(v);
}

}  // namespace

// Parses a list into merged ranges in steps: syntax, split, numbers, limits, merge, count. out is
// emptied first and filled only on success, when it holds at least one range, since an empty list
// fails the syntax check. Null text counts as empty. On failure *why, if asked for, is the broken
// rule as a static text that the caller does not free.
int netif_cli_vlan_list(const char *handler, const char *text, std::vector<VlanRange> &out, const char **why) {
    out.clear();
    const char *unused = nullptr;
    // Binds to the caller's pointer or to a local one, so the failure paths can set the rule
    // without testing why.
    const char *&rule = why ? *why : unused;
    std::string s = text ? text : "";
    if (!l_syntaxOk(s)) {
        CLI_FAIL(handler, "invalid parameter vlan-list");
        rule = "VLAN IDs and ranges, as in 5 or 2,5-7";
        return -1;
    }
    std::vector<std::string> items;
    std::string cur;
    for (char c : s) {
        if (c == ',' || c == '\t' || c == '\r' || c == '\n') {
            if (!cur.empty()) items.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) items.push_back(cur);
    if (items.size() > kMaxItems) {
        CLI_FAIL(handler, "too many substr");
        CLI_FAIL(handler, "convert vlan-list to vlan range failed");
        rule = "at most 15 items, as in 5 or 2,5-7";
        return -1;
    }
    std::vector<VlanRange> ranges;
    for (auto &it : items) {
        const char *end = nullptr;
        VlanRange r{};
        r.first = l_num(it.c_str(), &end);
        // The reading stops at the dash in "5-7", and the upper end follows it; a single "5"
        // becomes the range 5 to 5.
        r.last = *end == '-' ? l_num(end + 1, nullptr) : r.first;
        ranges.push_back(r);
    }
    // Runs before merging, so the merge can rely on first <= last and on IDs no higher than 4094.
    for (auto &r : ranges)
        if (r.first > r.last || r.first >= 4095 || r.last >= 4095) {
            CLI_FAIL(handler, "invalid vlan range");
            rule = "VLAN IDs 0-4094, each range from its lower ID to its higher";
            return -1;
        }
    std::vector<VlanRange> kept;
    for (auto &r : ranges) {
        bool absorbed = false;
        // A range that shares an ID with a kept one is folded into the first such range: "2-5,4-8"
        // gives 2-8 and "5-7,3-6" gives 3-7. Ranges that merely touch, as in "1-2,3-4", stay
        // apart. Order follows the typed list, not the IDs.
        for (auto &k : kept) {
            if (r.first >= k.first && r.first <= k.last && r.last > k.last) k.last = r.last;
            else if (r.last >= k.first && r.last <= k.last && r.first < k.first) k.first = r.first;
            else if (r.first <= k.first && r.last >= k.last) k = r;
            else if (r.first >= k.first && r.last <= k.last) {
            } else continue;
            absorbed = true;
            break;
        }
        if (!absorbed) kept.push_back(r);
    }
    uint32_t count = 0;
    // Both ends count, so 1-16 makes 16 and passes, while 0-16 makes 17 and is refused.
    for (auto &k : kept) count += k.last - k.first + 1;
    if (count > kMaxVlans) {
        CLI_FAIL(handler, "invalid vlan count");
        rule = "at most 16 VLANs in one line";
        return -1;
    }
    out = kept;
    return 0;
}

// Converts an address and a mask, dotted or given as a length, to a host-order address and a
// prefix length. Both outputs are written only after the last check, so a failure leaves them as
// they were.
int netif_cli_addr(const char *handler, const char *ipText, const char *maskText, uint32_t *addr, uint32_t *maskLen) {
    // INADDR_NONE has the same bits as the all-ones broadcast address, so that address is refused
    // like a malformed one.
    in_addr_t a = inet_addr(ipText);
    if (a == INADDR_NONE) {
        CLI_FAIL(handler, "convert %s to inet failed", ipText);
        return -1;
    }
    uint32_t len = 0;
    if (strchr(maskText, '.')) {
        in_addr_t m = inet_addr(maskText);
        if (m == INADDR_NONE) {
            CLI_FAIL(handler, "convert %s to inet failed", maskText);
            return -1;
        }
        // In host order the top bit comes first, and the loop below counts ones from there:
        // 0xFFFFFF00 gives 24. The test on len keeps the shift under 32.
        uint32_t hm = ntohl(m);
        while (len < 32 && (hm & (0x80000000u >> len))) len++;
    } else {
        const char *p = maskText;
        bool neg = *p == '-';
        if (neg) p++;
        size_t digits = 0;
        while (isdigit(static_cast<unsigned char>(p[digits]))) digits++;
        if (digits > 10) {
            CLI_FAIL(handler, "convert %s to decimal number failed", maskText);
            return -1;
        }
        uint32_t v = l_num(p, nullptr);
        // A minus sign wraps the value round: -1 becomes 4294967295, which the limit below
        // refuses.
        len = neg ? 0u - v : v;
    }
    if (len >= 33) {
        CLI_FAIL(handler, "mask length too big, %u", len);
        return -1;
    }
    *addr = ntohl(a);
    *maskLen = len;
    return 0;
}

namespace {

// "vlan-list" of a handler, validated and merged.
int l_ranges(const char *h, ZuxParams *args, std::vector<VlanRange> &out) {
    // Room for the 127 characters the grammar allows, plus the terminator; the zeroes make an
    // absent parameter an empty list, which the parser refuses.
    char list[128] = {};
    zux_param_get_str(args, "vlan-list", list);
    return netif_cli_vlan_list(h, list, out);
}

// Calls f for each VLAN of the list and stops at the first failure. Nothing is rolled back: for
// "2,5-7" with 6 failing, 2 and 5 stay done and 7 is not tried.
template <typename F>
int l_eachVlan(const char *h, ZuxParams *args, const char *what, F f) {
    std::vector<VlanRange> rs;
    if (l_ranges(h, args, rs) != 0) return -1;
    for (auto &r : rs)
        for (uint32_t v = r.first; v <= r.last; v++)
            if (f(v) != 0) {
                CLI_FAIL(h, "%s%u failed", what, v);
                return -1;
            }
    return 0;
}

// Takes the lower end of the first merged range, not the lowest ID: "7,2" gives 7. Further VLANs
// in the list are ignored, though the whole list must still be valid.
int l_firstVlan(const char *h, ZuxParams *args, uint32_t *vid) {
    std::vector<VlanRange> rs;
    if (l_ranges(h, args, rs) != 0) return -1;
    *vid = rs.front().first;
    return 0;
}

// Port and link handlers: alias from "PORT" (with "-<vid>" for the no-port forms).
int l_portOp(const char *h, ZuxParams *args, const char *kind, bool withVid, int (*op)(uint32_t, const char *)) {
    uint32_t vid = 0;
    if (l_firstVlan(h, args, &vid) != 0) return -1;
    // Matches the 15 characters of PORT in the grammar plus the terminator.
    char port[16] = {};
    zux_param_get_str(args, "PORT", port);
    if (!port[0]) {
        CLI_FAIL(h, "no parameter PORT");
        return -1;
    }
    char alias[32];
    // The text must equal a record's alias, in the form netif_ifname_to_alias builds: port 1/0/1
    // in VLAN 5 gives "gigabitEthernet 1/0/1-5" here, as eth0.5 does, and "gigabitEthernet 1/0/1"
    // below, as eth0 does.
    if (withVid) snprintf(alias, sizeof alias, "%s %s-%u", kind, port, vid);
    else snprintf(alias, sizeof alias, "%s %s", kind, port);
    if (op(vid, alias) != 0) {
        CLI_FAIL(h, "vlan%u %s failed", vid, alias);
        return -1;
    }
    return 0;
}

// Runs an operation that needs no more than the VLAN ID, on the first VLAN of the list.
int l_vlanifOp(const char *h, ZuxParams *args, int (*op)(uint32_t)) {
    uint32_t vid = 0;
    if (l_firstVlan(h, args, &vid) != 0) return -1;
    if (op(vid) != 0) {
        CLI_FAIL(h, "vlan-interface%u failed", vid);
        return -1;
    }
    return 0;
}

int l_addrOp(const char *h, ZuxParams *args, int (*op)(uint32_t, uint32_t, uint32_t)) {
    char ip[64] = {}, mask[64] = {};
    zux_param_get_str(args, "ip-address", ip);
    zux_param_get_str(args, "mask", mask);
    uint32_t addr = 0, len = 0, vid = 0;
    // Address and mask are checked before the VLAN list, so with both wrong the debug line is
    // about the address.
    if (netif_cli_addr(h, ip, mask, &addr, &len) != 0) return -1;
    if (l_firstVlan(h, args, &vid) != 0) return -1;
    if (op(vid, addr, len) != 0) {
        CLI_FAIL(h, "vlan-interface%u address 0x%08x/%u failed", vid, addr, len);
        return -1;
    }
    return 0;
}

// Shows everything through all when no list is given, otherwise calls one for each listed VLAN.
// What one returns is not looked at, so a listed VLAN cannot turn the result into a failure.
template <typename All, typename One>
int l_display(const char *h, ZuxEnv *env, ZuxParams *args, All all, One one) {
    char list[128] = {};
    zux_param_get_str(args, "vlan-list", list);
    if (!list[0]) {
        all(env);
        return 0;
    }
    std::vector<VlanRange> rs;
    if (netif_cli_vlan_list(h, list, rs) != 0) return -1;
    for (auto &r : rs)
        for (uint32_t v = r.first; v <= r.last; v++) one(v, env);
    return 0;
}

}  // namespace

// Gives the handlers one signature and fixes the names env and args that their bodies use.
#define H(name) static int name(ZuxEnv *env, ZuxParams *args)
// Kept as a macro so that the literal joins its neighbours at compile time. The name vlan-list
// must match the one the helpers read, and the length of 127 the size of their buffers.
#define VL "{vlan-list:word(127)}"
#define IF "interface vlan-interface " VL

namespace {
// Stands ahead of the CLI_CMD rows because each of them names it.
CmdTable l_cmds;
}  // namespace

namespace {
// A VLAN list the parser refuses is refused in the session with the rule it breaks.
bool l_listRefused(ZuxEnv *env, ZuxParams *args) {
    char list[128] = {};
    zux_param_get_str(args, "vlan-list", list);
    std::vector<VlanRange> rs;
    const char *why = "VLAN IDs and ranges, as in 5 or 2,5-7";
    // Uses the same parser as the handler does later, so this check and the real run cannot
    // disagree; the ranges found here are thrown away.
    if (netif_cli_vlan_list(__func__, list, rs, &why) == 0 && !rs.empty()) return false;
    zux_printf(env, "%% Invalid VLAN list \"%s\": %s.\r\n", list, why);
    return true;
}
}  // namespace

// The list is checked first so that the session hears of a refusal; l_eachVlan by itself would
// leave only a debug line. It then parses the list again for the ranges.
H(zux_cli_netif_vlan) {
    if (l_listRefused(env, args)) return -1;
    return l_eachVlan(__func__, args, "create vlan", swNetif_vlan_create);
}
CLI_CMD(l_cmds, zux_cli_netif_vlan, CliMode::Config, "vlan " VL, "Create VLANs");
// Deletion follows the order of the list and ends at the first VLAN that fails, leaving the
// earlier ones deleted.
H(zux_cli_netif_novlan) {
    if (l_listRefused(env, args)) return -1;
    return l_eachVlan(__func__, args, "delete vlan", swNetif_vlan_delete);
}
CLI_CMD(l_cmds, zux_cli_netif_novlan, CliMode::Config, "no vlan " VL, "Delete VLANs");
// Adding names the port itself, without a VLAN suffix.
H(zux_cli_netif_vlan_port_gigabitEthernet) { return l_portOp(__func__, args, "gigabitEthernet", false, swNetif_vlan_port); }
CLI_CMD(l_cmds, zux_cli_netif_vlan_port_gigabitEthernet, CliMode::Config, "vlan " VL " port gigabitEthernet {PORT:word(15)}", "Add a wired port to the VLAN");
// Removing names the port's entry in this VLAN, so the ID is added to the alias.
H(zux_cli_netif_vlan_no_port_gigabitEthernet) { return l_portOp(__func__, args, "gigabitEthernet", true, swNetif_vlan_noport); }
CLI_CMD(l_cmds, zux_cli_netif_vlan_no_port_gigabitEthernet, CliMode::Config, "vlan " VL " no port gigabitEthernet {PORT:word(15)}", "Remove a wired port from the VLAN");
H(zux_cli_netif_vlan_port_fastEthernet) { return l_portOp(__func__, args, "fastEthernet", false, swNetif_vlan_port); }
CLI_CMD(l_cmds, zux_cli_netif_vlan_port_fastEthernet, CliMode::Config, "vlan " VL " port fastEthernet {PORT:word(15)}", "Add a wired port to the VLAN");
H(zux_cli_netif_vlan_no_port_fastEthernet) { return l_portOp(__func__, args, "fastEthernet", true, swNetif_vlan_noport); }
CLI_CMD(l_cmds, zux_cli_netif_vlan_no_port_fastEthernet, CliMode::Config, "vlan " VL " no port fastEthernet {PORT:word(15)}", "Remove a wired port from the VLAN");
H(zux_cli_netif_vlan_link_gigabitEthernet) { return l_portOp(__func__, args, "gigabitEthernet", false, swNetif_vlan_link); }
CLI_CMD(l_cmds, zux_cli_netif_vlan_link_gigabitEthernet, CliMode::Config, "vlan " VL " link gigabitEthernet {PORT:word(15)}", "Bridge an interface into the VLAN");
// Links use the plain alias both ways, unlike ports, whose removal adds the VLAN ID.
H(zux_cli_netif_vlan_no_link_gigabitEthernet) { return l_portOp(__func__, args, "gigabitEthernet", false, swNetif_vlan_nolink); }
CLI_CMD(l_cmds, zux_cli_netif_vlan_no_link_gigabitEthernet, CliMode::Config, "vlan " VL " no link gigabitEthernet {PORT:word(15)}", "Take an interface out of the VLAN");
H(zux_cli_netif_vlan_link_fastEthernet) { return l_portOp(__func__, args, "fastEthernet", false, swNetif_vlan_link); }
CLI_CMD(l_cmds, zux_cli_netif_vlan_link_fastEthernet, CliMode::Config, "vlan " VL " link fastEthernet {PORT:word(15)}", "Bridge an interface into the VLAN");
H(zux_cli_netif_vlan_no_link_fastEthernet) { return l_portOp(__func__, args, "fastEthernet", false, swNetif_vlan_nolink); }
CLI_CMD(l_cmds, zux_cli_netif_vlan_no_link_fastEthernet, CliMode::Config, "vlan " VL " no link fastEthernet {PORT:word(15)}", "Take an interface out of the VLAN");
// Works through the whole list, but without the session message of the vlan command: a bad list
// shows only in the result and the debug line.
H(zux_cli_netif_vlanif) { return l_eachVlan(__func__, args, "create vlan-interface", swNetif_vlanif_create); }
CLI_CMD(l_cmds, zux_cli_netif_vlanif, CliMode::Config, IF, "Create VLAN interfaces");
H(zux_cli_netif_novlanif) { return l_eachVlan(__func__, args, "remove vlan-interface", swNetif_vlanif_remove); }
CLI_CMD(l_cmds, zux_cli_netif_novlanif, CliMode::Config, "no " IF, "Remove VLAN interfaces");
// No producer writes these addresses back: the session is told so.
H(zux_cli_netif_vlanif_ip) {
    // A failure returns before the notice, so the session reads about an address only when one was
    // added.
    if (l_addrOp(__func__, args, swNetif_vlanif_add_addrv4) != 0) return -1;
    zux_print(env, "% This address is not kept: it is gone after a restart. lan-cfg-set ip keeps the LAN address.\r\n");
    return 0;
}
CLI_CMD(l_cmds, zux_cli_netif_vlanif_ip, CliMode::Config, IF " ip address {ip-address:word(63)} {mask:word(63)}",
        "Add an IPv4 address until the next restart, not kept (lan-cfg-set keeps the LAN address); mask dotted or as a length");
H(zux_cli_netif_vlanif_noip) { return l_addrOp(__func__, args, swNetif_vlanif_del_addrv4); }
CLI_CMD(l_cmds, zux_cli_netif_vlanif_noip, CliMode::Config, IF " no ip address {ip-address:word(63)} {mask:word(63)}", "Delete an IPv4 address");

H(zux_cli_netif_vlanif_mtu) {
    uint32_t size = 1500;
    zux_param_get_uint(args, "size", &size);
    // Both limits are allowed values. The size is checked before the VLAN list is looked at, so a
    // bad size changes nothing.
    if (size < 45 || size > 1500) {
        CLI_FAIL(__func__, "no valid mtu, %u", size);
        return -1;
    }
    uint32_t vid = 0;
    if (l_firstVlan(__func__, args, &vid) != 0) return -1;
    if (swNetif_vlanif_mtu(vid, size) != 0) {
        CLI_FAIL(__func__, "vlan-interface%u mtu %u failed", vid, size);
        return -1;
    }
    return 0;
}
CLI_CMD(l_cmds, zux_cli_netif_vlanif_mtu, CliMode::Config, IF " mtu {size:uint}", "Set the MTU (45-1500)");

H(zux_cli_netif_vlanif_nomtu) {
    uint32_t vid = 0;
    if (l_firstVlan(__func__, args, &vid) != 0) return -1;
    // The same 1500 that a new interface record starts with, so the two should change together.
    return swNetif_vlanif_mtu(vid, 1500) == 0 ? 0 : -1;
}
CLI_CMD(l_cmds, zux_cli_netif_vlanif_nomtu, CliMode::Config, IF " no mtu", "Set the MTU back to 1500");

H(zux_cli_netif_vlanif_shutdown) { return l_vlanifOp(__func__, args, swNetif_vlanif_shutdown); }
CLI_CMD(l_cmds, zux_cli_netif_vlanif_shutdown, CliMode::Config, IF " shutdown", "Set the interface down");
H(zux_cli_netif_vlanif_noshutdown) { return l_vlanifOp(__func__, args, swNetif_vlanif_noshutdown); }
CLI_CMD(l_cmds, zux_cli_netif_vlanif_noshutdown, CliMode::Config, IF " no shutdown", "Set the interface up");
H(zux_cli_netif_vlanif_dhcpc) {
    // The lambda fixes the second argument to 1 for on. It must capture nothing, or it would no
    // longer convert to the plain function pointer l_vlanifOp takes.
    return l_vlanifOp(__func__, args, [](uint32_t v) { return swNetif_vlanif_dhcpc(v, 1); });
}
CLI_CMD(l_cmds, zux_cli_netif_vlanif_dhcpc, CliMode::Config, IF " dhcpc", "Get the address by DHCP");
H(zux_cli_netif_vlanif_nodhcpc) {
    return l_vlanifOp(__func__, args, [](uint32_t v) { return swNetif_vlanif_dhcpc(v, 0); });
}
CLI_CMD(l_cmds, zux_cli_netif_vlanif_nodhcpc, CliMode::Config, IF " no dhcpc", "Stop the DHCP client");
// The brackets in the grammar make the list optional; without it l_display takes the prtAll path.
H(zux_cli_netif_vlanif_display) { return l_display(__func__, env, args, swNetif_vlanif_prtAll, swNetif_vlanif_prtOne); }
CLI_CMD(l_cmds, zux_cli_netif_vlanif_display, CliMode::Exec, "show interface vlan-interface [" VL "]", "Show VLAN interfaces");
H(zux_cli_netif_vlan_display) { return l_display(__func__, env, args, swNetif_vlan_prtAll, swNetif_vlan_prtOne); }
CLI_CMD(l_cmds, zux_cli_netif_vlan_display, CliMode::Exec, "show vlan [" VL "]", "Show VLANs");
H(zux_cli_netif_show_all) {
    swNetif_netif_prtAll(env);
    return 0;
}
CLI_CMD(l_cmds, zux_cli_netif_show_all, CliMode::Exec, "show interface all", "Show every interface record");
#undef H
#undef IF
#undef VL


// Hands over the table the rows above refer to; its result is the caller's to check.
int netif_cli_register() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }

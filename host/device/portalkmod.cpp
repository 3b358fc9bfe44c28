/*
 * Decodes binary portal and access messages into a State, then renders that State as netfilter
 * rules, a redirect address or plain text. apply is the sole writer: it checks a datagram's header
 * and exact size, reads the payload at fixed offsets and updates the maps. rules, redirectTarget
 * and show take the State as const and build their text afresh on each call, so a changed State
 * takes effect when rules is called again. The maps refer to each other by interface name and
 * entry name, not by pointer, so messages may arrive in either order.
 */
#include "device/portalkmod.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace portalkmod {
namespace {

// Built byte by byte, so p needs no alignment; the casts come before the shifts because p[3] << 24
// as int could overflow.
uint32_t u32le(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t u16le(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
// Used for addresses: bytes 192, 168, 0, 1 give 0xC0A80001, the order ip() and cidr() expect.
uint32_t u32be(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]); }

// A text field of width bytes; stops at the first zero.
std::string text(const uint8_t *p, size_t width) {
    // A field may fill its whole width with no zero at the end; the caller must ensure width bytes
    // are readable.
    size_t n = 0;
    while (n < width && p[n]) ++n;
    return std::string(reinterpret_cast<const char *>(p), n);
}

std::string ip(uint32_t a) {
    char b[16];
    std::snprintf(b, sizeof b, "%u.%u.%u.%u", a >> 24, a >> 16 & 0xFF, a >> 8 & 0xFF, a & 0xFF);
    return b;
}

// This text is also the first half of the users key and goes into the iptables match, so add and
// delete must format it alike.
std::string mac(const uint8_t *m) {
    char b[18];
    std::snprintf(b, sizeof b, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return b;
}

// Names are shown in double quotes; a quote, a backslash or a byte outside
// printable ASCII is escaped so one item stays one line.
std::string quoted(const std::string &s) {
    std::string out = "\"";
    // The unsigned type keeps %02x at two digits: byte 0xE9 becomes \xe9, which with its
    // terminator just fills b.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c > 0x7E) {
            char b[5];
            std::snprintf(b, sizeof b, "\\x%02x", c);
            out += b;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string subnets(const std::vector<Subnet> &list) {
    std::string out;
    // Each item brings its own leading space, so callers append the result straight after a word.
    for (const auto &s : list) out.append(" ").append(ip(s.net)).append("/").append(ip(s.mask));
    return out.empty() ? " none" : out;
}

struct Payload {
    // Exact payload size, without the 16-byte header.
    size_t need;
    // Wording for the journal line; null marks an unknown type.
    const char *what;
};

// The offsets used in apply rely on these sizes. For 304: name 36, mode 4, count 4 and 16 pairs of
// 8 reach offset 172, then a second count and 16 more pairs end at 304. A type added here also
// needs a case in apply, or it would be counted without any effect.
Payload payloadOf(uint16_t type) {
    switch (type) {
    case 1: return {4, "device ip"};
    case 2: return {2, "http port"};
    case 3: return {4, "portal device ip"};
    case 4: return {56, "add portal rule"};
    case 5: return {56, "delete portal rule"};
    case 6: return {28, "add user"};
    case 7: return {28, "delete user"};
    case 8: return {32, "add free rule"};
    case 9: return {32, "delete free rule"};
    case 10: return {4, "controller pid"};
    case 11: return {4, "controller manage mode"};
    case 12: return {4, "controller ip"};
    case 13: return {4, "controller http port"};
    case 15: return {6, "device mac"};
    case 31: return {304, "add access entry"};
    case 32: return {304, "delete access entry"};
    case 33: return {304, "modify access entry"};
    case 36: return {92, "bind access entry"};
    case 37: return {92, "unbind access entry"};
    default: return {0, nullptr};
    }
}

// Fills name and mode before the counts are checked, so on false the caller must discard e.
bool readEntry(const uint8_t *p, std::string &name, AccessEntry &e, std::string &why) {
    name = text(p, 36);
    e.mode = u32le(p + 36);
    const uint32_t n = u32le(p + 40), m = u32le(p + 172);
    // The counts come from the message, so they are checked before the loops. At 16 the last pair
    // of the first list ends at byte 171, just before the second count, and that of the second
    // list at 303, the payload's last byte.
    if (n > 16 || m > 16) {
        why = "subnet count above 16";
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) e.subnets.push_back({u32be(p + 44 + 8 * i), u32be(p + 48 + 8 * i)});
    for (uint32_t i = 0; i < m; ++i) e.excepts.push_back({u32be(p + 176 + 8 * i), u32be(p + 180 + 8 * i)});
    return true;
}

}  // namespace

std::string apply(State &st, const uint8_t *data, size_t length) {
    char head[64];
    // Must precede the header reads, which touch the first 16 bytes.
    if (length < 16) {
        ++st.refused;
        return "refused: " + std::to_string(length) + " bytes, shorter than a header";
    }
    const uint32_t len = u32le(data);
    const uint16_t type = u16le(data + 4);
    std::snprintf(head, sizeof head, "type %u len %u: ", type, len);
    std::string line = head;
    const Payload pl = payloadOf(type);
    auto refuse = [&](const std::string &why) {
        ++st.refused;
        return line + "refused: " + why;
    };
    // With length already at least 16, this equality also keeps len - 16 below from wrapping.
    if (len != length) return refuse("length field is not the datagram's " + std::to_string(length));
    if (!pl.what) return refuse("unknown type");
    if (u16le(data + 6) || u32le(data + 8) || u32le(data + 12)) return refuse("flags, sequence or port id not 0");
    if (len - 16 != pl.need) return refuse("payload of " + std::to_string(len - 16) + " bytes, not " + std::to_string(pl.need));
    const uint8_t *p = data + 16;
    // From here the datagram counts as accepted; a delete of something absent still does, and is
    // only noted in the text.
    ++st.messages;
    line += pl.what;
    switch (type) {
    case 1: st.devIp = u32be(p); line += " " + ip(st.devIp); break;
    case 2: st.httpPort = u16le(p); line += " " + std::to_string(st.httpPort); break;
    case 3: st.portalDevIp = u32be(p); line += " " + ip(st.portalDevIp); break;
    case 4:
    case 5: {
        // SSID at 0 to 32 and interface at 33 to 49; bytes 50 and 51 are not read, and the band
        // starts at 52.
        const auto key = std::make_pair(text(p, 33), text(p + 33, 17));
        const uint32_t band = u32le(p + 52);
        line += " ssid " + quoted(key.first) + " if " + key.second;
        if (type == 4) {
            // Adding a present key overwrites its band; a delete goes by the key alone and ignores
            // the band.
            st.portalRules[key] = band;
            line += " band " + std::to_string(band);
        } else if (!st.portalRules.erase(key)) {
            line += " (not there)";
        }
        break;
    }
    case 6:
    case 7: {
        // MAC in 6 bytes, interface in 16, status at 24. A delete logs the status it was sent but
        // does not compare it with the stored one.
        const auto key = std::make_pair(mac(p), text(p + 6, 16));
        const uint32_t status = u32le(p + 24);
        line += " " + key.first + " if " + key.second + " status " + std::to_string(status);
        if (type == 6) st.users[key] = status;
        else if (!st.users.erase(key)) line += " (not there)";
        break;
    }
    case 8: {
        FreeRule r;
        const uint32_t id = u32le(p);
        r.srcIp = u32be(p + 4);
        r.srcMask = u32be(p + 8);
        r.dstIp = u32be(p + 12);
        r.dstMask = u32be(p + 16);
        std::memcpy(r.srcMac, p + 20, 6);
        r.dstPort = u32le(p + 28);
        // A rule with the same id is replaced as a whole; a delete reads just the id from its
        // equally long payload.
        st.freeRules[id] = r;
        line += " " + std::to_string(id);
        break;
    }
    case 9: {
        const uint32_t id = u32le(p);
        line += " " + std::to_string(id);
        if (!st.freeRules.erase(id)) line += " (not there)";
        break;
    }
    case 10: st.velacsPid = u32le(p); line += " " + std::to_string(st.velacsPid); break;
    case 11: st.velacsManageMode = u32le(p); line += " " + std::to_string(st.velacsManageMode); break;
    case 12: st.velacsIp = u32be(p); line += " " + ip(st.velacsIp); break;
    case 13: st.velacsHttpPort = u32le(p); line += " " + std::to_string(st.velacsHttpPort); break;
    case 15: std::memcpy(st.devMac, p, 6); line += " " + mac(st.devMac); break;
    case 31:
    case 33: {
        std::string name, why;
        AccessEntry e;
        if (!readEntry(p, name, e, why)) {
            // Takes back the count made before the switch, so each datagram ends up in either
            // messages or refused, not both.
            --st.messages;
            return refuse(why);
        }
        line += " " + quoted(name);
        // Looked up before the assignment below, which would make the name present. Add and modify
        // store the entry in the same way and differ only in this note.
        const bool had = st.accessEntries.count(name) != 0;
        if (type == 31 && had) line += " (replaces the one there)";
        if (type == 33 && !had) line += " (was not there)";
        st.accessEntries[name] = e;
        break;
    }
    case 32: {
        const std::string name = text(p, 36);
        line += " " + quoted(name);
        // Bindings that name the entry stay. Until the name is added again, boundEntry returns
        // null for them and rules builds no access chain.
        if (!st.accessEntries.erase(name)) line += " (not there)";
        break;
    }
    case 36:
    case 37: {
        const auto key = std::make_pair(text(p, 33), text(p + 33, 17));
        line += " ssid " + quoted(key.first) + " if " + key.second;
        if (type == 36) {
            const std::string entry = text(p + 56, 36);
            // Stores the name, not the entry, so a binding may precede its entry and follows later
            // modifications of it.
            st.bindings[key] = entry;
            line += " entry " + quoted(entry);
        } else if (!st.bindings.erase(key)) {
            line += " (not there)";
        }
        break;
    }
    }
    return line;
}

namespace {

std::string cidr(uint32_t net, uint32_t mask) { return ip(net & mask) + "/" + std::to_string(__builtin_popcount(mask)); }

// The match of a free rule: source and destination subnets, source MAC and
// destination port (TCP or UDP) where the rule gives them.
std::vector<std::string> freeMatches(const FreeRule &r) {
    std::string m;
    if (r.srcIp || r.srcMask) m += " -s " + cidr(r.srcIp, r.srcMask);
    if (r.dstIp || r.dstMask) m += " -d " + cidr(r.dstIp, r.dstMask);
    static const uint8_t zero[6] = {};
    if (std::memcmp(r.srcMac, zero, 6) != 0) m += " -m mac --mac-source " + mac(r.srcMac);
    if (r.dstPort == 0 || r.dstPort > 65535) return {m};
    const std::string port = " --dport " + std::to_string(r.dstPort);
    // iptables accepts --dport only with a protocol, so one port needs two rules.
    return {" -p tcp" + m + port, " -p udp" + m + port};
}

// Interfaces the module knows of, each with its own chains (index order).
std::vector<std::string> interfaces(const State &st) {
    std::vector<std::string> out;
    auto add = [&](const std::string &i) {
        if (!i.empty() && std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
    };
    for (const auto &[k, band] : st.portalRules) add(k.second);
    for (const auto &[k, entry] : st.bindings) add(k.second);
    // Sorted as text, so "ath10" precedes "ath2". rules numbers its chains in this order, so a new
    // interface can shift the numbers of later ones.
    std::sort(out.begin(), out.end());
    return out;
}

bool isPortal(const State &st, const std::string &ifName) {
    for (const auto &[k, band] : st.portalRules)
        if (k.second == ifName) return true;
    return false;
}

std::vector<std::string> authed(const State &st, const std::string &ifName) {
    std::vector<std::string> out;
    // Only status 1 counts as authenticated; other values leave the client held.
    for (const auto &[k, status] : st.users)
        if (k.second == ifName && status == 1) out.push_back(k.first);
    return out;
}

// The first binding in SSID order decides for the interface, even if its entry is missing. The
// pointer leads into st and lasts only while that entry stays in the map.
const AccessEntry *boundEntry(const State &st, const std::string &ifName) {
    for (const auto &[k, entry] : st.bindings) {
        if (k.second != ifName) continue;
        auto e = st.accessEntries.find(entry);
        return e == st.accessEntries.end() ? nullptr : &e->second;
    }
    return nullptr;
}

// Names of a device interface in a rule: what iptables takes, else nothing.
bool plainName(const std::string &s) {
    // Linux interface names hold at most 15 characters. The character test also keeps out '+', a
    // wildcard to iptables, and spaces or newlines that would split the rule line.
    if (s.empty() || s.size() > 15) return false;
    for (unsigned char c : s)
        if (!std::isalnum(c) && c != '.' && c != '-' && c != '_') return false;
    return true;
}

}  // namespace

std::string redirectTarget(const State &st, const std::string &clientMac) {
    // The same fallbacks as in rules, so the address sent to the client is the one the input chain
    // lets through.
    const uint32_t dev = st.portalDevIp ? st.portalDevIp : st.devIp;
    return "http://" + ip(dev) + ":" + std::to_string(st.httpPort ? st.httpPort : 80) +
           "/zux/zux_http_PortalEntryVskHtm?clientMAC=" + clientMac;
}

// Chain declarations and rules gather in separate strings because iptables-restore needs a chain
// declared before a rule uses it. Rules of different chains may mix in one string; only the order
// within a chain matters.
std::string rules(const State &st, uint16_t redirectPort) {
    std::string filter = "*filter\n:PORTALKMOD_FWD - [0:0]\n:PORTALKMOD_IN - [0:0]\n";
    std::string nat = "*nat\n:PORTALKMOD_PRE - [0:0]\n";
    std::string fwdRules, inRules, natRules, chains, natChains;
    const std::string dev = ip(st.portalDevIp ? st.portalDevIp : st.devIp);
    const std::string web = std::to_string(st.httpPort ? st.httpPort : 80);
    int n = 0;
    for (const std::string &ifName : interfaces(st)) {
        if (!plainName(ifName)) continue;
        // Skipped names do not use up a number. Numbered chains also keep their names short
        // whatever the interface is called.
        const std::string tag = std::to_string(n++), in = " -m physdev --physdev-in " + ifName;
        const AccessEntry *acl = boundEntry(st, ifName);
        const std::string aclChain = "PORTALKMOD_ACL" + tag;
        if (acl) {
            chains += ":" + aclChain + " - [0:0]\n";
            std::string &r = fwdRules;
            // Stands first so that DHCP survives the drops of either mode.
            r += "-A " + aclChain + " -p udp --dport 67:68 -j RETURN\n";
            const bool allow = acl->mode == 1;
            for (const Subnet &x : acl->excepts)
                r += "-A " + aclChain + " -d " + cidr(x.net, x.mask) + (allow ? " -j DROP\n" : " -j RETURN\n");
            for (const Subnet &x : acl->subnets)
                r += "-A " + aclChain + " -d " + cidr(x.net, x.mask) + (allow ? " -j RETURN\n" : " -j DROP\n");
            // Allow mode drops whatever was not listed; otherwise the chain runs out, which lets
            // the packet go on.
            if (allow) r += "-A " + aclChain + " -j DROP\n";
        }
        // -g rather than -j: a RETURN in the access chain then goes back to the caller of the
        // chain that jumped. With -j an authenticated client would come back into its portal chain
        // and meet the final DROP.
        const std::string after = acl ? " -g " + aclChain : " -j RETURN";
        if (!isPortal(st, ifName)) {
            fwdRules += "-A PORTALKMOD_FWD" + in + after + "\n";
            continue;
        }
        // A portal interface: authenticated clients go on, the rest is held.
        const std::string fwd = "PORTALKMOD_F" + tag, inp = "PORTALKMOD_I" + tag, pre = "PORTALKMOD_N" + tag;
        chains += ":" + fwd + " - [0:0]\n:" + inp + " - [0:0]\n";
        natChains += ":" + pre + " - [0:0]\n";
        fwdRules += "-A PORTALKMOD_FWD" + in + " -j " + fwd + "\n";
        inRules += "-A PORTALKMOD_IN" + in + " -j " + inp + "\n";
        natRules += "-A PORTALKMOD_PRE" + in + " -p tcp --dport 80 -j " + pre + "\n";
        // These rules come first in their chains. With an access entry bound, the client's
        // forwarded traffic is judged by that entry alone and does not reach the DNS and free
        // rules below.
        for (const std::string &m : authed(st, ifName)) {
            fwdRules += "-A " + fwd + " -m mac --mac-source " + m + after + "\n";
            inRules += "-A " + inp + " -m mac --mac-source " + m + " -j RETURN\n";
            natRules += "-A " + pre + " -m mac --mac-source " + m + " -j RETURN\n";
        }
        for (const std::string &chain : {fwd, inp}) {
            std::string &r = chain == fwd ? fwdRules : inRules;
            r += "-A " + chain + " -p udp --dport 67:68 -j RETURN\n";
            r += "-A " + chain + " -p udp --dport 53 -j RETURN\n";
            r += "-A " + chain + " -p tcp --dport 53 -j RETURN\n";
            for (const auto &[id, fr] : st.freeRules)
                for (const std::string &m : freeMatches(fr)) r += "-A " + chain + m + " -j RETURN\n";
        }
        inRules += "-A " + inp + " -p tcp -d " + dev + " --dport " + web + " -j RETURN\n";
        // Redirected HTTP arrives here after its destination was rewritten, so the input chain
        // must accept redirectPort as well as the web port.
        inRules += "-A " + inp + " -p tcp -d " + dev + " --dport " + std::to_string(redirectPort) + " -j RETURN\n";
        // Must stay the last rule of the chain; anything appended after it would not be reached.
        fwdRules += "-A " + fwd + " -j DROP\n";
        inRules += "-A " + inp + " -j DROP\n";
        // Requests to the device itself keep their destination, so a portal page on port 80 is not
        // redirected again.
        natRules += "-A " + pre + " -d " + dev + " -j RETURN\n";
        for (const auto &[id, fr] : st.freeRules)
            for (const std::string &m : freeMatches(fr)) natRules += "-A " + pre + m + " -j RETURN\n";
        // Only TCP port 80 is sent into this chain, so other held traffic is not rewritten and
        // falls to the filter drops.
        natRules += "-A " + pre + " -p tcp -j DNAT --to-destination " + dev + ":" + std::to_string(redirectPort) + "\n";
    }
    // The sandbox's air (the bridges that link stations to a BSS) is no part
    // of the device: tracked in a zone of its own there, a station's first
    // packet gets its address translation when it enters the device's bridge.
    const std::string raw = "*raw\n:PORTALKMOD_RAW - [0:0]\n-A PORTALKMOD_RAW -i air-+ -j CT --zone 1\nCOMMIT\n";
    return raw + filter + chains + fwdRules + inRules + "COMMIT\n" + nat + natChains + natRules + "COMMIT\n";
}

std::string show(const State &st) {
    std::string out;
    // Prints stored values without the fallbacks of rules: an unset port shows as 0 although rules
    // uses 80.
    out += "device-ip " + ip(st.devIp) + "\n";
    out += "http-port " + std::to_string(st.httpPort) + "\n";
    out += "portal-device-ip " + ip(st.portalDevIp) + "\n";
    out += "device-mac " + mac(st.devMac) + "\n";
    out += "controller-pid " + std::to_string(st.velacsPid) + "\n";
    out += "controller-manage-mode " + std::to_string(st.velacsManageMode) + "\n";
    out += "controller-ip " + ip(st.velacsIp) + "\n";
    out += "controller-http-port " + std::to_string(st.velacsHttpPort) + "\n";
    // The maps iterate in key order, so equal states give equal text whatever order their messages
    // came in, apart from the counters.
    for (const auto &[k, band] : st.portalRules)
        out += "portal-rule ssid " + quoted(k.first) + " if " + k.second + " band " + std::to_string(band) + "\n";
    for (const auto &[k, status] : st.users)
        out += "user " + k.first + " if " + k.second + " status " + std::to_string(status) + "\n";
    for (const auto &[id, r] : st.freeRules)
        out += "free-rule " + std::to_string(id) + " src " + ip(r.srcIp) + "/" + ip(r.srcMask) + " dst " + ip(r.dstIp) + "/" +
               ip(r.dstMask) + " mac " + mac(r.srcMac) + " port " + std::to_string(r.dstPort) + "\n";
    for (const auto &[name, e] : st.accessEntries)
        out += "access-entry " + quoted(name) + " mode " + (e.mode ? "allow" : "block") + " subnets" + subnets(e.subnets) +
               " except" + subnets(e.excepts) + "\n";
    for (const auto &[k, entry] : st.bindings)
        out += "access-binding ssid " + quoted(k.first) + " if " + k.second + " entry " + quoted(entry) + "\n";
    out += "messages " + std::to_string(st.messages) + " refused " + std::to_string(st.refused) + "\n";
    return out;
}

}  // namespace portalkmod

// The portal and access kernel module, as a stand-in: the state its messages
// build. It reads the bytes of each message with its own offsets, never
// with the daemon's structures, so a layout fault of either side shows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace portalkmod {

struct Subnet {
    uint32_t net = 0, mask = 0;  // host order once decoded
};

struct AccessEntry {
    uint32_t mode = 0;
    std::vector<Subnet> subnets, excepts;
};

struct FreeRule {
    uint32_t srcIp = 0, srcMask = 0, dstIp = 0, dstMask = 0;  // host order
    uint8_t srcMac[6] = {};
    uint32_t dstPort = 0;
};

struct State {
    uint32_t devIp = 0, portalDevIp = 0;  // host order
    uint32_t httpPort = 0;
    uint8_t devMac[6] = {};
    uint32_t velacsPid = 0, velacsManageMode = 0, velacsIp = 0, velacsHttpPort = 0;
    std::map<std::pair<std::string, std::string>, uint32_t> portalRules;   // (SSID, interface) -> band
    std::map<std::pair<std::string, std::string>, uint32_t> users;         // (MAC text, interface) -> status
    std::map<uint32_t, FreeRule> freeRules;                                 // id -> rule
    std::map<std::string, AccessEntry> accessEntries;                       // name -> entry
    std::map<std::pair<std::string, std::string>, std::string> bindings;   // (SSID, interface) -> entry
    uint64_t messages = 0, refused = 0;
};

// Applies one received datagram. Returns a one-line account of it for the
// journal; a malformed message changes nothing and says why.
std::string apply(State &state, const uint8_t *data, size_t length);
// The state as text, one line per item, for people and tests.
std::string show(const State &state);

// How the module holds and lets through, as netfilter rules in the
// device's namespace (iptables-restore input for the filter and nat
// tables, with the bridge's netfilter hooks on). Frames are matched on the
// interface they enter by (the bridge port of the SSID) and their source
// MAC. A client of a portal interface that is not authenticated reaches
// DHCP, DNS, the free rules' destinations and the device's web port; its
// other HTTP goes to the redirect answerer at redirectPort on the device
// address; the rest is dropped. An interface bound to an access-control
// entry lets its clients forward only to what the entry allows. The chains
// only drop or return, so the device's own chains still decide after them.
std::string rules(const State &state, uint16_t redirectPort);
// The captive page's address for a held client, as the redirect sends it.
std::string redirectTarget(const State &state, const std::string &clientMac);

}  // namespace portalkmod

// The portal and access module stand-in: the state that sequences of
// messages build, from bytes laid out here by offset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/portalkmod.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian, lowest byte first: 0x12345678 is stored as 78 56 34 12.
void put32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// Big-endian, for addresses and masks: 0x0A000000 is stored as 0a 00 00 00 and shows as 10.0.0.0.
void put32be(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}
// Writes no terminator and checks no bounds. The text must fit its field, and the zero bytes that
// msg put there end it.
void putText(Bytes &b, size_t at, const std::string &s) { std::memcpy(&b[at], s.data(), s.size()); }

// A message is a 16-byte header and the payload. Bytes 0 to 3 hold the total length, header
// included, and bytes 4 and 5 the type; the rest stays zero. A payload of 2 therefore gives a
// length of 18.
Bytes msg(uint16_t type, size_t payload) {
    Bytes b(16 + payload, 0);
    put32(b, 0, uint32_t(b.size()));
    b[4] = uint8_t(type);
    b[5] = uint8_t(type >> 8);
    return b;
}

// The payload has the name at 0, the mode at 36, the subnet count at 40 with pairs from 44, and
// the exception count at 172 with pairs from 176. A pair is an address and a mask, 8 bytes
// together, so both lists have room for 16: 44 + 128 = 172 and 176 + 128 = 304. Callers must not
// pass more.
Bytes entry(uint16_t type, const std::string &name, uint32_t mode, std::vector<std::pair<uint32_t, uint32_t>> subnets,
            std::vector<std::pair<uint32_t, uint32_t>> excepts = {}) {
    Bytes b = msg(type, 304);
    putText(b, 16, name);
    put32(b, 16 + 36, mode);
    put32(b, 16 + 40, uint32_t(subnets.size()));
    for (size_t i = 0; i < subnets.size(); ++i) {
        put32be(b, 16 + 44 + 8 * i, subnets[i].first);
        put32be(b, 16 + 48 + 8 * i, subnets[i].second);
    }
    put32(b, 16 + 172, uint32_t(excepts.size()));
    for (size_t i = 0; i < excepts.size(); ++i) {
        put32be(b, 16 + 176 + 8 * i, excepts[i].first);
        put32be(b, 16 + 180 + 8 * i, excepts[i].second);
    }
    return b;
}

// The ssid is at payload offset 0, the interface at 33 and the entry name at 56. An unbind passes
// an empty name and is matched by ssid and interface.
Bytes binding(uint16_t type, const std::string &ssid, const std::string &ifName, const std::string &name) {
    Bytes b = msg(type, 92);
    putText(b, 16, ssid);
    putText(b, 16 + 33, ifName);
    putText(b, 16 + 56, name);
    return b;
}

// Has the same start as a binding, with the band as a number at 52.
Bytes rule(uint16_t type, const std::string &ssid, const std::string &ifName, uint32_t band) {
    Bytes b = msg(type, 56);
    putText(b, 16, ssid);
    putText(b, 16 + 33, ifName);
    put32(b, 16 + 52, band);
    return b;
}

// The MAC addresses differ in their last byte alone, so last tells users apart. The interface name
// follows directly at 6 and the status is at 24.
Bytes user(uint16_t type, uint8_t last, const std::string &ifName, uint32_t status) {
    Bytes b = msg(type, 28);
    const uint8_t mac[6] = {0, 0x11, 0x22, 0x33, 0x44, last};
    std::memcpy(&b[16], mac, 6);
    putText(b, 16 + 6, ifName);
    put32(b, 16 + 24, status);
    return b;
}

// Returns the lines of the shown state that begin with prefix, so a test can compare one kind of
// state and ignore the counters.
std::string lines(const portalkmod::State &st, const std::string &prefix) {
    std::string out;
    const std::string all = portalkmod::show(st);
    size_t at = 0;
    while (at < all.size()) {
        // Relies on the shown text ending in a newline: without one, find would return npos, and
        // end + 1 would wrap to 0 and start over.
        const size_t end = all.find('\n', at);
        const std::string line = all.substr(at, end - at);
        if (line.rfind(prefix, 0) == 0) out += line + "\n";
        at = end + 1;
    }
    return out;
}

// Feeds the messages in order and drops the result lines; tests that need such a line call
// portalkmod::apply directly.
void apply(portalkmod::State &st, const std::vector<Bytes> &seq) {
    for (const Bytes &m : seq) portalkmod::apply(st, m.data(), m.size());
}

TEST(PortalKmod, AccessEntriesAndBindingsFollowTheMessages) {
    portalkmod::State st;
    // Type 31 adds an entry, 33 changes it and 32 deletes it; 36 binds and 37 unbinds. Mode 0
    // shows as block and 1 as allow, so lab ends as allow with the subnets of its 33 message.
    apply(st, {
                  entry(31, "lab", 0, {}),
                  entry(33, "lab", 1, {{0x0A000000, 0xFF000000}}, {{0x0A010000, 0xFFFF0000}}),
                  entry(31, "guest", 0, {{0xC0A80000, 0xFFFF0000}}),
                  binding(36, "Office", "wl0.1", "lab"),
                  binding(36, "Lobby", "wl1.1", "guest"),
                  // A rename: 32 for the old name, 31 under the new, then the binding moves.
                  entry(32, "guest", 0, {}),
                  entry(31, "visitors", 0, {{0xC0A80000, 0xFFFF0000}}),
                  binding(37, "Lobby", "wl1.1", ""),
                  binding(36, "Lobby", "wl1.1", "visitors"),
                  // Rebinding a bound pair: 37 then 36.
                  binding(37, "Office", "wl0.1", ""),
                  binding(36, "Office", "wl0.1", "visitors"),
              });
    EXPECT_EQ(lines(st, "access-"),
              "access-entry \"lab\" mode allow subnets 10.0.0.0/255.0.0.0 except 10.1.0.0/255.255.0.0\n"
              "access-entry \"visitors\" mode block subnets 192.168.0.0/255.255.0.0 except none\n"
              "access-binding ssid \"Lobby\" if wl1.1 entry \"visitors\"\n"
              "access-binding ssid \"Office\" if wl0.1 entry \"visitors\"\n");

    // An unbind that comes before its bind changes nothing; the bind then holds.
    const std::string early = portalkmod::apply(st, binding(37, "Cafe", "wl0.2", "").data(), 108);
    EXPECT_NE(early.find("(not there)"), std::string::npos) << early;
    // Deleting lab leaves the Cafe binding in place, still naming it: a binding holds the entry's
    // name and does not depend on the entry being there.
    apply(st, {binding(36, "Cafe", "wl0.2", "lab"), entry(32, "lab", 0, {}), binding(37, "Office", "wl0.1", "")});
    EXPECT_EQ(lines(st, "access-"),
              "access-entry \"visitors\" mode block subnets 192.168.0.0/255.255.0.0 except none\n"
              "access-binding ssid \"Cafe\" if wl0.2 entry \"lab\"\n"
              "access-binding ssid \"Lobby\" if wl1.1 entry \"visitors\"\n");
}

TEST(PortalKmod, PortalRulesUsersFreeRulesAndScalars) {
    portalkmod::State st;
    Bytes port = msg(2, 2);
    // The port is little-endian, so 0x50 followed by the zero byte is 80.
    port[16] = 0x50;
    Bytes ip = msg(1, 4);
    put32be(ip, 16, 0xC0A800FE);
    Bytes devMac = msg(15, 6);
    const uint8_t m[6] = {0, 0x0a, 0xeb, 0x13, 0x7b, 0};
    std::memcpy(&devMac[16], m, 6);
    // A free rule has its id at 0, the source address and mask at 4 and 8 and the port at 28. The
    // fields left zero show as zero addresses.
    Bytes free1 = msg(8, 32);
    put32(free1, 16, 10);
    put32be(free1, 16 + 4, 0x0A000000);
    put32be(free1, 16 + 8, 0xFF000000);
    put32(free1, 16 + 28, 53);
    Bytes free2 = free1;
    put32(free2, 16, 11);
    // Only the id is filled in, which is enough to delete rule 10 and leave rule 11.
    Bytes del10 = msg(9, 32);
    put32(del10, 16, 10);
    Bytes velacsPort = msg(13, 4);
    put32(velacsPort, 16, 8080);
    // A repeated message updates in place: Lobby goes from band 0 to 1 and the first user from
    // status 0 to 1. The Guest rule is added with band 1 and deleted with band 0, so the band
    // takes no part in the match. The deletions count as messages too, which gives 15.
    apply(st, {port, ip, devMac, velacsPort, rule(4, "Lobby", "wl0.1", 0), rule(4, "Guest", "wl1.1", 1),
               rule(4, "Lobby", "wl0.1", 1), rule(5, "Guest", "wl1.1", 0), user(6, 1, "wl0.1", 0),
               user(6, 1, "wl0.1", 1), user(6, 2, "wl0.1", 1), user(7, 2, "wl0.1", 1), free1, free2, del10});
    EXPECT_EQ(portalkmod::show(st),
              "device-ip 192.168.0.254\nhttp-port 80\nportal-device-ip 0.0.0.0\ndevice-mac 00:0a:eb:13:7b:00\n"
              "controller-pid 0\ncontroller-manage-mode 0\ncontroller-ip 0.0.0.0\ncontroller-http-port 8080\n"
              "portal-rule ssid \"Lobby\" if wl0.1 band 1\n"
              "user 00:11:22:33:44:01 if wl0.1 status 1\n"
              "free-rule 11 src 10.0.0.0/255.0.0.0 dst 0.0.0.0/0.0.0.0 mac 00:00:00:00:00:00 port 53\n"
              "messages 15 refused 0\n");
}

TEST(PortalKmod, MalformedMessagesChangeNothing) {
    portalkmod::State st;
    Bytes shortLen = msg(2, 2);
    put32(shortLen, 0, 17);  // the length field disagrees with the datagram
    Bytes wrongPayload = msg(1, 2);
    Bytes unknown = msg(14, 4);
    Bytes seq = msg(2, 2);
    // A non-zero byte at header offset 8 is enough to have an otherwise valid message refused.
    seq[8] = 1;
    Bytes tooMany = entry(31, "lab", 0, {});
    // One more than the 16 pairs the payload has room for; reading 17 would run into the exception
    // count.
    put32(tooMany, 16 + 40, 17);
    // Shorter than the 16-byte header, so the size must be checked before the fields are read.
    const Bytes tiny(8, 0);
    for (const Bytes *b : std::vector<const Bytes *>{&shortLen, &wrongPayload, &unknown, &seq, &tooMany, &tiny}) {
        const std::string line = portalkmod::apply(st, b->data(), b->size());
        EXPECT_NE(line.find("refused"), std::string::npos) << line;
    }
    // Refused messages go into their own counter and not into messages.
    EXPECT_EQ(st.messages, 0u);
    EXPECT_EQ(st.refused, 6u);
    EXPECT_TRUE(st.accessEntries.empty());
    // Names with a quote or a control byte stay on one line.
    apply(st, {binding(36, "a\"b\nc", "wl0.1", "x")});
    EXPECT_EQ(lines(st, "access-binding"), "access-binding ssid \"a\\\"b\\x0ac\" if wl0.1 entry \"x\"\n");
}

}  // namespace

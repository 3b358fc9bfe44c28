// The kernel channel's messages as the module receives them: each sender's
// bytes read back with offsets written here, over a real netlink socket of
// the user-socket protocol standing where the module's would be.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "device/portalkmod.h"
#include "portalModulePeer.h"
#include "pal/kmod.h"
#include "portal/portalNotify.h"
#include "device/tests/skipInCi.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t le32(const Bytes &b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }
uint16_t le16(const Bytes &b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
// Addresses travel in network order and are read high byte first: C0 A8 00 01 gives 0xC0A80001.
// Ports, ids and counts are in native order, which le16 and le32 match on a little-endian host.
uint32_t be32(const Bytes &b, size_t at) { return uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]; }
// Stops at the first zero byte or at width, so a field filled to its end without a terminator does
// not run on into the next one.
std::string str(const Bytes &b, size_t at, size_t width) {
    return std::string(reinterpret_cast<const char *>(&b[at]), strnlen(reinterpret_cast<const char *>(&b[at]), width));
}
// The range is half open: from 6 to 16 checks bytes 6 to 15.
bool zero(const Bytes &b, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (b[i]) return false;
    return true;
}

class Channel : public ::testing::Test {
protected:
    void SetUp() override {
        peer_ = std::make_unique<PortalModulePeer>();
        // An emulator of the device passes on only some netlink protocols.
        if (!peer_->ok()) AP_SKIP_OR_FAIL_IN_CI() << "no user-socket netlink here: " << std::strerror(errno);
    }
    // Destroying the peer puts the channel back to the image's values before its socket closes, so
    // the next test does not inherit a port id that is gone.
    void TearDown() override { peer_.reset(); }
    // The next datagram (its whole length), or nothing within a second.
    Bytes next() { return peer_->next(1000); }
    // A datagram that does arrive is consumed by this check, so it belongs after the expected ones
    // have been read.
    bool nothingMore() { return peer_->next(50).empty(); }
    // The header every message carries: its length, the type, then zeros.
    static void header(const Bytes &m, uint16_t type, size_t payload) {
        // The size is checked first because the reads below index into the buffer. It is not
        // rounded up to netlink's alignment of four: the two-byte port message is 18 bytes long,
        // not 20.
        ASSERT_EQ(m.size(), 16 + payload);
        EXPECT_EQ(le32(m, 0), 16 + payload);
        EXPECT_EQ(le16(m, 4), type);
        EXPECT_TRUE(zero(m, 6, 16)) << "flags, sequence and port id are 0";
    }
    std::unique_ptr<PortalModulePeer> peer_;
};

TEST_F(Channel, ScalarMessages) {
    ASSERT_EQ(portal_notifySetHttpPort(8080), 0);
    Bytes m = next();
    header(m, 2, 2);
    // 8080 is 0x1F90, so the payload is the bytes 90 1F.
    EXPECT_EQ(le16(m, 16), 8080) << "the port in native order";

    ASSERT_EQ(portal_notifySetKernelDevIp(0xC0A80001), 0);
    m = next();
    header(m, 1, 4);
    EXPECT_EQ(be32(m, 16), 0xC0A80001u) << "the address in network order";

    ASSERT_EQ(portal_notifySetPortalDevIp(0x0A000002), 0);
    m = next();
    header(m, 3, 4);
    EXPECT_EQ(be32(m, 16), 0x0A000002u);

    const uint8_t mac[6] = {0x00, 0x0a, 0xeb, 0x13, 0x7b, 0x00};
    ASSERT_EQ(portal_notifySetDevMac(mac), 0);
    m = next();
    header(m, 15, 6);
    EXPECT_EQ(0, std::memcmp(&m[16], mac, 6));

    // The controller's port goes out as four bytes, through the plain send.
    const uint32_t port = 8443;
    // This call takes the payload, its length and the message type; the header is added by the
    // channel.
    ASSERT_EQ(portal_notifyToKernel(&port, 4, 13), 0);
    m = next();
    header(m, 13, 4);
    EXPECT_EQ(le32(m, 16), 8443u);
    EXPECT_EQ(portal_notifySetDevMac(nullptr), -1);
    EXPECT_TRUE(nothingMore());
}

TEST_F(Channel, PortalRules) {
    ASSERT_EQ(portal_notifyAddRule("Lobby", "wl0.1", 1), 0);
    Bytes m = next();
    // The SSID takes 33 bytes and the interface name 17, which ends at 50; two zero bytes then
    // bring the four-byte band to offset 52, for 56 in all.
    header(m, 4, 56);
    EXPECT_EQ(str(m, 16, 33), "Lobby");
    EXPECT_EQ(str(m, 16 + 33, 17), "wl0.1");
    EXPECT_TRUE(zero(m, 16 + 50, 16 + 52));
    EXPECT_EQ(le32(m, 16 + 52), 1u);

    // A 40-character SSID is cut to 32; the delete sends band 0.
    const std::string longSsid(40, 'x');
    ASSERT_EQ(portal_notifyDelRule(longSsid.c_str(), "wl1.1"), 0);
    m = next();
    header(m, 5, 56);
    EXPECT_EQ(str(m, 16, 33), std::string(32, 'x'));
    // The 33rd byte of the SSID field stays zero, so even a cut name is terminated.
    EXPECT_EQ(m[16 + 32], 0);
    EXPECT_EQ(str(m, 16 + 33, 17), "wl1.1");
    EXPECT_EQ(le32(m, 16 + 52), 0u);

    // Bands 0 and 1 are sent elsewhere in these tests; 2 is refused before anything goes out.
    EXPECT_EQ(portal_notifyAddRule("Lobby", "wl0.1", 2), -1);
    EXPECT_EQ(portal_notifyAddRule(nullptr, "wl0.1", 0), -1);
    EXPECT_EQ(portal_notifyDelRule("Lobby", nullptr), -1);
    EXPECT_TRUE(nothingMore()) << "refused arguments send nothing";
}

TEST_F(Channel, Users) {
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    ASSERT_EQ(portal_notifyAddUser(mac, "wl0.1", 1), 0);
    Bytes m = next();
    // Six bytes of MAC and sixteen of interface name end at 22, and two zero bytes align the
    // four-byte status at 24.
    header(m, 6, 28);
    EXPECT_EQ(0, std::memcmp(&m[16], mac, 6));
    EXPECT_EQ(str(m, 16 + 6, 16), "wl0.1");
    EXPECT_EQ(le32(m, 16 + 24), 1u);

    // A 16-character interface name fills its field with no terminator.
    ASSERT_EQ(portal_notifyDelUser(mac, "abcdefghijklmnop", 2), 0);
    m = next();
    header(m, 7, 28);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&m[16 + 6]), 16), "abcdefghijklmnop");
    EXPECT_TRUE(zero(m, 16 + 22, 16 + 24));
    EXPECT_EQ(le32(m, 16 + 24), 2u);
    EXPECT_EQ(portal_notifyAddUser(nullptr, "wl0.1", 0), -1);
}

TEST_F(Channel, FreeAuthenticationRules) {
    struct Case {
        const char *srcIp;
        uint32_t srcPrefix;
        const char *srcMac;
        uint32_t wantIp, wantMask;
        uint8_t wantMac[6];
    } cases[] = {
        {"0.0.0.0", 0, "", 0, 0, {}},
        {"10.0.0.1", 0, "00:11:22:33:44:55", 0x0A000001, 0xFFFFFFFF, {0, 0x11, 0x22, 0x33, 0x44, 0x55}},
        {"10.0.0.1", 24, "00-11-22-33-44-55", 0x0A000001, 0xFFFFFF00, {0, 0x11, 0x22, 0x33, 0x44, 0x55}},
        {"10.0.0.1", 32, "aA.bB.cC.dD.eE.fF", 0x0A000001, 0xFFFFFFFF, {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}},
        {"10.0.0.1", 1, "zz:11:22:33:44:55", 0x0A000001, 0x80000000, {}},
        {"10.0.0.1", 33, "00:11", 0x0A000001, 0, {}},
        {"not an address", 8, nullptr, 0, 0xFF000000, {}},
    };
    for (const Case &c : cases) {
        // srcIp must not be null in a case, as it is made into a string here; srcMac may be.
        SCOPED_TRACE(std::string(c.srcIp) + "/" + std::to_string(c.srcPrefix));
        const PortalFreeAuthRule r{77, c.srcIp, c.srcPrefix, "192.168.1.0", 24, c.srcMac, 443};
        ASSERT_EQ(portal_notifyAddFreeAuth(&r), 0);
        const Bytes m = next();
        // The 32 bytes are the id, source address and mask, destination address and mask, the MAC
        // at 20, two zero bytes and the port at 28.
        header(m, 8, 32);
        EXPECT_EQ(le32(m, 16), 77u);
        EXPECT_EQ(be32(m, 16 + 4), c.wantIp);
        EXPECT_EQ(be32(m, 16 + 8), c.wantMask);
        EXPECT_EQ(be32(m, 16 + 12), 0xC0A80100u);
        EXPECT_EQ(be32(m, 16 + 16), 0xFFFFFF00u);
        EXPECT_EQ(0, std::memcmp(&m[16 + 20], c.wantMac, 6));
        EXPECT_TRUE(zero(m, 16 + 26, 16 + 28));
        EXPECT_EQ(le32(m, 16 + 28), 443u);
    }
    // Each field has a value other than zero, so the zeros checked below show that the sender left
    // them out.
    const PortalFreeAuthRule r{12, "10.0.0.1", 8, "10.0.0.2", 8, "00:11:22:33:44:55", 80};
    ASSERT_EQ(portal_notifyDelFreeAuth(&r), 0);
    const Bytes m = next();
    header(m, 9, 32);
    EXPECT_EQ(le32(m, 16), 12u);
    EXPECT_TRUE(zero(m, 16 + 4, 16 + 32)) << "the delete carries the id alone";
    EXPECT_EQ(portal_notifyAddFreeAuth(nullptr), -1);
}

TEST_F(Channel, AccessControlMessages) {
    ASSERT_EQ(accessCtrl_notifyEntryDel("lab"), 0);
    Bytes m = next();
    // The delete uses the full entry layout of message 31: a 36-byte name, the mode, then two
    // counted lists. Each list has room for 16 pairs of address and mask, as 44 + 16 * 8 = 172 and
    // 176 + 16 * 8 = 304.
    header(m, 32, 304);
    EXPECT_EQ(str(m, 16, 36), "lab");
    // Starts right after the three letters of the name, so its terminator is covered too.
    EXPECT_TRUE(zero(m, 16 + 3, 16 + 304)) << "only the name is set";

    ASSERT_EQ(accessCtrl_notifyAddSSIDRule("Office", "wl1.1", "lab"), 0);
    m = next();
    // The first 56 bytes follow the portal rule's layout with zeros in the band's place, and the
    // 36-byte entry name follows.
    header(m, 36, 92);
    EXPECT_EQ(str(m, 16, 33), "Office");
    EXPECT_EQ(str(m, 16 + 33, 17), "wl1.1");
    EXPECT_TRUE(zero(m, 16 + 50, 16 + 56));
    EXPECT_EQ(str(m, 16 + 56, 36), "lab");

    ASSERT_EQ(accessCtrl_notifyDelSSIDRule("Office", "wl1.1"), 0);
    m = next();
    header(m, 37, 92);
    EXPECT_EQ(str(m, 16, 33), "Office");
    EXPECT_TRUE(zero(m, 16 + 56, 16 + 92)) << "no entry name";

    // The normalised entry travels as it was built.
    PortalKmsgAclEntry e{};
    std::strcpy(e.name, "lab");
    e.mode = 1;
    e.subnetNum = 1;
    // The addresses are converted here because the plain send passes the bytes on unchanged.
    e.subnets[0] = {htonl(0x0A000000), htonl(0xFF000000)};
    e.exceptNum = 1;
    e.excepts[0] = {htonl(0x0A010000), htonl(0xFFFF0000)};
    ASSERT_EQ(portal_notifyToKernel(&e, sizeof e, 31), 0);
    m = next();
    header(m, 31, 304);
    EXPECT_EQ(le32(m, 16 + 36), 1u);
    EXPECT_EQ(le32(m, 16 + 40), 1u);
    EXPECT_EQ(be32(m, 16 + 44), 0x0A000000u);
    EXPECT_EQ(be32(m, 16 + 48), 0xFF000000u);
    EXPECT_EQ(le32(m, 16 + 172), 1u);
    EXPECT_EQ(be32(m, 16 + 176), 0x0A010000u);
    EXPECT_EQ(be32(m, 16 + 180), 0xFFFF0000u);

    // One character more than fits beside a terminator: these senders refuse an overlong name,
    // where the portal rule senders cut the SSID.
    const std::string name33(33, 'n'), if17(17, 'i');
    EXPECT_EQ(accessCtrl_notifyEntryDel(name33.c_str()), -1);
    EXPECT_EQ(accessCtrl_notifyEntryDel(nullptr), -1);
    EXPECT_EQ(accessCtrl_notifyAddSSIDRule("Office", if17.c_str(), "lab"), -1);
    EXPECT_EQ(accessCtrl_notifyAddSSIDRule("Office", "wl1.1", name33.c_str()), -1);
    EXPECT_EQ(accessCtrl_notifyDelSSIDRule(name33.c_str(), "wl1.1"), -1);
    EXPECT_TRUE(nothingMore());
}

// What the daemon sends is what the module stand-in reads: a sequence of
// senders builds the state it should.
TEST_F(Channel, TheModuleStandInReadsWhatTheSendersWrite) {
    const uint8_t mac[6] = {0, 0x11, 0x22, 0x33, 0x44, 0x55};
    const uint8_t dev[6] = {0, 0x0a, 0xeb, 0x13, 0x7b, 0x00};
    const PortalFreeAuthRule free1{10, "10.0.0.0", 8, "", 0, "", 80};
    portal_notifySetHttpPort(80);
    portal_notifySetDevMac(dev);
    portal_notifySetKernelDevIp(0xC0A800FE);
    // Each later message has to change what an earlier one built: Lobby is added and removed, the
    // user's second message turns status 0 into 1, and the binding is removed and made again with
    // lab2.
    portal_notifyAddRule("Lobby", "wl0.1", 0);
    portal_notifyAddRule("Guest", "wl1.1", 1);
    portal_notifyDelRule("Lobby", "wl0.1");
    portal_notifyAddUser(mac, "wl1.1", 0);
    portal_notifyAddUser(mac, "wl1.1", 1);
    portal_notifyAddFreeAuth(&free1);
    accessCtrl_notifyAddSSIDRule("Guest", "wl1.1", "lab");
    accessCtrl_notifyDelSSIDRule("Guest", "wl1.1");
    accessCtrl_notifyAddSSIDRule("Guest", "wl1.1", "lab2");

    // A state of its own, as next() hands over raw datagrams without applying them to the peer's
    // state.
    portalkmod::State st;
    // The bound is the number of sends above and must change with them. Their results are not
    // checked there; a failed send shows here as a missing message.
    for (int i = 0; i < 12; ++i) {
        const Bytes m = next();
        ASSERT_FALSE(m.empty()) << "message " << i;
        portalkmod::apply(st, m.data(), m.size());
    }
    EXPECT_EQ(portalkmod::show(st),
              "device-ip 192.168.0.254\nhttp-port 80\nportal-device-ip 0.0.0.0\ndevice-mac 00:0a:eb:13:7b:00\n"
              "controller-pid 0\ncontroller-manage-mode 0\ncontroller-ip 0.0.0.0\ncontroller-http-port 0\n"
              "portal-rule ssid \"Guest\" if wl1.1 band 1\n"
              "user 00:11:22:33:44:55 if wl1.1 status 1\n"
              "free-rule 10 src 10.0.0.0/255.0.0.0 dst 0.0.0.0/0.0.0.0 mac 00:00:00:00:00:00 port 80\n"
              "access-binding ssid \"Guest\" if wl1.1 entry \"lab2\"\n"
              "messages 12 refused 0\n");
}

// With no module the open fails, and every send says so with its type.
TEST(ChannelWithoutModule, SendsFailWithTheErrorLine) {
    portalNotify_test::reset(30, 0);  // the device's protocol: this kernel has no such module
    EXPECT_EQ(portal_notifySocketOpen(), -1);
    EXPECT_EQ(portalNotify_test::socketFd(), -1);
    // The error lines go to standard output, and a capture has to be collected before the next one
    // can start.
    testing::internal::CaptureStdout();
    EXPECT_EQ(portal_notifySetHttpPort(80), -1);
    EXPECT_EQ(accessCtrl_notifyEntryDel("lab"), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("<portal>[error]portal_notifyToKernel(): "), std::string::npos) << out;
    EXPECT_NE(out.find("  -> send data to portal kernel from user space fail: type(2)\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("fail: type(32)\r\n"), std::string::npos) << out;

    // A module that is not listening: the open works, the send does not.
    portalNotify_test::reset(NETLINK_USERSOCK, 0x7FFFFF01);
    if (portal_notifySocketOpen() != 0) AP_SKIP_OR_FAIL_IN_CI() << "no user-socket netlink here";
    testing::internal::CaptureStdout();
    EXPECT_EQ(portal_notifySetHttpPort(80), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("type(2)"), std::string::npos);
    // There is no peer in this test whose destructor would give the channel back.
    portalNotify_test::resetToImage();
}

}  // namespace

// A module that stops reading: once its queue is full the sends fail at
// once, saying so, instead of holding the portal (and every caller) for ever.
TEST_F(Channel, AModuleThatStopsReadingFailsTheSendsWithoutWaiting) {
    testing::internal::CaptureStdout();
    int failed = 0;
    // Ends at the first refused send, so failed is 0 or 1; 20000 is only a ceiling for a queue
    // that never fills. No one reads meanwhile, and the sends must return by themselves.
    for (int i = 0; i < 20000 && failed == 0; ++i) failed += portal_notifySetHttpPort(uint16_t(i)) != 0;
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(failed, 1) << "the module's queue never filled";
    EXPECT_NE(out.find("the portal module takes no more messages now: type(2) dropped"), std::string::npos) << out;
    // Empties the queue; the loop ends once a full second passes with nothing to read.
    while (!next().empty()) {
    }
    // The channel is not reopened in between, so a full queue must not leave it unusable.
    EXPECT_EQ(portal_notifySetHttpPort(80), 0) << "read again: the sends get through";
}

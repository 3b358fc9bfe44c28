/*
 * Drives the sys_ interface calls against a live kernel and compares what they return with what
 * the ip tool, /sys and /proc show. SetUp lays down a veth pair, eth0 and lan0, before sys_init,
 * and the tests that need a bridge add their own on top. Failure paths are checked too, through
 * the return value, the text printed to stdout, or the old value still being in place.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/sysNetif.h"
#include "netns.h"

namespace {

uint32_t ip(const char *s) { return ntohl(inet_addr(s)); }

// qemu-user (the armhf test run) passes no bridge ioctl to the kernel.
#define ADD_BRIDGE_OR_SKIP(br)                                                   \
    do {                                                                         \
        int rc_ = sys_br_add(br);                                                \
        if (rc_ != 0 && errno == ENOSYS && getenv("AP_EMULATOR"))                \
            GTEST_SKIP() << "no bridge ioctls under " << getenv("AP_EMULATOR");  \
        ASSERT_EQ(rc_, 0);                                                       \
    } while (0)

class SystemKernel : public testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, but TearDown still runs,
    // so it has to cope with a half-built setup.
    void SetUp() override {
        NETNS_OR_SKIP();
        netns::clean();
        ASSERT_EQ(netns::sh("ip link add eth0 type veth peer name lan0"), 0);
        ASSERT_EQ(sys_init(), 0);
    }
    void TearDown() override { sys_test::reset(); }
};

TEST_F(SystemKernel, BridgeCreateMembersDelete) {
    // The macro can return from the test on a skip or a failure, so it belongs directly in a test
    // body, before any stdout capture is started.
    ADD_BRIDGE_OR_SKIP("br5");
    EXPECT_NE(sys_br_add("br5"), 0) << "a bridge that exists already";
    ASSERT_EQ(sys_br_addif("br5", "eth0"), 0);
    EXPECT_EQ(netns::sh("test -e /sys/class/net/br5/brif/eth0"), 0);
    // Only one stdout capture may be open at a time, so it is closed by GetCapturedStdout before
    // another starts.
    testing::internal::CaptureStdout();
    EXPECT_EQ(sys_br_addif("br5", "nosuch0"), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("get nosuch0 ifindex failed"), std::string::npos);
    ASSERT_EQ(sys_br_delif("br5", "eth0"), 0);
    EXPECT_NE(netns::sh("test -e /sys/class/net/br5/brif/eth0"), 0);
    ASSERT_EQ(sys_br_del("br5"), 0);
    EXPECT_NE(netns::sh("test -e /sys/class/net/br5"), 0);
}

TEST_F(SystemKernel, FlagsMtuMac) {
    ADD_BRIDGE_OR_SKIP("br1");
    EXPECT_EQ(sys_if_is_up("br1"), 0);
    ASSERT_EQ(sys_if_up("br1"), 0);
    EXPECT_EQ(sys_if_is_up("br1"), 1);
    // The leading comma picks the UP flag out of the flag list; "state UP" and "LOWER_UP" do not
    // contain ",UP", so they cannot give a false match.
    EXPECT_NE(netns::out("ip -o link show br1").find(",UP"), std::string::npos);
    ASSERT_EQ(sys_if_down("br1"), 0);
    EXPECT_EQ(sys_if_is_up("br1"), 0);
    testing::internal::CaptureStdout();
    // An unknown device returns 0, the same as one that is down; only the printed line tells the
    // two apart.
    EXPECT_EQ(sys_if_is_up("nosuch0"), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("SIOCGIFFLAGS nosuch0 failed, ret = -1!!!"), std::string::npos);

    ASSERT_EQ(sys_if_set_mtu("br1", 1400), 0);
    EXPECT_EQ(sys_if_get_mtu("br1"), 1400u);
    EXPECT_NE(netns::out("ip -o link show br1").find("mtu 1400"), std::string::npos);
    EXPECT_NE(sys_if_set_mtu("br1", 60), 0) << "the kernel's bridge MTU floor is 68";
    EXPECT_EQ(sys_if_get_mtu("br1"), 1400u);

    // The first byte 0x02 marks a locally administered unicast address. An odd first byte would
    // mean multicast, which the kernel refuses as a device address.
    const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    ASSERT_EQ(sys_if_set_mac("br1", mac, 6), 0);
    uint8_t got[6] = {};
    ASSERT_EQ(sys_if_get_mac("br1", got, 6), 0);
    EXPECT_EQ(memcmp(got, mac, 6), 0);
    EXPECT_NE(netns::out("ip -o link show br1").find("02:11:22:33:44:55"), std::string::npos);
    // The length must fit a whole address: 5 is refused with -1.
    EXPECT_EQ(sys_if_get_mac("br1", got, 5), -1);
}

TEST_F(SystemKernel, AddressesAndPrimary) {
    ADD_BRIDGE_OR_SKIP("br1");
    // 7 is a marker that no address in this test equals, so a write by the failing query would
    // show.
    uint32_t a = 7;
    EXPECT_NE(sys_if_get_addrv4("br1", &a), 0);
    EXPECT_EQ(a, 7u) << "a failed query leaves the value";
    ASSERT_EQ(sys_if_add_addrv4("br1", ip("192.0.2.10"), 24), 0);
    EXPECT_NE(netns::out("ip -o -4 addr show br1").find("192.0.2.10/24 brd 192.0.2.255"), std::string::npos);
    EXPECT_EQ(sys_if_add_addrv4("br1", ip("192.0.2.10"), 24), 0) << "replace acks an existing address";
    ASSERT_EQ(sys_if_add_addrv4("br1", ip("198.51.100.7"), 32), 0);
    // A /32 has no host bits, so its broadcast address is the address itself, unlike the /24
    // above, which ends in .255.
    EXPECT_NE(netns::out("ip -o -4 addr show br1").find("198.51.100.7/32 brd 198.51.100.7"), std::string::npos);
    ASSERT_EQ(sys_if_get_addrv4("br1", &a), 0);
    EXPECT_EQ(a, ip("192.0.2.10"));

    testing::internal::CaptureStdout();
    EXPECT_EQ(sys_if_add_addrv4("br1", ip("192.0.2.11"), 33), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("invalid parameter mask_len"), std::string::npos);
    EXPECT_EQ(netns::out("ip -o -4 addr show br1").find("192.0.2.11"), std::string::npos);

    ASSERT_EQ(sys_if_del_addrv4("br1", ip("192.0.2.10"), 24), 0);
    EXPECT_EQ(sys_if_del_addrv4("br1", ip("192.0.2.10"), 24), -1);
    ASSERT_EQ(sys_if_get_addrv4("br1", &a), 0);
    EXPECT_EQ(a, ip("198.51.100.7"));
}

TEST_F(SystemKernel, AddressQueriesLeaveNoDescriptor) {
    // The count includes the dot entries and the descriptor opendir itself holds. Both counts
    // carry the same extra, so only a change between them matters.
    auto fds = [] {
        int n = 0;
        DIR *d = opendir("/proc/self/fd");
        while (readdir(d)) n++;
        closedir(d);
        return n;
    };
    uint32_t a;
    int before = fds();
    sys_if_get_addrv4("eth0", &a);
    sys_if_get_addrv4("eth0", &a);
    EXPECT_EQ(fds(), before);
}

TEST_F(SystemKernel, VlanDevicesThroughKernelRequestAndStandIn) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(sys_vlan_add("eth0", 0), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("no valid vlan id"), std::string::npos);

    // Cleared first so that a value inherited from the environment cannot turn the expected
    // failure into a success.
    unsetenv("AP_VLAN_DEVICE");
    EXPECT_EQ(sys_vlan_add("eth0", 5), -1) << "this kernel has no 802.1Q devices";
    setenv("AP_VLAN_DEVICE", "macvlan", 1);
    ASSERT_EQ(sys_vlan_add("eth0", 5), 0);
    EXPECT_EQ(sys_chk_name_from_procnetdev("eth0.5"), 1);
    ASSERT_EQ(sys_vlan_del("eth0.5"), 0);
    EXPECT_EQ(sys_chk_name_from_procnetdev("eth0.5"), 0);
}

TEST_F(SystemKernel, ProcNetDevWalks) {
    std::string names;
    // The callback appends a space after each name, so the searches below match whole name
    // endings: "eth0 " would not be found in "eth0.5 ".
    ASSERT_EQ(sys_ifname_foreach(
                  [](const char *n, void *arg) {
                      *static_cast<std::string *>(arg) += std::string(n) + " ";
                      return 0;
                  },
                  &names),
              0);
    EXPECT_NE(names.find("lo "), std::string::npos);
    EXPECT_NE(names.find("eth0 "), std::string::npos);
    EXPECT_NE(names.find("lan0 "), std::string::npos);
    // 7 differs from both 0, the answer for a name that is not listed, and -1, the answer for a
    // null name, so it proves that the callback ran and its result was passed on.
    auto seven = [](const char *, void *) { return 7; };
    EXPECT_EQ(sys_ifname_forone("eth0", seven, nullptr), 7);
    EXPECT_EQ(sys_ifname_forone("nosuch0", seven, nullptr), 0);
    EXPECT_EQ(sys_ifname_forone(nullptr, seven, nullptr), -1);
}

}  // namespace

/*
 * Tests the low-level interface helpers without changing any kernel state: the ioctl requests for
 * a VLAN, the parsing of interface names, and the refusal of calls made before initialisation.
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

TEST(SysNetif, VlanRequestsAreNameTypeThenAddOrDelete) {
    // The naming request goes first because the kernel names the new device by the type set last;
    // type 3 gives names like eth0.5. Adding takes the parent device and the VID, deleting takes
    // the VLAN device's own name.
    vlan_ioctl_args r[2];
    sys_test::vlanRequests("eth0", 5, true, r);
    EXPECT_EQ(r[0].cmd, 6);
    EXPECT_EQ(r[0].u.name_type, 3u);
    EXPECT_EQ(r[0].device1[0], 0);
    EXPECT_EQ(r[1].cmd, 0);
    EXPECT_STREQ(r[1].device1, "eth0");
    EXPECT_EQ(r[1].u.VID, 5);
    sys_test::vlanRequests("eth0.5", 0, false, r);
    EXPECT_EQ(r[1].cmd, 1);
    EXPECT_STREQ(r[1].device1, "eth0.5");
    EXPECT_EQ(r[1].u.VID, 0);
}

TEST(SysNetif, ProcNetDevNameRules) {
    struct {
        const char *line, *name;
    } cases[] = {
        {"    eth0: 1 2 3", "eth0"},
        {"  br1:0 0", "br1"},
        {"eth0 : 1 2", ""},                                  // blank before the ':'
        {" abcdefghijklmnopqrstuvwxyz012345: 1", ""},        // 32 characters
        {" abcdefghijklmnopqrstuvwxyz01234: 1", "abcdefghijklmnopqrstuvwxyz01234"},  // 31
        {"\t\r eth0.5:7", "eth0.5"},
    };
    for (auto &c : cases) {
        // Room for 31 characters and the terminator: a name of 32 gives an empty result, not a
        // shortened one.
        char out[32];
        sys_test::procNetDevName(c.line, out);
        EXPECT_STREQ(out, c.name) << c.line;
    }
}

TEST(SysNetif, RefusesBeforeInitAndBadArguments) {
    // Puts the module back to its state before init, which makes both calls below fail with -1.
    sys_test::reset();
    testing::internal::CaptureStdout();
    EXPECT_EQ(sys_br_add("br9"), -1);
    EXPECT_EQ(sys_if_add_addrv4("br9", 1, 24), -1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("sys assert failed: !!!socket ioctl is not initialized!!!\r\n"), std::string::npos) << out;
}


}  // namespace

/*
 * Checks how the command line turns typed text into VLAN ranges and into an address with a mask
 * length. The tests are tables of input and expected result, run through netif_cli_vlan_list and
 * netif_cli_addr. Both functions print their debug reason to stdout, so each call is wrapped in a
 * capture and the text is compared on refusal. For VLAN lists a second table checks the separate
 * explanation returned through a pointer.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "engine/cli_server.h"
#include "engine/engine_host.h"
#include "net/netif.h"
#include "net/netifCli.h"
#include "net/swNetif.h"
#include "net/sysNetif.h"
#include "netns.h"
#include "pal/clock.h"

namespace {

// Flattens the result for comparison: "1-3,5" becomes "1-3 5-5 ", with a space after each range. A
// refusal becomes "fail", which no list of ranges can equal.
std::string ranges(const char *list, std::string *debug = nullptr) {
    std::vector<VlanRange> out;
    testing::internal::CaptureStdout();
    int rc = netif_cli_vlan_list("h", list, out);
    std::string d = testing::internal::GetCapturedStdout();
    if (debug) *debug = d;
    if (rc != 0) return "fail";
    std::string s;
    for (auto &r : out) s += std::to_string(r.first) + "-" + std::to_string(r.last) + " ";
    return s;
}

// Overlapping ranges merge, while neighbours such as 1 and 2 stay apart. The count limit applies
// after merging: "1-10,5-12" names 18 IDs but covers 12 and passes, while "1-10,11-17" covers 17
// and fails. The number of items has its own limit, so 15 single IDs pass and 16 fail.
TEST(NetifCliVlanList, ValidationAndMerge) {
    struct {
        const char *list, *want, *reason;
    } cases[] = {
        {"1-3,5", "1-3 5-5 ", ""},
        {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15", "1-1 2-2 3-3 4-4 5-5 6-6 7-7 8-8 9-9 10-10 11-11 12-12 13-13 14-14 15-15 ", ""},
        {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", "fail", "convert vlan-list to vlan range failed"},
        {"1-20", "fail", "invalid vlan count"},
        {"4095", "fail", "invalid vlan range"},
        {"3-1", "fail", "invalid vlan range"},
        {"1,,2", "fail", "invalid parameter vlan-list"},
        {",1", "fail", "invalid parameter vlan-list"},
        {"1-", "fail", "invalid parameter vlan-list"},
        {"", "fail", "invalid parameter vlan-list"},
        {"1 2", "fail", "invalid parameter vlan-list"},
        {"1-10,5-12", "1-12 ", ""},
        {"1-10,11-17", "fail", "invalid vlan count"},
        {"5-8,1-6", "1-8 ", ""},
        {"3-4,1-10", "1-10 ", ""},
        {"1-10,3-4", "1-10 ", ""},
        {"1-10,10-12", "1-12 ", ""},
        {"1-2-3", "1-2 ", ""},
        {"0", "0-0 ", ""},
        {"1-8,1-8", "1-8 ", ""},
    };
    for (auto &c : cases) {
        std::string debug;
        EXPECT_EQ(ranges(c.list, &debug), c.want) << c.list;
        // An empty reason marks a list that is accepted, for which no message is looked for.
        if (*c.reason) {
            EXPECT_NE(debug.find(std::string("netif cli assert failed: !!!") + c.reason + "!!!\r\n"), std::string::npos)
                << c.list << ": " << debug;
        }
    }
}

// Each refusal names the rule the list breaks, as the session prints it.
TEST(NetifCliVlanList, EachRefusalNamesItsRule) {
    // A null why means the list is accepted. "0-15" sits right on the limit of 16 VLANs.
    struct {
        const char *list, *why;
    } cases[] = {
        {"1-20", "at most 16 VLANs in one line"},
        {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", "at most 15 items, as in 5 or 2,5-7"},
        {"4095", "VLAN IDs 0-4094, each range from its lower ID to its higher"},
        {"3-1", "VLAN IDs 0-4094, each range from its lower ID to its higher"},
        {"abc", "VLAN IDs and ranges, as in 5 or 2,5-7"},
        {"0", nullptr},
        {"0-15", nullptr},
    };
    for (auto &c : cases) {
        std::vector<VlanRange> out;
        // Starts null, so an accepted list must leave it without a reason; EXPECT_STREQ treats two
        // null pointers as equal.
        const char *why = nullptr;
        testing::internal::CaptureStdout();
        const int rc = netif_cli_vlan_list("h", c.list, out, &why);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, c.why ? -1 : 0) << c.list;
        EXPECT_STREQ(why, c.why) << c.list;
    }
}

TEST(NetifCliAddress, AddressAndMaskForms) {
    struct {
        const char *ip, *mask;
        int rc;
        uint32_t len;
        const char *reason;
    } cases[] = {
        {"192.0.2.1", "255.255.255.0", 0, 24, ""},
        {"192.0.2.1", "24", 0, 24, ""},
        {"192.0.2.1", "32", 0, 32, ""},
        {"192.0.2.1", "33", -1, 0, "mask length too big, 33"},
        {"192.0.2.1", "255.255.255.255", -1, 0, "convert 255.255.255.255 to inet failed"},
        {"192.0.2.1", "255.0.255.0", 0, 8, ""},
        {"192.0.2.1", "-1", -1, 0, "mask length too big, 4294967295"},
        {"192.0.2.1", "12345678901", -1, 0, "convert 12345678901 to decimal number failed"},
        {"192.0.2.1", "", 0, 0, ""},
        {"255.255.255.255", "24", -1, 0, "convert 255.255.255.255 to inet failed"},
        {"nonsense", "24", -1, 0, "convert nonsense to inet failed"},
    };
    for (auto &c : cases) {
        // 99 is not an expected length in the table, so a success that forgot to write the length
        // would show up, even where 0 is expected.
        uint32_t a = 0, l = 99;
        testing::internal::CaptureStdout();
        int rc = netif_cli_addr("h", c.ip, c.mask, &a, &l);
        std::string d = testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, c.rc) << c.ip << " " << c.mask;
        if (rc == 0) {
            EXPECT_EQ(l, c.len) << c.mask;
            // The parsed address is in host order, hence the swap of inet_addr's result.
            EXPECT_EQ(a, ntohl(inet_addr(c.ip)));
        } else {
            EXPECT_NE(d.find(c.reason), std::string::npos) << d;
        }
    }
}

}  // namespace

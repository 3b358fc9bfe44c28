/*
 * Runs the VLAN and VLAN-interface command lines end to end inside a network namespace and checks
 * both what the show commands print and what the kernel ends up holding. The fixture creates a
 * veth port called eth0, loads a one-port product and starts the network layer. The tests then
 * feed lines through cli_test_run in Config mode and read the displays back in Privileged mode.
 * State lives in the process as well as in the namespace, so SetUp and TearDown have to reset
 * both.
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

class SystemNetifCli : public testing::Test {
protected:
    void SetUp() override {
        NETNS_OR_SKIP();
        netns::clean();
        ASSERT_EQ(netns::sh("ip link add eth0 type veth peer name lan0"), 0);
        // This MAC is the one the vlan-interface display must print back as 02-00-5e-10-20-30.
        ASSERT_EQ(netns::product("port_number=1\nmac=02:00:5e:10:20:30"), "");
        setenv("ET_STATE", "/tmp/et_state", 1);
        clock_test::setSleepScale(0);
        netif_test::reset();
        zux_test_reset();
        testing::internal::CaptureStdout();
        int rc = swNetifInit();
        // The capture ends before rc is checked; otherwise a failure message would land in the
        // captured text and be lost.
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(rc, 0);
    }
    void TearDown() override {
        netif_test::reset();
        sys_test::reset();
    }
    CliTestRun config(const std::vector<std::string> &lines) { return cli_test_run(lines, CliMode::Config); }
    std::string show(const std::string &line) { return cli_test_run({line}, CliMode::Privileged).output; }
};

TEST_F(SystemNetifCli, HandlersRegisteredInTableOrder) {
    std::vector<std::string> names;
    for (auto &r : zux_registered(ZUX_PROCESS_DAEMON))
        if (r.name.rfind("zux_cli_netif_", 0) == 0) {
            names.push_back(r.name);
            EXPECT_EQ(r.modId, 1) << r.name;
        }
    // The positions below pin the registration order, so a command added in the middle shifts
    // these indexes as well as the count.
    ASSERT_EQ(names.size(), 23u);
    EXPECT_EQ(names.front(), "zux_cli_netif_vlan");
    EXPECT_EQ(names[2], "zux_cli_netif_vlan_port_gigabitEthernet");
    EXPECT_EQ(names[14], "zux_cli_netif_vlanif_mtu");
    EXPECT_EQ(names.back(), "zux_cli_netif_show_all");
}

TEST_F(SystemNetifCli, VlansPortsAndDisplays) {
    auto run = config({"vlan 7,9", "vlan 7,9 port gigabitEthernet 1/0/1", "interface vlan-interface 7",
                       "interface vlan-interface 7 ip address 192.0.2.7 255.255.255.0",
                       "interface vlan-interface 7 mtu 1400"});
    ASSERT_EQ(run.failures, 0) << run.output;
    EXPECT_NE(vlan_get(9), nullptr);
    // A port joined to VLAN 7 appears as the device eth0.7, which is a member of the bridge br7.
    EXPECT_NE(netif_get_by_ifname("eth0.7"), nullptr);
    EXPECT_EQ(netif_get_by_ifname("eth0.9"), nullptr) << "port commands act on the first VLAN only";
    EXPECT_EQ(netns::sh("test -e /sys/class/net/br7/brif/eth0.7"), 0);

    EXPECT_EQ(show("show vlan 7"),
              "------------\r\n"
              "Description:        VLAN0007\r\n"
              "Members:            gigabitEthernet 1/0/1\r\n"
              "Linkers:            N/A\r\n");
    EXPECT_NE(show("show vlan").find("Description:        VLAN0009\r\nMembers:            N/A\r\n"), std::string::npos);
    EXPECT_EQ(show("show interface vlan-interface 7"),
              "------------\r\n"
              "Description:        Vlan-interface7\r\n"
              "Device:             br7\r\n"
              "State:              UP\r\n"
              "MTU:                1400\r\n"
              "HWaddr:             02-00-5e-10-20-30\r\n"
              "IPv4 address:       192.0.2.7/24\r\n");
    EXPECT_NE(show("show interface all").find("interface-name: Vlan-interface7\r\ndevice-name: br7\r\n"), std::string::npos);

    run = config({"interface vlan-interface 7 mtu 44"});
    EXPECT_EQ(run.failures, 1) << "45 to 1500 only";
    // Undoes the setup in one run: the MTU falls back to 1500, eth0.7 disappears and br7 goes
    // down.
    run = config({"interface vlan-interface 7 no mtu", "vlan 7 no port gigabitEthernet 1/0/1", "interface vlan-interface 7 shutdown"});
    ASSERT_EQ(run.failures, 0) << run.output;
    EXPECT_EQ(sys_if_get_mtu("br7"), 1500u);
    EXPECT_EQ(netif_get_by_ifname("eth0.7"), nullptr);
    EXPECT_EQ(sys_if_is_up("br7"), 0);
    run = config({"vlan 1-20"});
    EXPECT_EQ(run.failures, 1);
    // VLAN 2 lies inside 1-20 and was not created before, so finding it would mean the list was
    // applied in part.
    EXPECT_EQ(vlan_get(2), nullptr) << "a refused list changes nothing";
}

TEST_F(SystemNetifCli, InterfaceLinesReplayToTheSameState) {
    const std::vector<std::string> lines = {"vlan 5", "vlan 5 port gigabitEthernet 1/0/1", "interface vlan-interface 5",
                                            "interface vlan-interface 5 ip address 198.51.100.5 25",
                                            "interface vlan-interface 1 ip address 192.0.2.2 24"};
    // Joins the CLI's view with the kernel's: IPv4 addresses by interface, then the member ports
    // of br5.
    auto snapshot = [&] {
        return show("show vlan") + show("show interface vlan-interface") +
               netns::out("ip -o -4 addr | awk '{print $2, $4}'; ls /sys/class/net/br5/brif");
    };
    ASSERT_EQ(config(lines).failures, 0);
    std::string first = snapshot();
    // Running the fixture's own TearDown and SetUp here gives the second replay an empty start, so
    // equal snapshots come from the lines alone and not from leftovers.
    TearDown();
    SetUp();
    ASSERT_EQ(config(lines).failures, 0);
    EXPECT_EQ(snapshot(), first);
}

}  // namespace

// Stations of the virtual access point (scripts/sta): namespaces linked to
// the SSIDs' interfaces get real leases from dnsmasq in the LAN through the
// device's bridge, show in the driver's association table, lose their link
// when the driver deauthenticates them or their BSS goes down, and join
// again when it comes up. Needs root or user namespaces,
// dnsmasq and busybox.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <thread>

#include "device/tests/system/sandboxRun.h"

namespace {

namespace fs = std::filesystem;
using sandbox_test::Result;
using sandbox_test::run;

class Stations : public ::testing::Test {
protected:
    void SetUp() override {
        const char *src = std::getenv("AP_SOURCE_DIR");
        const char *bin = std::getenv("AP_BINARY_DIR");
        src_ = src ? src : ".";
        bin_ = bin ? bin : ".";
        const Result check = run(src_ + "/scripts/sandbox --check");
        if (check.status != 0) GTEST_SKIP() << "no device sandbox here: " << check.out;
        if (run("command -v dnsmasq && command -v busybox").status != 0) GTEST_SKIP() << "needs dnsmasq and busybox";
        char tmpl[] = "/tmp/stationsXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const std::string dev = (dir_ / "dev").string();
        sandbox_ = src_ + "/scripts/sandbox --build " + bin_ + " --device " + dev;
        sta_ = src_ + "/scripts/sta --device " + dev;
        ASSERT_EQ(run(sandbox_ + " --background " + (dir_ / "pid").string() + " -- env AP_CLI_PORT=2323 " + bin_ + "/apd").status, 0);
        // Start-up has run its course once the Ethernet ports are powered up
        // (its last step that reaches the device); both radios' first SSIDs
        // are on the air by then.
        for (int i = 0; i < 300; ++i) {
            if (sandbox_test::readFile(dir_ / "dev/journal.log").find("et robowr 16 0 ") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(up("eth1") && up("eth2"));
        ASSERT_EQ(run(sandbox_ + " --lan -- ip addr add 192.168.0.1/24 dev lan0").status, 0);
        const Result dns = run(sandbox_ + " --lan -- dnsmasq --no-ping --port=0 --interface=lan0 --bind-interfaces "
                                          "--dhcp-range=192.168.0.100,192.168.0.150,255.255.255.0,2m --dhcp-leasefile=" +
                               (dir_ / "leases").string() + " --pid-file=" + (dir_ / "dnsmasq.pid").string() + " </dev/null >/dev/null");
        ASSERT_EQ(dns.status, 0) << dns.out;
    }
    void TearDown() override {
        if (dir_.empty()) return;
        const std::string pid = sandbox_test::readFile(dir_ / "dnsmasq.pid");
        if (std::atoi(pid.c_str()) > 0) kill(std::atoi(pid.c_str()), SIGTERM);
        run(sandbox_ + " --stop");
        fs::remove_all(dir_);
    }
    bool up(const std::string &bss) { return run(sandbox_ + " --exec -- wl -i " + bss + " bss").out == "up\n"; }
    std::string inside(const std::string &cmd) { return run(sandbox_ + " --exec -- " + cmd).out; }

    std::string src_, bin_, sandbox_, sta_;
    fs::path dir_;
};

TEST_F(Stations, JoinGetALeaseThroughTheBridgeAndLoseTheLinkOnDeauthentication) {
    Result r = run(sta_ + " join 02:00:00:00:00:a1 QUOLNET_2.4G_000100 rssi -45 rate 144400");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "02:00:00:00:00:a1 eth1\n");
    r = run(sta_ + " join 02:00:00:00:00:b2 QUOLNET_5G_000200");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(run(sta_ + " join 02:00:00:00:00:c3 NoSuchSsid").status, 0);
    EXPECT_EQ(inside("wlsta list"),
              "eth1 02:00:00:00:00:a1 rssi -45 noise -92 rate 144400 secs 0 tx 0 rx 0\n"
              "eth2 02:00:00:00:00:b2 rssi -50 noise -92 rate 72200 secs 0 tx 0 rx 0\n");
    EXPECT_EQ(inside("wl -i eth1 assoclist"), "assoclist 02:00:00:00:00:A1\n");

    // Real leases from the LAN's server, with the stations' host names.
    ASSERT_EQ(run(sta_ + " dhcp 02:00:00:00:00:a1 phone").status, 0);
    ASSERT_EQ(run(sta_ + " dhcp 02:00:00:00:00:b2 laptop").status, 0);
    const std::string leases = sandbox_test::readFile(dir_ / "leases");
    EXPECT_NE(leases.find("02:00:00:00:00:a1 192.168.0."), std::string::npos) << leases;
    EXPECT_NE(leases.find(" phone "), std::string::npos) << leases;
    EXPECT_NE(leases.find("02:00:00:00:00:b2 192.168.0."), std::string::npos) << leases;
    EXPECT_EQ(run(sta_ + " exec 02:00:00:00:00:a1 -- ping -c 1 -W 2 192.168.0.1").status, 0);
    EXPECT_EQ(run(sta_ + " exec 02:00:00:00:00:b2 -- ping -c 1 -W 2 192.168.0.1").status, 0);

    EXPECT_EQ(run(sta_ + " set 02:00:00:00:00:b2 rssi -80 secs 30").status, 0);
    EXPECT_NE(inside("wlsta list").find("eth2 02:00:00:00:00:b2 rssi -80 noise -92 rate 72200 secs 30"), std::string::npos);

    // The driver's deauthentication ends the link.
    inside("wl -i eth1 deauthenticate 02:00:00:00:00:a1");
    EXPECT_EQ(inside("wl -i eth1 assoclist"), "");
    EXPECT_NE(run(sta_ + " exec 02:00:00:00:00:a1 -- ip link show wlan0").out.find("NO-CARRIER"), std::string::npos);
    EXPECT_NE(run(sta_ + " exec 02:00:00:00:00:a1 -- ping -c 1 -W 1 192.168.0.1").status, 0);

    // Its BSS going down ends the other's association and link; up again, it
    // joins again and reaches the LAN with the lease it had.
    inside("wl -i eth2 bss down");
    EXPECT_EQ(inside("wl -i eth2 assoclist"), "");
    EXPECT_EQ(inside("wlsta dropped"), "eth2 02:00:00:00:00:b2\n");
    EXPECT_NE(run(sta_ + " exec 02:00:00:00:00:b2 -- ip link show wlan0").out.find("NO-CARRIER"), std::string::npos);
    EXPECT_EQ(run(sta_ + " list").out,
              "02:00:00:00:00:a1 eth1 gone: not associated (leave, then join again)\n"
              "02:00:00:00:00:b2 eth2 off the air: its BSS is down, it joins again when the BSS comes up\n");
    inside("wl -i eth2 bss up");
    EXPECT_EQ(inside("wl -i eth2 assoclist"), "assoclist 02:00:00:00:00:B2\n");
    EXPECT_EQ(run(sta_ + " exec 02:00:00:00:00:b2 -- ip link show wlan0").out.find("NO-CARRIER"), std::string::npos);
    EXPECT_EQ(run(sta_ + " exec 02:00:00:00:00:b2 -- ping -c 1 -W 2 192.168.0.1").status, 0);

    ASSERT_EQ(run(sta_ + " leave 02:00:00:00:00:b2").status, 0);
    EXPECT_EQ(inside("wlsta list"), "");
    EXPECT_EQ(run(sta_ + " list").out, "02:00:00:00:00:a1 eth1 gone: not associated (leave, then join again)\n");
}

}  // namespace

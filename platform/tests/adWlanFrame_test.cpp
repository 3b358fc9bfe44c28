/*
 * Tests the platform frame around the wireless driver: start-up, stored defaults, the map between
 * indexes and interface names, key prefixes, daemon restarts and MAC assignment. Each test
 * prepares stored variables, a memory file or the simulated radios, makes the call, and then reads
 * the journal of commands and variable writes. The order of entries is often part of the
 * expectation, so the journal is cleared after the preparation where earlier writes would shift
 * it.
 */
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "pal/tests/scratch_dir.h"
#include "platform/adWlanFrame.h"
#include "wlanDriverFixture.h"

namespace {

using journal::Kind;

class AdWlanFrame : public WlanDriverTest {
protected:
    void TearDown() override {
        // The path setting outlives the fixture object, so it is cleared or the next test would
        // read this test's file.
        adWlan_test::setMeminfoPath(nullptr);
        WlanDriverTest::TearDown();
    }
    std::string meminfo(const std::string &text) {
        std::string path = testScratchDir() + "/meminfo";
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the path is put to use.
        std::ofstream(path) << text;
        adWlan_test::setMeminfoPath(path.c_str());
        return path;
    }
    static bool has(const std::vector<std::string> &v, const std::string &x) {
        return std::find(v.begin(), v.end(), x) != v.end();
    }
};

TEST_F(AdWlanFrame, StartUpOnAFreshDevice) {
    // Left over from an earlier run: removed at every start.
    nvram_set("wl3_ssid", "old");
    nvram_set("wl0.5_wpa_psk", "secret");
    nvram_set("lan7_ifnames", "wl0.1");
    nvram_set("dhcp2_end", "10");
    // Unlike the four leftovers above, this flag must survive the start.
    nvram_set("rftestflag", "1");
    meminfo("MemTotal:       16318412 kB\n");
    journal::clear();

    ASSERT_EQ(adWlanInit(), 0);

    std::vector<std::string> cmds = commands();
    // 31 register writes come first, then one "up" for each of the two radios.
    ASSERT_EQ(cmds.size(), 33u);
    EXPECT_EQ(cmds[0], "devmem 0x18003000 32 0x00000088");
    EXPECT_EQ(cmds[23], "devmem 0x18003004 32 0x57DAFFFF");
    EXPECT_EQ(cmds[24], "devmem 0x18007034 32 0x1E");  // one switch port
    EXPECT_EQ(cmds[30], "devmem 0x18105800 32 0x1");
    EXPECT_EQ(cmds[31], "wlconf eth1 up 2>/dev/null");
    EXPECT_EQ(cmds[32], "wlconf eth2 up 2>/dev/null");

    std::vector<std::string> unsets = texts(Kind::NvramUnset);
    // The order is that of the clean-up and not of the preparation above. Only variables that
    // existed are journalled; attempts on absent names are merely counted, and the next line
    // expects more than 160000 of them.
    EXPECT_EQ(unsets, (std::vector<std::string>{"wl3_ssid", "wl0.5_wpa_psk", "dhcp2_end", "lan7_ifnames"}));
    EXPECT_GT(nvram_test::absentUnsets(), 160000u);
    EXPECT_EQ(value("rftestflag"), "1");

    std::vector<std::string> s = sets();
    // Entries 0 to 154 are the default table and the rest are written after it. The size is
    // asserted first because the fixed indexes below would otherwise run past the end.
    ASSERT_GE(s.size(), 155u + 11u);
    EXPECT_EQ(s[0], "os_name=");
    EXPECT_EQ(s[1], "os_version=6.37.14.105");
    EXPECT_EQ(s[154], "bsd_primary=192.168.1.1");
    std::vector<std::string> tail(s.begin() + 155, s.end());
    // Values written after the table win: os_name is empty at entry 0 and "linux" here.
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "router_disable=1", "os_name=linux", "os_version=6.37.14.105", "os_date=Aug 18 2016",
                        "wl_version=6.37.14.105_e1.4.1 (r485445)", "is_modified=0", "ezc_version=2",
                        "wl_txq_thresh=1024", "et_txq_thresh=1024", "watchdog=3000", "wl1_nband=1"}));
    EXPECT_TRUE(has(s, "lan_ifnames=eth0 eth2 eth3 eth4"));
    EXPECT_TRUE(has(s, "lan1_ifnames=wl0.1 wl0.2 wl0.3 wl1.1 wl1.2 wl1.3"));
    EXPECT_TRUE(has(s, "wl_wme_ap_be=15 63 3 0 0 off off"));
    EXPECT_EQ(value("wan_ifname"), "");
    EXPECT_TRUE(texts(Kind::NvramCommit).empty());

    // Start-up has also built the interface map, so names resolve without a separate
    // init_ifname_map call.
    EXPECT_STREQ(adWlanRadioIndexToName(0x20), "eth1");
    EXPECT_STREQ(adWlanRadioIndexToName(0x50), "eth2");
}

TEST_F(AdWlanFrame, BoardFlagAndMemorySelectTheirValues) {
    nvram_set("boardflags", "0x110");
    nvram_set("nvram_version", "0");
    // MemTotal is not on the first line and is set off by tabs, so the parser has to search for
    // it. 32768 kB still selects 512; one kB more, below, selects 1024.
    meminfo("MemFree: 1 kB\nMemTotal:\t\t  32768 kB\n");
    journal::clear();
    adWlanNvramRestoreDefaults();
    EXPECT_EQ(value("lan_ifnames"), "");
    EXPECT_EQ(value("lan1_ifnames"), "eth0.1");
    EXPECT_EQ(value("wl_txq_thresh"), "512");
    EXPECT_EQ(sets()[0], "nvram_version=1");  // the update comes before the table
    meminfo("MemTotal: 32769 kB\n");
    adWlanNvramRestoreDefaults();
    EXPECT_EQ(value("et_txq_thresh"), "1024");
    // An unreadable memory file counts as a small device and gives 512.
    adWlan_test::setMeminfoPath("/nonexistent/meminfo");
    adWlanNvramRestoreDefaults();
    EXPECT_EQ(value("et_txq_thresh"), "512");
}

TEST_F(AdWlanFrame, TwoSwitchPortsWriteTheirRegisterValue) {
    ASSERT_EQ(product::load(writeProductFile({{"port_number", "2"}})), "");
    adPCIESet();
    // The same position in the command list holds 0x1E when there is one port.
    EXPECT_EQ(commands()[24], "devmem 0x18007034 32 0x1C");
}

TEST_F(AdWlanFrame, InterfaceMapFollowsTheProbedBands) {
    // With the bands swapped, 0x20 must follow the 2.4 GHz radio to eth2. The instance number
    // stays with the interface, so 0x5003 is wl0.3, and VAP number 0 names the radio itself.
    wlsim::withState([](wlsim::State &s) {
        s.radio("eth1")->band = WLC_BAND_5G;
        s.radio("eth2")->band = WLC_BAND_2G;
        return 0;
    });
    ASSERT_EQ(init_ifname_map(), 0);
    EXPECT_STREQ(adWlanRadioIndexToName(0x20), "eth2");
    EXPECT_STREQ(adWlanRadioIndexToName(0x50), "eth1");
    EXPECT_STREQ(adWlanVapIndexToName(0x5003), "wl0.3");
    EXPECT_STREQ(adWlanVapIndexToName(0x2000), "eth2");

    wlsim::withState([](wlsim::State &s) {
        // An absent radio is not an error: its index has no name, and the other radio keeps its
        // own.
        s.radio("eth2")->present = false;
        return 0;
    });
    ASSERT_EQ(init_ifname_map(), 0);
    EXPECT_EQ(adWlanRadioIndexToName(0x20), nullptr);
    EXPECT_STREQ(adWlanRadioIndexToName(0x50), "eth1");

    // A radio that is present but cannot tell its band fails the whole map, and so does a band
    // value that is neither of the two, as set below.
    wlsim_test::failCall("ioctl:141", "eth1");
    EXPECT_EQ(init_ifname_map(), -1);
    wlsim::withState([](wlsim::State &s) {
        s.radio("eth1")->band = 3;
        return 0;
    });
    EXPECT_EQ(init_ifname_map(), -1);
}

TEST_F(AdWlanFrame, IndexToNameRefusesBadIds) {
    ASSERT_EQ(init_ifname_map(), 0);
    // The high digit picks the band and the low one the radio within it; only 0x20 and 0x50 exist
    // here. VAP ids add two digits, so 0x5007 is number 7 on the 5 GHz radio.
    for (uint32_t id : {0x30u, 0x21u, 0x00u, 0x51u}) EXPECT_EQ(adWlanRadioIndexToName(id), nullptr) << id;
    for (uint32_t id : {0x3001u, 0x2101u, 0x5101u}) EXPECT_EQ(adWlanVapIndexToName(id), nullptr) << id;
    EXPECT_STREQ(adWlanVapIndexToName(0x2001), "wl0.1");
    EXPECT_STREQ(adWlanVapIndexToName(0x5007), "wl1.7");
}

TEST_F(AdWlanFrame, KeyPrefixes) {
    char prefix[kAdWlanBufLen];
    struct {
        const char *name;
        bool check;
        int rc;
        const char *prefix;
    } cases[] = {
        {"eth1", true, 0, "wl0_"},    {"eth2", true, 0, "wl1_"},   {"wl0.2", true, 0, "wl0.2_"},
        {"eth0", true, -1, ""},       {"eth3", true, -1, ""},      {"br0", true, -1, ""},
        {"wlx", true, -1, ""},        {"wl1.3", false, 0, "wl1.3_"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each row, so that text left by the previous row cannot pass for a result.
        prefix[0] = '\0';
        EXPECT_EQ(adWlanBssPrefix(c.name, prefix, sizeof prefix, c.check), c.rc);
        if (c.rc == 0) {
            EXPECT_STREQ(prefix, c.prefix);
        }
    }
    EXPECT_EQ(adWlanRadioPrefix("eth2", prefix, sizeof prefix), 0);
    EXPECT_STREQ(prefix, "wl1_");
    EXPECT_EQ(adWlanRadioPrefix("eth7", prefix, sizeof prefix), -1);
    // The name alone is not enough: a radio that fails this driver call gets no prefix.
    wlsim_test::failCall("ioctl:14");
    EXPECT_EQ(adWlanRadioPrefix("eth1", prefix, sizeof prefix), -1);
}

TEST_F(AdWlanFrame, ConfigurationToolAndDaemons) {
    EXPECT_EQ(adWlanUp("eth1"), 0);
    EXPECT_EQ(adWlanstart("eth1"), 0);
    adWlanDown("eth2");
    EXPECT_EQ(adWlanAcsdRestart(), 0);
    EXPECT_EQ(adWlanEapdNasRestart(), 0);
    // Each daemon is stopped before it is started again, and eapd starts before nas.
    EXPECT_EQ(commands(), (std::vector<std::string>{"wlconf eth1 up 2>/dev/null", "wlconf eth1 start",
                                                    "wlconf eth2 down", "killall acsd", "acsd", "killall nas",
                                                    "killall eapd", "eapd", "nas"}));
    // Dry-run commands now report 1, which the restart must hand back to its caller.
    runner_test::setDryRun(true, 1);
    EXPECT_EQ(adWlanAcsdRestart(), 1);
}

TEST_F(AdWlanFrame, RfTestFlag) {
    struct {
        const char *value;
        int flag;
    } cases[] = {{"1", 1}, {"01", 1}, {"1abc", 1}, {"", 0}, {"0", 0}, {"2", 0}, {"x1", 0}};
    EXPECT_EQ(adWlanRfTestFlagGet(), 0);
    for (const auto &c : cases) {
        nvram_set("rftestflag", c.value);
        EXPECT_EQ(adWlanRfTestFlagGet(), c.flag) << c.value;
    }
}

TEST_F(AdWlanFrame, MacAddressesOfRadiosAndVirtualAps) {
    // Eight networks per radio are the radio itself and seven virtual ones, so wl0.7 gets an
    // address and wl0.8 none.
    ASSERT_EQ(product::load(writeProductFile({{"mssid_per_radio", "8"}})), "");
    nvram_set("wl0_ifname", "eth1");
    nvram_set("wl1_ifname", "eth2");
    journal::clear();
    const uint8_t base[6] = {0x00, 0x0A, 0xEB, 0x11, 0x22, 0x06};
    ASSERT_EQ(adWlanSetMac(base), 0);
    EXPECT_EQ(value("et0macaddr"), "00:0A:EB:11:22:06");
    EXPECT_EQ(value("pci/1/1/macaddr"), "00:0A:EB:11:22:07");  // 2.4 GHz first: base + 1
    EXPECT_EQ(value("pci/2/1/macaddr"), "00:0A:EB:11:22:08");
    // 0x00 -> 0x02; byte 3 += byte 5; byte 5 cycles in its low three bits.
    EXPECT_EQ(value("wl0.1_hwaddr"), "02:0A:EB:18:22:00");
    // The radio's last byte is 07. Adding 7 gives 14, whose low three bits are 6, hence 06. Byte 3
    // is 0x11 + 0x07 = 0x18.
    EXPECT_EQ(value("wl0.7_hwaddr"), "02:0A:EB:18:22:06");
    EXPECT_EQ(value("wl1.1_hwaddr"), "02:0A:EB:19:22:09");
    // Here the radio ends in 08: the low bits run from 1 to 7 while the 8 stays, so the last
    // address ends in 0F.
    EXPECT_EQ(value("wl1.7_hwaddr"), "02:0A:EB:19:22:0F");
    EXPECT_EQ(value("wl0.8_hwaddr"), "");
    // One commit covers the whole set of addresses.
    EXPECT_EQ(texts(Kind::NvramCommit).size(), 1u);

    // The carry stops inside the last three bytes: FF:FF:FF plus 1 becomes 00:00:00, and the
    // vendor part 70:01:02 is unchanged.
    const uint8_t wrap[6] = {0x70, 0x01, 0x02, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(adWlanSetMac(wrap), 0);
    EXPECT_EQ(value("pci/1/1/macaddr"), "70:01:02:00:00:00");
    EXPECT_EQ(value("pci/2/1/macaddr"), "70:01:02:00:00:01");
    EXPECT_EQ(value("wl0.1_hwaddr"), "02:01:02:00:00:01");

    journal::clear();
    const uint8_t zero[6] = {0, 0, 0, 0, 0, 0}, ones[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // All zeros and all ones return 0 but write nothing, so the stored addresses stay as they
    // were.
    EXPECT_EQ(adWlanSetMac(zero), 0);
    EXPECT_EQ(adWlanSetMac(ones), 0);
    EXPECT_TRUE(sets().empty());

    wlsim_test::failCall("get:devpath", "eth1");
    ASSERT_EQ(adWlanSetMac(base), 0);
    // Without a device path the address goes to a key prefixed with "0:" instead of "pci/1/1/".
    EXPECT_EQ(value("0:macaddr"), "00:0A:EB:11:22:07");

    wlsim_test::failCall("ioctl:141", "eth2");
    EXPECT_EQ(adWlanSetMac(base), -1);
}

TEST_F(AdWlanFrame, GetMacReadsTheRadiosAddress) {
    uint8_t mac[6];
    EXPECT_EQ(adWlanGetMac("eth2", mac), -1);  // no address until the tool ran
    // Mixed case is deliberate: both "0a" and "0F" have to parse.
    nvram_set("wl1_hwaddr", "0a:0b:0c:0d:0e:0F");
    ASSERT_EQ(adWlanGetMac("eth2", mac), 0);
    EXPECT_EQ(mac[0], 0x0A);
    EXPECT_EQ(mac[5], 0x0F);
}

TEST_F(AdWlanFrame, ConfigurationToolStoresNamesAndAddresses) {
    runToolsInProcess();
    nvram_set("wl0_vifs", "wl0.1 wl0.2");
    nvram_set("pci/1/1/macaddr", "00:0a:eb:11:22:07");
    ASSERT_EQ(adWlanUp("eth1"), 0);
    EXPECT_EQ(value("wl0_ifname"), "eth1");
    EXPECT_EQ(value("wl0_hwaddr"), "00:0A:EB:11:22:07");
    EXPECT_EQ(value("wl0.2_ifname"), "wl0.2");
    EXPECT_EQ(adWlanNameToRadioIndex("eth1"), 2);
    // The tool has run for eth1 only, so eth2 has no stored name to be found by.
    EXPECT_EQ(adWlanNameToRadioIndex("eth2"), -1);
    EXPECT_EQ(adWlanNameToVapIndex("wl0.2"), 2);
    EXPECT_EQ(adWlanNameToVapIndex("eth1"), 0);
}

}  // namespace

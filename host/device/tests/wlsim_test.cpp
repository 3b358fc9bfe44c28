/*
 * Checks the simulated wireless driver through its entry points: the driver calls of C code
 * (wl_ioctl, wl_iovar_get, wl_probe), the command line tools run as functions, and the test hooks
 * that add stations or inject failures. All of them act on one driver state, so a test typically
 * changes it through one door and looks at it through another, a snapshot or the journal. The
 * WlSim tests keep that state in memory and start afresh; the WlSimShared tests put it in a
 * scratch folder, where separate processes meet. Byte offsets and buffer sizes are spelled out
 * because callers read these replies as raw memory.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "device/journal.h"
#include "device/nvram.h"
#include "device/runner.h"
#include "device/wlsim.h"
#include "testdir.h"

namespace {

using wlsim::Mac;

class WlSim : public ::testing::Test {
protected:
    // NVRAM, driver state and journal are global to the process, so all three are reset here;
    // otherwise a test would see the stations and journal entries of the one before it.
    void SetUp() override {
        nvram_test::useMemoryStore();
        wlsim_test::useMemoryState();
        journal::clear();
    }
    // Starts from -99, so a call that reports success without writing its answer does not look
    // like a valid 0 or 1.
    static int ioctlInt(const char *ifname, int cmd) {
        int32_t v = -99;
        EXPECT_EQ(wl_ioctl(ifname, cmd, &v, sizeof v), 0);
        return v;
    }
    // Runs the tool on a fresh string and then replaces the caller's, so output of an earlier call
    // cannot mix with this one's.
    static int wl(std::vector<std::string> args, std::string *out = nullptr) {
        std::string text;
        int rc = wlsim::wlTool(args, text);
        if (out) *out = text;
        return rc;
    }
    // Stations differ in the last address byte alone, which lets a test recognise one in a raw
    // list by a single byte.
    static wlsim::Station station(uint8_t id) {
        wlsim::Station t;
        t.mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, id};
        return t;
    }
};

TEST_F(WlSim, RadioCommandsOfAFreshDevice) {
    EXPECT_EQ(wl_probe("eth1"), 0);
    EXPECT_EQ(wl_probe("eth2"), 0);
    // wl1.3 answers although no test step has set it up: the name is enough. The refused names
    // show the limits: eth0 is no radio, there is no unit 2, and 16 is too high a number for a
    // virtual interface.
    EXPECT_EQ(wl_probe("wl1.3"), 0);
    EXPECT_EQ(wl_probe("eth0"), -1);
    EXPECT_EQ(wl_probe("wl2.1"), -1);
    EXPECT_EQ(wl_probe("wl0.16"), -1);
    EXPECT_EQ(ioctlInt("eth1", WLC_GET_INSTANCE), 0);
    EXPECT_EQ(ioctlInt("eth2", WLC_GET_INSTANCE), 1);
    EXPECT_EQ(ioctlInt("eth1", WLC_GET_BAND), WLC_BAND_2G);
    EXPECT_EQ(ioctlInt("eth2", WLC_GET_BAND), WLC_BAND_5G);
    EXPECT_EQ(ioctlInt("wl1.2", WLC_GET_BAND), WLC_BAND_5G);
    EXPECT_EQ(ioctlInt("eth1", WLC_GET_UP), 0);
    int32_t v;
    EXPECT_EQ(wl_ioctl("eth1", 9999, &v, sizeof v), -1);
    // Two bytes cannot hold the 32-bit answer, so the call fails instead of writing past the
    // buffer or cutting the value.
    EXPECT_EQ(wl_ioctl("eth1", WLC_GET_BAND, &v, 2), -1);
    EXPECT_EQ(wl_ioctl("eth5", WLC_GET_BAND, &v, sizeof v), -1);
    std::vector<std::string> j = journal::texts(journal::Kind::Ioctl);
    EXPECT_EQ(j[0], "eth1 probe");
    // Failed calls are journalled too, with the command's number and the result; the last call
    // above was the one on eth5.
    EXPECT_EQ(j.back(), "eth5 141 -> -1");
}

TEST_F(WlSim, ListsHonourTheCountTheCallerPresets) {
    for (uint8_t i = 1; i <= 3; i++) wlsim_test::addStation("wl0.1", station(i));
    // The buffer is a 32-bit count followed by 6-byte addresses: 4 + 128 * 6 = 772. On the way in
    // the count says how many addresses there is room for, on the way out how many were written.
    uint8_t buf[772] = {};
    uint32_t room = 128;
    std::memcpy(buf, &room, 4);
    ASSERT_EQ(wl_ioctl("wl0.1", WLC_GET_ASSOCLIST, buf, sizeof buf), 0);
    uint32_t n;
    std::memcpy(&n, buf, 4);
    EXPECT_EQ(n, 3u);
    // The third address starts at 4 + 6 * 2 = 16 and its last byte is at 21, where station 3 has
    // its id.
    EXPECT_EQ(buf[4 + 6 * 2 + 5], 3);
    room = 2;
    std::memcpy(buf, &room, 4);
    // Room for two with three stations associated is an error, not a shortened list.
    EXPECT_EQ(wl_ioctl("wl0.1", WLC_GET_ASSOCLIST, buf, sizeof buf), -1);

    // A count of 2 in little-endian order, then two addresses; the read below must give back the
    // same 16 bytes.
    uint8_t set[4 + 12] = {2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF};
    ASSERT_EQ(wl_ioctl("wl0.1", WLC_SET_MACLIST, set, sizeof set), 0);
    uint8_t get[8192] = {};
    room = 500;
    std::memcpy(get, &room, 4);
    ASSERT_EQ(wl_ioctl("wl0.1", WLC_GET_MACLIST, get, sizeof get), 0);
    EXPECT_EQ(std::memcmp(get, set, sizeof set), 0);
    // Three addresses would need 4 + 3 * 6 = 22 bytes, but 16 are passed, so the count has to be
    // checked against the length.
    set[0] = 3;  // claims more than the buffer holds
    EXPECT_EQ(wl_ioctl("wl0.1", WLC_SET_MACLIST, set, sizeof set), -1);

    // Same convention with 32-bit entries: 4 + 64 * 4 = 260 bytes. The initialiser sets the lowest
    // byte of the count, which is enough on a little-endian host.
    uint8_t chans[260] = {64};
    ASSERT_EQ(wl_ioctl("eth1", WLC_GET_VALID_CHANNELS, chans, sizeof chans), 0);
    std::memcpy(&n, chans, 4);
    EXPECT_EQ(n, 13u);
}

TEST_F(WlSim, StationRecordAtItsOffsets) {
    wlsim::Station t = station(7);
    t.assocSecs = 42;
    // The extreme values catch a wrong field width: this one must come back with all its bits, and
    // 1 << 40 below would be lost in a 32-bit counter.
    t.txRate = 0xFFFFFFFF;
    t.rxPackets = 9;
    t.txBytes = 1ull << 40;
    t.rssi[0] = -60;
    t.noise[3] = -90;
    t.rxBytes[3] = 77;
    wlsim_test::addStation("eth2", t);
    uint8_t buf[8192] = {};
    // The request is the variable's name with its terminating zero, 9 bytes, followed by the
    // station's address. The reply is written over it in the same buffer, with the address now at
    // offset 16.
    std::memcpy(buf, "sta_info", 9);
    std::memcpy(buf + 9, t.mac.data(), 6);
    ASSERT_EQ(wl_ioctl("eth2", WLC_GET_VAR, buf, sizeof buf), 0);
    EXPECT_EQ(std::memcmp(buf + 16, t.mac.data(), 6), 0);
    uint32_t u;
    uint64_t q;
    std::memcpy(&u, buf + 44, 4);
    EXPECT_EQ(u, 42u);
    std::memcpy(&u, buf + 68, 4);
    EXPECT_EQ(u, 0xFFFFFFFFu);
    std::memcpy(&u, buf + 88, 4);
    EXPECT_EQ(u, 9u);
    std::memcpy(&q, buf + 96, 8);
    EXPECT_EQ(q, 1ull << 40);
    EXPECT_EQ(static_cast<int8_t>(buf[144]), -60);
    // The fourth noise value is at 151, so the one-byte values start at 148. In the same way the
    // fourth 64-bit receive counter at 344 puts the first at 320.
    EXPECT_EQ(static_cast<int8_t>(buf[151]), -90);
    std::memcpy(&q, buf + 344, 8);
    EXPECT_EQ(q, 77u);
    buf[9 + 5] = 8;  // not associated
    std::memcpy(buf, "sta_info", 9);
    EXPECT_EQ(wl_ioctl("eth2", WLC_GET_VAR, buf, sizeof buf), -1);
}

TEST_F(WlSim, NamedVariables) {
    char buf[100];
    ASSERT_EQ(wl_iovar_get("eth2", "devpath", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "pci/2/1/");
    ASSERT_EQ(wl_iovar_get("eth1", "chanspec", buf, sizeof buf), 0);
    uint32_t cs;
    std::memcpy(&cs, buf, 4);
    EXPECT_EQ(cs, 0x1006u);
    EXPECT_EQ(wl_iovar_get("eth1", "nosuchvar", buf, sizeof buf), -1);
    // Setting a variable takes one buffer with name and value joined: 8 letters, the terminating
    // zero and a 4-byte integer make 13 bytes. The value at offset 9 is unaligned, hence the
    // memcpy.
    char set[13] = "qtxpower";
    int32_t q = 80;
    std::memcpy(set + 9, &q, 4);
    ASSERT_EQ(wl_ioctl("eth1", WLC_SET_VAR, set, sizeof set), 0);
    EXPECT_EQ(wlsim::snapshot().radio("eth1")->qtxpower, 80);
    // The journal keeps the order of the calls, marks the failed one with its result and shows the
    // value that was set as a number.
    EXPECT_EQ(journal::texts(journal::Kind::Iovar),
              (std::vector<std::string>{"eth2 get devpath", "eth1 get chanspec", "eth1 get nosuchvar -> -1",
                                        "eth1 set qtxpower 80"}));
}

TEST_F(WlSim, InjectedFailuresAreCounted) {
    // Fails the next two calls of ioctl 14, the number of WLC_GET_INSTANCE, on eth2. The call on
    // eth1 succeeds and does not use up the count.
    wlsim_test::failCall("ioctl:14", "eth2", 2);
    int32_t v;
    EXPECT_EQ(wl_ioctl("eth1", WLC_GET_INSTANCE, &v, sizeof v), 0);
    EXPECT_EQ(wl_ioctl("eth2", WLC_GET_INSTANCE, &v, sizeof v), -1);
    EXPECT_EQ(wl_ioctl("eth2", WLC_GET_INSTANCE, &v, sizeof v), -1);
    EXPECT_EQ(wl_ioctl("eth2", WLC_GET_INSTANCE, &v, sizeof v), 0);
    // With no interface and no count given, one probe fails, and the next works again.
    wlsim_test::failCall("probe");
    EXPECT_EQ(wl_probe("eth1"), -1);
    EXPECT_EQ(wl_probe("eth1"), 0);
}

TEST_F(WlSim, NameFunctions) {
    struct {
        const char *name;
        // The unit is the number in the name: eth1 gives 1 here, although the driver reports
        // instance 0 for that interface. A sub of -1 means that the name has no part after a dot.
        // The zeros beside an rc of -1 are fillers and are not compared.
        int rc, unit, sub;
    } cases[] = {{"wl0.3", 0, 0, 3}, {"wl1", 0, 1, -1}, {"eth1", 0, 1, -1}, {"eth2", 0, 2, -1}, {"eth0", 0, 0, -1},
                 {"br0", -1, 0, 0},  {"wl", -1, 0, 0},  {"wl0.", -1, 0, 0}, {"eth1.5", -1, 0, 0}, {"wl0.3x", -1, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // 77 is no expected result, so an output that was left unwritten shows.
        int unit = 77, sub = 77;
        EXPECT_EQ(get_ifname_unit(c.name, &unit, &sub), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(unit, c.unit);
            EXPECT_EQ(sub, c.sub);
        }
    }
    unsigned char mac[6];
    ASSERT_EQ(ether_atoe("0a:Bc:DE:f0:01:23", mac), 0);
    EXPECT_EQ(mac[1], 0xBC);
    // 17 characters and the terminating zero. Reading accepts either case; writing gives capitals.
    char text[18];
    EXPECT_STREQ(ether_etoa(mac, text), "0A:BC:DE:F0:01:23");
    // Refused in turn: five groups, a third digit in the last group, the wrong separator, an empty
    // text and letters that are not hexadecimal. The whole text must match, not just its
    // beginning.
    for (const char *bad : {"0a:bc:de:f0:01", "0a:bc:de:f0:01:234", "0a-bc-de-f0-01-23", "", "zz:bc:de:f0:01:23"})
        EXPECT_EQ(ether_atoe(bad, mac), -1) << bad;

    char list[24] = "eth0 wl0.1";
    EXPECT_EQ(add_to_list("wl0.2", list, sizeof list), 0);
    EXPECT_STREQ(list, "eth0 wl0.1 wl0.2");
    // Adding a name that is already listed counts as success, while removing one that is not
    // there, as at the end, is an error.
    EXPECT_EQ(add_to_list("wl0.1", list, sizeof list), 0);
    // The list holds 16 characters; a space and 10 more make 27, and with the terminating zero 28,
    // over the 24 available. The list must stay as it was, which the comparison after the removal
    // confirms.
    EXPECT_EQ(add_to_list("wl0.3-long", list, sizeof list), -1);  // no room
    EXPECT_EQ(remove_from_list("wl0.1", list, sizeof list), 0);
    EXPECT_STREQ(list, "eth0 wl0.2");
    EXPECT_EQ(remove_from_list("wl0.1", list, sizeof list), -1);
}

TEST_F(WlSim, WlToolActsOnTheDriver) {
    for (uint8_t i = 1; i <= 2; i++) wlsim_test::addStation("wl0.1", station(i));
    std::string out;
    EXPECT_EQ(wl({"-i", "wl0.1", "deauthenticate", "00:1a:2b:3c:4d:01"}), 0);
    EXPECT_EQ(wl({"-i", "wl0.1", "assoclist"}, &out), 0);
    EXPECT_EQ(out, "assoclist 00:1A:2B:3C:4D:02\n");
    EXPECT_EQ(wl({"-i", "wl0.1", "macmode", "2"}), 0);
    EXPECT_EQ(wl({"-i", "wl0.1", "mac", "00:1a:2b:3c:4d:09", "AA:BB:CC:DD:EE:FF"}), 0);
    EXPECT_EQ(wl({"-i", "wl0.1", "mac"}, &out), 0);
    EXPECT_EQ(out, "mac 00:1A:2B:3C:4D:09\nmac AA:BB:CC:DD:EE:FF\n");
    EXPECT_EQ(wl({"-i", "wl0.1", "mac", "none"}), 0);
    EXPECT_EQ(wl({"macblocklist", "add", "aa:bb:cc:dd:ee:01"}), 0);
    // The same address in capitals is no new entry. The refused call below adds nothing, and the
    // last one brings two new addresses and a known one, so the list ends at 3.
    EXPECT_EQ(wl({"macblocklist", "add", "AA:BB:CC:DD:EE:01"}), 0);
    EXPECT_EQ(wl({"macblocklist", "add", "aa:bb:cc:dd:ee:02", "nonsense"}), 1) << "several addresses: all or none";
    EXPECT_EQ(wl({"macblocklist", "add", "aa:bb:cc:dd:ee:02", "aa:bb:cc:dd:ee:01", "aa:bb:cc:dd:ee:03"}), 0);
    EXPECT_EQ(wl({"-i", "eth2", "probresp_sw", "1"}), 0);
    // Without -i the command goes to eth1, as the snapshot shows below.
    EXPECT_EQ(wl({"bs_threshold", "20"}), 0);
    EXPECT_EQ(wl({"-i", "eth1", "up"}), 0);
    EXPECT_EQ(wl({"-i", "wl0.1", "bss", "up"}), 0);
    EXPECT_EQ(wl({"-i", "eth1", "scan", "-a", "100", "-c", "1,6,11"}), 0);
    wlsim::State s = wlsim::snapshot();
    EXPECT_EQ(s.bss("wl0.1")->stations.size(), 1u);
    EXPECT_EQ(s.bss("wl0.1")->macmode, 2);
    EXPECT_TRUE(s.bss("wl0.1")->maclist.empty());
    EXPECT_EQ(s.blockList.size(), 3u);
    EXPECT_EQ(s.var("eth2", "probresp_sw"), "1");
    EXPECT_EQ(s.var("eth1", "bs_threshold"), "20");
    // Options that the simulation does not act on are kept as text under the command's name, so a
    // test can still see what was asked for.
    EXPECT_EQ(s.var("eth1", "scan"), "-a 100 -c 1,6,11");
    EXPECT_EQ(s.radio("eth1")->up, 1);

    EXPECT_EQ(wl({"-i", "eth9", "up"}, &out), 1);
    EXPECT_EQ(wl({"frobnicate"}, &out), 1);
    EXPECT_EQ(out, "wl: unknown command 'frobnicate'\n");
    EXPECT_EQ(wl({"-i", "wl0.1", "mac", "nonsense"}), 1);
    wlsim_test::failCall("wl:probsup");
    EXPECT_EQ(wl({"-i", "wl0.1", "probsup", "1"}), 1);
    EXPECT_EQ(wl({"-i", "wl0.1", "probsup", "1"}), 0);
    // The journal has the command line as it was given, with the address in lower case, unlike the
    // tool's own output.
    EXPECT_EQ(journal::texts(journal::Kind::Note)[0], "wl -i wl0.1 deauthenticate 00:1a:2b:3c:4d:01");
}

TEST_F(WlSim, WlconfUpStoresNamesAddressesAndBringsTheRadioUp) {
    // The tool takes its input from NVRAM, so these values must be set before it runs. wl1.2 is
    // listed but not enabled: it gets its name stored, yet stays down after start.
    nvram_set("wl1_vifs", "wl1.1 wl1.2");
    nvram_set("wl1.1_bss_enabled", "1");
    nvram_set("pci/2/1/macaddr", "00:0a:eb:00:00:02");
    nvram_set("wl1_chanspec", "44/80");
    nvram_set("wl1_country_code", "Q2");
    nvram_set("wl1_country_rev", "79");
    std::string out;
    ASSERT_EQ(wlsim::wlconfTool({"eth2", "up"}, out), 0);
    ASSERT_EQ(wl({"-i", "eth2", "country"}, &out), 0);
    EXPECT_EQ(out, "Q2/79\n") << "the country wlconf applied";
    EXPECT_STREQ(nvram_safe_get("wl1_ifname"), "eth2");
    // The address comes from the key under pci/2/1/, the path that eth2 reports as its devpath,
    // and is stored in capitals.
    EXPECT_STREQ(nvram_safe_get("wl1_hwaddr"), "00:0A:EB:00:00:02");
    EXPECT_STREQ(nvram_safe_get("wl1.2_ifname"), "wl1.2");
    ASSERT_EQ(wlsim::wlconfTool({"eth2", "start"}, out), 0);
    wlsim::State s = wlsim::snapshot();
    EXPECT_EQ(s.radio("eth2")->up, 1);
    // The low byte 0x2A is 42, the centre of the 80 MHz block of channels 36 to 48 that contains
    // the configured 44.
    EXPECT_EQ(s.radio("eth2")->chanspec, 0xE22A);
    EXPECT_EQ(s.bss("wl1.1")->up, 1);
    EXPECT_EQ(s.bss("wl1.2")->up, 0);
    ASSERT_EQ(wlsim::wlconfTool({"eth2", "down"}, out), 0);
    s = wlsim::snapshot();
    EXPECT_EQ(s.radio("eth2")->up, 0);
    EXPECT_EQ(s.bss("wl1.1")->up, 0);
    // The tool works on whole radios, so the name of a virtual interface is refused, as is an
    // unknown operation.
    EXPECT_EQ(wlsim::wlconfTool({"wl1.1", "up"}, out), 1);
    EXPECT_EQ(wlsim::wlconfTool({"eth2", "sideways"}, out), 1);
}

// A BSS taken down, whichever way, ends its associations as a radio does;
// up again, the stations join again unless its MAC filter or the block list
// refuses them then.
TEST_F(WlSim, ABssDownEndsItsAssociationsAndUpLetsThemJoinAgain) {
    nvram_set("wl0_vifs", "wl0.1");
    nvram_set("wl0.1_bss_enabled", "1");
    std::string out;
    auto wlconf = [&](const char *op) { return wlsim::wlconfTool({"eth1", op}, out); };
    // Lets the table below mix both tools: a first word of wlconf selects the configuration tool
    // on eth1 with the second word as operation, and anything else goes to wl as it stands.
    auto tool = [&](std::vector<std::string> a) { return a[0] == "wlconf" ? wlconf(a[1].c_str()) : wl(a); };
    auto assoc = [&] {
        std::string text;
        wl({"-i", "wl0.1", "assoclist"}, &text);
        return text;
    };
    const std::string both = "assoclist 00:1A:2B:3C:4D:01\nassoclist 00:1A:2B:3C:4D:02\n";
    struct Case {
        const char *what;
        std::vector<std::string> down, up;
    } cases[] = {
        {"the BSS", {"-i", "wl0.1", "bss", "down"}, {"-i", "wl0.1", "bss", "up"}},
        {"the radio", {"-i", "eth1", "down"}, {"-i", "wl0.1", "bss", "up"}},
        {"the configuration tool", {"wlconf", "down"}, {"wlconf", "start"}},
    };
    ASSERT_EQ(wlconf("up"), 0);
    ASSERT_EQ(wlconf("start"), 0);
    for (uint8_t i = 1; i <= 2; i++) wlsim_test::addStation("wl0.1", station(i));
    // The cases share one state, and the two stations are added just once, before the loop. Each
    // case must therefore end with both associated again, or the next one starts wrong.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The case before took the radio down and brought back the BSS alone, so the radio is
        // brought up first to give this case something to take down.
        if (c.up[0] == "wlconf") {
            ASSERT_EQ(wlconf("up"), 0);
        }
        journal::clear();
        ASSERT_EQ(tool(c.down), 0);
        // The stations are handled in the order they joined, so the last note is about the second
        // one and proves that the work got that far. Clearing the journal above keeps notes of
        // earlier cases out.
        EXPECT_EQ(journal::texts(journal::Kind::Note).back(),
                  "wlsim station 00:1A:2B:3C:4D:02 association ended: its BSS is down");
        EXPECT_EQ(assoc(), "");
        // Both stations are remembered as dropped, not forgotten; that list is what brings them
        // back once the BSS is up.
        EXPECT_EQ(wlsim::snapshot().bss("wl0.1")->dropped.size(), 2u);
        if (c.up[0] == "wlconf") {
            ASSERT_EQ(wlconf("up"), 0);
        }
        ASSERT_EQ(tool(c.up), 0);
        EXPECT_EQ(journal::texts(journal::Kind::Note).back(), "wlsim station 00:1A:2B:3C:4D:02 joins again");
        EXPECT_EQ(assoc(), both);
        EXPECT_TRUE(wlsim::snapshot().bss("wl0.1")->dropped.empty());
    }
    // Up again while refused: a denied and a blocked station stay off.
    ASSERT_EQ(wl({"-i", "wl0.1", "bss", "down"}), 0);
    // Mode 1 turns away the addresses on the list, so station 1 is refused when the BSS comes up
    // and station 2 gets in.
    ASSERT_EQ(wl({"-i", "wl0.1", "macmode", "1"}), 0);
    ASSERT_EQ(wl({"-i", "wl0.1", "mac", "00:1a:2b:3c:4d:01"}), 0);
    ASSERT_EQ(wl({"-i", "wl0.1", "bss", "up"}), 0);
    EXPECT_EQ(assoc(), "assoclist 00:1A:2B:3C:4D:02\n");
    ASSERT_EQ(wl({"-i", "wl0.1", "bss", "down"}), 0);
    ASSERT_EQ(wl({"macblocklist", "add", "00:1a:2b:3c:4d:02"}), 0);
    ASSERT_EQ(wl({"-i", "wl0.1", "bss", "up"}), 0);
    EXPECT_EQ(assoc(), "");
    // Station 1 is still refused by the filter and station 2 now by the block list. Both stay on
    // the dropped list, so they could join at a later start of the BSS.
    EXPECT_EQ(wlsim::snapshot().bss("wl0.1")->dropped.size(), 2u);
    // A BSS already up takes nobody in twice.
    ASSERT_EQ(wl({"-i", "wl0.1", "bss", "up"}), 0);
    EXPECT_EQ(wlsim::snapshot().bss("wl0.1")->dropped.size(), 2u);
}

TEST_F(WlSim, DevmemRecordsAndReadsZero) {
    std::string out;
    EXPECT_EQ(wlsim::devmemTool({"0x18003000"}, out), 0);
    EXPECT_EQ(out, "0x00000000\n");
    // A write prints nothing, so the text of the read before has to be cleared for the empty
    // output to show.
    out.clear();
    EXPECT_EQ(wlsim::devmemTool({"0x18003004", "32", "0x507e8200"}, out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(wlsim::devmemTool({"nowhere"}, out), 1);
    // Index 1 is the write, the second call; the read came before it.
    EXPECT_EQ(journal::texts(journal::Kind::Note)[1], "devmem 0x18003004 32 0x507e8200");
}

TEST_F(WlSim, ScanResultsLayout) {
    wlsim::ScanBss b;
    b.ssid = "lab";
    b.capability = 0x0011;
    b.chanspec = 0xD024;
    b.rssi = -70;
    b.noise = -90;
    b.ies = wlsim::rsnElement();
    // The same BSS twice, so both records have equal length and the total can be checked as 12 + 2
    // * recLen.
    std::vector<uint8_t> r = wlsim::buildScanResults({b, b});
    uint32_t len, version, count, recLen;
    std::memcpy(&len, &r[0], 4);
    std::memcpy(&version, &r[4], 4);
    std::memcpy(&count, &r[8], 4);
    // The header takes 12 bytes (total length, version, count), and the record length is the
    // second 32-bit word of the record after it. A reader steps from record to record by this
    // length, and a multiple of 4 keeps the next one aligned.
    std::memcpy(&recLen, &r[12 + 4], 4);
    EXPECT_EQ(len, r.size());
    EXPECT_EQ(version, 109u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(recLen % 4, 0u);
    EXPECT_EQ(r.size(), 12 + 2 * recLen);
    EXPECT_EQ(std::memcmp(&r[12 + 19], "lab", 3), 0);
    // The chanspec 0xD024 is stored low byte first, so 0x24 comes at its offset.
    EXPECT_EQ(r[12 + 72], 0x24);
    // The information elements follow the fixed part directly; 48 is the element id of RSN in the
    // 802.11 standard.
    EXPECT_EQ(r[12 + wlsim::kScanRecordFixed], 48);
    wlsim_test::setScanResults("eth2", r);
    std::vector<uint8_t> buf(wlsim::kScanBufferSize);
    ASSERT_EQ(wl_ioctl("eth2", WLC_SCAN_RESULTS, buf.data(), static_cast<int>(buf.size())), 0);
    EXPECT_EQ(std::memcmp(buf.data(), r.data(), r.size()), 0);
}

// The daemon's driver calls and a tool run in another process share one state.
TEST(WlSimShared, ToolProcessAndDaemonSeeOneState) {
    TestDir dir;
    // Set before the switch to the environment's state, and inherited by the child forked below,
    // which thus works on the same folder.
    setenv("AP_WLSIM_DIR", dir.path.c_str(), 1);
    nvram_test::useMemoryStore();
    wlsim_test::useEnvironmentState();
    wlsim_test::addStation("wl0.1", wlsim::Station{});  // state is now in the file
    pid_t pid = fork();
    if (pid == 0) {
        std::string out;
        int rc = wlsim::wlTool({"-i", "wl0.1", "macmode", "1"}, out);
        // _exit skips the exit handlers and buffered output that the child has copied from the
        // test program. The tool's result becomes the exit status the parent checks.
        _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    int32_t mode = 0;
    // The parent has made no change of its own since the fork, so a mode of 1 must have come from
    // the child through the file. The station count below shows that the child's write kept what
    // was there.
    ASSERT_EQ(wl_ioctl("wl0.1", WLC_GET_MACMODE, &mode, sizeof mode), 0);
    EXPECT_EQ(mode, 1);
    uint8_t list[772] = {128};
    ASSERT_EQ(wl_ioctl("wl0.1", WLC_GET_ASSOCLIST, list, sizeof list), 0);
    EXPECT_EQ(list[0], 1);
    EXPECT_NE(readText(dir / "state").find("bss wl0.1"), std::string::npos);
    // A station waiting to join again is kept in the file too.
    std::string out;
    // The BSS is brought up first so that taking it down ends an association. The filter set by
    // the child does not get in the way, as its list is empty.
    ASSERT_EQ(wlsim::wlTool({"-i", "wl0.1", "bss", "up"}, out), 0);
    ASSERT_EQ(wlsim::wlTool({"-i", "wl0.1", "bss", "down"}, out), 0);
    EXPECT_NE(readText(dir / "state").find("gone wl0.1 00:00:00:00:00:00"), std::string::npos) << readText(dir / "state");
    ASSERT_EQ(wlsim::wlTool({"-i", "wl0.1", "bss", "up"}, out), 0);
    EXPECT_EQ(wlsim::snapshot().bss("wl0.1")->stations.size(), 1u);
    // The folder is deleted when the test ends, so the process goes back to the state in memory
    // and later tests do not depend on it.
    unsetenv("AP_WLSIM_DIR");
    wlsim_test::useMemoryState();
}

// killall reaches a stand-in daemon by its pid file and nothing else.
TEST(WlSimShared, KillallEndsOnlyTheStandIns) {
    TestDir dir;
    std::string acsd = toolPath("acsd"), killall = toolPath("killall");
    if (access(acsd.c_str(), X_OK) != 0) GTEST_SKIP() << "tools not built";
    // Runs a tool as a real process. The variables are set in the child, so the test program's own
    // environment stays unchanged, and 127 stands for a tool that could not be started.
    auto run = [&](const std::string &tool, const char *arg) {
        pid_t pid = fork();
        if (pid == 0) {
            setenv("AP_WLSIM_DIR", dir.path.c_str(), 1);
            setenv("AP_SANDBOX", "1", 1);  // the daemon stays in the background
            // A null arg ends the argument list early, so acsd is started with no argument.
            execl(tool.c_str(), tool.c_str(), arg, static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(run(acsd, nullptr), 0);
    long daemon = 0;
    std::ifstream(dir / "run/acsd.pid") >> daemon;
    // A missing or unreadable pid file leaves no usable number. It must not reach kill either,
    // where 0 means the caller's own process group and 1 is init.
    ASSERT_GT(daemon, 1);
    // Signal 0 is not delivered; it tests whether the process exists.
    EXPECT_EQ(kill(static_cast<pid_t>(daemon), 0), 0);
    EXPECT_EQ(run(killall, "eapd"), 1);  // none running
    EXPECT_EQ(run(killall, "acsd"), 0);
    bool gone = false;
    // Waits up to 200 * 10 ms, about two seconds. A zombie counts as gone, since it has ended and
    // merely waits to be reaped.
    for (int i = 0; i < 200 && !gone; i++) {
        // The stand-in's parent exited, so init reaps it; poll until it is gone.
        std::ifstream stat("/proc/" + std::to_string(daemon) + "/stat");
        std::string line;
        std::getline(stat, line);
        gone = line.empty() || line.find(") Z") != std::string::npos;
        if (!gone) usleep(10000);
    }
    // A daemon that survived is killed before the check, so a failing test does not leave it
    // running.
    if (!gone) kill(static_cast<pid_t>(daemon), SIGKILL);
    EXPECT_TRUE(gone);
    EXPECT_EQ(run(killall, "acsd"), 1);
}

}  // namespace

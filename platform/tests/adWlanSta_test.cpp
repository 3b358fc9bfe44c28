/*
 * Checks station listing, address restriction, deauthentication, block list and band steering
 * against a simulated driver. The fixture associates three stations with wl0.1, then empties the
 * journal, so a test sees just what its own calls caused. Commands are normally recorded without
 * being carried out, which leaves the stations associated after a deauthentication; a test that
 * wants the effect runs the tools in process first. Restriction mode 1 refuses the listed
 * addresses and mode 2 refuses the others.
 */
#include <cstring>

#include "platform/adWlanSta.h"
#include "wlanDriverFixture.h"

namespace {

// The signal, noise and byte counters are spread over several slots, so a listing has to combine
// them. The sent byte count is above 32 bits to catch truncation.
wlsim::Station station(uint8_t id) {
    wlsim::Station t;
    t.mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, id};
    t.assocSecs = 100u + id;
    t.txRate = 54000;
    t.rxRate = 24000;
    t.txPackets = 10;
    t.rxPackets = 20;
    t.txBytes = 5000000000ull;
    t.rssi[0] = -50;
    t.rssi[1] = -53;
    t.noise[0] = -90;
    t.noise[1] = -91;
    t.noise[2] = -93;
    t.rxBytes[0] = 1;
    t.rxBytes[1] = 2;
    t.rxBytes[2] = 4;
    t.rxBytes[3] = 4000000000ull;
    return t;
}

std::string macText(uint8_t id) {
    // 17 characters and the terminator. The digits are lower case, as in the deauthenticate
    // commands, whereas the journal prints driver addresses in upper case.
    char text[18];
    std::snprintf(text, sizeof text, "00:1a:2b:3c:4d:%02x", id);
    return text;
}

class AdWlanSta : public WlanDriverTest {
protected:
    void SetUp() override {
        WlanDriverTest::SetUp();
        // Station calls look the interface up through these keys; a name without one, such as
        // wl0.4 below, is refused.
        nvram_set("wl0.1_ifname", "wl0.1");
        nvram_set("wl1_ifname", "eth2");
        for (uint8_t i = 1; i <= 3; i++) wlsim_test::addStation("wl0.1", station(i));
        // Must come last, or the writes above would show up in the journal that tests compare.
        journal::clear();
    }
    std::vector<std::string> deauths() {
        std::vector<std::string> out;
        for (const std::string &c : commands())
            if (c.find("deauthenticate") != std::string::npos) out.push_back(c);
        return out;
    }
    // Replaces the list directly in the simulated state, so no command is issued and the
    // associated stations stay.
    void setMacList(const std::vector<uint8_t> &ids) {
        wlsim::withState([&](wlsim::State &s) {
            s.bssCreate("wl0.1").maclist.clear();
            for (uint8_t id : ids) s.bss("wl0.1")->maclist.push_back(station(id).mac);
            return 0;
        });
    }
};

TEST_F(AdWlanSta, StationListFromTheDriver) {
    // The call takes no capacity, so the array must hold the largest list it may write.
    std::vector<WlanStaInfo> rows(kWlanStaListMax);
    uint32_t count = 0;
    ASSERT_EQ(adWlanStationListGet("wl0.1", &count, rows.data()), 0);
    ASSERT_EQ(count, 3u);
    const WlanStaInfo &r = rows[1];
    EXPECT_EQ(r.rssi, -51);  // (-50 - 53) / 2, toward zero
    // (-90 - 91 - 93) / 3 is -91.3, cut toward zero. The ratio on the next line is the difference
    // of the two averages: -51 + 91 = 40.
    EXPECT_EQ(r.noise, -91);
    EXPECT_EQ(r.snr, 40);
    EXPECT_EQ(r.txRate, 54000u);
    EXPECT_EQ(r.rxRate, 24000u);
    EXPECT_EQ(r.txPackets, 10u);
    EXPECT_EQ(r.rxPackets, 20u);
    EXPECT_EQ(r.txBytes, 5000000000ull);
    // The sum of the four slots, 1 + 2 + 4 + 4000000000.
    EXPECT_EQ(r.rxBytes, 4000000007ull);
    EXPECT_EQ(r.assocTime, 102u);
    EXPECT_EQ(r.mac[5], 2);
    EXPECT_STREQ(r.ifname, "wl0.1");
    EXPECT_EQ(adWlanBssClientNumGet("wl0.1"), 3);
    EXPECT_EQ(texts(journal::Kind::Iovar)[0], "wl0.1 get sta_info 00:1A:2B:3C:4D:01");
}

TEST_F(AdWlanSta, StationWithoutRatesOrSignal) {
    // No slot holds a reading, so the averages have nothing to divide by and must come out as 0.
    wlsim::Station quiet;
    quiet.mac = {2, 0, 0, 0, 0, 9};
    wlsim_test::addStation("eth2", quiet);
    std::vector<WlanStaInfo> rows(kWlanStaListMax);
    uint32_t count = 0;
    ASSERT_EQ(adWlanStationListGet("eth2", &count, rows.data()), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(rows[0].txRate, 6000u);  // 5 GHz fallback
    EXPECT_EQ(rows[0].rssi, 0);
    EXPECT_EQ(rows[0].noise, 0);

    quiet.mac[5] = 10;
    // eth1 needs its key here because SetUp stores none for it. As a 2.4 GHz radio it falls back
    // to 1000 where eth2 falls back to 6000.
    nvram_set("wl0_ifname", "eth1");
    wlsim_test::addStation("eth1", quiet);
    ASSERT_EQ(adWlanStationListGet("eth1", &count, rows.data()), 0);
    EXPECT_EQ(rows[0].txRate, 1000u);
}

TEST_F(AdWlanSta, StationListFailures) {
    std::vector<WlanStaInfo> rows(kWlanStaListMax);
    uint32_t count = 0;
    for (const char *call : {"ioctl:141", "ioctl:159", "get:sta_info"}) {
        wlsim_test::failCall(call);
        EXPECT_EQ(adWlanStationListGet("wl0.1", &count, rows.data()), -1) << call;
    }
    EXPECT_EQ(adWlanStationListGet("wl0.4", &count, rows.data()), -1);  // no ifname key
    EXPECT_EQ(adWlanStationListGet("br0", &count, rows.data()), -1);
    wlsim_test::failCall("ioctl:159");
    // The client count hides the error: an unreadable station list gives 0, not -1.
    EXPECT_EQ(adWlanBssClientNumGet("wl0.1"), 0);
}

// The mode command comes before the removals, so a removed station meets the new rule if it tries
// to return. Mode 0 removes nobody even with a filled list. In mode 1 the listed station 9 is not
// associated and gets no command. Mode 2 with an empty list removes all three stations.
TEST_F(AdWlanSta, RestrictionModeRemovesRefusedStations) {
    struct {
        int mode;
        std::vector<uint8_t> list;
        std::vector<std::string> cmds;
    } cases[] = {
        {0, {1, 2}, {"wl -i wl0.1 macmode 0"}},
        {1, {2, 9}, {"wl -i wl0.1 macmode 1", "wl -i wl0.1 deauthenticate " + macText(2)}},
        {2, {2}, {"wl -i wl0.1 macmode 2", "wl -i wl0.1 deauthenticate " + macText(1),
                  "wl -i wl0.1 deauthenticate " + macText(3)}},
        {2, {}, {"wl -i wl0.1 macmode 2", "wl -i wl0.1 deauthenticate " + macText(1),
                 "wl -i wl0.1 deauthenticate " + macText(2), "wl -i wl0.1 deauthenticate " + macText(3)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        setMacList(c.list);
        // Commands are compared as a whole list, so those of the previous case have to go first.
        journal::clear();
        EXPECT_EQ(adWlanMacRestrictModeSet("wl0.1", c.mode), 0);
        EXPECT_EQ(commands(), c.cmds);
    }
    // Here a failed driver request fails the call, unlike the failed mode read in
    // RestrictionListGoesToTheDriver.
    wlsim_test::failCall("ioctl:69");
    EXPECT_EQ(adWlanMacRestrictModeSet("wl0.1", 1), -1);
}

TEST_F(AdWlanSta, RestrictionListGoesToTheDriver) {
    // Station 3 is associated and the second address is not, so mode 1 removes one station. Mode 2
    // instead removes stations 1 and 2, the ones left out of the list.
    const uint8_t list[2][6] = {{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x03}, {0xAA, 0, 0, 0, 0, 1}};
    wlsim::withState([](wlsim::State &s) {
        s.bss("wl0.1")->macmode = 1;
        return 0;
    });
    ASSERT_EQ(adWlanMacRestrictListSet("wl0.1", list, 2), 0);
    EXPECT_EQ(wlsim::snapshot().bss("wl0.1")->maclist.size(), 2u);
    EXPECT_EQ(deauths(), (std::vector<std::string>{"wl -i wl0.1 deauthenticate " + macText(3)}));
    // The list reaches the driver as one request carrying a count of 2 and both addresses, not
    // through a command.
    EXPECT_EQ(texts(journal::Kind::Ioctl)[1], "wl0.1 70 2 00:1A:2B:3C:4D:03,AA:00:00:00:00:01");

    journal::clear();
    wlsim::withState([](wlsim::State &s) {
        s.bss("wl0.1")->macmode = 2;
        return 0;
    });
    ASSERT_EQ(adWlanMacRestrictListSet("wl0.1", list, 2), 0);
    EXPECT_EQ(deauths().size(), 2u);

    journal::clear();
    wlsim_test::failCall("ioctl:105");  // an unknown mode removes nobody
    ASSERT_EQ(adWlanMacRestrictListSet("wl0.1", list, 1), 0);
    EXPECT_TRUE(deauths().empty());
    wlsim_test::failCall("ioctl:70");
    EXPECT_EQ(adWlanMacRestrictListSet("wl0.1", list, 1), -1);
}

TEST_F(AdWlanSta, SingleRestrictedAddress) {
    // A null address clears the list with the word none.
    ASSERT_EQ(adWlanMacRestrictMacSet("wl0.1", nullptr), 0);
    EXPECT_EQ(commands(), (std::vector<std::string>{"wl -i wl0.1 mac none"}));
    wlsim::withState([](wlsim::State &s) {
        s.bss("wl0.1")->macmode = 1;
        return 0;
    });
    journal::clear();
    ASSERT_EQ(adWlanMacRestrictMacSet("wl0.1", macText(2).c_str()), 0);
    EXPECT_EQ(commands(), (std::vector<std::string>{"wl -i wl0.1 mac " + macText(2),
                                                    "wl -i wl0.1 deauthenticate " + macText(2)}));
    journal::clear();
    ASSERT_EQ(adWlanMacRestrictMacSet("wl0.1", "00:00:00:00:00:07"), 0);  // not associated
    EXPECT_EQ(commands().size(), 1u);
    wlsim::withState([](wlsim::State &s) {
        // In mode 2 the named station is allowed, and stations 2 and 3 are left alone too. That
        // differs from setting a whole list, which removes the stations it omits.
        s.bss("wl0.1")->macmode = 2;
        return 0;
    });
    journal::clear();
    ASSERT_EQ(adWlanMacRestrictMacSet("wl0.1", macText(1).c_str()), 0);
    EXPECT_TRUE(deauths().empty());
}

TEST_F(AdWlanSta, DeauthenticationAndBlockList) {
    // Needed because this test checks state: the kick has to leave 2 of 3 stations, and the block
    // list has to change.
    runToolsInProcess();
    ASSERT_EQ(adWlanBssKickClient("wl0.1", macText(1).c_str()), 0);
    EXPECT_EQ(wlsim::snapshot().bss("wl0.1")->stations.size(), 2u);
    EXPECT_EQ(adWlanBssKickClient("wl0.1", nullptr), -1);
    EXPECT_EQ(adWlanBssKickClient("br0", "00:00:00:00:00:01"), -1);
    ASSERT_EQ(adWlanMacBlockAdd("00:1a:2b:3c:4d:05"), 0);
    ASSERT_EQ(adWlanMacBlockAdd("00:1A:2B:3C:4D:06"), 0);
    // Added in lower case and deleted in upper case, so the match must ignore case. The 06 entry
    // remains.
    ASSERT_EQ(adWlanMacBlockDel("00:1A:2B:3C:4D:05"), 0);
    EXPECT_EQ(wlsim::snapshot().blockList.size(), 1u);
    ASSERT_EQ(adWlanMacBlockFlush(), 0);
    EXPECT_TRUE(wlsim::snapshot().blockList.empty());
    // Refused calls, this one and the two kicks above, leave no trace in the command list below.
    EXPECT_EQ(adWlanMacBlockAdd(nullptr), -1);
    EXPECT_EQ(commands(), (std::vector<std::string>{
                              "wl -i wl0.1 deauthenticate " + macText(1), "wl macblocklist add 00:1a:2b:3c:4d:05",
                              "wl macblocklist add 00:1A:2B:3C:4D:06", "wl macblocklist del 00:1A:2B:3C:4D:05",
                              "wl macblocklist clear"}));
}

// Switching on or off sets probresp_sw on both radios before bs_enable. Out-of-range values return
// -1 and issue nothing: 41 for the threshold, 0 for the gap and 101 for the reject limit, although
// 0 is valid for that last one.
TEST_F(AdWlanSta, BandSteering) {
    EXPECT_EQ(adWlanBandSteerEnable(1), 0);
    EXPECT_EQ(adWlanBandSteerEnable(0), 0);
    EXPECT_EQ(adWlanBandSteerThreshold(2), 0);
    EXPECT_EQ(adWlanBandSteerThreshold(41), -1);
    EXPECT_EQ(adWlanBandSteerGap(0), -1);
    EXPECT_EQ(adWlanBandSteerGap(8), 0);
    EXPECT_EQ(adWlanBandSteerMaxReject(0), 0);
    EXPECT_EQ(adWlanBandSteerMaxReject(101), -1);
    EXPECT_EQ(commands(), (std::vector<std::string>{"wl probresp_sw 1", "wl -i eth2 probresp_sw 1", "wl bs_enable 1",
                                                    "wl probresp_sw 0", "wl -i eth2 probresp_sw 0", "wl bs_enable 0",
                                                    "wl bs_threshold 2", "wl bs_gap 8", "wl bs_maxreject 0"}));
}

}  // namespace

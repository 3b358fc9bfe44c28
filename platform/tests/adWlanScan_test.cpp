/*
 * Checks the wireless scan and radio status calls against a simulated driver. A test plants
 * encoded scan results or radio state for an interface, makes the call, then compares the filled
 * table or status and sometimes the journal of issued commands. Scans append after the rows a
 * table already holds, so repeated scans in one test add up. A scan without an interface name
 * covers both radios and is made after the interface name map is built.
 */
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/adWlanScan.h"
#include "platform/adWlanFrame.h"
#include "wlanDriverFixture.h"

namespace {

using wlsim::ScanBss;

// The id ends up in the last address byte, which lets a test tell which record landed in which
// row. It also sets the signal: id 1 gives -41, id 100 gives -40 - 20 = -60, and no id leaves the
// range -40 to -79.
ScanBss bss(uint8_t id, const char *ssid, uint16_t chanspec = 0x1006) {
    ScanBss b;
    b.bssid = {0x00, 0x11, 0x22, 0x33, 0x44, id};
    b.ssid = ssid;
    b.chanspec = chanspec;
    b.rssi = static_cast<int16_t>(-40 - id % 40);
    b.noise = -95;
    return b;
}

std::vector<uint8_t> join(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class AdWlanScan : public WlanDriverTest {
protected:
    // Room for two radios' rows, 200 in total. It starts zeroed because a scan continues from the
    // total it finds in the table. Resizing it would leave earlier results of table() and row()
    // dangling.
    std::vector<uint8_t> tableBuf = std::vector<uint8_t>(wlanScanTableBytes(2 * kWlanScanRowsPerRadio), 0);
    WlanScanTable *table() { return reinterpret_cast<WlanScanTable *>(tableBuf.data()); }
    WlanScanEntry &row(int i) { return table()->entries[0 + i]; }
};

TEST_F(AdWlanScan, SecurityClassesAndHiddenSsid) {
    std::vector<ScanBss> list;
    ScanBss open = bss(1, "open");
    open.capability = 0x0001;
    ScanBss wep = bss(2, "wep");
    // 0x0010 is the privacy bit. With no WPA or RSN element beside it, the network is classed as
    // WEP.
    wep.capability = 0x0011;
    ScanBss wpa = bss(3, "wpa");
    wpa.capability = 0x0011;
    wpa.ies = wlsim::wpaElement();
    // An 80 MHz chanspec centred on channel 42. Sideband 2 counts up from channel 36, so the
    // control channel is 36 + 2 * 4 = 44, which row 3 must show.
    ScanBss rsn = bss(4, "rsn", 0xE22A);
    rsn.capability = 0x0011;
    // The unrelated vendor element comes first, so the parser has to step over it to find the RSN
    // element.
    rsn.ies = join(wlsim::vendorElement({0x00, 0x10, 0x18, 0x02, 0x00, 0x00}), wlsim::rsnElement());
    ScanBss both = bss(5, "both");
    both.ies = join(wlsim::rsnElement(), wlsim::wpaElement());
    // 40 MHz centred on 38 with the upper half as control gives channel 40, not 38.
    ScanBss hidden = bss(6, "", 0xD926);
    ScanBss shortVendor = bss(7, "short");  // a WPA prefix with a body of 5 bytes does not count
    shortVendor.capability = 0x0011;
    shortVendor.ies = wlsim::vendorElement({0x00, 0x50, 0xF2, 0x01, 0x01});
    ScanBss cut = bss(8, "cut");  // an element running past its record is ignored
    // Id 48 is the RSN element, claiming 200 bytes where 2 follow. If it counted, the row would be
    // kScanRsn instead of open.
    cut.ies = {48, 200, 1, 0};
    wlsim_test::setScanResults("eth1", wlsim::buildScanResults({open, wep, wpa, rsn, both, hidden, shortVendor, cut}));

    ASSERT_EQ(adWlanRadioScan("eth1", table()), 0);
    ASSERT_EQ(table()->total, 8);
    const uint8_t expected[] = {kScanOpen, kScanWep, kScanWpa, kScanRsn, kScanWpaRsn, kScanOpen, kScanWep, kScanOpen};
    for (int i = 0; i < 8; i++) EXPECT_EQ(row(i).security, expected[i]) << i;
    EXPECT_STREQ(row(0).ssid, "open");
    EXPECT_EQ(row(0).channel, 6);
    EXPECT_EQ(row(0).is5G, 0);
    EXPECT_EQ(row(0).beaconPeriod, 100);
    EXPECT_EQ(row(0).rssi, -41);
    EXPECT_EQ(row(0).noise, -95);
    EXPECT_EQ(row(0).bssid[5], 1);
    EXPECT_EQ(row(3).channel, 44);
    EXPECT_EQ(row(3).is5G, 1);
    const char zeros[33] = {};
    // Compares the whole 33-byte field, so stray bytes behind an early terminator would fail as
    // well.
    EXPECT_EQ(std::memcmp(row(5).ssid, zeros, 33), 0);
    EXPECT_EQ(row(5).channel, 40);

    std::vector<std::string> cmds = commands();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0], "wl -i eth1 scan -a 100 -c 1,2,3,4,5,6,7,8,9,10,11,12,13");
    EXPECT_EQ(texts(journal::Kind::Sleep).size(), 1u);
}

TEST_F(AdWlanScan, TwoRadiosOfSixtyFit) {
    std::vector<ScanBss> a, b;
    for (int i = 0; i < 60; i++) {
        a.push_back(bss(static_cast<uint8_t>(i), "two", 0x1001));
        b.push_back(bss(static_cast<uint8_t>(100 + i), "five", 0xD024));
    }
    wlsim_test::setScanResults("eth1", wlsim::buildScanResults(a));
    wlsim_test::setScanResults("eth2", wlsim::buildScanResults(b, 107));
    ASSERT_EQ(init_ifname_map(), 0);
    // A null name scans both radios, and eth1's 60 rows come before eth2's: row 59 is id 59 and
    // row 60 is id 100.
    ASSERT_EQ(adWlanRadioScan(nullptr, table()), 0);
    ASSERT_EQ(table()->total, 120);
    EXPECT_EQ(row(59).bssid[5], 59);
    EXPECT_EQ(row(60).bssid[5], 100);
    EXPECT_EQ(row(119).is5G, 1);
    EXPECT_EQ(row(119).channel, 36);

    // A third radio's worth stops at the table's room of 200.
    ASSERT_EQ(adWlanRadioScan("eth1", table()), 0);
    // The earlier 120 rows grew to 180 with the scan before this one, so 20 of these 60 fit and
    // the rest are dropped without an error.
    ASSERT_EQ(adWlanRadioScan("eth2", table()), 0);
    EXPECT_EQ(table()->total, 200);
}

TEST_F(AdWlanScan, OneFailingRadioIsSkipped) {
    wlsim_test::setScanResults("eth2", wlsim::buildScanResults({bss(1, "x", 0xD024)}));
    ASSERT_EQ(init_ifname_map(), 0);
    // In a scan of both radios the failure costs eth1's rows but not the return value. The same
    // kind of failure on a radio asked for by name returns -1.
    wlsim_test::failCall("ioctl:51", "eth1");
    EXPECT_EQ(adWlanRadioScan(nullptr, table()), 0);
    EXPECT_EQ(table()->total, 1);
    wlsim_test::failCall("ioctl:217", "eth1");
    EXPECT_EQ(adWlanRadioScan("eth1", table()), -1);
    EXPECT_EQ(adWlanRadioScan("eth7", table()), -1);
    EXPECT_EQ(adWlanRadioScan("eth1", nullptr), -1);
}

TEST_F(AdWlanScan, UnknownVersionAndEmptyResultsParseToNothing) {
    // A result version the parser does not know yields no rows yet still succeeds, the same
    // outcome as an empty result.
    wlsim_test::setScanResults("eth1", wlsim::buildScanResults({bss(1, "x")}, 106));
    EXPECT_EQ(adWlanRadioScan("eth1", table()), 0);
    EXPECT_EQ(table()->total, 0);
    wlsim_test::setScanResults("eth1", {});
    EXPECT_EQ(adWlanRadioScan("eth1", table()), 0);
    EXPECT_EQ(table()->total, 0);
}

TEST_F(AdWlanScan, RecordLengthsAreBoundedByTheBuffer) {
    std::vector<uint8_t> results = wlsim::buildScanResults({bss(1, "a"), bss(2, "b")});
    uint32_t bad = 0x7FFFFFF0;
    // Skips the 12-byte header, the first record, which has no elements and so is just its fixed
    // part, and 4 bytes of the second. A length this close to the signed 32-bit limit would
    // overflow if added to the record's offset.
    std::memcpy(&results[12 + wlsim::kScanRecordFixed + 4], &bad, 4);  // second record's length
    // The parser is given no length, so it must get a buffer of the full size it assumes, not the
    // shorter vector.
    uint8_t *buf = static_cast<uint8_t *>(std::calloc(1, kWlanScanBufferSize));
    std::memcpy(buf, results.data(), results.size());
    EXPECT_EQ(wl_parse_scanresults(buf, table()), 0);
    EXPECT_EQ(table()->total, 1);
    std::free(buf);
    EXPECT_EQ(wl_parse_scanresults(nullptr, table()), -1);
}

TEST_F(AdWlanScan, ChannelListText) {
    uint8_t list[kWlanChanListSize] = {};
    ASSERT_EQ(wl_get_chanlist("eth2", list, sizeof list), 0);
    EXPECT_STREQ(adWlanChanListText(list),
                 "36,40,44,48,52,56,60,64,100,104,108,112,116,120,124,128,132,136,140,149,153,157,161,165");
    // The first word is the count and the channels follow. Channels 101 to 164 take 64 * 3 digits
    // plus 63 commas, 255 characters.
    uint32_t many[65] = {64};
    for (int i = 1; i <= 64; i++) many[i] = 100 + i;
    EXPECT_EQ(std::strlen(adWlanChanListText(many)), 255u);  // cut at the text's size
    wlsim_test::failCall("ioctl:217");
    EXPECT_EQ(wl_get_chanlist("eth2", list, sizeof list), -1);
}

// Channel and frequency read 0 unless both the radio and its BSS are up, while rate and bandwidth
// are reported either way. Frequencies follow 5000 + 5 * channel in the 5 GHz band, so 36 gives
// 5180; channel 14 is the special case at 2484.
TEST_F(AdWlanScan, RadioStatus) {
    struct {
        int up, bssUp;
        uint16_t chanspec;
        uint16_t channel, frequency, bandwidth;
    } cases[] = {
        {1, 1, 0x100E, 14, 2484, 2}, {1, 1, 0xD024, 36, 5180, 2}, {1, 1, 0xE22A, 44, 5220, 5},
        {1, 1, 0xD926, 40, 5200, 3}, {1, 0, 0xE22A, 0, 0, 5},     {0, 1, 0x1006, 0, 0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chanspec);
        wlsim::withState([&](wlsim::State &s) {
            wlsim::Radio *r = s.radio("eth2");
            r->up = c.up;
            r->rate = 1733;
            r->chanspec = c.chanspec;
            s.bss("eth2")->up = c.bssUp;
            return 0;
        });
        // A fresh struct for each case keeps values of the previous one from satisfying the
        // checks.
        WlanRadioStatus st{};
        ASSERT_EQ(adWlanRadioGetStatus("eth2", &st), 0);
        EXPECT_EQ(st.up, c.up);
        EXPECT_EQ(st.rate, 1733u);
        EXPECT_EQ(st.channel, c.channel);
        EXPECT_EQ(st.frequency, c.frequency);
        EXPECT_EQ(st.bandwidth, c.bandwidth);
    }
    WlanRadioStatus st{};
    // The status is built from several driver reads, and losing one of these four fails the whole
    // call.
    for (const char *call : {"ioctl:162", "ioctl:13", "get:up_bss", "get:chanspec"}) {
        wlsim_test::failCall(call);
        EXPECT_EQ(adWlanRadioGetStatus("eth2", &st), -1) << call;
    }
    EXPECT_EQ(adWlanRadioGetStatus("eth2", nullptr), -1);
    EXPECT_EQ(adWlanRadioGetStatus("wlan0", &st), -1);
}

}  // namespace

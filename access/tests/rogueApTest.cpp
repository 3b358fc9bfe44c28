// Rogue AP detection: the trusted list and its lines, the scanner's sorting,
// detection from the simulated driver's scans, import and export of the
// trusted list, the front ends, and the scanner, an export and the CLI shows
// running together.
#include <cjson/cJSON.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "access/swRogueApDetect.h"
#include "core/cli_core.h"
#include "core/core.h"
#include "engine/cli_grammar.h"
#include "engine/cli_server.h"
#include "access/tests/accessTestUtil.h"

namespace {

using Mac = std::array<uint8_t, 6>;

Mac mac(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f) { return {a, b, c, d, e, f}; }
// Puts n into the last two bytes, high byte first, so a larger n also sorts later by address. The
// sort test relies on this.
Mac macN(int n) { return mac(0x02, 0, 0, 0, uint8_t(n >> 8), uint8_t(n)); }

std::string text(const Mac &m) {
    // 17 characters and the terminator. The hexadecimal letters are upper case, the form in which
    // the tests compare addresses.
    char t[18];
    std::snprintf(t, sizeof t, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
    return t;
}

// A simulated neighbour for a scan result. The security name decides two things the detection has
// to read back: the privacy bit of the capability field and the WPA and RSN elements.
wlsim::ScanBss bss(const Mac &m, const std::string &ssid, int channel, const std::string &sec, int rssi = -60) {
    wlsim::ScanBss b;
    std::copy(m.begin(), m.end(), b.bssid.begin());
    b.ssid = ssid;
    // The channel number sits in the low bits under a prefix for the band: 6 gives 0x1006 and 36
    // gives 0xD024.
    b.chanspec = uint16_t((channel <= 14 ? 0x1000 : 0xD000) | channel);
    b.rssi = int16_t(rssi);
    if (sec == "wep") b.capability |= 0x0010;
    // For "both" the WPA element is placed first and the RSN element is appended after it.
    if (sec == "wpa" || sec == "both") b.ies = wlsim::wpaElement();
    if (sec == "wpa2" || sec == "both") {
        auto r = wlsim::rsnElement();
        b.ies.insert(b.ies.end(), r.begin(), r.end());
    }
    // WEP is thus the privacy bit without any element, and an open network has neither.
    if (sec != "open") b.capability |= 0x0010;
    return b;
}

// Fixture on top of the simulated driver and SSID setup. It adds a fresh CLI registry, the started
// detection module and a temporary directory for import files.
class RogueAp : public mssidtest::MssidTest {
protected:
    std::map<std::string, std::string> productChanges() override {
        // The size of the trusted list comes from the product settings. It goes through the
        // virtual limit(), so a derived fixture changes it by overriding one function.
        return {{"mssid_per_radio", "8"}, {"trusted_ap_max", limit()}};
    }
    virtual std::string limit() { return "256"; }
    void SetUp() override {
        MssidTest::SetUp();
        cli_core_test::resetRegistry();
        cli_grammar_clear();
        do_zux_process_init();
        ASSERT_EQ(swRogueApDetectInit(), 0);
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/rogueapXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp_ = tmpl;
    }
    void TearDown() override {
        std::filesystem::remove_all(tmp_);
        MssidTest::TearDown();
    }
    static int add(const Mac &m) { return swRogueApDetect_addEntry(m.data()); }
    // The trusted list as texts in stored order, read through the export call, so tests can
    // compare contents and order at once.
    static std::vector<std::string> trusted() {
        RogueApTATable t{};
        EXPECT_EQ(swRogueApDetect_exportTATable(&t), 0);
        std::vector<std::string> out;
        for (uint32_t i = 0; i < t.count; ++i) out.push_back(text(Mac{t.entries[i].bssid[0], t.entries[i].bssid[1],
                                                                    t.entries[i].bssid[2], t.entries[i].bssid[3],
                                                                    t.entries[i].bssid[4], t.entries[i].bssid[5]}));
        return out;
    }
    // One scan through the scanner thread; false when it could not start.
    // However long the thread takes on a busy machine: the test's timeout
    // bounds a scan that never ends.
    static bool scan() {
        // Detection must be on before this is called. While it is off, VACScan also returns 0 but
        // starts nothing, the state stays 0, and the loop below would not end.
        if (swRogueApDetect_VACScan() != 0) return false;
        // The state is fetched and then compared in each round; 2 means the scan has finished.
        for (int32_t st = 0; swRogueApDetect_getScanState(&st), st != 2;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    }
    // Runs an import of the given content. Mode 1 replaces the trusted list and mode 2 merges into
    // it.
    int import(int mode, const std::string &content) {
        const std::string path = tmp_ + "/upload";
        // The stream is a temporary that is closed at the end of this statement, so the file is
        // complete before the import opens it. Binary mode keeps CR LF as written.
        std::ofstream(path, std::ios::binary) << content;
        return swRogueApDetect_importTATableFrom(mode, path.c_str());
    }
    // The module's lines of the running configuration, each ended by CR LF.
    static std::string running() {
        const std::string all = accesstest::runningConfig();
        std::string out;
        // Each round handles one line and steps over its CR LF. The 15 in the comparison is the
        // length of "rogue-ap-detect". Text after the last CR LF is not looked at.
        for (size_t pos = 0, end; (end = all.find("\r\n", pos)) != std::string::npos; pos = end + 2)
            if (all.compare(pos, 15, "rogue-ap-detect") == 0) out += all.substr(pos, end - pos) + "\r\n";
        return out;
    }
    std::string tmp_;
};

class RogueApSmall : public RogueAp {
protected:
    // Four entries, few enough to reach the limit in a handful of adds.
    std::string limit() override { return "4"; }
};

TEST_F(RogueApSmall, TrustedListLimitDuplicatesDeleteAndMerge) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(add(macN(i)), 0);
    // Below the limit an address already listed counts as success and is not stored twice, so the
    // size stays 3.
    EXPECT_EQ(add(macN(1)), 0) << "already listed below the limit";
    EXPECT_EQ(trusted().size(), 3u);
    ASSERT_EQ(add(macN(3)), 0);
    testing::internal::CaptureStdout();
    // The same address that was accepted a moment ago now gives -2, because the limit is checked
    // before the duplicate.
    EXPECT_EQ(add(macN(1)), -2) << "at the limit even a listed one is refused";
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("]The number of trusted_ap_num exceeds 4\r\n"), std::string::npos) << out;

    // Deleting the first of the entries keeps the others in order.
    ASSERT_EQ(swRogueApDetect_delEntry(macN(0).data()), 0);
    EXPECT_EQ(trusted(), (std::vector<std::string>{text(macN(1)), text(macN(2)), text(macN(3))}));
    EXPECT_EQ(swRogueApDetect_delEntry(macN(9).data()), -1);

    // A merge of ten adds the new ones until the list is full.
    std::string ten;
    // Addresses 0 to 9, of which 1, 2 and 3 are listed. Address 0 takes the last free place at the
    // end, 4 to 9 no longer fit, and the merge still returns 0.
    for (int i = 0; i < 10; ++i) ten += text(macN(i)) + " ";
    EXPECT_EQ(import(2, ten), 0);
    EXPECT_EQ(trusted(), (std::vector<std::string>{text(macN(1)), text(macN(2)), text(macN(3)), text(macN(0))}));
}

TEST_F(RogueAp, LinesOfTheRunningConfiguration) {
    EXPECT_EQ(running(), "rogue-ap-detect enable 0\r\n");
    // The module itself accepts status 2 and saves it, unlike the command line, which is tried
    // with it at the end of this test.
    ASSERT_EQ(swRogueApDetect_setStatus(2), 0);
    ASSERT_EQ(add(mac(0xA0, 0, 0, 0, 0, 1)), 0);
    EXPECT_EQ(running(), "rogue-ap-detect enable 2\r\nrogue-ap-detect tatable add a0:00:00:00:00:01\r\n");

    // The lines replay to the same state; the CLI takes only 0 and 1.
    ASSERT_EQ(swRogueApDetect_setStatus(1), 0);
    const std::string saved = running();
    ASSERT_EQ(swRogueApDetectClearCfg(), 0);
    EXPECT_EQ(running(), "rogue-ap-detect enable 0\r\n");
    std::vector<std::string> lines;
    // Cuts the saved text into command lines without their CR LF, the form cli_test_run takes.
    for (size_t pos = 0, end; (end = saved.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        lines.push_back(saved.substr(pos, end - pos));
    CliTestRun r = cli_test_run(lines, CliMode::Config);
    EXPECT_EQ(r.failures, 0) << r.output;
    EXPECT_EQ(running(), saved);
    r = cli_test_run({"rogue-ap-detect enable 2"}, CliMode::Config);
    EXPECT_EQ(r.failures, 1);
    EXPECT_EQ(swRogueApDetect_getStatus(), 1);
}

TEST(RogueApScanner, SortKeepsTheFirstOfEachBssidInOrder) {
    // The scan table has a variable number of entries, so it is laid out in a byte buffer sized
    // for 300 of them.
    std::vector<uint8_t> raw(wlanScanTableBytes(300));
    auto *scan = reinterpret_cast<WlanScanTable *>(raw.data());
    // Entries 1 and 3 share an address, entry 2 sorts before them and entry 0 after all the
    // others. This covers reordering and duplicates at both ends of the table.
    const Mac order[] = {mac(0xA0, 0, 0, 0, 0, 0), mac(0, 0x11, 0x22, 0x33, 0x44, 0x56), mac(0, 0x11, 0x22, 0x33, 0x44, 0x55),
                         mac(0, 0x11, 0x22, 0x33, 0x44, 0x56)};
    for (int i = 0; i < 300; ++i) {
        WlanScanEntry &e = scan->entries[i];
        // The remaining addresses fall as i rises, from macN(996) downwards, so the sort has to
        // reverse them.
        const Mac m = i < 4 ? order[i] : macN(1000 - i);
        std::copy(m.begin(), m.end(), e.bssid);
        std::snprintf(e.ssid, sizeof e.ssid, "n%d", i);
        e.channel = uint16_t(i);
    }
    scan->total = 300;
    RogueApCache t{};
    rogueApScanConvert(scan, &t);
    // The cache has 256 rows, so the last 44 of the 300 entries are dropped. Row 255 still having
    // channel 255 shows that the conversion does not reorder.
    ASSERT_EQ(t.count, 256u) << "the first 256 in the driver's order";
    EXPECT_EQ(t.rows[255].channel, 255);
    rogueApDetect_sortTable(&t);
    // 256 rows less the one duplicate.
    ASSERT_EQ(t.count, 255u);
    EXPECT_EQ(text(Mac{t.rows[0].bssid[0], t.rows[0].bssid[1], t.rows[0].bssid[2], t.rows[0].bssid[3], t.rows[0].bssid[4],
                       t.rows[0].bssid[5]}),
              "00:11:22:33:44:55");
    EXPECT_STREQ(t.rows[1].ssid, "n1") << "of two rows with one BSSID the first reported stays";
    EXPECT_STREQ(t.rows[254].ssid, "n0") << "A0:... sorts last";
    // Strictly ascending, so this also proves that no address is left twice.
    for (uint32_t i = 1; i < t.count; ++i) EXPECT_LT(std::memcmp(t.rows[i - 1].bssid, t.rows[i].bssid, 6), 0);
}

TEST_F(RogueAp, ScansSplitIntoRogueAndTrustedTables) {
    // a is trusted and will be seen, b is trusted and not seen, and c is a stranger that both
    // radios report.
    const Mac a = mac(0, 0x11, 0x22, 0x33, 0x44, 0x55), b = mac(0x0A, 0, 0, 0, 0, 2), c = mac(0x0A, 0, 0, 0, 0, 3);
    wlsim_test::setScanResults("eth1", wlsim::buildScanResults({bss(c, "Cafe", 6, "wpa2", -50), bss(a, "Office", 1, "open"),
                                                                bss(mac(0x0A, 0, 0, 0, 0, 4), "", 11, "wep"),
                                                                bss(mac(0x0A, 0, 0, 0, 0, 5), "Old", 6, "wpa")}));
    wlsim_test::setScanResults("eth2", wlsim::buildScanResults({bss(c, "Cafe-5G", 36, "both"),
                                                                bss(mac(0x0A, 0, 0, 0, 0, 6), "Lab", 44, "wpa2")}));
    ASSERT_EQ(add(a), 0);
    ASSERT_EQ(add(b), 0);
    EXPECT_EQ(swRogueApDetect_VACScan(), 0);
    int32_t st = -1;
    swRogueApDetect_getScanState(&st);
    // The call returns 0 although nothing ran, so the unchanged state is what shows that no scan
    // was started.
    EXPECT_EQ(st, 0) << "no scan while detection is off";

    ASSERT_EQ(swRogueApDetect_setStatus(1), 0);
    ASSERT_TRUE(scan());
    RogueApCache ra{};
    ASSERT_EQ(swRogueApDetect_getRATable(&ra), 0);
    struct Row {
        std::string mac, ssid;
        int channel, security;
    };
    std::vector<Row> got;
    for (uint32_t i = 0; i < ra.count; ++i) {
        const RogueApEntry &r = ra.rows[i];
        got.push_back({text(Mac{r.bssid[0], r.bssid[1], r.bssid[2], r.bssid[3], r.bssid[4], r.bssid[5]}), r.ssid,
                       r.channel, r.security});
    }
    // Sorted by address and without a, which is trusted. The security classes follow the
    // neighbours built above: 1 for WEP, 2 for WPA, 3 for WPA2.
    const std::vector<Row> want = {{"0A:00:00:00:00:03", "Cafe", 6, 3},  // seen twice: the first radio's row
                                   {"0A:00:00:00:00:04", "", 11, 1},
                                   {"0A:00:00:00:00:05", "Old", 6, 2},
                                   {"0A:00:00:00:00:06", "Lab", 44, 3}};
    // Fatal, because the loop below indexes both lists by the expected size.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].mac, want[i].mac);
        EXPECT_EQ(got[i].ssid, want[i].ssid);
        EXPECT_EQ(got[i].channel, want[i].channel);
        EXPECT_EQ(got[i].security, want[i].security) << got[i].mac;
    }
    TrustedApView tv{};
    ASSERT_EQ(swRogueApDetect_getTATable(&tv), 0);
    ASSERT_EQ(tv.count, 2u);
    // The trusted view keeps the order in which entries were added. The entry seen in the scan
    // carries its SSID and channel; the one not seen has found 0 and an empty name.
    EXPECT_EQ(tv.rows[0].found, 1);
    EXPECT_STREQ(tv.rows[0].ssid, "Office");
    EXPECT_EQ(tv.rows[0].channel, 1);
    EXPECT_EQ(tv.rows[1].found, 0);
    EXPECT_STREQ(tv.rows[1].ssid, "");

    // Deleting the seen one leaves the other, still not seen.
    ASSERT_EQ(swRogueApDetect_delEntry(a.data()), 0);
    ASSERT_EQ(swRogueApDetect_getTATable(&tv), 0);
    ASSERT_EQ(tv.count, 1u);
    EXPECT_STREQ(tv.rows[0].ssid, "");
    ASSERT_EQ(swRogueApDetect_getRATable(&ra), 0);
    // No new scan was made. The split into rogue and trusted follows the current list when a table
    // is read, so the four rogues become five at once.
    EXPECT_EQ(ra.count, 5u) << "no longer trusted: now a rogue";

    // The WPA+WPA2 neighbour of the 5 GHz radio shows its own class once the 2.4 GHz row is gone.
    wlsim_test::setScanResults("eth1", wlsim::buildScanResults({}));
    ASSERT_TRUE(scan());
    ASSERT_EQ(swRogueApDetect_getRATable(&ra), 0);
    // With nothing reported on 2.4 GHz, the two neighbours of the 5 GHz radio remain. c now shows
    // that radio's row, with class 4 for WPA and WPA2 together.
    ASSERT_EQ(ra.count, 2u);
    EXPECT_STREQ(ra.rows[0].ssid, "Cafe-5G");
    EXPECT_EQ(ra.rows[0].security, 4);

    // Switching off empties the cache; the trusted list stays.
    ASSERT_EQ(swRogueApDetect_setStatus(0), 0);
    ASSERT_EQ(swRogueApDetect_getRATable(&ra), 0);
    EXPECT_EQ(ra.count, 0u);
    EXPECT_EQ(trusted().size(), 1u);
}

TEST_F(RogueAp, ImportRefusesMalformedFilesWithoutAChange) {
    ASSERT_EQ(add(macN(1)), 0);
    const std::string good = text(macN(7));
    struct Case {
        const char *what;
        // File content to import. Two of the cases begin with valid addresses, so an import that
        // stored entries while still reading would show up as a changed list.
        std::string content;
    } bad[] = {
        {"a short third token", good + " " + text(macN(8)) + " AA:BB:CC:DD:EE\n"},
        {"not hexadecimal", "0G:00:00:00:00:01\n"},
        {"wrong separators", "00.11.22.33.44.55\n"},
        {"a long run", good + std::string(200, 'A') + "\n"},
        {"one extra character", good + "0\n"},
    };
    for (const Case &c : bad) {
        EXPECT_EQ(import(1, c.content), -3) << c.what;
        EXPECT_EQ(trusted(), (std::vector<std::string>{text(macN(1))})) << c.what;
        int32_t st = 0;
        swRogueApDetect_getImportState(&st);
        // Reading the state resets it: the failed import is reported as 2 once and then as 0.
        EXPECT_EQ(st, 2) << c.what;
        swRogueApDetect_getImportState(&st);
        EXPECT_EQ(st, 0) << "reported once";
    }
    EXPECT_EQ(swRogueApDetect_importTATableFrom(1, (tmp_ + "/none").c_str()), -1);
    // The content is valid here, so the refusal can come from the mode alone. It gives -1, not the
    // -3 of a malformed file.
    EXPECT_EQ(import(3, good), -1) << "unknown mode";
    EXPECT_EQ(trusted().size(), 1u);

    // Good files: mixed separators and case, a duplicate skipped; then an empty file in mode 1.
    EXPECT_EQ(import(1, "aa-bb:cc-dd:ee:0f\r\n" + good + "\t" + good + "\n"), 0);
    EXPECT_EQ(trusted(), (std::vector<std::string>{"AA:BB:CC:DD:EE:0F", good}));
    EXPECT_EQ(import(1, ""), 0);
    EXPECT_TRUE(trusted().empty());
}

TEST_F(RogueAp, ExportTextRoundTrip) {
    EXPECT_EQ(swRogueApDetect_listText(RogueApTATable{}), "\n");
    for (int i = 0; i < 3; ++i) ASSERT_EQ(add(macN(i)), 0);
    RogueApTATable t{};
    ASSERT_EQ(swRogueApDetect_exportTATable(&t), 0);
    std::string three = swRogueApDetect_listText(t);
    // Each address takes 17 characters and a separator, and a newline closes the text: 3 x 18 + 1
    // = 55.
    EXPECT_EQ(three.size(), 55u);
    EXPECT_EQ(three, text(macN(0)) + " " + text(macN(1)) + " " + text(macN(2)) + " \n");
    for (int i = 3; i < 5; ++i) ASSERT_EQ(add(macN(i)), 0);
    ASSERT_EQ(swRogueApDetect_exportTATable(&t), 0);
    const std::string five = swRogueApDetect_listText(t);
    // The separator after the fifth address is a newline instead of a space, so with the closing
    // newline the text ends in two. Its length still follows the same formula, 5 x 18 + 1 = 91.
    EXPECT_EQ(five.substr(five.size() - 2), "\n\n");
    // Emptied first, so that the list compared below can only have come from the exported text.
    ASSERT_EQ(import(1, ""), 0);
    EXPECT_EQ(import(1, five), 0);
    ASSERT_EQ(swRogueApDetect_exportTATable(&t), 0);
    EXPECT_EQ(swRogueApDetect_listText(t), five);
}

TEST_F(RogueAp, FrontEnds) {
    auto call = [](const char *name, const std::vector<std::pair<const char *, std::string>> &params = {}) {
        ZuxParamsHolder p;
        for (const auto &kv : params) zux_param_set_jumbo_str(p, kv.first, kv.second.c_str());
        return zux_test_call(2, name, p);
    };
    ZuxCallResult r = call("zux_Http_RAD_setStatus", {{"status", "2"}});
    EXPECT_NE(r.output.find("\"error\":\t-1"), std::string::npos) << "only 0 and 1: " << r.output;
    EXPECT_EQ(swRogueApDetect_getStatus(), 0);
    // The web handler reports the refusal inside its JSON, the controller handler through its
    // result code.
    EXPECT_EQ(call("zux_velacs_RADGlobalSet", {{"enable", "2"}}).rc, -1);
    r = call("zux_Http_RAD_setStatus", {{"status", "1"}});
    // The whole text is compared, tabs and line breaks included. Note that "timeout" is the string
    // "false" while "success" is a real boolean.
    EXPECT_EQ(r.output, "{\n\t\"error\":\t0,\n\t\"success\":\ttrue,\n\t\"timeout\":\t\"false\",\n\t\"data\":\t{\n"
                        "\t\t\"ra_status\":\t\"on\"\n\t}\n}");

    r = call("zux_Http_RAD_addTAEntry", {{"bssid_add", "0a-00-00-00-00-02"}});
    EXPECT_NE(r.output.find("\"success\":\ttrue"), std::string::npos) << r.output;
    r = call("zux_Http_RAD_delTAEntry", {{"bssid_del", "0a:00:00:00:00:09"}});
    EXPECT_NE(r.output.find("\"error\":\t-1"), std::string::npos);
    // Withdrawing trust from an address that is not listed gives no output, whereas the web
    // deletion above answers with error -1.
    EXPECT_EQ(call("zux_velacs_TrustApSet", {{"bssid", "0A:00:00:00:00:09"}, {"trust", "0"}}).output, "");
    EXPECT_EQ(call("zux_velacs_TrustApSet", {{"bssid", "0A:00:00:00:00:03"}, {"trust", "1"}}).rc, 0);

    // One trusted neighbour and one stranger whose name contains an escape character, for the
    // check of the CLI listing below.
    wlsim_test::setScanResults("eth1", wlsim::buildScanResults({bss(mac(0x0A, 0, 0, 0, 0, 2), "Mine", 6, "wpa2"),
                                                                bss(mac(0x0A, 0, 0, 0, 0, 7), "Cafe\x1B[2J", 1, "open")}));
    wlsim_test::setScanResults("eth2", wlsim::buildScanResults({}));
    r = call("zux_Http_RAD_scan");
    EXPECT_NE(r.output.find("\"scanTime\":\t15"), std::string::npos);
    bool refreshed = false;
    // The scan call returns before the scan is done, so the state is polled, at most 500 times
    // with 10 ms between, about five seconds.
    for (int i = 0; i < 500 && !refreshed; ++i) {
        refreshed = call("zux_Http_RAD_scanState").output.find("\"refresh\":\ttrue") != std::string::npos;
        if (!refreshed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(refreshed);
    // The refresh flag is given once per finished scan; the next question gets false.
    EXPECT_NE(call("zux_Http_RAD_scanState").output.find("\"refresh\":\tfalse"), std::string::npos);

    r = call("zux_Http_RAD_getTATable");
    // A trusted address that no scan has seen is listed with an empty name and channel -1.
    EXPECT_NE(r.output.find("\"MAC\":\t\"0A:00:00:00:00:03\",\n\t\t\t\"SSID\":\t\"\",\n\t\t\t\"Channel\":\t-1"),
              std::string::npos)
        << r.output;
    r = call("zux_velacs_RaListlGet");
    EXPECT_EQ(r.output.rfind("[", 0), 0u) << "a top-level array: " << r.output;
    // The neighbour was built with rssi -60, so 32 corresponds to a noise level of -92: -60 -
    // (-92) = 32.
    EXPECT_NE(r.output.find("\"signal\":\t32"), std::string::npos) << "rssi minus noise";

    const CliTestRun show = cli_test_run({"show rogue-ap-detect ratable", "show rogue-ap-detect tatable",
                                          "show rogue-ap-detect status"});
    EXPECT_NE(show.output.find("\trogue ap table:\r\n\trogue ap 00 :   mac [0A:00:00:00:00:07],    ssid [Cafe\\x1b[2J].\r\n"),
              std::string::npos)
        << "control bytes of a neighbour's name are shown escaped:\n" << show.output;
    EXPECT_NE(show.output.find("\trogue ap rable:\r\n\trogue ap 00 :   mac [0A:00:00:00:00:02],     ssid [Mine].\r\n"
                               "\trogue ap 01 :   mac [0A:00:00:00:00:03],     ssid []."),
              std::string::npos)
        << show.output;
    EXPECT_NE(show.output.find("\tCurrent rogue ap detect status : enable\r\n"), std::string::npos);

    // With detection off the controller still gets a valid, empty array, while the CLI prints a
    // notice instead of a table.
    ASSERT_EQ(swRogueApDetect_setStatus(0), 0);
    EXPECT_EQ(call("zux_velacs_RaListlGet").output, "[]");
    EXPECT_NE(cli_test_run({"show rogue-ap-detect ratable"}).output.find("\tCurrent rogue ap detect is disable !!\r\n"),
              std::string::npos);
}

// The scanner thread, exports, shows and trusted list changes at once: with
// the lock order kept, every thread finishes.
TEST_F(RogueAp, ScannerExportAndShowsTogether) {
    std::vector<wlsim::ScanBss> many;
    // The same addresses that the main loop adds to and removes from the trusted list, so
    // neighbours keep moving between the rogue and trusted tables during the run.
    for (int i = 0; i < 60; ++i) many.push_back(bss(macN(i), std::string("n").append(std::to_string(i)), 6, "wpa2"));
    wlsim_test::setScanResults("eth1", wlsim::buildScanResults(many));
    ASSERT_EQ(swRogueApDetect_setStatus(1), 0);
    // Ends the three loops. Nothing between their start and the line that sets it may leave the
    // test early, because the destructors of the futures would then wait for threads that never
    // stop.
    std::atomic<bool> stop{false};
    std::atomic<int> scans{0}, exports{0}, shown{0};
    auto scanner = std::async(std::launch::async, [&] {
        int done = 0;
        // The counter rises after each attempt and done only after a completed scan, so the two
        // are equal at the end if none failed to start.
        for (; !stop; ++scans) done += scan() ? 1 : 0;
        return done;
    });
    auto exporter = std::async(std::launch::async, [&] {
        int whole = 0;
        for (; !stop; ++exports) {
            RogueApTATable t{};
            swRogueApDetect_exportTATable(&t);
            // A text whose length does not match its own count would mean the table changed while
            // it was being copied.
            whole += swRogueApDetect_listText(t).size() == 18 * t.count + 1;
        }
        return whole;
    });
    auto shows = std::async(std::launch::async, [&] {
        int n = 0;
        for (; !stop; ++shown) {
            // Takes the CLI show path and then, below, the direct read of the rogue table, so both
            // readers run beside the scanner.
            n += zux_test_call(2, "zux_cli_showRADTatable").rc == 0;
            RogueApCache ra{};
            swRogueApDetect_getRATable(&ra);
        }
        return n;
    });
    // The list changes until every thread has had a few rounds beside them,
    // however long a busy machine takes to give them their turns.
    for (int i = 0; i < 200 || scans < 3 || exports < 3 || shown < 3; ++i) {
        // Each address is deleted 30 rounds after it was added, so about 30 stay listed, far below
        // the limit. In the first 30 rounds the deletions find nothing, which is why the results
        // are not checked.
        add(macN(i % 60));
        swRogueApDetect_delEntry(macN((i + 30) % 60).data());
        // Past the first rounds the others get the lock too: a loop that
        // takes it back at once can keep it from them for minutes.
        if (i >= 200) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
    // All three threads are waited for before a counter is read, so the totals compared below are
    // final.
    for (auto *f : {&scanner, &exporter, &shows}) f->wait();
    EXPECT_EQ(scanner.get(), scans.load()) << "every scan completes";
    EXPECT_EQ(exporter.get(), exports.load()) << "every export is whole";
    EXPECT_EQ(shows.get(), shown.load());
}

}  // namespace

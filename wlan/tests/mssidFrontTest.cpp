// SSID front ends: CLI commands, the running-configuration block and its
// replay, web and controller handlers; default SSIDs and the tables.
#include <cjson/cJSON.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "access/swAccessCtrl.h"
#include "core/cli_core.h"
#include "core/core.h"
#include "engine/cli_grammar.h"
#include "engine/cli_server.h"
#include "mssidTestUtil.h"
#include "platform/adWlanFrame.h"
#include "wlan/swBandWidth.h"
#include "wlan/zuxMssid.h"

namespace {
using namespace mssidtest;

// In decimal these are 32 and 80, which is how the web and controller requests below spell
// radioID; the tests use 48 (0x30) as a radio that does not exist.
constexpr uint8_t k2g = 0x20, k5g = 0x50;

// Runs the CLI, web and controller front ends against one SSID store. Each test starts with the
// commands and handlers registered anew and with two access entries that SSIDs may name. A test
// changes SSIDs through one front end or directly, then checks the stored MssidConfig and, where
// order matters, the recorded steps.
class MssidFront : public MssidTest {
protected:
    void SetUp() override {
        MssidTest::SetUp();
        cli_core_test::resetRegistry();
        cli_grammar_clear();
        clearRecords();
        do_zux_process_init();
        // The grammar and the producer register again on a fresh registry.
        ASSERT_EQ(zuxMssidCliInit(), 0);
        ASSERT_EQ(zuxMssidHttpInit(), 0);
        ASSERT_EQ(zuxMssidXcsInit(), 0);
        ASSERT_EQ(bandWidthCtrlCliRegister(), 0);
        // Entries the SSID commands may name.
        ASSERT_EQ(ucAccessCtrlInit(), 0);
        // The blank in "guest list" makes the replay test carry a name of two words through a
        // saved line. "nobody" is left out on purpose, so the tests can name an entry that is
        // missing.
        for (const char *n : {"staff", "guest list"}) {
            AccessCtrlEntry e{};
            std::strcpy(e.name, n);
            ASSERT_EQ(swAccessCtrlEntryAdd(&e), 0) << n;
        }
    }
    // Undoes the front-end part before the base part, the reverse of SetUp.
    void TearDown() override {
        swAccessCtrlClearConfig();
        cli_core_test::resetRegistry();
        MssidTest::TearDown();
    }
    // Runs the lines as one session that starts in configuration mode, so a line acts inside the
    // block an earlier line opened. The result holds one code per line, the number of failures and
    // the joined output.
    static CliTestRun cli(const std::vector<std::string> &lines) { return cli_test_run(lines, CliMode::Config); }
    static std::string runningConfig() { return mssidtest::runningConfig(); }
    // The lines of the SSID blocks, as the replay reads them.
    static std::vector<std::string> ssidLines() {
        std::vector<std::string> out;
        std::string text = runningConfig();
        bool in = false;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find("\r\n", pos);
            // A last line without a line end is still taken: end becomes the text size, pos goes
            // two past it and the loop stops.
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(pos, end - pos);
            pos = end + 2;
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. The flag is set before the push and cleared after it, which keeps both the
            // "ssid ..." line and the closing "#" while lines of other blocks are dropped.
            if (line.rfind("ssid ", 0) == 0) in = true;
            if (in) out.push_back(line);
            if (line == "#") in = false;
        }
        return out;
    }
    // Passes every parameter as text, so a test can send what a number could not express, such as
    // "1x" or an empty value.
    static ZuxCallResult call(const char *name, const std::vector<std::pair<const char *, std::string>> &params) {
        ZuxParamsHolder p;
        for (const auto &[k, v] : params) zux_param_set_str(p, k, v.c_str());
        return zux_test_call(2, name, p);
    }
};

// ---- CLI ----

struct CliCase {
    std::string line;
    // Result expected from this line, not from the line that opens the block.
    int rc;
    std::string output;  // printed text, "" for none
};

// The cases form a sequence although each runs in its own session: the SSID store lives on between
// sessions, so a later case meets what earlier ones stored. "hide-ssid" is refused after "status
// enable" and accepted after "status disable", hence moving a case can change its result.
TEST_F(MssidFront, CliCommandsAndTheirRefusals) {
    const std::vector<CliCase> cases = {
        {"ssid office dot11radio 1/0/1", 0, ""},
        {"vlan 4097", -1, "Invalid vlan range(0-4096)\n"},
        {"vlan 4095", -1, ""},
        {"vlan 12", 0, ""},
        {"security wep default-key 1 wep64 hex 01234", -1, "key len is not match\n"},
        {"security wep default-key 2 wep64 hex 0123456789 authentication shared-key", 0, ""},
        {"security wpa-psk version wpa2 encryption aes short", -1, "invaild PSK key\n"},
        {"security wpa-psk version wpa2 encryption aes longenough gtk-rekey 10", -1, "invaild group key update period\n"},
        {"security wpa-radius ip 10.0.0.300 secret sharedsecret", -1, "invaild radius ip\n"},
        {"security wpa-radius ip 10.0.0.3 secret short", -1, "invaild radius secret\n"},
        {"access-ctrl nobody", -1, ""},
        {"access-ctrl staff", 0, ""},
        {"status enable", 0, ""},
        {"hide-ssid", -1, "ssid is enable, please disable it first\n"},
        {"security none", -1, "ssid is enable, please disable it first\n"},
        {"description front desk", 0, ""},
        {"status disable", 0, ""},
        {"hide-ssid", 0, ""},
    };
    std::vector<std::string> lines;
    for (const auto &c : cases) lines.push_back(c.line);
    // One session, so the block stays open; outputs are read per line below.
    for (size_t i = 0; i < cases.size(); ++i) {
        // Each session opens the "office" block again, then runs its own line: for i = 3 that is
        // the ssid line followed by "vlan 12". Case 0 is the opening line itself and runs alone.
        std::vector<std::string> run = {lines[0]};
        if (i > 0) run.push_back(lines[i]);
        auto r = cli(run);
        // Must hold before back() is read; a session that stopped early would otherwise give the
        // result of the wrong line.
        ASSERT_EQ(r.results.size(), run.size()) << cases[i].line << r.output;
        EXPECT_EQ(r.results.back(), cases[i].rc) << cases[i].line << "\n" << r.output;
        // Text is looked for anywhere in the output, and only where the case names some; for "vlan
        // 4095" the result -1 alone is checked.
        if (!cases[i].output.empty()) {
            EXPECT_NE(r.output.find(cases[i].output), std::string::npos) << cases[i].line << r.output;
        }
    }
    // The stored SSID shows the accepted lines only: vlan 12 survives the two refused values, and
    // WEP stays because both WPA attempts and "security none" were refused.
    MssidConfig c = stored(k2g, "office");
    EXPECT_EQ(c.vlan, 12);
    EXPECT_EQ(c.security.type, MSSID_SEC_WEP);
    // The CLI counts WEP keys from 1 and the store from 0, so "default-key 2" becomes index 1 and
    // its key lies in keys[1].
    EXPECT_EQ(c.security.wep.default_key, 1);
    EXPECT_STREQ(c.security.wep.keys[1].key, "0123456789");
    EXPECT_STREQ(c.accessCtrlName, "staff");
    EXPECT_STREQ(c.description, "front desk");
    EXPECT_EQ(c.broadcast, 0u);
    EXPECT_EQ(c.status, 0u);
    // Naming an SSID that exists opens it again and is no failure, which the loop above relies on.
    auto again = cli({"ssid office dot11radio 1/0/1"});
    EXPECT_EQ(again.failures, 0);
    EXPECT_EQ(swMssidEssidExist(k2g, "office"), 1);
    // The same deletion twice: the first succeeds, the second finds nothing and fails with its own
    // message.
    auto gone = cli({"no ssid office dot11radio 1/0/1", "no ssid office dot11radio 1/0/1"});
    EXPECT_EQ(gone.results, (std::vector<int>{0, -1}));
    EXPECT_NE(gone.output.find("can not delete non-exist ssid: office\n"), std::string::npos) << gone.output;
}

TEST_F(MssidFront, CliRenameOfADisabledSsid) {
    // "exit" leaves each SSID block before the next command. "two" cannot become "one" because the
    // radio has that name, so the fifth result is -1; it then becomes "three".
    auto r = cli({"ssid one dot11radio 1/0/1", "exit", "ssid two dot11radio 1/0/1", "exit",
                  "ssid two rename one dot11radio 1/0/1", "ssid two rename three dot11radio 1/0/1"});
    EXPECT_EQ(r.results, (std::vector<int>{0, 0, 0, 0, -1, 0})) << r.output;
    EXPECT_EQ(swMssidEssidExist(k2g, "one"), 1) << "a name the radio has is refused";
    EXPECT_EQ(swMssidEssidExist(k2g, "three"), 1);
    EXPECT_EQ(swMssidEssidExist(k2g, "two"), 0);
    // A single rename step is expected, so the refused attempt must not have published an event.
    EXPECT_EQ(only(steps(), {"ev41 op1"}), Steps{"ev41 op1 three <- two"});
    // "end" and "configure terminal" leave the open block and return to configuration mode, where
    // the rename command is given. The SSID is now enabled, and that alone refuses it.
    auto on = cli({"ssid three dot11radio 1/0/1", "status enable", "end", "configure terminal",
                   "ssid three rename four dot11radio 1/0/1"});
    EXPECT_EQ(on.results.back(), -1);
    EXPECT_NE(on.output.find("ssid is enable, please disable it first\n"), std::string::npos) << on.output;
}

TEST_F(MssidFront, CliBandwidthIsStoredOnlyWhileDisabled) {
    auto r = cli({"ssid bw dot11radio 1/0/1", "bandwidth enable up 300 down 900", "status enable",
                  "bandwidth disable up 1 down 1"});
    EXPECT_EQ(r.results, (std::vector<int>{0, 0, 0, -1})) << r.output;
    EXPECT_NE(r.output.find("ssid is enable, please disable it first\n"), std::string::npos) << r.output;
    // The limit of the second line is still in place, 900 down rather than 1, so the refused
    // fourth line stored nothing.
    MssidConfig c = stored(k2g, "bw");
    EXPECT_EQ(c.rateLimit.enable, 1u);
    EXPECT_EQ(c.rateLimit.down, 900u);
    // One driver command in the whole run, with up before down. The bandwidth line came while the
    // SSID was disabled and so only stored its values.
    EXPECT_EQ(only(steps(), {"wl -i eth1 bandwidth"}), Steps{"wl -i eth1 bandwidth 300 900"}) << "applied at the enable";
}

TEST_F(MssidFront, CliShowMasksKeys) {
    add(k2g, "shown", [](MssidConfig &c) {
        c.security.type = MSSID_SEC_PSK;
        std::strcpy(c.security.psk.key, "verysecret");
    });
    auto r = cli_test_run({"show ssid shown"}, CliMode::Privileged);
    EXPECT_NE(r.output.find("ssid: shown\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\tsecurity type: WPA-PSK\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\tpsk key: ********\n"), std::string::npos) << r.output;
    // Looks through the whole output, so the key may not show up under another label either.
    EXPECT_EQ(r.output.find("verysecret"), std::string::npos);
}

// Every field and every security kind, with keys holding blanks, quotes and
// keyword-like words, come back from the saved lines exactly.
TEST_F(MssidFront, RunningConfigurationReplaysToTheSameSsids) {
    add(k2g, "plain");
    // Takes most fields away from a plain SSID at once. The name, description, access entry and
    // key all contain blanks, so each must be quoted when saved to come back as one word.
    add(k2g, "with blank \"q\"", [](MssidConfig &c) {
        c.broadcast = 0, c.vlan = 30, c.portal = 1, c.isolation = 1;
        c.rateLimit = {1, 512, 2048};
        std::strcpy(c.description, "Lobby, 2nd floor \"east\"");
        std::strcpy(c.accessCtrlName, "guest list");
        c.security.type = MSSID_SEC_PSK;
        c.security.psk = {1, 2, "pass \"word\" \\ gtk-rekey", 0, 3600};
    });
    add(k2g, "wep", [](MssidConfig &c) {
        c.security.type = MSSID_SEC_WEP;
        c.security.wep.sub_type = 2;
        c.security.wep.default_key = 3;
        // The key is 13 characters once the C++ escapes are resolved, matching the length beside
        // it. It sits at index 3, the default key, since only the default entry is compared after
        // the replay.
        c.security.wep.keys[3] = {2, 13, "a b\"c\\defghij"};
    });
    add(k5g, "radius", [](MssidConfig &c) {
        c.security.type = MSSID_SEC_WPA;
        c.security.radius.version = 2;
        c.security.radius.cipher = 3;
        // Read from the high byte down, this is 10.0.1.2.
        c.security.radius.server = 0x0A000102;
        c.security.radius.port = 1645;
        c.security.radius.rekey = 86400;
        // A line longer than the producer's 200-character buffer once escaped.
        std::memset(c.security.radius.secret, '"', 63);
    });
    // An SSID that is off must come back off, so the replay cannot simply enable everything it
    // creates.
    add(k5g, "off", [](MssidConfig &c) { c.status = 0; });
    MssidConfig off = stored(k5g, "off");
    ASSERT_EQ(swMssidDisable(&off), 0);
    // The table call gets no size, so the buffers must have room for every SSID the test adds:
    // five here, sixteen provided.
    std::vector<uint8_t> before(mssidTableBytes(16)), after(mssidTableBytes(16));
    ASSERT_EQ(swMssidGetTable(RADIO_ALL_NUM(), reinterpret_cast<MssidTable *>(before.data())), 0);
    // Taken before the reset below, which empties the store these lines are written from.
    std::vector<std::string> lines = ssidLines();
    ASSERT_FALSE(lines.empty());
    // For "plain" the opening line is followed at once by "status enable": nothing is written for
    // its other fields.
    EXPECT_EQ(lines[0], "ssid plain dot11radio 1/0/1");
    EXPECT_EQ(lines[1], "status enable");

    // Forgets the SSIDs so that the replay has to create them; on a filled store it could succeed
    // without restoring anything.
    swMssid_test::reset();
    ASSERT_EQ(ucMssidInit(), 0);
    auto r = cli(lines);
    EXPECT_EQ(r.failures, 0) << r.output;
    ASSERT_EQ(swMssidGetTable(RADIO_ALL_NUM(), reinterpret_cast<MssidTable *>(after.data())), 0);
    auto *b = reinterpret_cast<MssidTable *>(before.data());
    auto *a = reinterpret_cast<MssidTable *>(after.data());
    ASSERT_EQ(a->ssid_num, b->ssid_num);
    for (int i = 0; i < b->ssid_num; ++i) {
        // Works on copies, as the fields that are not saved are evened out before the comparison.
        // Entries are paired by index, so the replay must also keep the order of the SSIDs.
        MssidConfig x = b->ssid[i], y = a->ssid[i];
        // The key and the unused WEP entries are not saved.
        x.key = y.key = 0;
        // For the "wep" SSID d is 3: entries 0 to 2 are copied across and entry 3 is really
        // compared. For the other security types all four are copied.
        int d = x.security.wep.default_key;
        for (int k = 0; k < 4; ++k)
            if (k != d || x.security.type != MSSID_SEC_WEP) x.security.wep.keys[k] = y.security.wep.keys[k];
        // Compares every byte of the structure, including fields added later. The string and
        // status checks after it tell which field differs when this one fails.
        EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << x.essid;
        EXPECT_STREQ(x.essid, y.essid);
        EXPECT_STREQ(x.security.psk.key, y.security.psk.key) << x.essid;
        EXPECT_STREQ(x.security.radius.secret, y.security.radius.secret) << x.essid;
        EXPECT_EQ(x.status, y.status) << x.essid;
    }
    // Saving the restored SSIDs must give the same text, so repeated saving and loading does not
    // drift.
    EXPECT_EQ(ssidLines(), lines);
}

TEST_F(MssidFront, ABlockDifferingOnlyInBroadcastHasTwoLines) {
    add(k2g, "hidden", [](MssidConfig &c) { c.broadcast = 0; });
    // "hide-ssid" has to stand before "status enable", because the command is refused on an
    // enabled SSID and the replay would fail.
    EXPECT_EQ(ssidLines(), (std::vector<std::string>{"ssid hidden dot11radio 1/0/1", "hide-ssid", "status enable", "#"}));
}

// ---- web ----

std::vector<std::string> memberNames(const cJSON *o) {
    // Follows the sibling list, which keeps the order of the text. A null gives an empty list.
    // Pass objects only: array elements have no name to copy.
    std::vector<std::string> out;
    for (const cJSON *c = o ? o->child : nullptr; c; c = c->next) out.push_back(c->string);
    return out;
}

// Builds the member names of one SSID in reply order. The suffix goes on nearly all of them, but
// "key" stays bare and the two key-update names end in g for both radios: "psk_key_update_2g" has
// a radio ending although the other 2.4 GHz names have none.
std::vector<std::string> webSsidKeys(const std::string &sfx, const char *g) {
    std::vector<std::string> k = {"ssidname", "vlanid", "ssidbcast", "isolation", "portal"};
    // Done before "key" is appended, so that name gets no suffix.
    for (auto &x : k) x += sfx;
    k.push_back("key");
    for (std::string x : {"securityMode", "psk_version", "psk_cipher", "psk_key"}) k.push_back(x + sfx);
    k.push_back(std::string("psk_key_update_") + g);
    for (std::string x : {"wpa_version", "wpa_cipher", "server", "port", "wpa_key"}) k.push_back(x + sfx);
    k.push_back(std::string("wpa_key_update_") + g);
    k.push_back("wep_mode" + sfx);
    k.push_back("wep_select" + sfx);
    // The index comes before the suffix, as in "wep_key3_5g".
    for (int i = 1; i <= 4; ++i)
        for (std::string x : {"wep_format", "wep_key", "wep_type"}) k.push_back(x + std::to_string(i) + sfx);
    return k;
}

TEST_F(MssidFront, WebRepliesNameTheirMembersInOrder) {
    add(k2g, "two");
    add(k5g, "five");
    auto r = call("zux_http_mssid_get_config", {{"radioID", "32"}});
    cJSON *root = cJSON_Parse(r.output.c_str());
    ASSERT_NE(root, nullptr) << r.output;
    EXPECT_EQ(memberNames(root), (std::vector<std::string>{"success", "timeout", "error", "data", "others"}));
    EXPECT_EQ(memberNames(cJSON_GetArrayItem(cJSON_GetObjectItem(root, "data"), 0)), webSsidKeys("", "2g"));
    // The same limit WebSetAddAndDelete runs into when it adds a ninth SSID.
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(root, "others"), "max_rules")->valueint, 8);
    cJSON_Delete(root);
    r = call("zux_http_mssid_get_config", {{"radioID", "80"}});
    root = cJSON_Parse(r.output.c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(memberNames(cJSON_GetArrayItem(cJSON_GetObjectItem(root, "data"), 0)), webSsidKeys("_5g", "5g"));
    cJSON_Delete(root);
    r = call("zux_http_mssid_get_config", {{"radioID", "48"}});
    EXPECT_EQ(r.output, "") << "no reply for an invalid radio";
}

TEST_F(MssidFront, WebSetAddAndDelete) {
    // The key is kept for the whole test: it still finds this SSID after the rename, where the old
    // name would not.
    MssidConfig five = add(k5g, "five");
    add(k2g, "two");
    // A key of the other radio: that SSID changes, the 2.4 GHz table answers.
    auto r = call("zux_http_mssid_set_config", {{"radioID", "32"}, {"key", std::to_string(five.key)}, {"essid", "renamed"},
                                                {"vlan", "3"}, {"authType", "3"}, {"wpaVersion", "2"}, {"cipherSuit", "3"},
                                                {"pskKey", "a pass phrase"}, {"gtkReky", "0"}});
    // The web handlers report success with this code; a refusal returns 0 and carries "success":
    // false in its reply.
    EXPECT_EQ(r.rc, ZUX_HTTP_REPLY_DONE) << r.output;
    EXPECT_NE(r.output.find("\"ssidname\":\t\"two\""), std::string::npos) << r.output;
    EXPECT_STREQ(stored(k5g, "renamed").security.psk.key, "a pass phrase");
    // Saved configuration is read line by line, so a break inside the key would turn its second
    // half into a line of its own.
    r = call("zux_http_mssid_set_config", {{"radioID", "80"}, {"key", std::to_string(five.key)}, {"authType", "3"},
                                           {"pskKey", "line\nstatus enable"}});
    EXPECT_EQ(r.rc, 0) << "a key with a line break";
    EXPECT_NE(r.output.find("\"success\":\tfalse"), std::string::npos) << r.output;
    EXPECT_STREQ(stored(k5g, "renamed").security.psk.key, "a pass phrase");
    r = call("zux_http_mssid_set_config", {{"radioID", "80"}, {"key", std::to_string(five.key)}, {"authType", "1"},
                                           {"wepDefKey", "7"}});
    EXPECT_EQ(r.rc, 0) << "wepDefKey 7";
    // The WEP request was refused as a whole: authType 1 did not take effect although only the key
    // index was out of range.
    EXPECT_EQ(stored(k5g, "renamed").security.type, MSSID_SEC_PSK);
    // "two" and these seven fill the radio's eight places, so the next add is refused.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(call("zux_http_mssid_add_config", {{"radioID", "32"}, {"essid", "n" + std::to_string(i)}}).rc,
                  ZUX_HTTP_REPLY_DONE);
    r = call("zux_http_mssid_add_config", {{"radioID", "32"}, {"essid", "ninth"}});
    EXPECT_EQ(r.rc, 0);
    cJSON *root = cJSON_Parse(r.output.c_str());
    ASSERT_NE(root, nullptr);
    // The refusal still returns the table, unchanged at eight entries.
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(root, "data")), 8);
    cJSON_Delete(root);
    r = call("zux_http_mssid_del_config", {{"radioID", "80"}, {"key", std::to_string(five.key)}});
    EXPECT_EQ(r.rc, ZUX_HTTP_REPLY_DONE);
    // "five" was the only SSID of this radio, and an empty table is sent as an empty array.
    EXPECT_NE(r.output.find("\"data\":\t[]"), std::string::npos) << r.output;
}

// ---- controller ----

TEST_F(MssidFront, ControllerHandlers) {
    auto add25 = call("zux_xcs_mssid_add_config", {{"radioID", "80"}, {"essid", "ctl"}, {"vlan", "0"}, {"accCtrlName", ""},
                                                    {"authType", "0"}, {"key", "25"}});
    EXPECT_EQ(add25.rc, 0);
    MssidConfig c = stored(k5g, "ctl");
    // The controller chooses the key itself, and the SSID is stored under the one it sent.
    EXPECT_EQ(c.key, 25u);
    EXPECT_EQ(c.vlan, 1) << "vlan 0 is stored as 1";
    // An empty accCtrlName is accepted above, but the parameter has to be present. This handler
    // answers a refusal with -1, not with a reply text as the web handlers do.
    EXPECT_EQ(call("zux_xcs_mssid_add_config", {{"radioID", "80"}, {"essid", "x"}, {"authType", "0"}}).rc, -1)
        << "no accCtrlName";
    EXPECT_EQ(call("zux_xcs_mssid_add_config",
                   {{"radioID", "80"}, {"essid", "x"}, {"vlan", "5000"}, {"accCtrlName", ""}, {"authType", "0"}})
                  .rc,
              -1);
    // Drops the steps of the add, so that the checks below see only those of the set requests.
    clearRecords();
    EXPECT_EQ(call("zux_xcs_mssid_set_config", {{"radioID", "80"}, {"oldEssid", "nobody"}, {"accCtrlName", ""}}).rc, -1);
    EXPECT_EQ(only(steps(), {"wlconf"}), Steps{}) << "no driver step";
    // Repeats the current name and vlan, so only the access entry changes.
    EXPECT_EQ(call("zux_xcs_mssid_set_config", {{"radioID", "80"}, {"oldEssid", "ctl"}, {"essid", "ctl"}, {"vlan", "1"},
                                                {"accCtrlName", "staff"}, {"authType", "0"}})
                  .rc,
              0);
    // The interface goes down before the access change is published; the list is compared in
    // order.
    EXPECT_EQ(only(steps(), {"ev43", "wlconf eth2 down"}), (Steps{"wlconf eth2 down", "ev43 op6 ctl acl staff"}));
    auto r = call("zux_xcs_mssid_get_config", {{"radioID", "80"}});
    cJSON *root = cJSON_Parse(r.output.c_str());
    ASSERT_NE(root, nullptr) << r.output;
    EXPECT_EQ(memberNames(cJSON_GetArrayItem(cJSON_GetObjectItem(root, "ssid"), 0)),
              (std::vector<std::string>{"id", "ssidName", "vlanId", "ssidBcast", "ssidIsolation", "portal", "accessCtrl",
                                        "securityMode"}));
    cJSON_Delete(root);
    // Deleting on an unknown radio returns 0 yet removes nothing, so the result alone does not
    // prove a deletion.
    EXPECT_EQ(call("zux_xcs_mssid_del_config", {{"radioID", "48"}, {"essid", "ctl"}}).rc, 0) << "invalid radio";
    EXPECT_EQ(swMssidEssidExist(k5g, "ctl"), 1);
    EXPECT_EQ(call("zux_xcs_mssid_del_config", {{"radioID", "80"}, {"essid", "ctl"}}).rc, 0);
    EXPECT_EQ(swMssidEssidExist(k5g, "ctl"), 0);
}

// A flag other than 0 or 1 refuses the request through both front ends and
// leaves the SSID as it was (no SSID added).
TEST_F(MssidFront, FlagsTakeOnlyZeroOrOne) {
    // Kept as the reference for all fifteen combinations of flag and value below.
    const MssidConfig before = add(k5g, "flags");
    const std::string key = std::to_string(before.key);
    for (const char *flag : {"broadcast", "isolation", "portal"}) {
        // 2, -1 and 255 are numbers outside the range; "1x" begins with a valid digit and "" has
        // none, so both fail only if the whole text is examined.
        for (const char *value : {"2", "-1", "255", "1x", ""}) {
            const std::string what = std::string(flag) + "=" + value;
            auto r = call("zux_http_mssid_set_config", {{"radioID", "80"}, {"key", key}, {flag, value}});
            EXPECT_EQ(r.rc, 0) << "web set " << what;
            EXPECT_NE(r.output.find("\"success\":\tfalse"), std::string::npos) << what << "\n" << r.output;
            r = call("zux_http_mssid_add_config", {{"radioID", "80"}, {"essid", "added"}, {flag, value}});
            EXPECT_NE(r.output.find("\"success\":\tfalse"), std::string::npos) << what << "\n" << r.output;
            EXPECT_EQ(call("zux_xcs_mssid_set_config",
                           {{"radioID", "80"}, {"oldEssid", "flags"}, {"accCtrlName", ""}, {flag, value}})
                          .rc,
                      -1)
                << "controller set " << what;
            EXPECT_EQ(call("zux_xcs_mssid_add_config",
                           {{"radioID", "80"}, {"essid", "added"}, {"accCtrlName", ""}, {"authType", "0"}, {flag, value}})
                          .rc,
                      -1)
                << "controller add " << what;
            // Checks all three flags, not just the one sent, so a request that changed another
            // flag before being refused is caught too.
            const MssidConfig now = stored(k5g, "flags");
            EXPECT_EQ(std::make_tuple(now.broadcast, now.isolation, now.portal),
                      std::make_tuple(before.broadcast, before.isolation, before.portal))
                << what;
            EXPECT_EQ(swMssidEssidExist(k5g, "added"), 0) << what;
        }
    }
    // 0 and 1 still pass.
    EXPECT_EQ(call("zux_xcs_mssid_set_config",
                   {{"radioID", "80"}, {"oldEssid", "flags"}, {"accCtrlName", ""}, {"broadcast", "0"}, {"isolation", "1"}})
                  .rc,
              0);
    // Portal was not sent in this request; a flag that is left out does not refuse it.
    EXPECT_EQ(stored(k5g, "flags").broadcast, 0);
    EXPECT_EQ(stored(k5g, "flags").isolation, 1);
}

// ---- default SSIDs and tables ----

TEST_F(MssidFront, DefaultSsidsOnlyWithoutASavedFileOfThisModel) {
    std::string root = dir_ + "/cfg";
    // Places the saved configuration under the test's own directory, where no file exists yet, so
    // the first call has to create the defaults.
    cli_core_test::setPathRoot(root);
    nvram_set("wl0_hwaddr", "02:00:00:12:AB:CD");
    nvram_set("wl1_hwaddr", "02:00:00:12:AB:CE");
    uint8_t m2[6], m5[6];
    ASSERT_EQ(adWlanGetMac("eth1", m2), 0);
    ASSERT_EQ(adWlanGetMac("eth2", m5), 0);
    ASSERT_EQ(swMssidFactorySsidInit(), 0);
    // The names end in the last three bytes of each radio's address: 02:00:00:12:AB:CD gives
    // 12ABCD.
    const char *n2 = "QUOLNET_2.4G_12ABCD", *n5 = "QUOLNET_5G_12ABCE";
    EXPECT_EQ(stored(k2g, n2).status, 1u);
    EXPECT_EQ(stored(k5g, n5).status, 1u);

    // Removes the defaults just created; otherwise the check for their absence at the end could
    // not hold.
    swMssid_test::reset();
    ASSERT_EQ(ucMssidInit(), 0);
    // Opening the stream for writing does not create directories.
    std::filesystem::create_directories(std::filesystem::path(cli_core_path::config()).parent_path());
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the next call looks at it. Its first line names this device's model.
    std::ofstream(cli_core_path::config()) << "!" << getDevModleName() << "\r\n#\r\nend\r\n";
    ASSERT_EQ(swMssidFactorySsidInit(), 0);
    EXPECT_EQ(swMssidEssidExist(k2g, n2), 0) << "a saved file of this model, even without SSIDs";
    cli_core_test::setPathRoot("");
}

TEST_F(MssidFront, StationTableStopsAtItsRoomAndSkipsDisabledSsids) {
    add(k2g, "one");
    add(k2g, "two");
    add(k2g, "three");
    add(k2g, "quiet");
    MssidConfig q = stored(k2g, "quiet");
    ASSERT_EQ(swMssidDisable(&q), 0);
    auto stations = [](const char *bss, int n, uint8_t tag) {
        for (int i = 0; i < n; ++i) {
            wlsim::Station s{};
            // The tag and the index make each address unique across the four interfaces.
            s.mac = {0x02, tag, 0, 0, 0, uint8_t(i)};
            wlsim_test::addStation(bss, s);
        }
    };
    // Ties the interfaces to the SSIDs in the order they were added: "one" is on eth1, "two" on
    // wl0.1, "three" on wl0.2 and "quiet" on wl0.3.
    for (const char *b : {"wl0.1", "wl0.2", "wl0.3"}) nvram_set((std::string(b) + "_ifname").c_str(), b);
    nvram_set("wl0_ifname", "eth1");
    stations("eth1", 40, 1);
    stations("wl0.1", 30, 2);
    stations("wl0.2", 10, 3);
    stations("wl0.3", 5, 4);
    std::vector<uint8_t> buf(mssidStaTableBytes(64));
    auto *t = reinterpret_cast<MssidStaTable *>(buf.data());
    // The limit passed must match the rows allocated. The 40 stations of "one" take rows 0 to 39,
    // and 24 of the 30 on "two" fill rows 40 to 63.
    ASSERT_EQ(swMssidGetStaTable(t, 64), 0);
    ASSERT_EQ(t->count, 64u);
    EXPECT_STREQ(t->rows[39].essid, "one");
    EXPECT_STREQ(t->rows[40].essid, "two");
    EXPECT_EQ(t->rows[63].radioID, k2g);
    std::vector<uint8_t> sbuf(mssidStatusTableBytes(16));
    auto *st = reinterpret_cast<MssidStatusTable *>(sbuf.data());
    ASSERT_EQ(swMssidGetStatusTable(st), 0);
    // Unlike the station table, the status table lists the disabled SSID too, here as its fourth
    // row.
    ASSERT_EQ(st->count, 4u);
    EXPECT_EQ(st->rows[0].clientNum, 40u);
    EXPECT_STREQ(st->rows[3].ssid.essid, "quiet");
}

TEST_F(MssidFront, ClearDeletesEverySsidRadioByRadio) {
    // Added in the opposite order to the expected deletion, so the result shows that the radio
    // decides and not the order of creation.
    add(k5g, "five");
    add(k2g, "two");
    events().clear();
    ASSERT_EQ(swMssidClearCfg(), 0);
    std::vector<std::string> deleted;
    // Keeps only the deletions, since other events published during the clear do not matter here.
    for (auto &e : events())
        if (e.op == NOTIFY_WLAN_SSID_DELETE) deleted.push_back(e.essid);
    EXPECT_EQ(deleted, (std::vector<std::string>{"two", "five"}));
}

}  // namespace

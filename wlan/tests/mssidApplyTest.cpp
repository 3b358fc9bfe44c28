// SSID store, validation and the apply sequences against the driver order.
#include <limits>

#include "core/logCodes.h"
#include <sstream>

#include "core/bootReplay.h"
#include "mssidTestUtil.h"
#include "wlan/swBandWidth.h"

namespace {
using namespace mssidtest;

// Radio IDs. The steps below show 0x20 on eth1 with wl0.x and 0x50 on eth2 with wl1.x; a vapID has
// the radio ID in its high byte and the index in its low byte, as in 0x2002.
constexpr uint8_t k2g = 0x20, k5g = 0x50;

// The recorded wait that comes before nas and eapd are stopped and started again.
const char *kAuth = "sleep";

// Turns a record into a PSK one. The default cipher 3 is accepted in every radio mode used here,
// while 2 is refused in 802.11n/ac.
void psk(MssidConfig &c, const char *key, int cipher = 3) {
    c.security.type = MSSID_SEC_PSK;
    // strncpy adds no terminator to a 64-character key, so whatever follows the key has to be zero
    // already.
    std::memset(c.security.psk.key, 0, sizeof c.security.psk.key);
    std::strncpy(c.security.psk.key, key, 64);
    c.security.psk.cipher = uint8_t(cipher);
}

// ---- store ----

TEST_F(MssidTest, KeysAndVapIndexesFollowTheStoreRules) {
    // The five SSIDs get keys 1 to 5 and indexes 0x2000 to 0x2004.
    for (const char *n : {"a", "b", "c", "d", "e"}) add(k2g, n);
    EXPECT_EQ(stored(k2g, "a").key, 1u);
    EXPECT_EQ(stored(k2g, "c").vapID, 0x2002);
    // Deleting c frees index 2 while the largest key stays 5. The next add therefore reuses 0x2002
    // but gets key 6: an index is recycled, a key is not while a larger one exists.
    ASSERT_EQ(swMssidDelConfigByKey(stored(k2g, "c").key), 0);
    MssidConfig f = add(k2g, "f");
    EXPECT_EQ(f.vapID, 0x2002) << "a freed index is given first";
    EXPECT_EQ(f.key, 6u) << "largest key plus one";
    std::vector<uint8_t> buf(mssidTableBytes(8));
    auto *t = reinterpret_cast<MssidTable *>(buf.data());
    // The table call takes a radio index, not a radio ID: 0 is the first radio, and
    // RADIO_ALL_NUM() asks for the records of both. The remaining rows are a, b, d, e, with f in
    // row 4.
    ASSERT_EQ(swMssidGetTable(0, t), 0);
    ASSERT_EQ(t->ssid_num, 5);
    EXPECT_STREQ(t->ssid[4].essid, "f") << "the record goes to the end";
    EXPECT_EQ(t->ssid[5].key, 0u);
    add(k5g, "g");
    std::vector<uint8_t> all(mssidTableBytes(16));
    auto *a = reinterpret_cast<MssidTable *>(all.data());
    ASSERT_EQ(swMssidGetTable(RADIO_ALL_NUM(), a), 0);
    ASSERT_EQ(a->ssid_num, 6);
    EXPECT_STREQ(a->ssid[5].essid, "g");
    MssidConfig byKey{};
    EXPECT_EQ(swMssidGetConfigByKey(&byKey), -1) << "key 0 is never looked up";
}

TEST_F(MssidTest, KeyWrapsAndGivenKeysAreUnique) {
    MssidConfig big = fresh(k2g, "big");
    // The largest key plus one wraps to 0 in 32 bits. Key 0 marks a free slot, so the next SSID
    // gets 1 instead.
    big.key = 0xFFFFFFFFu;
    ASSERT_EQ(swMssidAddConfig(&big), 0);
    EXPECT_EQ(add(k2g, "next").key, 1u);
    MssidConfig dup = fresh(k5g, "dup");
    // Key 1 belongs to an SSID of the 2.4 GHz radio, yet the 5 GHz add is refused: keys are unique
    // over both radios.
    dup.key = 1;
    EXPECT_EQ(swMssidAddConfig(&dup), -1) << "a key already in use";
    EXPECT_EQ(swMssidEssidExist(k5g, "dup"), 0);
    MssidConfig zero = stored(k2g, "next");
    zero.key = 0;
    // Called on the store layer directly, since the rule has to hold there and not only in the
    // checks above it.
    EXPECT_EQ(ucMssidSetConfig(&zero), -1) << "key 0 would write the free slots";
}

TEST_F(MssidTest, NinthSsidOfARadioFailsAtTheIndexAndLeavesTheStore) {
    // s0 to s7 take the eight indexes of the radio.
    for (int i = 0; i < 8; ++i) add(k2g, std::string("s").append(std::to_string(i)).c_str());
    clearRecords();
    MssidConfig c = fresh(k2g, "s8");
    EXPECT_EQ(swMssidAddConfig(&c), -1);
    // Two log entries and no driver step: the index is taken before the radio is touched, so a
    // full radio costs its clients no interruption.
    EXPECT_EQ(steps(), (Steps{"log 0x40D10028", "log 0x20D10008"}));
    EXPECT_EQ(swMssidEssidExist(k2g, "s8"), 0);
}

// ---- validation ----

struct ValidCase {
    const char *what;
    // Alters one fresh, valid record, so the result depends on this change alone.
    std::function<void(MssidConfig &)> change;
    int valid;
};

// Most limits are tested on both sides: VLAN 4094 passes and 4095 fails, a rekey time of 30 passes
// and 29 fails. A 64-character PSK is a raw key and must be hex, whereas a shorter one is a
// passphrase of at least 8 characters. Line breaks are refused in names and keys, because a value
// printed as a configuration line could otherwise start a second command.
TEST_F(MssidTest, ValidationRules) {
    const std::vector<ValidCase> cases = {
        {"32-character name", [](MssidConfig &c) { std::memset(c.essid, 'n', 32); }, 1},
        {"empty name", [](MssidConfig &c) { c.essid[0] = 0; }, 0},
        {"name with a line break", [](MssidConfig &c) { std::strcpy(c.essid, "a\nb"); }, 0},
        {"vlan 4094", [](MssidConfig &c) { c.vlan = 4094; }, 1},
        {"vlan 4095", [](MssidConfig &c) { c.vlan = 4095; }, 0},
        {"psk 63 any", [](MssidConfig &c) { psk(c, std::string(63, ' ').c_str()); }, 1},
        {"psk 64 hex", [](MssidConfig &c) { psk(c, std::string(64, 'a').c_str()); }, 1},
        {"psk 64 not hex", [](MssidConfig &c) { psk(c, std::string(64, 'z').c_str()); }, 0},
        {"psk 7", [](MssidConfig &c) { psk(c, "1234567"); }, 0},
        {"psk with a line break", [](MssidConfig &c) { psk(c, "12345678\nstatus enable"); }, 0},
        {"psk rekey 29", [](MssidConfig &c) { psk(c, "12345678"), c.security.psk.rekey = 29; }, 0},
        {"psk rekey 30", [](MssidConfig &c) { psk(c, "12345678"), c.security.psk.rekey = 30; }, 1},
        {"psk bad cipher", [](MssidConfig &c) { psk(c, "12345678", 4); }, 0},
        {"radius 223.255.255.254", [](MssidConfig &c) {
             // The address is an integer with the first octet on top: 0xDF is 223, so this is the
             // last usable address below multicast. The secret is valid in all the RADIUS cases,
             // which leaves the field under test as the only reason for a refusal.
             c.security.type = 2, c.security.radius.server = 0xDFFFFFFE;
             std::strcpy(c.security.radius.secret, "secret99");
         }, 1},
        {"radius 127.0.0.1", [](MssidConfig &c) {
             // 0x7F is 127, the loopback net, where no RADIUS server can be reached.
             c.security.type = 2, c.security.radius.server = 0x7F000001;
             std::strcpy(c.security.radius.secret, "secret99");
         }, 0},
        {"radius 224.0.0.1", [](MssidConfig &c) {
             // 0xE0 is 224, the first multicast octet, just above the accepted address.
             c.security.type = 2, c.security.radius.server = 0xE0000001;
             std::strcpy(c.security.radius.secret, "secret99");
         }, 0},
        {"radius port 65536", [](MssidConfig &c) {
             // One more than a 16-bit port can hold; the field is wide enough to keep 65536, so
             // the range check sees it instead of a 0.
             c.security.type = 2, c.security.radius.server = 0x0A000001, c.security.radius.port = 65536;
             std::strcpy(c.security.radius.secret, "secret99");
         }, 0},
        {"radius rekey 8640001", [](MssidConfig &c) {
             c.security.type = 2, c.security.radius.server = 0x0A000001, c.security.radius.rekey = 8640001;
             std::strcpy(c.security.radius.secret, "secret99");
         }, 0},
        {"wep hex 10", [](MssidConfig &c) {
             // The three values are format, length in key bytes and text. In format 1 the text is
             // hex, two digits a byte, so 10 digits match length 5.
             c.security.type = 1, c.security.wep.keys[0] = {1, 5, "0123456789"};
         }, 1},
        {"wep ascii given 10", [](MssidConfig &c) {
             // The same text in format 2 is ASCII, one character a byte: length 5 needs 5
             // characters, and 10 are given.
             c.security.type = 1, c.security.wep.keys[0] = {2, 5, "0123456789"};
         }, 0},
        {"wep ascii 13", [](MssidConfig &c) {
             c.security.type = 1, c.security.wep.keys[0] = {2, 13, "abcdefghijklm"};
         }, 1},
        {"wep 16 bytes", [](MssidConfig &c) {
             // The text matches its length of 16, so it is the key size itself that is refused; 5
             // and 13 are accepted.
             c.security.type = 1, c.security.wep.keys[0] = {2, 16, "abcdefghijklmnop"};
         }, 0},
        {"wep default key 4", [](MssidConfig &c) { c.security.type = 1, c.security.wep.default_key = 4; }, 0},
        {"security type 4", [](MssidConfig &c) { c.security.type = 4; }, 0},
    };
    for (const auto &tc : cases) {
        // A new record for every case, so one change cannot leak into the next.
        MssidConfig c = fresh(k2g, "v");
        tc.change(c);
        EXPECT_EQ(swMssidConfigValid(&c), tc.valid) << tc.what;
    }
}

TEST_F(MssidTest, WepAndTkipAgainstTheRadioModeAndOneWepPerRadio) {
    RadioConfig r{};
    r.radioID = k5g;
    // Read first, so that the write below changes the mode and keeps the other fields.
    ASSERT_EQ(swRadioGetConfig(&r), 0);
    r.mode = RADIO_MODE_11NAC;
    // Puts the mode into the radio store, where the SSID validation finds it.
    ASSERT_EQ(ucRadioSetConfig(&r), 0);
    MssidConfig c = fresh(k5g, "t");
    psk(c, "12345678", 2);
    EXPECT_EQ(swMssidConfigValid(&c), 0) << "TKIP in 802.11n/ac";
    psk(c, "12345678", 3);
    EXPECT_EQ(swMssidConfigValid(&c), 1);
    psk(c, "12345678", 1);
    EXPECT_EQ(swMssidConfigValid(&c), 1);
    EXPECT_EQ(swMssidWepTkipIsSet(k2g), 0);
    add(k2g, "w1", [](MssidConfig &c) { c.security.type = 1; });
    EXPECT_EQ(swMssidWepTkipIsSet(k2g), 1);
    // The answer has three values: 1 when set, 0 when not, -1 for an unknown radio. A caller that
    // only tests for non-zero would take the error for a yes.
    EXPECT_EQ(swMssidWepTkipIsSet(0x30), -1);
    MssidConfig second = fresh(k2g, "w2");
    // w2 is valid apart from w1 being there: the rule looks at the other SSIDs of the radio.
    second.security.type = 1;
    EXPECT_EQ(swMssidConfigValid(&second), 0) << "a second WEP SSID on the radio";
    // The record being changed must not count against itself, otherwise a WEP SSID could never be
    // edited.
    EXPECT_EQ(set(k2g, "w1", [](MssidConfig &c) { c.isolation = 1; }), 0) << "the WEP SSID itself";
}

// ---- sequences ----

const Steps kAddFirst = {
    "log 0x70D20027", "wlconf eth1 down",
    "wl0_bss_enabled=1", "wl0_radio=1", "wl0_mode=ap",                            // BSS on
    "wl0_bss_enabled=1", "wl0_radio=1", "wl0_mode=ap", "wl0_ssid=alpha", "wl0_closed=0", "wl0_ap_isolate=0",
    "wl0_auth=0", "wl0_akm=", "wl0_wep=disabled", "log 0x60D10022", "ev42 op4 alpha", "ev43 op7 alpha",
    "wlconf eth1 up 2>/dev/null", "wl -i eth1 bss up", "ifconfig eth1 up", "lan1_ifname=br1",
    "lan1_ifnames=wl0.1 wl0.2 wl0.3 wl1.1 wl1.2 wl1.3 eth1", kAuth, "killall nas", "killall eapd", "eapd", "nas",
    "wlconf eth1 start", "wl -i eth1 probsup 0", "ev41 op0 alpha", "log 0x50D10007",
};

// The first SSID has index 0 and so uses eth1 and the plain wl0 names; later ones use wl0.1 and
// up. The settings are written while the radio is down. After it is up the SSID is bridged, the
// authentication daemons restart and the radio is started. Event 41 comes last, so its subscribers
// hear of an SSID that is already running.
TEST_F(MssidTest, AddBringsTheSsidOnTheAirInDriverOrder) {
    add(k2g, "alpha");
    EXPECT_EQ(steps(), kAddFirst);
    EXPECT_EQ(stored(k2g, "alpha").status, 1u);
    EXPECT_STREQ(stored(k2g, "alpha").bssif, "eth1");
}

// A failure at each driver step of the full apply rolls the add back.
TEST_F(MssidTest, AddRollsBackAtEachFailingDriverStep) {
    // The keys follow the order in which the apply writes them, so each round fails one stage
    // later and has more to undo.
    for (const char *key : {"wl0_bss_enabled", "wl0_ssid", "wl0_closed", "wl0_ap_isolate", "wl0_auth"}) {
        clearRecords();
        nvram_test::setFailingKey(key);
        MssidConfig c = fresh(k2g, "alpha");
        // With a portal and an access list set, the announcements are op3 and op6. Without them
        // they would be op4 and op7 from the start and could not be told from the withdrawals.
        c.portal = 1;
        std::strcpy(c.accessCtrlName, "staff");
        EXPECT_EQ(swMssidAddConfig(&c), -1) << key;
        nvram_test::setFailingKey("");
        Steps s = steps();
        ASSERT_GE(s.size(), 8u) << key;
        // When the very first write fails, the BSS was never switched on, so there is no single
        // BSS-off step to expect and no binding to withdraw.
        if (std::string(key) != "wl0_bss_enabled") {
            EXPECT_EQ(only(s, {"wl0_bss_enabled=0"}).size(), 1u) << key << ": BSS off";
        }
        // The radio completes its down, up and start cycle even when the add fails; stopping
        // halfway would leave the other SSIDs of the radio off the air.
        EXPECT_EQ(only(s, {"wlconf", "sleep"}),
                  (Steps{"wlconf eth1 down", "wlconf eth1 up 2>/dev/null", "sleep", "wlconf eth1 start"}))
            << key;
        EXPECT_EQ(s.back(), "log 0x20D10008") << key;
        // No event 41, because subscribers must not learn of an SSID that never reached the store.
        EXPECT_EQ(only(s, {"ev41"}).size(), 0u) << key;
        if (std::string(key) != "wl0_bss_enabled") {
            EXPECT_EQ(only(s, {"ev42", "ev43"}), (Steps{"ev42 op3 alpha", "ev43 op6 alpha acl staff", "ev42 op4 alpha",
                                                        "ev43 op7 alpha"}))
                << key << ": the bindings announced by the full apply are withdrawn";
        }
        EXPECT_EQ(swMssidEssidExist(k2g, "alpha"), 0) << key;
    }
    // Five adds failed, and still index 0 is free: a failed add must release its index, or the
    // radio would run out of its eight.
    EXPECT_EQ(add(k2g, "alpha").vapID, 0x2000) << "the failed adds gave their index back";
}

TEST_F(MssidTest, AddRefusesAnInvalidRecordAndAnExistingName) {
    add(k2g, "alpha");
    clearRecords();
    MssidConfig same = fresh(k2g, "alpha");
    EXPECT_EQ(swMssidAddConfig(&same), -1);
    // The refusal comes before the radio is taken down. The first log code tells the reason, here
    // the existing name; the second closes every failed add.
    EXPECT_EQ(steps(), (Steps{"log 0x30D10029", "log 0x20D10008"}));
    clearRecords();
    MssidConfig bad = fresh(k2g, "bad");
    bad.vlan = 5000;
    EXPECT_EQ(swMssidAddConfig(&bad), -1);
    // Same closing code, but the first now stands for an invalid record.
    EXPECT_EQ(steps(), (Steps{"log 0x30D10003", "log 0x20D10008"}));
    // Names are unique within a radio only; equal names on both radios are what band steering
    // relies on.
    EXPECT_EQ(add(k5g, "alpha").radioID, k5g) << "the same name on the other band";
}

TEST_F(MssidTest, SetOfAnEnabledSsidRenamesMovesAndSecuresInOrder) {
    add(k2g, "alpha");
    add(k2g, "beta");
    clearRecords();
    ASSERT_EQ(set(k2g, "beta", [](MssidConfig &c) {
                  std::strcpy(c.essid, "gamma");
                  c.vlan = 5;
                  // Blanks and quotes in the key must survive the way to the driver and the store
                  // unquoted and uncut; the stored key is compared below.
                  psk(c, "pass word \"x\"");
                  c.security.psk.rekey = 600;
              }),
              0);
    // Bridge and daemon steps are left out. beta is the second SSID, so its own names begin with
    // wl0.1.
    Steps s = only(steps(), {"wlconf", "wl -i wl0.1 bss", "ifconfig", "wl0.1_ssid", "wl0.1_akm", "ev", "log", "sleep",
                             "wl -i wl0.1 probsup"});
    // The whole radio goes down, but only the BSS of the changed SSID is taken down and up by
    // name. Event 41 op1 carries the new and the old name, so a subscriber that keeps records by
    // name can move them.
    EXPECT_EQ(s, (Steps{"wlconf eth1 down", "wl -i wl0.1 bss down", "ifconfig wl0.1 down", "wl0.1_ssid=gamma",
                        "ev41 op1 gamma <- beta", "log 0x60D20013", "wl0.1_akm=psk psk2", "log 0x60D40024",
                        "log 0x60D20018", "wlconf eth1 up 2>/dev/null", "wl -i wl0.1 bss up", "ifconfig wl0.1 up",
                        "sleep", "wlconf eth1 start", "wl -i wl0.1 probsup 0"}));
    MssidConfig g = stored(k2g, "gamma");
    EXPECT_EQ(g.vlan, 5);
    EXPECT_STREQ(g.security.psk.key, "pass word \"x\"");
}

TEST_F(MssidTest, SetOfTheDescriptionAloneTouchesNoDriver) {
    add(k2g, "alpha");
    clearRecords();
    ASSERT_EQ(set(k2g, "alpha", [](MssidConfig &c) { std::strcpy(c.description, "lobby"); }), 0);
    // "wl0" matches the driver variables of every SSID on this radio, so the empty list means that
    // no setting was written. The description lives in the store alone, and the clients stay
    // connected.
    EXPECT_EQ(only(steps(), {"wlconf", "wl0", "ev", "log"}), Steps{});
    EXPECT_STREQ(stored(k2g, "alpha").description, "lobby");
}

TEST_F(MssidTest, SetRefusesARenameOntoANameTheRadioHas) {
    add(k2g, "alpha");
    add(k2g, "beta");
    clearRecords();
    EXPECT_EQ(set(k2g, "beta", [](MssidConfig &c) { std::strcpy(c.essid, "alpha"); }), -1);
    // The closing code of a failed set differs from that of a failed add; the first code, for an
    // existing name, is the same.
    EXPECT_EQ(steps(), (Steps{"log 0x30D10029", "log 0x20D10026"}));
    EXPECT_EQ(swMssidEssidExist(k2g, "beta"), 1);
}

// The driver refusing the new security leaves the old one in the driver and
// in the store, and the SSID in its bridge.
TEST_F(MssidTest, SetWhoseSecurityFailsKeepsTheStoredSecurity) {
    add(k2g, "alpha");
    add(k2g, "beta", [](MssidConfig &c) { psk(c, "oldpassword"); });
    clearRecords();
    // Only the key write is refused. It stays refused until the set has returned, so the rollback
    // runs under the same condition.
    nvram_test::setFailingKey("wl0.1_wpa_psk");
    EXPECT_EQ(set(k2g, "beta", [](MssidConfig &c) { psk(c, "newpassword"), c.vlan = 7; }), -1);
    nvram_test::setFailingKey("");
    Steps s = steps();
    EXPECT_EQ(s.back(), "log 0x20D10026");
    EXPECT_EQ(nvram_safe_get("wl0.1_wpa_psk"), std::string("oldpassword"));
    MssidConfig b = stored(k2g, "beta");
    EXPECT_STREQ(b.security.psk.key, "oldpassword");
    // The VLAN was changed in the same call and was valid, but a set is stored as a whole or not
    // at all.
    EXPECT_EQ(b.vlan, 1);
}

// A failure at each driver step of the changed-field apply: the driver goes
// back to the stored record, which stays as it was.
TEST_F(MssidTest, SetRollsBackAtEachFailingDriverStep) {
    add(k2g, "alpha");
    add(k2g, "beta", [](MssidConfig &c) { psk(c, "oldpassword"); });
    // Again in write order: with the last key, the name, broadcast and isolation have already
    // reached the driver and must be taken back.
    for (const char *key : {"wl0.1_ssid", "wl0.1_closed", "wl0.1_ap_isolate", "wl0.1_auth", "wl0.1_wpa_psk"}) {
        clearRecords();
        nvram_test::setFailingKey(key);
        // Every field with a tested key gets a new value at once, so any value that is not rolled
        // back shows in the checks below.
        EXPECT_EQ(set(k2g, "beta", [](MssidConfig &c) {
                      std::strcpy(c.essid, "gamma");
                      c.broadcast = 0, c.isolation = 1, c.vlan = 9;
                      psk(c, "newpassword");
                  }),
                  -1)
            << key;
        nvram_test::setFailingKey("");
        Steps s = steps();
        EXPECT_EQ(s.back(), "log 0x20D10026") << key;
        // Exactly once: the failed pass must not bring the BSS up with half-changed settings, and
        // the rollback must not leave it down.
        EXPECT_EQ(only(s, {"wl -i wl0.1 bss up"}).size(), 1u) << key << ": back on the air";
        EXPECT_EQ(nvram_safe_get("wl0.1_ssid"), std::string("beta")) << key;
        EXPECT_EQ(nvram_safe_get("wl0.1_closed"), std::string("0")) << key;
        EXPECT_EQ(nvram_safe_get("wl0.1_ap_isolate"), std::string("0")) << key;
        EXPECT_EQ(nvram_safe_get("wl0.1_wpa_psk"), std::string("oldpassword")) << key;
        MssidConfig b = stored(k2g, "beta");
        EXPECT_STREQ(b.security.psk.key, "oldpassword") << key;
        EXPECT_EQ(b.vlan, 1) << key;
    }
}

// A disabled SSID is in no bridge, and Disable tore its VLAN down: a set that
// enables it again bridges it into the new VLAN.
TEST_F(MssidTest, SetOfADisabledSsidBridgesItAnew) {
    // alpha only takes index 0, so that beta is a virtual interface, wl0.1.
    add(k2g, "alpha");
    add(k2g, "beta", [](MssidConfig &c) { c.vlan = 5; });
    MssidConfig b = stored(k2g, "beta");
    ASSERT_EQ(swMssidDisable(&b), 0);
    clearRecords();
    // Status and VLAN change together, so the bridge has to be built for VLAN 6; the old VLAN 5
    // was already taken down by the disable.
    ASSERT_EQ(set(k2g, "beta", [](MssidConfig &c) { c.status = 1, c.vlan = 6; }), 0);
    EXPECT_EQ(only(steps(), {"wl0.1_bss_enabled"}), (Steps{"wl0.1_bss_enabled=1"}));
    clearRecords();
    b = stored(k2g, "beta");
    ASSERT_EQ(swMssidDisable(&b), 0);
    clearRecords();
    ASSERT_EQ(set(k2g, "beta", [](MssidConfig &c) { c.vlan = 8; }), 0) << "stays disabled";
    // The radio still cycles to take in the change, but there is no "bss up" for wl0.1: a set must
    // not put a disabled SSID on the air.
    EXPECT_EQ(only(steps(), {"wlconf", "wl -i wl0.1 bss"}),
              (Steps{"wlconf eth1 down", "wl -i wl0.1 bss down", "wlconf eth1 up 2>/dev/null",
                     "wlconf eth1 start"}));
}

TEST_F(MssidTest, EnableAndDisableSequences) {
    add(k2g, "alpha");
    // The values are enable, up and down, the same order in which the driver command takes its
    // limits: 300 900.
    add(k2g, "beta", [](MssidConfig &c) { c.rateLimit = {1, 300, 900}; });
    MssidConfig b = stored(k2g, "beta");
    clearRecords();
    ASSERT_EQ(swMssidEnable(&b), 0);
    // Only the success entry is logged. Enabling twice is no error and must not cycle the radio,
    // which would drop its clients.
    EXPECT_EQ(steps(), Steps{"log 0x60D10011"}) << "already enabled";
    clearRecords();
    ASSERT_EQ(swMssidDisable(&b), 0);
    // Disable has no "wlconf eth1 up"; the start after the wait ends the cycle. The probe response
    // permission is then set anew for both SSIDs, since a change of one can alter which pairs
    // match.
    EXPECT_EQ(only(steps(), {"wlconf", "wl -i", "sleep", "log"}),
              (Steps{"wlconf eth1 down", "wl -i wl0.1 bss down", "sleep", "wlconf eth1 start",
                     "wl -i eth1 probsup 0", "wl -i wl0.1 probsup 0", "log 0x20D10012"}));
    clearRecords();
    ASSERT_EQ(swMssidDisable(&b), 0);
    EXPECT_EQ(steps(), Steps{"log 0x20D10012"}) << "already disabled: nothing stored";
    clearRecords();
    ASSERT_EQ(swMssidEnable(&b), 0);
    // The bandwidth limits come after the start, as the last driver step, and are written again at
    // each enable rather than assumed to have survived the disable.
    EXPECT_EQ(only(steps(), {"wlconf", "wl -i", "wl0.1_bss_enabled", "sleep", "log"}),
              (Steps{"wlconf eth1 down", "wl0.1_bss_enabled=1", "wlconf eth1 up 2>/dev/null", "wl -i wl0.1 bss up",
                     "sleep", "wlconf eth1 start", "wl -i eth1 probsup 0", "wl -i wl0.1 probsup 0",
                     "wl -i wl0.1 bandwidth 300 900", "log 0x61540002", "log 0x60D10011"}));
    EXPECT_EQ(stored(k2g, "beta").status, 1u);
}

// The boot replay's SSID blocks: each "status enable" is checked, saved and
// logged at its line, and each radio goes down and up once after the last
// block, with every SSID enabled on it.
class MssidReplayTest : public MssidTest {
protected:
    // Ends a replay that a failed assertion left open, before the base fixture is torn down, so
    // pending enables cannot reach the next test. After a test that has ended its replay itself,
    // the second call finds nothing to do.
    void TearDown() override {
        bootReplayDone();
        MssidTest::TearDown();
    }
    // A block as the replay runs it: the SSID made by its first line, then "status enable".
    static void block(uint8_t radioID, const char *name, const std::function<void(MssidConfig &)> &f = {}) {
        // The line only tells the replay that an SSID block begins; its name is x for every block,
        // and the SSID is made by the calls below.
        bootReplayLine("ssid x dot11radio 1/0/1");
        MssidConfig c{};
        c.radioID = radioID;
        std::strcpy(c.essid, name);
        // The CLI add leaves the SSID disabled, which is what lets the CLI set below change its
        // fields.
        ASSERT_EQ(swMssidCliAddConfig(&c), 0) << name;
        if (f) {
            c = stored(radioID, name);
            f(c);
            ASSERT_EQ(swMssidCliSetConfig(&c), 0) << name;
        }
        // Read again, because the add and the set have filled in or changed fields of the stored
        // record.
        c = stored(radioID, name);
        ASSERT_EQ(swMssidEnable(&c), 0) << name;
        // Settling inside the SSID blocks does not cycle the radios yet. That happens at the first
        // line of another kind or when the replay ends.
        bootReplaySettle();
    }
};

TEST_F(MssidReplayTest, EnablesOfTwoSsidsPerRadioCycleEachRadioOnceAfterTheLastBlock) {
    bootReplayBegin();
    block(k2g, "alpha");
    block(k2g, "beta", [](MssidConfig &c) { c.rateLimit = {1, 300, 900}; });
    block(k5g, "gamma");
    block(k5g, "delta");
    // Taken before the settle point, to show that the enables so far have reached only the store
    // and the log.
    Steps atLines = steps();
    EXPECT_EQ(only(atLines, {"wlconf", "wl -i", "sleep", "br_", "log 0x6154"}), Steps{})
        << "no radio, BSS, bridge or bandwidth step before the settle point";
    EXPECT_EQ(std::count(atLines.begin(), atLines.end(), "log 0x60D10011"), 4) << "each line logs its enable";
    for (const char *name : {"alpha", "beta"}) EXPECT_EQ(stored(k2g, name).status, 1u) << name;
    for (const char *name : {"gamma", "delta"}) EXPECT_EQ(stored(k5g, name).status, 1u) << name;
    clearRecords();
    // The first line that is not an SSID line: here the four pending enables are carried out.
    bootReplayLine("portal auth-type local-account x");
    // Radio by radio: down, BSS on for its SSIDs, the list of virtual interfaces, up, then each
    // BSS up. Both radios share one wait and are started after it; permissions and bandwidth
    // follow for the four SSIDs. Four separate enables would cost four waits and two cycles for
    // each radio.
    EXPECT_EQ(only(steps(), {"wlconf", "wl -i", "wl0", "wl1", "sleep", "br_", "log 0x6154"}),
              (Steps{"wlconf eth1 down", "wl0_bss_enabled=1", "wl0_radio=1", "wl0_mode=ap", "wl0.1_bss_enabled=1",
                     "wl0.1_radio=1", "wl0.1_mode=ap", "wl0_vifs= wl0.1", "wlconf eth1 up 2>/dev/null",
                     "wl -i eth1 bss up", "wl -i wl0.1 bss up", "wlconf eth2 down", "wl1_bss_enabled=1", "wl1_radio=1",
                     "wl1_mode=ap", "wl1.1_bss_enabled=1", "wl1.1_radio=1", "wl1.1_mode=ap", "wl1_vifs= wl1.1",
                     "wlconf eth2 up 2>/dev/null", "wl -i eth2 bss up", "wl -i wl1.1 bss up", "sleep",
                     "wlconf eth1 start", "wlconf eth2 start", "wl -i eth1 probsup 0", "wl -i wl0.1 probsup 0",
                     "wl -i eth2 probsup 0", "wl -i wl1.1 probsup 0", "wl -i eth1 bandwidth 0 0", "log 0x61540002",
                     "wl -i wl0.1 bandwidth 300 900", "log 0x61540002", "wl -i eth2 bandwidth 0 0", "log 0x61540002",
                     "wl -i wl1.1 bandwidth 0 0", "log 0x61540002"}));
    clearRecords();
    // The pending list was emptied by the line above, so neither this call nor the end of the
    // replay may cycle a radio again.
    bootReplaySettle();
    bootReplayDone();
    EXPECT_EQ(only(steps(), {"wlconf", "wl -i"}), Steps{}) << "once";
}

TEST_F(MssidReplayTest, AnSsidDisabledOrDeletedByALaterLineIsLeftOut) {
    bootReplayBegin();
    block(k2g, "alpha");
    block(k2g, "beta");
    block(k5g, "gamma");
    bootReplayLine("ssid beta dot11radio 1/0/1");
    MssidConfig b = stored(k2g, "beta");
    // Both SSIDs still have a pending enable at this point; the later line must win over it.
    ASSERT_EQ(swMssidDisable(&b), 0);
    ASSERT_EQ(swMssidDelConfigByEssid(k5g, "gamma"), 0);
    bootReplaySettle();
    // Drops the steps that the disable and the delete made themselves, which leaves only the
    // delayed cycle to compare.
    clearRecords();
    bootReplayDone();
    const Steps s = steps();
    // eth2 is missing altogether: its only SSID is gone, so there is no reason to cycle it. On
    // eth1 only alpha comes up; the disabled beta still gets its permission reset, but no BSS and
    // no bandwidth step.
    EXPECT_EQ(only(s, {"wlconf", "wl -i", "sleep"}),
              (Steps{"wlconf eth1 down", "wlconf eth1 up 2>/dev/null", "wl -i eth1 bss up", "sleep", "wlconf eth1 start",
                     "wl -i eth1 probsup 0", "wl -i wl0.1 probsup 0", "wl -i eth1 bandwidth 0 0"}));
    EXPECT_EQ(stored(k2g, "beta").status, 0u);
}

TEST_F(MssidTest, DeleteTakesTheSsidOffTheAirThenOutOfTheStore) {
    add(k2g, "alpha");
    MssidConfig b = add(k2g, "beta");
    clearRecords();
    ASSERT_EQ(swMssidDelConfigByKey(b.key), 0);
    // Event 41 op2 follows the driver steps, so subscribers hear of the removal when the SSID is
    // off the air already.
    EXPECT_EQ(only(steps(), {"wlconf", "wl -i wl0.1", "wl0.1_bss_enabled", "sleep", "ev", "log"}),
              (Steps{"wlconf eth1 down", "wl -i wl0.1 bss down", "wl0.1_bss_enabled=0",
                     "wlconf eth1 up 2>/dev/null", "sleep", "wlconf eth1 start", "ev41 op2 beta", "log 0x50D10009"}));
    EXPECT_EQ(swMssidEssidExist(k2g, "beta"), 0);
    clearRecords();
    // A second delete finds no record. Deleting by key and by name fail with the same log code,
    // and neither takes the radio down.
    EXPECT_EQ(swMssidDelConfigByKey(b.key), -1);
    EXPECT_EQ(swMssidDelConfigByEssid(k2g, "nobody"), -1);
    EXPECT_EQ(only(steps(), {"wlconf", "log"}), (Steps{"log 0x20D10010", "log 0x20D10010"}));
    clearRecords();
    // alpha has index 0, so its switch is the plain wl0 name. If the record went while the BSS
    // stayed on, the SSID would keep running with nothing left to manage it.
    nvram_test::setFailingKey("wl0_bss_enabled");
    EXPECT_EQ(swMssidDelConfigByEssid(k2g, "alpha"), -1) << "BSS off failed";
    nvram_test::setFailingKey("");
    EXPECT_EQ(swMssidEssidExist(k2g, "alpha"), 1) << "the record stays";
}

TEST_F(MssidTest, CliAddAndSetWriteTheDriverWithoutARadioCycle) {
    MssidConfig c{};
    c.radioID = k2g;
    std::strcpy(c.essid, "cli");
    ASSERT_EQ(swMssidCliAddConfig(&c), 0);
    Steps s = steps();
    // The CLI path does not interrupt the radio: nothing is taken down, there is no wait and no
    // interface command.
    EXPECT_EQ(only(s, {"wlconf", "sleep", "wl -i"}), Steps{});
    // The add writes its settings with the BSS switched on and then switches it off again, so a
    // new CLI SSID waits for "status enable". Bindings and event 41 are announced all the same.
    EXPECT_EQ(only(s, {"wl0_bss_enabled", "ev", "log"}),
              (Steps{"log 0x70D20027", "wl0_bss_enabled=1", "wl0_bss_enabled=0", "log 0x60D10022", "ev42 op4 cli",
                     "ev43 op7 cli", "ev41 op0 cli", "log 0x50D10007"}));
    MssidConfig st = stored(k2g, "cli");
    EXPECT_EQ(st.status, 0u);
    clearRecords();
    st.isolation = 1;
    ASSERT_EQ(swMssidCliSetConfig(&st), 0);
    // On a disabled SSID the set writes just the one changed value, without a radio cycle.
    EXPECT_EQ(steps(), (Steps{"wl0_ap_isolate=1", "log 0x60D10016"}));
    MssidConfig on = stored(k2g, "cli");
    ASSERT_EQ(swMssidEnable(&on), 0);
    // The stored isolation is 1, so this is a real driver change, which the CLI path refuses while
    // the SSID is enabled.
    on.isolation = 0;
    clearRecords();
    EXPECT_EQ(swMssidCliSetConfig(&on), -1) << "enabled";
    EXPECT_EQ(steps(), Steps{"log 0x20D10026"});
    // Read again to drop the refused isolation change; the description is then the only
    // difference, and it needs no driver step.
    on = stored(k2g, "cli");
    std::strcpy(on.description, "hall");
    EXPECT_EQ(swMssidCliSetConfig(&on), 0) << "the description alone";
}

TEST_F(MssidTest, BandSteeringPermissionFollowsEqualNamesAndSecurity) {
    add(k2g, "same", [](MssidConfig &c) { psk(c, "password1"); });
    add(k5g, "same", [](MssidConfig &c) { psk(c, "password1"); });
    // The second add completes the pair: same name and same key on both radios, so a client can be
    // steered from one to the other. Only the last command is compared, as the first add had no
    // partner yet.
    EXPECT_EQ(only(steps(), {"wl -i eth1 probsup", "wl -i eth2 probsup"}).back(), "wl -i eth2 probsup 1");
    clearRecords();
    ASSERT_EQ(set(k5g, "same", [](MssidConfig &c) { psk(c, "password2"); }), 0);
    // A changed key on one radio ends the match for both, so the permission is withdrawn on eth1
    // too, although its SSID was not touched.
    EXPECT_EQ(only(steps(), {"wl -i eth1 probsup", "wl -i eth2 probsup"}),
              (Steps{"wl -i eth1 probsup 0", "wl -i eth2 probsup 0"}));
}

TEST_F(MssidTest, AccessControlEntryEventsRebindAndUnbind) {
    add(k2g, "alpha", [](MssidConfig &c) { std::strcpy(c.accessCtrlName, "staff"); });
    clearRecords();
    AccessCtrlEntryEvent ev{};
    // Type 2 renames an access list: SSIDs refer to it by name, so their records must follow, and
    // the binding is announced again under the new name.
    ev.type = 2;
    std::strcpy(ev.name, "staff");
    std::strcpy(ev.newName, "crew");
    notify_call(NOTIFY_ACCESS_CTRL_ENTRY, &ev, sizeof ev);
    EXPECT_STREQ(stored(k2g, "alpha").accessCtrlName, "crew");
    EXPECT_EQ(only(steps(), {"ev43", "wlconf eth1 down"}), (Steps{"wlconf eth1 down", "ev43 op6 alpha acl crew"}));
    clearRecords();
    // Type 1 removes the list. The event now has to carry the name crew, since that is what the
    // record holds after the rename.
    ev.type = 1;
    std::strcpy(ev.name, "crew");
    notify_call(NOTIFY_ACCESS_CTRL_ENTRY, &ev, sizeof ev);
    EXPECT_STREQ(stored(k2g, "alpha").accessCtrlName, "");
    EXPECT_EQ(only(steps(), {"ev43"}), Steps{"ev43 op7 alpha"});
}

TEST_F(MssidTest, ScheduleEventsMoveTheBssOnly) {
    // The receiver reads the simulated driver's BSS state back.
    routeWlToSim();
    add(k2g, "alpha");
    add(k2g, "beta");
    MssidConfig b = stored(k2g, "beta");
    ASSERT_EQ(swMssidDisable(&b), 0);
    clearRecords();
    ScheduleEventMsg ev{};
    // Type 0 takes the BSS of the named SSID down, type 3 brings it up; the SSID is found by its
    // name.
    ev.type = 0;
    std::strcpy(ev.u.ssid.essid, "alpha");
    notify_call(NOTIFY_SCHEDULE, &ev, sizeof ev);
    // A name that no SSID has is passed over without a step.
    std::strcpy(ev.u.ssid.essid, "nobody");
    notify_call(NOTIFY_SCHEDULE, &ev, sizeof ev);
    ev.type = 0;
    std::strcpy(ev.u.ssid.essid, "alpha");
    notify_call(NOTIFY_SCHEDULE, &ev, sizeof ev);  // already down: nothing
    ev.type = 3;
    notify_call(NOTIFY_SCHEDULE, &ev, sizeof ev);
    notify_call(NOTIFY_SCHEDULE, &ev, sizeof ev);  // already up: nothing
    Steps moved;
    // Merging equal neighbours leaves the changes of direction: one down and one up out of five
    // events.
    for (const auto &x : only(steps(), {"wl -i", "wlconf"}))
        if (moved.empty() || moved.back() != x) moved.push_back(x);  // the simulated tool journals each again
    // The disabled SSID stays off the air.
    EXPECT_EQ(moved, (Steps{"wl -i eth1 bss down", "wl -i eth1 bss up"}));
    // Neither event touched the stored status; a schedule moves the BSS and leaves the
    // configuration as the user set it.
    EXPECT_EQ(stored(k2g, "beta").status, 0u);
    runner_test::setHandler(nullptr);
}

// ---- bandwidth ----

TEST_F(MssidTest, BandwidthReachesOnlyAnEnabledSsid) {
    // Limits are given but switched off.
    MssidConfig a = add(k2g, "alpha", [](MssidConfig &c) { c.rateLimit = {0, 100, 200}; });
    clearRecords();
    EXPECT_EQ(swBandWidthCtrlSetByIfname(&a), 0);
    // With the limit off the driver gets 0 0, which clears an earlier limit, while the log entry
    // still prints the stored 100 and 200.
    EXPECT_EQ(steps(), (Steps{"wl -i eth1 bandwidth 0 0", "log 0x61540002"}));
    EXPECT_EQ(syslog_test::records().back().text, "Set Wireless limit alpha(2.4G) uplimit 100, downlimit 200 OK.");
    // Only this copy changes and the store still says enabled, so the function goes by the record
    // it is handed.
    a.status = 0;
    clearRecords();
    EXPECT_EQ(swBandWidthCtrlSetByIfname(&a), 0);
    EXPECT_EQ(steps(), Steps{});
}

TEST_F(MssidTest, BandwidthControllerItemIsStoredAndApplied) {
    add(k2g, "alpha");
    clearRecords();
    ZuxParamsHolder p;
    zux_param_set_jumbo_str(p, "bandWidthCtrlItem",
                            R"({"Enable":true,"downLimit":800,"upLimit":400,"radioId":0,"ssidName":"alpha"})");
    EXPECT_EQ(zux_test_call(2, "zux_velacs_bandWidthSet", p).rc, -1) << "handler registered by the bandwidth init";
    ASSERT_EQ(swBandWidthCtrlInit(), 0);
    EXPECT_EQ(zux_test_call(2, "zux_velacs_bandWidthSet", p).rc, 0);
    MssidConfig a = stored(k2g, "alpha");
    EXPECT_EQ(a.rateLimit.enable, 1u);
    EXPECT_EQ(a.rateLimit.up, 400u);
    // The driver takes the up limit first, so 400 comes before 800 although the item names
    // downLimit first. radioId 0 is the radio index, not the ID 0x20.
    EXPECT_EQ(only(steps(), {"wl -i eth1 bandwidth"}), Steps{"wl -i eth1 bandwidth 400 800"});
    ZuxParamsHolder q;
    zux_param_set_jumbo_str(q, "bandWidthCtrlItem", (R"({"enable":true,"downLimit":1,"upLimit":1,"radioId":0,"ssidName":")" +
                                                     std::string(32, 'x') + "\"}").c_str());
    EXPECT_EQ(zux_test_call(2, "zux_velacs_bandWidthSet", q).rc, -1) << "32-character name";
    ZuxParamsHolder r;
    // The radio indexes are 0 and 1, so 2 is the first invalid one; a check with "greater than the
    // count" would let it through.
    zux_param_set_jumbo_str(r, "bandWidthCtrlItem", R"({"enable":true,"downLimit":1,"upLimit":1,"radioId":2,"ssidName":"alpha"})");
    EXPECT_EQ(zux_test_call(2, "zux_velacs_bandWidthSet", r).rc, -1) << "radio index equal to the count";
}

}  // namespace

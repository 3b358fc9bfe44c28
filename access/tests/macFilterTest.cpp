// MAC filter against the simulated driver: the driver commands and list
// loads in journal order for binds, the switch, address changes and list
// deletion; the store's limits and ids; the SSID events; the command lines,
// listings and the replay of the running configuration.
#include <cjson/cJSON.h>

#include "access/swMacFilter.h"
#include "access/tests/accessTestUtil.h"

namespace {

using accesstest::associated;
using mssidtest::Steps;

// Builds on the station helper of the shared test utilities with a fixed signal of -50, so a test
// names a client by the last byte of its address alone.
wlsim::Station sta(uint8_t last) { return accesstest::station(last, -50); }

// Entry for address 02:00:00:00:00:<last>. With id 0 the store chooses the entry id and writes it
// back into the entry, which is why the tests pass it by pointer and read macAddrId afterwards.
MacFilterEntry mac(uint8_t last, uint32_t listId, uint32_t id = 0) {
    MacFilterEntry e{};
    e.macAddrId = id;
    e.listId = listId;
    e.mac[0] = 0x02;
    e.mac[5] = last;
    return e;
}

// Fixture with three SSIDs whose interfaces the expected texts rely on: Office on radio 0x20 is
// eth1, Guest on 0x20 is wl0.1 and Office on 0x50 is eth2. The order of the add calls in SetUp
// gives this mapping, so changing it breaks the command lists below.
class MacFilter : public accesstest::SsidCliTest {
protected:
    void SetUp() override {
        SsidCliTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // looked up here before the module is started on a half-built environment.
        if (HasFatalFailure()) return;
        ucMacFilter_test::reset();
        swMacFilterInit();
        add(0x20, "Office");
        add(0x20, "Guest");
        add(0x50, "Office");
        // Adding the SSIDs leaves driver commands and log records of its own. They are dropped
        // here so that a test's first look at driver() or codes() shows what the test itself
        // caused.
        clearRecords();
    }
    void TearDown() override {
        ucMacFilter_test::reset();
        SsidCliTest::TearDown();
    }
    // Driver tool commands (each once) and MAC list loads, in order.
    static Steps driver() {
        // Repeats are folded only when they directly follow each other. The same command with
        // something else in between appears again, so "mac none" sent for two separate reloads
        // stays visible as two steps. List loads are never folded.
        Steps out;
        for (const auto &e : journal::entries()) {
            if (e.kind == journal::Kind::Command && e.text.compare(0, 3, "wl ") == 0) {
                if (out.empty() || out.back() != e.text) out.push_back(e.text);
            } else if (e.kind == journal::Kind::Ioctl && e.text.find(" 70 ") != std::string::npos) {
                out.push_back(e.text);
            }
        }
        return out;
    }
    static std::vector<uint32_t> codes() {
        std::vector<uint32_t> out;
        for (const auto &r : syslog_test::records()) out.push_back(r.code);
        return out;
    }
    static MacFilterAssoc assoc(const char *ssid, int32_t radioId) {
        // Starts zeroed and uses EXPECT, since ASSERT cannot be used in a function that returns a
        // value. If the lookup fails, the test is marked failed and the caller compares against
        // empty fields.
        MacFilterAssoc a{};
        EXPECT_EQ(ucMacFilterGetAssociation(ssid, radioId, &a), 0) << ssid;
        return a;
    }
    // Request for swMacListBandVap. The names are copied with strcpy, so they must fit the fields
    // with their terminator. The interface name is left empty because the call itself fills it in.
    static MacFilterAssoc req(const char *ssid, int32_t radioId, const char *list, int32_t allow) {
        MacFilterAssoc r{};
        std::strcpy(r.ssid, ssid);
        std::strcpy(r.listName, list);
        r.radioId = radioId;
        r.allow = allow;
        return r;
    }
    // Returns the new list's id, or the negative result of the add, so one comparison covers both:
    // 1 and up is an id, -2 a name already taken, -3 a full store, -1 a refused name.
    static int32_t newList(const char *name) {
        MacFilterList *l = new MacFilterList{};
        // The object is zeroed and one byte less than the field is copied, so a name that is too
        // long is cut and still terminated. The test with 40 letters depends on this.
        std::strncpy(l->name, name, sizeof l->name - 1);
        const int rc = swMacListAdd(l);
        const int32_t id = rc == 0 ? l->listId : rc;
        // Deleted as soon as the id has been read, so swMacListAdd must not hold on to the pointer
        // it was given.
        delete l;
        return id;
    }
    static std::vector<std::string> lines(const char *prefix) { return accesstest::configLines(prefix); }
};

TEST_F(MacFilter, DriverFollowsBindsSwitchAddressesAndDeletion) {
    // Stations 1 and 2 are connected while the list will hold addresses 1 and 3. Station 1
    // therefore shows what happens to a listed client and station 2 to one that is not listed.
    wlsim_test::addStation("eth1", sta(1));
    wlsim_test::addStation("eth1", sta(2));
    const int32_t id = newList("staff");
    ASSERT_EQ(id, 1);
    MacFilterEntry a = mac(1, 1), b = mac(3, 1);
    ASSERT_EQ(swMacListAddMacAddress(&a), 0);
    ASSERT_EQ(swMacListAddMacAddress(&b), 0);
    // Both entries came with id 0: the first was numbered 1 and the second 2.
    EXPECT_EQ(b.macAddrId, 2u);
    EXPECT_TRUE(driver().empty()) << "an unbound list reaches no driver";

    // Bound while the switch is off: the list is loaded, the mode left alone.
    clearRecords();
    MacFilterAssoc r = req("Office", 0x20, "staff", 1);
    ASSERT_EQ(swMacListBandVap(&r), 0);
    EXPECT_STREQ(r.ifName, "eth1");
    // A full load first empties the driver's list with "mac none" and then sends the addresses in
    // store order in one call. No macmode command may appear here, because the switch is still
    // off.
    EXPECT_EQ(driver(), (Steps{"wl -i eth1 mac none", "eth1 70 2 02:00:00:00:00:01,02:00:00:00:00:03"}));
    EXPECT_EQ(codes(), (std::vector<uint32_t>{LOG_MACF_ASSOCIATE_MAC_LIST_SSID}));
    // Having a list is not enough: the interface counts as bound only while the switch is on as
    // well. For the same reason station 2, which is not listed, stays connected.
    EXPECT_EQ(swMacFilterIsVapBound("eth1"), 0) << "switch off";
    EXPECT_TRUE(associated("eth1", 2));

    // The same bind again sends and logs nothing.
    clearRecords();
    // The request is built anew because the previous call wrote the interface name into it.
    r = req("Office", 0x20, "staff", 1);
    ASSERT_EQ(swMacListBandVap(&r), 0);
    EXPECT_TRUE(driver().empty());
    EXPECT_TRUE(codes().empty());

    // On: the bound interface allows only the listed; the others are set off.
    clearRecords();
    ASSERT_EQ(swMacFilterSetEnable(1), 0);
    // Allow mode is macmode 2. Station 2 is cut off right after the mode is set, since it was
    // connected before and is not in the list. The list is not sent again because the bind already
    // loaded it. The two interfaces without a list get macmode 0.
    EXPECT_EQ(driver(), (Steps{"wl -i eth1 macmode 2", "wl -i eth1 deauthenticate 02:00:00:00:00:02",
                               "wl -i wl0.1 macmode 0", "wl -i eth2 macmode 0"}));
    EXPECT_TRUE(associated("eth1", 1));
    EXPECT_FALSE(associated("eth1", 2));
    EXPECT_EQ(swMacFilterIsVapBound("eth1"), 1);
    EXPECT_EQ(swMacFilterIsVapBound("wl0.1"), 0);
    // Interface names are compared with their letter case.
    EXPECT_EQ(swMacFilterIsVapBound("ETH1"), 0);
    clearRecords();
    ASSERT_EQ(swMacFilterSetEnable(1), 0);
    EXPECT_TRUE(driver().empty()) << "the value it has";

    // A new address goes out alone; a deletion reloads the rest, and the
    // station it allowed is cut off.
    clearRecords();
    // Takes the address of station 2, which was cut off above, and gets entry id 3, one more than
    // the last entry's.
    MacFilterEntry c = mac(2, 1);
    ASSERT_EQ(swMacListAddMacAddress(&c), 0);
    // Only the entry id is filled in. The call finds the list that holds it and writes the list id
    // back, which is checked below.
    MacFilterEntry del{};
    del.macAddrId = a.macAddrId;
    ASSERT_EQ(swMacListDelMacAddress(&del), 0);
    EXPECT_EQ(del.listId, 1u) << "found by the entry id";
    // Adding needs one command, with no "mac none" before it. Deleting goes through a full reload
    // with the two remaining addresses, and station 1 is disconnected after the reload, when the
    // driver no longer holds its address.
    EXPECT_EQ(driver(), (Steps{"wl -i eth1 mac 02:00:00:00:00:02", "wl -i eth1 mac none",
                               "eth1 70 2 02:00:00:00:00:03,02:00:00:00:00:02",
                               "wl -i eth1 deauthenticate 02:00:00:00:00:01"}));
    EXPECT_FALSE(associated("eth1", 1)) << "no longer allowed";
    // One record for two changes: the successful add is not logged, the deletion is.
    EXPECT_EQ(codes(), (std::vector<uint32_t>{LOG_MACF_DELETE_MAC_ADDR_LIST}));
    // The expected text is matched letter for letter, spelling included. It writes the address
    // with dashes, while the driver commands use colons, and it gives the list's name although the
    // request carried no more than an id.
    EXPECT_NE(syslog_test::records().back().text.find("Delet Mac address 02-00-00-00-00-01 from Mac list staff."),
              std::string::npos)
        << syslog_test::records().back().text;

    // A change to an address the list holds fails and leaves the driver list.
    clearRecords();
    // Tries to give entry c the address 02:00:00:00:00:03, which entry b already has in the same
    // list. The records are not cleared before the next change, so the single reload expected
    // below also proves that this refusal sent nothing.
    MacFilterEntry clash = mac(3, 1, c.macAddrId);
    EXPECT_EQ(swMacListModifyMacAddress(&clash), -1);
    // The changed entry keeps its place: address 04 is loaded second, where 02 stood before.
    MacFilterEntry moved = mac(4, 1, c.macAddrId);
    ASSERT_EQ(swMacListModifyMacAddress(&moved), 0);
    EXPECT_EQ(driver(), (Steps{"wl -i eth1 mac none", "eth1 70 2 02:00:00:00:00:03,02:00:00:00:00:04"}));

    // The other action: the mode, the list again and the log.
    clearRecords();
    // Station 3 is in the list, so it may stay under allow and must go when the same list is bound
    // with deny.
    wlsim_test::addStation("eth1", sta(3));
    r = req("Office", 0x20, "staff", 0);
    ASSERT_EQ(swMacListBandVap(&r), 0);
    // Deny is macmode 1. With the switch on, a changed action sends the mode first, then
    // disconnects the listed station, then reloads the list.
    EXPECT_EQ(driver(), (Steps{"wl -i eth1 macmode 1", "wl -i eth1 deauthenticate 02:00:00:00:00:03",
                               "wl -i eth1 mac none", "eth1 70 2 02:00:00:00:00:03,02:00:00:00:00:04"}));
    EXPECT_EQ(codes(), (std::vector<uint32_t>{LOG_MACF_ASSOCIATE_MAC_LIST_SSID}));
    r = req("Guest", 0x20, "nosuch", 0);
    EXPECT_EQ(swMacListBandVap(&r), -1);
    // "++++" is the list name of an association without a list. The refused bind leaves it as it
    // was.
    EXPECT_STREQ(assoc("Guest", 0x20).listName, "++++");

    // Renamed: the association follows, the driver hears nothing.
    clearRecords();
    // A rename request carries the id of the list and the new name. The association found by SSID
    // then reports the new name, while the driver, which holds addresses and no names, needs no
    // command.
    MacFilterList *ren = new MacFilterList{};
    ren->listId = id;
    std::strcpy(ren->name, "crew");
    EXPECT_EQ(swMacListModify(ren), 0);
    delete ren;
    EXPECT_STREQ(assoc("Office", 0x20).listName, "crew");
    EXPECT_TRUE(driver().empty());

    // Deleted with the switch off: off and emptied all the same.
    r = req("Guest", 0x20, "crew", 1);
    ASSERT_EQ(swMacListBandVap(&r), 0);
    // Guest is bound while the switch is on and the switch goes off afterwards, so at the deletion
    // two interfaces hold a loaded list with filtering off.
    ASSERT_EQ(swMacFilterSetEnable(0), 0);
    clearRecords();
    ASSERT_EQ(swMacListDel(id), 0);
    // Both interfaces that used the list are reset, mode before contents. eth2 never had a list
    // and gets no command.
    EXPECT_EQ(driver(), (Steps{"wl -i eth1 macmode 0", "wl -i eth1 mac none", "wl -i wl0.1 macmode 0",
                               "wl -i wl0.1 mac none"}));
    // Deleting a list does not remove the associations that named it: they fall back to "++++" and
    // list id 0.
    for (const char *s : {"Office", "Guest"}) {
        EXPECT_STREQ(assoc(s, 0x20).listName, "++++") << s;
        EXPECT_EQ(assoc(s, 0x20).listId, 0) << s;
    }
    EXPECT_EQ(codes(), (std::vector<uint32_t>{LOG_MACF_MAC_LIST_DELETE}));
    // The id is gone now, so a second deletion gives -4 and a log code of its own.
    EXPECT_EQ(swMacListDel(id), -4);
    EXPECT_EQ(codes().back(), LOG_MACF_MAC_LIST_DO_NOT);
}

TEST_F(MacFilter, StoreLimitsIdsAndRefusals) {
    // Eight lists fill the store, and their ids run from 1 to 8 in the order of creation.
    for (int i = 1; i <= 8; ++i) ASSERT_EQ(newList(("l" + std::to_string(i)).c_str()), i);
    clearRecords();
    EXPECT_EQ(newList("ninth"), -3);
    // The store is still full here, yet a taken name gives -2 and not -3: the name is checked
    // before the limit.
    EXPECT_EQ(newList("l2"), -2);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{LOG_MACF_MAC_LIST_NUMBER_REACHED, LOG_MACF_MAC_LIST_ALREADY_EXISTS}));
    // The last list's id is given again; a list in the middle leaves a gap.
    ASSERT_EQ(swMacListDel(8), 0);
    EXPECT_EQ(newList("again"), 8);
    ASSERT_EQ(swMacListDel(3), 0);
    ASSERT_EQ(swMacListDel(8), 0);
    // With lists 3 and 8 gone the last one is 7, so the new list gets 8 and the gap at 3 stays
    // open. Its 40 letters are cut, and it is found under the first 32.
    EXPECT_EQ(newList(std::string(40, 'n').c_str()), 8);
    MacFilterList *l = nullptr;
    ASSERT_EQ(ucMacFilterGetMacListByName(std::string(32, 'n').c_str(), &l), 0);
    EXPECT_EQ(std::strlen(l->name), 32u);
    // Names a saved line could not hold between its quotes.
    for (const char *bad : {"a\"b", "a\\b", "tab\there"}) EXPECT_EQ(newList(bad), -1) << bad;
    // The name check of a rename leaves out the list being renamed, so "l2" is refused for list 1
    // while its present name "l1" is accepted.
    MacFilterList *mod = new MacFilterList{};
    mod->listId = 1;
    std::strcpy(mod->name, "l2");
    EXPECT_EQ(swMacListModify(mod), -1) << "another list's name";
    std::strcpy(mod->name, "l1");
    EXPECT_EQ(swMacListModify(mod), 0) << "its own name";
    delete mod;

    // Next entry id: one more than the largest last entry of each list.
    MacFilterEntry e7 = mac(1, 1, 7), e2 = mac(2, 1, 2), e4 = mac(1, 2, 4);
    ASSERT_EQ(swMacListAddMacAddress(&e7), 0);
    ASSERT_EQ(swMacListAddMacAddress(&e2), 0);
    ASSERT_EQ(swMacListAddMacAddress(&e4), 0) << "the same address in another list";
    EXPECT_EQ(ucMacFilterNextMacAddrId(), 5u);
    clearRecords();
    MacFilterEntry dup = mac(1, 1);
    EXPECT_EQ(swMacListAddMacAddress(&dup), -2);
    // i runs from 2 to 499, which adds 498 entries to the two already in list 1 and reaches the
    // limit of 500. Bytes 3 and 4 carry i, for example 300 as 01 2c, so no address repeats.
    for (int i = 2; i < 500; ++i) {
        MacFilterEntry e = mac(0, 1, uint32_t(100 + i));
        e.mac[3] = uint8_t(i >> 8);
        e.mac[4] = uint8_t(i);
        ASSERT_EQ(swMacListAddMacAddress(&e), 0) << i;
    }
    // An address the list does not hold, so the refusal is the -3 of a full list and not the -2 of
    // a duplicate.
    MacFilterEntry full = mac(9, 1);
    full.mac[1] = 9;
    EXPECT_EQ(swMacListAddMacAddress(&full), -3);
    MacFilterEntry gone{};
    gone.macAddrId = 9999;
    gone.listId = 1;
    EXPECT_EQ(swMacListDelMacAddress(&gone), -4);
    // Three refusals leave three records, each with its own code. The 498 successful adds in
    // between left none.
    EXPECT_EQ(codes(), (std::vector<uint32_t>{LOG_MACF_FAIL_ADD_MAC_ADDR, LOG_MACF_MAC_ADDR_NUMBER_LIST,
                                              LOG_MACF_FAIL_DELETE_MAC_ADDR}));
    // Clearing the configuration deletes the lists and keeps the associations.
    MacFilterAssoc r = req("Guest", 0x20, "l1", 1);
    ASSERT_EQ(swMacListBandVap(&r), 0);
    ASSERT_EQ(swMacFilterDelAllList(), 0);
    // The first slot of the table is empty once no list is left.
    EXPECT_EQ(ucMacFilterGetMacListTable()[0], nullptr);
    EXPECT_STREQ(assoc("Guest", 0x20).listName, "++++");
}

TEST_F(MacFilter, SsidEventsKeepTheAssociations) {
    ASSERT_EQ(newList("staff"), 1);
    // The same SSID name exists on both radios. Associations are kept for the pair of SSID and
    // radio, so each radio needs a bind of its own.
    for (int32_t radio : {0x20, 0x50}) {
        MacFilterAssoc r = req("Office", radio, "staff", 1);
        ASSERT_EQ(swMacListBandVap(&r), 0);
    }
    EXPECT_STREQ(assoc("Office", 0x50).ifName, "eth2");
    ASSERT_EQ(swMssidDelConfigByEssid(0x50, "Office"), 0);
    // The result structure may be null when only the existence of an association is asked for.
    EXPECT_NE(ucMacFilterGetAssociation("Office", 0x50, nullptr), 0);
    EXPECT_STREQ(assoc("Office", 0x20).listName, "staff") << "the other radio's keeps its list";
    // Renaming the SSID carries its association along: the list is now found under the new name.
    ASSERT_EQ(set(0x20, "Office", [](MssidConfig &c) { std::strcpy(c.essid, "Works"); }), 0);
    EXPECT_STREQ(assoc("Works", 0x20).listName, "staff");
    // A new SSID starts unfiltered.
    clearRecords();
    add(0x20, "Third");
    // Adding an SSID causes other driver commands too, so the journal is narrowed to the macmode
    // commands of the new interface before comparing.
    EXPECT_EQ(mssidtest::only(driver(), {"wl -i wl0.2 macmode"}), (Steps{"wl -i wl0.2 macmode 0"}));
    EXPECT_STREQ(assoc("Third", 0x20).listName, "++++");

    WlanRadioChangeMsg m{};
    m.radioID = 0x50;
    m.type = BAND_SUPPORTED;  // from a known flag, whatever an earlier test of the process told the module
    swMacFilter_test::l_swMacFilterRecvRadioNotify(&m);
    // A message about the 2.4 GHz radio, although it says unsupported, must not touch the 5 GHz
    // flag.
    m.radioID = 0x20;
    m.type = BAND_UNSUPPORTED;
    swMacFilter_test::l_swMacFilterRecvRadioNotify(&m);
    EXPECT_EQ(swMacFilterGet5gFlag(), 1) << "another band";
    m.radioID = 0x50;
    swMacFilter_test::l_swMacFilterRecvRadioNotify(&m);
    EXPECT_EQ(swMacFilterGet5gFlag(), 0);
    m.type = BAND_SUPPORTED;
    swMacFilter_test::l_swMacFilterRecvRadioNotify(&m);
    EXPECT_EQ(swMacFilterGet5gFlag(), 1);
}

TEST_F(MacFilter, CommandLinesListingsAndReplay) {
    // Addresses are accepted with colons or dashes. Address 04 is changed to 05 and 03 is removed,
    // so 01, 02 and 05 remain, in that order.
    CliTestRun r = cli_test_run({"mac-filter mac-list staff", "mac-filter mac-list \"two words\"",
                                 "mac-filter mac-list staff mac-rules 02:00:00:00:00:01",
                                 "mac-filter mac-list staff mac-rules 02-00-00-00-00-02",
                                 "mac-filter mac-list staff mac-rules 02:00:00:00:00:03",
                                 "mac-filter mac-list staff mac-rules 02:00:00:00:00:04",
                                 "mac-filter mac-list staff change-rules 02:00:00:00:00:04 02:00:00:00:00:05",
                                 "no mac-filter mac-list staff mac-rules 02:00:00:00:00:03",
                                 "mac-filter mac-list staff association 2.4GHz Office allow",
                                 "mac-filter mac-list \"two words\" association 5GHz Office deny",
                                 "mac-filter enable"},
                                CliMode::Config);
    ASSERT_EQ(r.failures, 0) << r.output;
    // The order matters for the replay: a list comes before its addresses, and the associations
    // come last because they name lists that must exist by then. List names are always quoted, and
    // an SSID without a list is written with "++++".
    const std::vector<std::string> want = {
        "mac-filter enable",
        "mac-filter mac-list \"staff\"",
        "mac-filter mac-list \"staff\" mac-rules 02:00:00:00:00:01",
        "mac-filter mac-list \"staff\" mac-rules 02:00:00:00:00:02",
        "mac-filter mac-list \"staff\" mac-rules 02:00:00:00:00:05",
        "mac-filter mac-list \"two words\"",
        "mac-filter mac-list \"staff\" association 2.4GHz Office allow",
        "mac-filter mac-list \"++++\" association 2.4GHz Guest deny",
        "mac-filter mac-list \"two words\" association 5GHz Office deny",
    };
    EXPECT_EQ(lines("mac-filter"), want);

    const CliTestRun show = cli_test_run({"show mac-filter", "show mac-filter mac-list all"});
    // Guest has no list and therefore does not appear among the associations here, although the
    // running configuration has a line for it.
    EXPECT_NE(show.output.find("macfilter status:\n\tenabled\nmaclist in system:\n\t staff\n\t two words\n"
                               "association in system:\n\t2.4GHz ssid:Office-->staff in allow mode\n"
                               "\t5GHz ssid:Office-->two words in deny mode\n"),
              std::string::npos)
        << show.output;
    EXPECT_NE(show.output.find("maclist staff info:\nwith 3 mac addresses in list\n"
                               "02:00:00:00:00:01\t02:00:00:00:00:02\t02:00:00:00:00:05\n"
                               "maclist two words info:\nwith 0 mac addresses in list\n\tempty!\n"),
              std::string::npos)
        << show.output;

    // Refusals: letter case of the action, an unknown band, an unknown list.
    struct Bad {
        // The command line under test and the text it has to print. A case fails if the line is
        // accepted or if the message differs.
        const char *line;
        const char *message;
    } bad[] = {
        {"mac-filter mac-list staff association 2.4GHz Guest Allow", "action:Allow error must be allow or deny\n"},
        {"mac-filter mac-list staff association 5ghz Guest allow", "band error, must be 2.4GHz or 5GHz\n"},
    };
    for (const Bad &b : bad) {
        // The messages are looked for on standard output, not in the output of the CLI run. The
        // capture is opened and closed in each round, as a second one cannot start while one is
        // active.
        testing::internal::CaptureStdout();
        const CliTestRun x = cli_test_run({b.line}, CliMode::Config);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(x.failures, 1) << b.line;
        EXPECT_NE(out.find(b.message), std::string::npos) << out;
    }
    EXPECT_EQ(cli_test_run({"mac-filter mac-list nosuch mac-rules 02:00:00:00:00:09"}, CliMode::Config).failures, 1);
    EXPECT_EQ(lines("mac-filter"), want) << "nothing changed";

    // Replayed after a clear (switch off, lists gone): the same lines.
    ASSERT_EQ(swMacFilterSetEnable(0), 0);
    ASSERT_EQ(swMacFilterDelAllList(), 0);
    // First what is still left after the clear is replayed onto itself: associations that name
    // "++++" must be accepted as well. The full set of lines follows.
    r = cli_test_run(lines("mac-filter"), CliMode::Config);
    EXPECT_EQ(r.failures, 0) << r.output;
    r = cli_test_run(want, CliMode::Config);
    EXPECT_EQ(r.failures, 0) << r.output;
    EXPECT_EQ(lines("mac-filter"), want);

    // Clearing every list from the command line.
    const CliTestRun clean = cli_test_run({"no mac-filter all-lists"}, CliMode::Config);
    // One line is printed for each removed list, in store order.
    EXPECT_EQ(clean.output, "maclist staff removed\nmaclist two words removed\n");
    // The switch and the three associations survive. Each falls back to "++++" but keeps its
    // action, so Office on 2.4 GHz is still saved as allow.
    EXPECT_EQ(lines("mac-filter"),
              (std::vector<std::string>{"mac-filter enable", "mac-filter mac-list \"++++\" association 2.4GHz Office allow",
                                        "mac-filter mac-list \"++++\" association 2.4GHz Guest deny",
                                        "mac-filter mac-list \"++++\" association 5GHz Office deny"}));
}

// A reply's member names in order, and the members of its "data" rows as
// "name=value" texts.
struct Reply {
    int rc = 0;
    // A plain value is stored as "name=value". An object or array is stored with its name alone,
    // as with "data" and "others".
    std::vector<std::string> keys;
    std::vector<std::string> rows;
    // Holds the first member of "others", such as "max_rules=8"; further members would not be
    // recorded.
    std::string others;
};

// Anything that is not a string, number or boolean, null included, becomes "?". Numbers are read
// as int, so a fraction would not show.
std::string l_value(const cJSON *it) {
    if (cJSON_IsString(it)) return it->valuestring;
    if (cJSON_IsNumber(it)) return std::to_string(it->valueint);
    if (cJSON_IsBool(it)) return cJSON_IsTrue(it) ? "true" : "false";
    return "?";
}

// Calls a web or controller handler by name and flattens its JSON reply into texts, so a test can
// compare a whole reply with one expected list.
Reply call(const char *name, const std::vector<std::pair<const char *, std::string>> &str = {},
           const std::vector<std::pair<const char *, int>> &num = {}) {
    ZuxParamsHolder p;
    for (const auto &kv : str) zux_param_set_str(p, kv.first, kv.second.c_str());
    for (const auto &kv : num) zux_param_set_int(p, kv.first, kv.second);
    const ZuxCallResult r = zux_test_call(2, name, p);
    EXPECT_TRUE(r.found) << name;
    Reply out;
    out.rc = r.rc;
    // A handler that answers nothing leaves the keys empty. The tests use this to tell "no reply"
    // from a reply without rows.
    if (r.output.empty()) return out;
    cJSON *root = cJSON_Parse(r.output.c_str());
    EXPECT_NE(root, nullptr) << r.output;
    if (!root) return out;
    for (const cJSON *it = root->child; it; it = it->next) {
        out.keys.push_back(it->string);
        if (std::strcmp(it->string, "data") == 0) {
            // "data" may be an array of rows or a single object. A single object is taken as one
            // row, and the loop below then ends after one round. An empty array gives no rows.
            const cJSON *rows = cJSON_IsArray(it) ? it->child : it;
            for (const cJSON *row = rows; row; row = cJSON_IsArray(it) ? row->next : nullptr) {
                std::string text;
                for (const cJSON *m = row->child; m; m = m->next)
                    text += std::string(text.empty() ? "" : " ") + m->string + "=" + l_value(m);
                out.rows.push_back(text);
            }
        } else if (std::strcmp(it->string, "others") == 0 && it->child) {
            out.others = std::string(it->child->string) + "=" + l_value(it->child);
        } else if (!cJSON_IsObject(it) && !cJSON_IsArray(it)) {
            out.keys.back() += "=" + l_value(it);
        }
    }
    // The texts have been copied into strings by now, so the parsed tree can be freed.
    cJSON_Delete(root);
    return out;
}

using Rows = std::vector<std::string>;
const std::vector<std::string> kHead = {"success=true", "timeout=false", "error=0", "data"};

TEST_F(MacFilter, WebRepliesAndAssociationText) {
    Reply r = call("zux_HttpMacFilterGetMacList");
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.keys, (std::vector<std::string>{"success=true", "timeout=false", "error=0", "data", "others"}));
    EXPECT_TRUE(r.rows.empty());
    // The limit sent along differs by table: 8 for the lists, 500 for the addresses of a list.
    EXPECT_EQ(r.others, "max_rules=8");

    r = call("zux_HttpMacFilterAddMacList", {{"newMacList", R"({"maclistName":"staff"})"}});
    // Where this test checks the result of a successful change it expects 17893, while the reading
    // calls checked here return 0.
    EXPECT_EQ(r.rc, 17893);
    EXPECT_EQ(r.rows, (Rows{"listId=1 key=1 listName=staff nMacCount=0"}));
    clearRecords();
    // The reply to a refused duplicate looks like a success. The unchanged single row and the log
    // record are the signs of the refusal.
    r = call("zux_HttpMacFilterAddMacList", {{"newMacList", R"({"maclistName":"staff"})"}});
    EXPECT_EQ(r.keys.front(), "success=true") << "the table tells the outcome";
    EXPECT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{LOG_MACF_MAC_LIST_ALREADY_EXISTS}));

    // The address goes in with colons and comes back with dashes.
    r = call("zux_HttpMacFilterAddMacAddr", {{"newMacAddr", R"({"listName":"staff","mac_addr":"02:00:00:00:00:0a"})"}});
    EXPECT_EQ(r.rc, 17893);
    EXPECT_EQ(r.rows, (Rows{"mac=02-00-00-00-00-0a key=1 maclistName=staff maclistId=1"}));
    EXPECT_EQ(r.others, "max_rules=500");
    // The entry keeps id 1, shown as key, while its address changes.
    r = call("zux_HttpMacFilterModifyMacAddr", {{"newMacAddr", R"({"listName":"staff","mac_addr":"02:00:00:00:00:0b"})"}},
             {{"macAddrId", 1}});
    EXPECT_EQ(r.rows, (Rows{"mac=02-00-00-00-00-0b key=1 maclistName=staff maclistId=1"}));
    r = call("zux_HttpMacFilterGetMacAddr", {{"macListName", ""}});
    EXPECT_EQ(r.rc, 0);
    EXPECT_TRUE(r.rows.empty());
    EXPECT_EQ(r.others, "max_rules=500");

    // Bad parameters: a message, -1 and no reply.
    for (const char *bad : {"{", R"({"listName":7,"mac_addr":"02:00:00:00:00:01"})", R"({"listName":"staff"})",
                            R"({"listName":"nosuch","mac_addr":"02:00:00:00:00:01"})"}) {
        const Reply b = call("zux_HttpMacFilterAddMacAddr", {{"newMacAddr", bad}});
        EXPECT_EQ(b.rc, -1) << bad;
        EXPECT_TRUE(b.keys.empty()) << bad;
    }
    EXPECT_EQ(call("zux_HttpMacFilterAddMacList", {{"newMacList", R"({"name":"x"})"}}).rc, -1);

    // Two complete records, one with a band in the wrong case, and an SSID line alone.
    r = call("zux_HttpMacFilterSetAssoc",
             {{"association", "Office\nstaff\n1\n2.4GHz\nGuest\nstaff\n0\n5gHz\nOffice\nstaff\n0\n5GHz\nGuest\n"}});
    EXPECT_EQ(r.rc, 17893);
    EXPECT_EQ(r.rows, (Rows{"band=2.4GHz ssid=Office maclist=staff maclistId=1 action=1",
                            "band=2.4GHz ssid=Guest maclist=++++ maclistId=0 action=0",
                            "band=5GHz ssid=Office maclist=staff maclistId=1 action=0"}));
    WlanRadioChangeMsg m{BAND_UNSUPPORTED, 0x50, {}};
    swMacFilter_test::l_swMacFilterRecvRadioNotify(&m);
    // Three associations exist. With the 5 GHz radio reported as unsupported the web reply leaves
    // out Office on 5 GHz, while the configuration lines still hold both associations with
    // "staff".
    EXPECT_EQ(call("zux_HttpMacFilterGetAssoc").rows.size(), 2u) << "5 GHz hidden";
    EXPECT_EQ(lines("mac-filter mac-list \"staff\" association").size(), 2u) << "the saved lines keep it";

    r = call("zux_HttpMacFilterSetEnable", {}, {{"enable", 1}});
    EXPECT_EQ(r.rc, 17893);
    EXPECT_EQ(r.rows, (Rows{"status=on"}));
    EXPECT_EQ(codes().back(), LOG_MACF_ENABLE);
    EXPECT_EQ(call("zux_HttpMacFilterGetEnable").rows, (Rows{"status=on"}));
    EXPECT_EQ(swMacFilterIsVapBound("eth1"), 1);

    // Removes the only address, which is why the renamed list below reports nMacCount=0.
    r = call("zux_HttpMacFilterDelMacAddr", {}, {{"macAddrId", 1}});
    EXPECT_TRUE(r.rows.empty());
    r = call("zux_HttpMacFilterModifyMacList", {{"newMacList", R"({"maclistName":"crew"})"}}, {{"macListId", 1}});
    EXPECT_EQ(r.rows, (Rows{"listId=1 key=1 listName=crew nMacCount=0"}));
    r = call("zux_HttpMacFilterDelMacList", {}, {{"macListId", 1}});
    EXPECT_TRUE(r.rows.empty());
    EXPECT_EQ(r.others, "max_rules=8");
}

TEST_F(MacFilter, ControllerHandlersAnswerNothing) {
    struct Step {
        const char *name;
        // The string and number parameters of one call. The steps depend on each other: the list
        // is created, filled, changed, renamed to "crew" and then bound under that name, so they
        // cannot be reordered.
        std::vector<std::pair<const char *, std::string>> str;
        std::vector<std::pair<const char *, int>> num;
        int rc;
    } steps[] = {
        {"zux_VelacsMacFilterAddMacList", {{"macListName", "staff"}}, {{"macListId", 7}}, 17893},
        {"zux_VelacsMacFilterAddMacAddr", {{"macListName", "staff"}, {"macAddr", "02:00:00:00:00:01"}}, {{"macAddrId", 40}}, 17893},
        {"zux_VelacsMacFilterAddMacAddr", {{"macListName", "nosuch"}, {"macAddr", "02:00:00:00:00:01"}}, {}, -1},
        {"zux_VelacsMacFilterModifyMacAddr",
         {{"macListName", "staff"}, {"macAddr", "02:00:00:00:00:02"}, {"oldMacAddr", "02:00:00:00:00:01"}}, {}, 17893},
        {"zux_VelacsMacFilterModifyMacList", {{"macListName", "crew"}, {"oldListName", "staff"}}, {}, 17893},
        {"zux_VelacsMacFilterSetAssoc", {{"association", "Guest\ncrew\n0\n2.4GHz\n"}}, {}, 17893},
        {"zux_VelacsMacFilterSetEnable", {}, {{"enable", 1}}, 17893},
    };
    clearRecords();
    for (const Step &s : steps) {
        const Reply r = call(s.name, s.str, s.num);
        EXPECT_EQ(r.rc, s.rc) << s.name;
        // Holds for the refused step too: the result code is all the controller gets back.
        EXPECT_TRUE(r.keys.empty()) << s.name;
    }
    MacFilterList *l = nullptr;
    ASSERT_EQ(ucMacFilterGetMacListById(7, &l), 0) << "the controller's id kept";
    EXPECT_STREQ(l->name, "crew");
    // Fatal on purpose, as the next lines read the first entry.
    ASSERT_EQ(l->count, 1);
    // The change of address named the entry by its old address and gave no id, and the entry kept
    // the 40 it was added with.
    EXPECT_EQ(l->entries[0].macAddrId, 40u);
    EXPECT_EQ(l->entries[0].mac[5], 2);
    EXPECT_STREQ(assoc("Guest", 0x20).listName, "crew");
    // One command in the whole sequence: the bind is made while the switch is off, and enabling
    // then sends the deny mode.
    EXPECT_EQ(mssidtest::only(driver(), {"wl -i wl0.1 macmode"}), (Steps{"wl -i wl0.1 macmode 1"}));

    // Naming "++++" as the list in an association removes the binding.
    EXPECT_EQ(call("zux_VelacsMacFilterSetAssoc", {{"association", "Guest\n++++\n0\n2.4GHz\n"}}).rc, 17893);
    EXPECT_STREQ(assoc("Guest", 0x20).listName, "++++");
    EXPECT_EQ(call("zux_VelacsMacFilterDelMacAddr", {{"macListName", "crew"}, {"oldMacAddr", "02:00:00:00:00:02"}}).rc,
              17893);
    // The pointer fetched earlier leads to the stored list itself, so the deletion shows through
    // it. It must not be used after the list is deleted below.
    EXPECT_EQ(l->count, 0);
    EXPECT_EQ(call("zux_VelacsMacFilterDelMacList", {{"macListName", "crew"}}).rc, 17893);
    EXPECT_EQ(ucMacFilterGetMacListTable()[0], nullptr);
}

}  // namespace

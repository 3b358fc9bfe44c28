// Access control: subnet normalisation, the store and its bindings kept in
// step with the SSID module, and the stand-in kernel module's state, built
// from the messages received on a real netlink socket, equal to the store's
// after every step of fixed and random sequences; the CLI lines and their
// replay, the controller's entries.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/netlink.h>

#include <random>
#include <sstream>

#include "access/swAccessCtrl.h"
#include "core/cli_core.h"
#include "core/core.h"
#include "device/portalkmod.h"
#include "../../portal/tests/portalModulePeer.h"
#include "engine/cli_grammar.h"
#include "engine/cli_server.h"
#include "portal/portalNotify.h"
#include "access/tests/accessTestUtil.h"
#include "device/tests/skipInCi.h"

namespace {

// Drives access control through its store functions, SSID configuration changes, CLI lines and
// controller JSON, and checks every route by its effect. The fixture puts a netlink peer in place
// before the modules start; messages queue there until drain() applies them to peer_->state.
// expectInStep() then rebuilds entries and bindings from the store as text and compares both
// sides, so a test can mix routes freely and still have one check. Addresses are handled in host
// byte order except in normalised lists, which hold network order.
uint32_t ip(const char *dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return ntohl(a.s_addr);
}

// Takes host byte order, so a value from a normalised list must go through ntohl first, while one
// read from the store is passed as it is.
std::string dotted(uint32_t host) {
    char t[INET_ADDRSTRLEN];
    in_addr a{htonl(host)};
    inet_ntop(AF_INET, &a, t, sizeof t);
    return t;
}

TEST(AccessCtrlNormalise, Table) {
    // Inputs are address and prefix length; outputs are compared in the exact order the function
    // leaves them, which need not be the input order, as the 9, 5, 1 row shows.
    struct Case {
        std::vector<std::pair<const char *, uint32_t>> in;
        std::vector<std::string> out;  // "net/mask"
    } cases[] = {
        {{{"10.0.0.0", 24}, {"10.0.0.0", 24}}, {"10.0.0.0/255.255.255.0"}},
        {{{"10.0.0.0", 8}, {"10.1.0.0", 16}}, {"10.0.0.0/255.0.0.0"}},
        {{{"10.1.0.0", 16}, {"10.0.0.0", 8}}, {"10.0.0.0/255.0.0.0"}},
        {{{"10.0.0.0", 25}, {"10.0.0.128", 25}}, {"10.0.0.0/255.255.255.0"}},
        {{{"10.0.0.0", 25}, {"10.0.0.128", 25}, {"10.0.1.0", 25}, {"10.0.1.128", 25}}, {"10.0.0.0/255.255.254.0"}},
        {{{"10.0.0.0", 24}, {"10.0.2.0", 24}}, {"10.0.0.0/255.255.255.0", "10.0.2.0/255.255.255.0"}},
        {{{"10.0.0.4", 32}, {"10.0.0.5", 32}}, {"10.0.0.4/255.255.255.254"}},
        {{{"10.0.0.5", 32}, {"10.0.0.6", 32}}, {"10.0.0.5/255.255.255.255", "10.0.0.6/255.255.255.255"}},
        {{{"192.168.0.0", 16}, {"0.0.0.0", 0}, {"10.0.0.0", 8}}, {"0.0.0.0/0.0.0.0"}},
        {{{"1.1.0.0", 16}, {"5.0.0.0", 8}, {"1.0.0.0", 8}, {"9.0.0.0", 8}},
         {"9.0.0.0/255.0.0.0", "5.0.0.0/255.0.0.0", "1.0.0.0/255.0.0.0"}},
        {{}, {}},
        // Sixteen /28 halves of one /24: merged in passes to the /24.
        {{{"10.9.8.0", 28},   {"10.9.8.16", 28},  {"10.9.8.32", 28},  {"10.9.8.48", 28},
          {"10.9.8.64", 28},  {"10.9.8.80", 28},  {"10.9.8.96", 28},  {"10.9.8.112", 28},
          {"10.9.8.128", 28}, {"10.9.8.144", 28}, {"10.9.8.160", 28}, {"10.9.8.176", 28},
          {"10.9.8.192", 28}, {"10.9.8.208", 28}, {"10.9.8.224", 28}, {"10.9.8.240", 28}},
         {"10.9.8.0/255.255.255.0"}},
    };
    for (const Case &c : cases) {
        AccessCtrlSubnetList l{};
        // The list goes in with host-order addresses and prefix lengths such as 24.
        for (const auto &s : c.in) l.items[l.count++] = {ip(s.first), s.second};
        ASSERT_EQ(accessCtrlNormaliseSubnets(&l), 0);
        std::vector<std::string> got;
        for (uint32_t i = 0; i < l.count; ++i)
            got.push_back(dotted(ntohl(l.items[i].address)) + "/" + dotted(ntohl(l.items[i].prefix)));
        // The inputs as text, so that a failing row can be told from the others.
        std::string what;
        for (const auto &s : c.in) what += std::string(s.first) + "/" + std::to_string(s.second) + " ";
        EXPECT_EQ(got, c.out) << what;
    }
    EXPECT_EQ(accessCtrlNormaliseSubnets(nullptr), -1);
}

// The device with the SSID module and access control, and a netlink socket
// standing where the kernel module's would be.
class AccessCtrl : public mssidtest::MssidTest {
protected:
    // The order matters: the peer has to exist before swAccessCtrlInit so that no message is sent
    // without a receiver, and the CLI registry and grammar are emptied before the modules are
    // started afresh.
    void SetUp() override {
        MssidTest::SetUp();
        peer_ = std::make_unique<PortalModulePeer>(4 << 20);
        if (!peer_->ok()) AP_SKIP_OR_FAIL_IN_CI() << "no user-socket netlink here";
        cli_core_test::resetRegistry();
        cli_grammar_clear();
        do_zux_process_init();
        ASSERT_EQ(swMssidInit(), 0);
        ASSERT_EQ(swAccessCtrlInit(), 0);
        clearRecords();
    }
    // Closes the peer's socket while the simulated device still stands. This also runs after a
    // skipped SetUp, where resetting the pointer is equally valid.
    void TearDown() override {
        peer_.reset();
        MssidTest::TearDown();
    }
    // Applies every message received so far; their types in order.
    std::vector<int> drain() { return peer_->take(); }
    // The kernel module holds what the store holds.
    void expectInStep(const std::string &what) {
        // The peer's state changes only when queued messages are taken, so without this the
        // comparison would see the state before the last step.
        drain();
        EXPECT_EQ(peer_->state.refused, 0u) << what;
        std::unique_ptr<AccessCtrlEntryTable> t(new AccessCtrlEntryTable{});
        ASSERT_EQ(swAccessCtrlGetAllEntries(t.get()), 0);
        std::map<std::string, std::string> want, got;
        // Takes the list by value, because normalising rewrites it in place and the table's own
        // copy must stay as the store returned it. The kernel side is expected to hold the merged
        // form. Sorting removes order from the comparison.
        auto listText = [](AccessCtrlSubnetList l) {
            accessCtrlNormaliseSubnets(&l);
            std::vector<std::string> v;
            for (uint32_t i = 0; i < l.count; ++i)
                v.push_back(dotted(ntohl(l.items[i].address)) + "/" + dotted(ntohl(l.items[i].prefix)));
            std::sort(v.begin(), v.end());
            std::string s;
            for (auto &x : v) s += x + " ";
            return s;
        };
        for (uint32_t i = 0; i < t->count; ++i) {
            const AccessCtrlEntry &e = t->entries[i];
            want[e.name] = std::to_string(e.mode) + " | " + listText(e.subnets) + "| " + listText(e.exceptSubnets);
        }
        for (const auto &[name, e] : peer_->state.accessEntries) {
            // The peer's subnets are already host-order nets and masks, so they are printed
            // without ntohl and without normalising. A list sent unmerged therefore shows up as a
            // difference.
            auto text = [](const std::vector<portalkmod::Subnet> &l) {
                std::vector<std::string> v;
                for (const auto &s : l) v.push_back(dotted(s.net) + "/" + dotted(s.mask));
                std::sort(v.begin(), v.end());
                std::string out;
                for (auto &x : v) out += x + " ";
                return out;
            };
            got[name] = std::to_string(e.mode) + " | " + text(e.subnets) + "| " + text(e.excepts);
        }
        EXPECT_EQ(got, want) << what;
        AccessCtrlSsidRuleTable rules{};
        ASSERT_EQ(swAccessCtrlGetRuleTable(&rules), 0);
        // Keyed by SSID and interface together, since one SSID name can be bound on both radios.
        std::map<std::pair<std::string, std::string>, std::string> bound;
        // Counts the slots whose interface name is set; an empty one marks a free slot. Two slots
        // with the same key would collapse in the map but still count twice here.
        uint32_t used = 0;
        for (const auto &r : rules.rules)
            if (r.ifName[0]) {
                bound[{r.ssid, r.ifName}] = r.entryName;
                ++used;
            }
        EXPECT_EQ(used, rules.inUse) << what;
        EXPECT_EQ(peer_->state.bindings, bound) << what;
    }
    // Adds an entry and returns the store's result. Neither the name nor the number of subnets is
    // checked here, so both must fit the entry's arrays.
    static int entry(const char *name, uint32_t mode = 0, std::vector<std::pair<const char *, uint32_t>> subnets = {}) {
        AccessCtrlEntry e{};
        std::strcpy(e.name, name);
        e.mode = mode;
        for (const auto &s : subnets) e.subnets.items[e.subnets.count++] = {ip(s.first), s.second};
        return swAccessCtrlEntryAdd(&e);
    }
    // Binds by editing the SSID's own configuration, so the binding reaches access control through
    // the SSID module and not by a direct call. An empty entryName removes it.
    static int bindSsid(uint8_t radio, const char *ssid, const char *entryName) {
        return set(radio, ssid, [&](MssidConfig &c) { std::strcpy(c.accessCtrlName, entryName); });
    }
    static std::string ssidEntry(uint8_t radio, const char *ssid) { return stored(radio, ssid).accessCtrlName; }
    static CliTestRun cli(const std::vector<std::string> &lines) { return cli_test_run(lines, CliMode::Config); }
    static std::vector<std::string> lines() {
        const std::string all = accesstest::runningConfig();
        // This module's lines, not those of the SSID blocks.
        std::vector<std::string> out;
        // An SSID block runs from its "ssid " line to the next "#" and may hold an access-ctrl
        // line of its own, which names a binding and not an entry.
        bool inSsid = false;
        for (size_t pos = 0, end; (end = all.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
            const std::string line = all.substr(pos, end - pos);
            if (line.rfind("ssid ", 0) == 0) inSsid = true;
            if (line == "#") inSsid = false;
            if (!inSsid && line.rfind("access-ctrl", 0) == 0) out.push_back(line);
        }
        return out;
    }
    // Its state accumulates over the whole test, so each comparison covers all messages since
    // SetUp.
    std::unique_ptr<PortalModulePeer> peer_;
};

TEST_F(AccessCtrl, StoreChecksAndMessageOrder) {
    ASSERT_EQ(entry("lab", 1, {{"192.168.1.77", 24}}), 0);
    AccessCtrlEntry e{};
    std::strcpy(e.name, "lab");
    ASSERT_EQ(swAccessCtrlGetEntryByName(&e), 0);
    EXPECT_EQ(dotted(e.subnets.items[0].address), "192.168.1.0") << "stored masked";
    EXPECT_EQ(entry("lab"), -1) << "a name in use";
    EXPECT_EQ(entry(""), -1);
    EXPECT_EQ(entry("bad\r\nline"), -1) << "a name no saved line can carry";
    // Modes 0 and 1 are accepted elsewhere in these tests; 2 is the first value refused.
    AccessCtrlEntry m2{};
    std::strcpy(m2.name, "m2");
    m2.mode = 2;
    EXPECT_EQ(swAccessCtrlEntryAdd(&m2), -1);
    AccessCtrlEntry p33{};
    std::strcpy(p33.name, "p33");
    p33.subnets.count = 1;
    p33.subnets.items[0] = {1, 33};
    EXPECT_EQ(swAccessCtrlEntryAdd(&p33), -1) << "a prefix above 32";
    // Fifteen more beside "lab" fill the store's sixteen places, so the next add has to fail.
    for (int i = 1; i < 16; ++i) ASSERT_EQ(entry(("e" + std::to_string(i)).c_str()), 0);
    EXPECT_EQ(entry("seventeenth"), -1);
    // One message for each stored entry: the refused adds sent nothing.
    EXPECT_EQ(drain().size(), 16u);

    // Bindings from the SSID module's events; a rename of the entry moves them.
    add(0x20, "Office");
    add(0x50, "Office");
    ASSERT_EQ(bindSsid(0x20, "Office", "lab"), 0);
    ASSERT_EQ(bindSsid(0x50, "Office", "lab"), 0);
    drain();
    // Copies the entry as read back, so the rename carries the subnets and mode along; Mod takes
    // the new content and the old name.
    AccessCtrlEntry r = e;
    std::strcpy(r.name, "lab2");
    ASSERT_EQ(swAccessCtrlEntryMod(&r, "lab"), 0);
    // Ten messages: 32 and 31 for the entry, then four pairs of 37 and 36. Two pairs come from the
    // rename itself, one for each bound radio, and two from the SSID module.
    EXPECT_EQ(drain(), (std::vector<int>{32, 31, 37, 36, 37, 36, 37, 36, 37, 36}))
        << "then the SSID module's own re-bind for each SSID that took the new name";
    EXPECT_EQ(ssidEntry(0x20, "Office"), "lab2") << "event 44 renamed the SSID's entry";
    ASSERT_EQ(swAccessCtrlEntryMod(&r, "lab2"), 0);
    EXPECT_EQ(drain(), (std::vector<int>{33})) << "same name: one message, no event";
    ASSERT_EQ(swAccessCtrlEntryDel("lab2"), 0);
    const std::vector<int> del = drain();
    // Guards the range of the first three below. Only those are compared, as the SSID module's
    // reaction to the event may add more after them.
    ASSERT_GE(del.size(), 3u);
    EXPECT_EQ(std::vector<int>(del.begin(), del.begin() + 3), (std::vector<int>{32, 37, 37}));
    EXPECT_EQ(ssidEntry(0x50, "Office"), "") << "event 44 cleared the SSID's entry";
    expectInStep("after delete");

    // Clearing drops the entries, keeps the bindings.
    ASSERT_EQ(bindSsid(0x20, "Office", "e1"), 0);
    ASSERT_EQ(swAccessCtrlClearConfig(), 0);
    std::unique_ptr<AccessCtrlEntryTable> t(new AccessCtrlEntryTable{});
    ASSERT_EQ(swAccessCtrlGetAllEntries(t.get()), 0);
    EXPECT_EQ(t->count, 0u);
    EXPECT_EQ(ucAccessCtrl_isSsidInRuleTbl("Office", "eth1"), 1);
}

// Two radios with eight SSIDs each bring the bindings to sixteen, the state in which a rebind has
// to reuse the SSID's own slot because it cannot count on a free one.
TEST_F(AccessCtrl, RenamedSsidKeepsItsBindingAndAFullTableRebinds) {
    ASSERT_EQ(entry("a"), 0);
    ASSERT_EQ(entry("b"), 0);
    std::vector<std::pair<uint8_t, std::string>> ssids;
    for (uint8_t radio : {uint8_t(0x20), uint8_t(0x50)})
        for (int i = 0; i < 8; ++i) {
            // The radio is printed in decimal, so 0x20 gives s32_0 to s32_7 at indexes 0 to 7 and
            // 0x50 gives s80_0 to s80_7 at indexes 8 to 15.
            const std::string n = "s" + std::to_string(radio) + "_" + std::to_string(i);
            if (i == 0) {
                // The radio's own first SSID is renamed below.
            }
            add(radio, n.c_str());
            ASSERT_EQ(bindSsid(radio, n.c_str(), "a"), 0) << n;
            ssids.push_back({radio, n});
        }
    expectInStep("16 bound");
    AccessCtrlSsidRuleTable rules{};
    ASSERT_EQ(swAccessCtrlGetRuleTable(&rules), 0);
    ASSERT_EQ(rules.inUse, 16u);
    // Rebinding a bound SSID with 16 bindings in use.
    ASSERT_EQ(bindSsid(0x20, ssids[3].second.c_str(), "b"), 0);
    expectInStep("rebound");
    ASSERT_EQ(swAccessCtrlGetRuleTable(&rules), 0);
    // Stays false if no slot carries the SSID, so a binding lost in the rebind fails as surely as
    // one still naming "a".
    bool found = false;
    for (const auto &r : rules.rules)
        if (ssids[3].second == r.ssid) found = std::string(r.entryName) == "b";
    EXPECT_TRUE(found) << "the kernel and the SSID agree on the new entry";

    // A rename keeps the binding.
    ASSERT_EQ(set(0x50, ssids[9].second.c_str(), [](MssidConfig &c) { std::strcpy(c.essid, "Renamed"); }), 0);
    expectInStep("renamed");
    EXPECT_EQ(peer_->state.bindings.count({"Renamed", stored(0x50, "Renamed").bssif}), 1u);
    // A deleted SSID loses it.
    ASSERT_EQ(swMssidDelConfigByEssid(0x50, "Renamed"), 0);
    expectInStep("deleted");
    // Sixteen less the deleted one; the other bindings are untouched.
    EXPECT_EQ(peer_->state.bindings.size(), 15u);
}

TEST_F(AccessCtrl, RandomSequencesKeepTheModuleInStep) {
    // The space and the quote make the replay step depend on correct quoting in the saved lines.
    const char *const names[] = {"lab", "guest list", "staff", "x\"q", "e5"};
    add(0x20, "alpha");
    add(0x20, "beta");
    add(0x50, "gamma");
    std::vector<std::pair<uint8_t, std::string>> ssids = {{0x20, "alpha"}, {0x20, "beta"}, {0x50, "gamma"}};
    // A fixed seed repeats the same sequence in every run, so a step number in a failure message
    // can be reached again.
    std::mt19937 rng(20261219);
    // Gives 0 to n-1; n must be above zero.
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    size_t mostBound = 0, mostEntries = 0;
    for (int step = 0; step < 400; ++step) {
        const std::string name = names[pick(5)];
        std::string what = std::to_string(step) + ": ";
        // Modify and bind own two case numbers each and so come up twice as often as the other
        // actions.
        switch (pick(9)) {
            // Results of the store calls are ignored on purpose: a duplicate or unknown name may
            // be refused, and the check is that both sides still agree afterwards.
            case 0: entry(name.c_str(), uint32_t(pick(2))); what += "add " + name; break;
            case 1: swAccessCtrlEntryDel(name.c_str()); what += "del " + name; break;
            case 2:
            case 3: {
                AccessCtrlEntry e{};
                std::strcpy(e.name, name.c_str());
                if (swAccessCtrlGetEntryByName(&e) != 0) break;
                AccessCtrlSubnetList &l = pick(2) ? e.subnets : e.exceptSubnets;
                // Random host bits with a prefix of 0 to 32 exercise masking and merging; a list
                // already holding 16 is left as it is.
                if (l.count < 16) l.items[l.count++] = {uint32_t(rng()), uint32_t(pick(33))};
                // One time in three the entry also takes a drawn name, which may be its own or one
                // already in use.
                if (pick(3) == 0) std::strcpy(e.name, names[pick(5)]);
                swAccessCtrlEntryMod(&e, name.c_str());
                what += "mod " + name;
                break;
            }
            case 4:
            case 5: {
                auto &s = ssids[size_t(pick(3))];
                // One bind in four clears the entry name, so unbinding is covered too.
                bindSsid(s.first, s.second.c_str(), pick(4) == 0 ? "" : name.c_str());
                what += "bind " + s.second + " " + name;
                break;
            }
            // Each rename appends an "r", as alpha to alphar, and stops once the name would pass
            // 30 characters. The local list takes the new name only on success, or later steps
            // would address an SSID that does not exist.
            case 6: {
                auto &s = ssids[size_t(pick(3))];
                const std::string to = s.second + "r";
                if (to.size() > 30) break;
                if (set(s.first, s.second.c_str(), [&](MssidConfig &c) { std::strcpy(c.essid, to.c_str()); }) == 0)
                    s.second = to;
                what += "rename ssid";
                break;
            }
            // The SSID returns under the same name, so the local list stays valid while its old
            // binding has to go.
            case 7: {
                auto &s = ssids[size_t(pick(3))];
                swMssidDelConfigByEssid(s.first, s.second.c_str());
                add(s.first, s.second.c_str());
                what += "re-add ssid " + s.second;
                break;
            }
            case 8: {
                // The saved lines replay onto a cleared store.
                const std::vector<std::string> saved = lines();
                // The lines must be read before this, since clearing drops the entries they
                // describe.
                swAccessCtrlClearConfig();
                const CliTestRun r = cli(saved);
                EXPECT_EQ(r.failures, 0) << r.output;
                EXPECT_EQ(lines(), saved);
                what += "replay";
                break;
            }
        }
        // Runs after every step, including those that broke off early without changing anything.
        expectInStep(what);
        mostBound = std::max(mostBound, peer_->state.bindings.size());
        mostEntries = std::max(mostEntries, peer_->state.accessEntries.size());
        // Stops at the first step out of agreement, as later ones would mostly repeat the same
        // difference.
        if (HasFailure()) break;
    }
    // Shows that the random run reached the states worth checking; without it a run in which every
    // bind failed would pass.
    EXPECT_EQ(mostBound, 3u) << "every SSID was bound at some step";
    EXPECT_GE(mostEntries, 4u);
}

TEST_F(AccessCtrl, CliLinesAndTheirReplay) {
    const CliTestRun r = cli({"access-ctrl lab", "access-ctrl lab mode allow", "access-ctrl lab subnet 10.0.0.0 8",
                              "access-ctrl lab subnet 192.168.1.99 24", "access-ctrl lab except-subnet 10.1.0.0 16",
                              "access-ctrl \"guest list\"", "access-ctrl \"guest list\" subnet 172.16.0.0 12"});
    ASSERT_EQ(r.failures, 0) << r.output;
    const std::vector<std::string> want = {"access-ctrl lab",
                                           "access-ctrl lab mode allow",
                                           "access-ctrl lab subnet 10.0.0.0 8",
                                           "access-ctrl lab subnet 192.168.1.0 24",
                                           "access-ctrl lab except-subnet 10.1.0.0 16",
                                           "access-ctrl \"guest list\"",
                                           "access-ctrl \"guest list\" subnet 172.16.0.0 12"};
    EXPECT_EQ(lines(), want);
    CliTestRun out = cli({"no access-ctrl lab subnet 192.168.1.0 25"});
    EXPECT_EQ(out.failures, 1);
    EXPECT_NE(out.output.find("item not found 192.168.1.0 25\nThe items are:\n\t 10.  0.  0.  0/ 8\n"
                              "\t192.168.  1.  0/24\n"),
              std::string::npos)
        << out.output;
    // The address is masked before the search, so .99 with prefix 24 finds 192.168.1.0. The other
    // two fail on an unknown entry and on a name already created.
    out = cli({"no access-ctrl lab subnet 192.168.1.99 24", "access-ctrl nobody mode allow", "access-ctrl lab"});
    EXPECT_EQ(out.results, (std::vector<int>{0, -1, -1})) << out.output;
    EXPECT_NE(out.output.find("Could not found nobody\nAccess control entries name:\n\tlab\n\tguest list\n"),
              std::string::npos)
        << out.output;
    EXPECT_NE(out.output.find("lab has been already created\n"), std::string::npos);
    // The first new name is already taken and the second is 33 characters long; both are refused.
    out = cli({"access-ctrl lab rename \"guest list\"", "access-ctrl lab rename 123456789012345678901234567890123"});
    EXPECT_EQ(out.failures, 2);
    const CliTestRun show = cli_test_run({"show access-ctrl"});
    EXPECT_NE(show.output.find("type:\tAllow\tname:\tlab\n\tSubnet:\t 10.  0.  0.  0/ 8\n\tExcept Subnet:\t 10.  1.  0.  0/16\n"),
              std::string::npos)
        << show.output;
    // A request with config_type 4 must fail without printing anything.
    ZuxParamsHolder p;
    zux_param_set_int(p, "config_type", 4);
    zux_param_set_int(p, "vid", 1);
    const ZuxCallResult four = zux_test_call(2, "zux_accessCtrl_config_get", p);
    EXPECT_EQ(four.rc, -1);
    EXPECT_EQ(four.output, "");
    // Stays false when the producer is not registered at all, so a missing registration fails too.
    bool prio40 = false;
    for (const auto &h : zux_registered(2))
        if (h.name == "zux_accessCtrl_config_get") prio40 = h.modId == 42;
    EXPECT_TRUE(prio40) << "the producer under engine module 42";
}

TEST_F(AccessCtrl, ControllerEntries) {
    // Hands the JSON over as one string parameter, the way the handler reads it, and returns both
    // result code and output.
    auto call = [](const std::string &json) {
        ZuxParamsHolder p;
        zux_param_set_jumbo_str(p, "accessCtrl_entry", json.c_str());
        return zux_test_call(2, "zux_velacs_accessCtrl_entry", p);
    };
    // Key names are matched without regard to case here, whereas the mode's value is not: "Allow"
    // is refused below.
    ZuxCallResult r = call(R"({"Operation":1,"RuleName":"lab","MODE":"allow","subnets":[{"ipAddr":"10.0.0.9","ipMask":8}],)"
                           R"("exceptSubnets":[{"ipAddr":"10.1.0.0","ipMask":16}]})");
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.output, "");
    // One subnet more than the sixteen a list holds, all of them valid, so only the number can be
    // the reason for refusal.
    std::string seventeen = "[";
    for (int i = 0; i < 17; ++i) seventeen += std::string(i ? "," : "") + R"({"ipAddr":"10.0.0.0","ipMask":8})";
    seventeen += "]";
    // Each text has a single defect: the mode's case, the subnet count, a numeric address, prefix
    // 33, a line break in the name, operation 4, and text that is not JSON.
    for (const std::string &bad :
         {std::string(R"({"operation":1,"ruleName":"x","mode":"Allow"})"),
          std::string(R"({"operation":1,"ruleName":"x","mode":"allow","subnets":)") + seventeen + "}",
          std::string(R"({"operation":1,"ruleName":"x","mode":"allow","subnets":[{"ipAddr":10,"ipMask":8}]})"),
          std::string(R"({"operation":1,"ruleName":"x","mode":"allow","subnets":[{"ipAddr":"10.0.0.0","ipMask":33}]})"),
          std::string(R"({"operation":1,"ruleName":"a b\r\nreboot","mode":"allow"})"),
          std::string(R"({"operation":4,"ruleName":"x","mode":"allow"})"), std::string("not json")}) {
        EXPECT_EQ(call(bad).rc, -1) << bad;
    }
    std::unique_ptr<AccessCtrlEntryTable> t(new AccessCtrlEntryTable{});
    ASSERT_EQ(swAccessCtrlGetAllEntries(t.get()), 0);
    // Only "lab" is there, so none of the refused requests left a partly filled entry.
    ASSERT_EQ(t->count, 1u);
    EXPECT_EQ(dotted(t->entries[0].subnets.items[0].address), "10.0.0.0");

    // A modify is logged only when it was made.
    syslog_test::clear();
    EXPECT_EQ(call(R"({"operation":3,"oldRuleName":"nobody","ruleName":"y","mode":"block"})").rc, -1);
    EXPECT_TRUE(syslog_test::records().empty());
    // Old and new name are equal and only the mode changes, which still counts as a modify and is
    // logged.
    EXPECT_EQ(call(R"({"operation":3,"oldRuleName":"lab","ruleName":"lab","mode":"block"})").rc, 0);
    ASSERT_FALSE(syslog_test::records().empty());
    EXPECT_EQ(syslog_test::records().back().text, "Mod access control entry lab.");
    // The delete names its entry by oldRuleName, not ruleName.
    EXPECT_EQ(call(R"({"operation":2,"oldRuleName":"lab"})").rc, 0);
    expectInStep("controller");
}

TEST_F(AccessCtrl, HelpListsTheEntriesByName) {
    using Rows = std::vector<std::string>;
    // With no entries the help is a single sentence in place of the heading and names.
    EXPECT_EQ(cli_test_help({}, "access-ctrl ", CliMode::Config), Rows{"There are no accessCtrl entries now."});
    ASSERT_EQ(cli({"access-ctrl lab", "access-ctrl \"guest list\""}).failures, 0);
    // Names follow creation order, indented by two spaces and without the quotes that a saved line
    // needs.
    const Rows names = {"Access control entries name:", "  lab", "  guest list"};
    EXPECT_EQ(cli_test_help({}, "access-ctrl ", CliMode::Config), names);
    EXPECT_EQ(cli_test_help({}, "no access-ctrl ", CliMode::Config), names);
    EXPECT_EQ(cli_test_help({"ssid office dot11radio 1/0/1"}, "access-ctrl ", CliMode::Config), names)
        << "binding an SSID names an entry too";
}

}  // namespace

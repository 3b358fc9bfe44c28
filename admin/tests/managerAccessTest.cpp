// Management access: the firewall commands of start-up, of each apply and of
// a web port change; the record's logs; the CLI and web front ends and the
// running-configuration lines; the requester's MAC from the ARP table with
// an address that never reaches a shell; the web dispatch's source check.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../../core/tests/coreTestUtil.h"
#include "../../net/tests/netns.h"
#include "admin/swManagerAccess.h"
#include "core/events.h"
#include "device/runner.h"
#include "engine/cli_grammar.h"
#include "engine/cli_server.h"
#include "pal/conv.h"
#include "pal/notify.h"
#include "pal/syslog.h"

namespace {

// Fixture that stands in for the device: command lines given to the runner land in lines_ instead
// of being executed, and the ARP table is a file the test writes. Tests drive the module through
// the CLI, a notification, the web calls or its functions, then compare what take(), logCodes()
// and running() return.
class ManagerAccess : public coretest::CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        cli_grammar_clear();
        notify_test::reset();
        manager_access_test::reset();
        // Returning 0 makes each command look successful and the untouched second argument leaves
        // its output empty. The handler has to be in place before swManagerAccessInit below, so
        // that nothing from start-up reaches the real firewall.
        runner_test::setHandler([this](const std::string &line, std::string &) {
            lines_.push_back(line);
            return 0;
        });
        // The table has the column layout of /proc/net/arp. Its rows cover the cases of the
        // look-up test: plain entries (.10, .11), one address with two MACs (.12), an entry with
        // flags 0x0 and a zero MAC (.13), and a MAC seen on br21 only (.14).
        arp_ = root_ + "/arp";
        coretest::writeFile(arp_,
                            "IP address       HW type     Flags       HW address            Mask     Device\n"
                            "192.168.0.10     0x1         0x2         02:aa:bb:cc:dd:0e     *        br1\n"
                            "192.168.0.11     0x1         0x2         02:aa:bb:cc:dd:0f     *        br1\n"
                            // .12 claims the listed MAC on another interface
                            "192.168.0.12     0x1         0x2         02:aa:bb:cc:dd:0e     *        br21\n"
                            "192.168.0.12     0x1         0x2         02:aa:bb:cc:dd:12     *        br1\n"
                            "192.168.0.13     0x1         0x0         00:00:00:00:00:00     *        br1\n"
                            "192.168.0.14     0x1         0x2         02:aa:bb:cc:dd:0e     *        br21\n");
        manager_access_test::setArpFile(arp_.c_str());
        swManagerAccessInit();
        // What start-up ran and logged is dropped here, so a test counts only what it causes
        // itself.
        lines_.clear();
        syslog_test::clear();
    }
    void TearDown() override {
        // The handler captured this, so it must be gone before the fixture object is destroyed.
        runner_test::setHandler(nullptr);
        manager_access_test::setArpFile("");
        CoreFixture::TearDown();
    }
    // Moves the recorded commands out and leaves the list empty, so each expectation covers only
    // the commands since the previous take(). Calling it without using the result discards them.
    std::vector<std::string> take() { return std::exchange(lines_, {}); }
    CliTestRun cli(const std::vector<std::string> &lines) { return cli_test_run(lines, CliMode::Config); }
    // Reduces the log records to their codes in the order logged, so a test checks both which
    // events were logged and how many.
    static std::vector<uint32_t> logCodes() {
        std::vector<uint32_t> v;
        for (const auto &r : syslog_test::records()) v.push_back(r.code);
        return v;
    }
    // Keeps the lines that start with the command word and its blank; lines of other modules in
    // the running configuration do not disturb the comparison.
    static std::string running() {
        return coretest::runningLines([](const std::string &l) { return l.rfind("access-mac ", 0) == 0; });
    }
    std::vector<std::string> lines_;
    std::string arp_;
};

TEST_F(ManagerAccess, StartUpBuildsTheChainsOnceAndARestartAddsNoSecondJump) {
    // SetUp has already been through start-up, so the state is reset and the chains are built
    // again with the recording on.
    manager_access_test::reset();
    managerAccessCreateChains();
    // The handler answers 0 to the -C check, which means the jump from INPUT exists, so no -A
    // INPUT line may follow it. The last entry is the first of the rules for segments without
    // data: total length 40 is a 20 byte IP header plus 5 words of TCP header.
    const std::vector<std::string> want = {
        "iptables -N INPUT_LAN_HTTP_CLIENT",
        "iptables -F INPUT_LAN_HTTP_CLIENT",
        "iptables -C INPUT -p tcp -j INPUT_LAN_HTTP_CLIENT 2>/dev/null",
        "iptables -N INPUT_MAC",
        "iptables -F INPUT_MAC",
        "iptables -N PORTAL_URL",
        "iptables -F PORTAL_URL",
        "iptables -A INPUT_LAN_HTTP_CLIENT -p tcp --dport 80 -j INPUT_MAC",
        "iptables -A INPUT_LAN_HTTP_CLIENT -p tcp --dport 443 -j INPUT_MAC",
        "iptables -A PORTAL_URL -p tcp -m u32 --u32 \"0>>24=0x45&&0&0xFFFF=40&&32>>28=5\" -j ACCEPT",
    };
    // Segments without data for every TCP header length, then the captive
    // request lines (one by its words below), then the way back.
    const std::vector<std::string> got = take();
    // Guards the indexes below. After the expected head come 10 more header lengths, 2 accept
    // rules for the connection mark, 10 request lines and the final RETURN.
    ASSERT_GE(got.size(), want.size() + 10 + 2 + 10 + 1);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + long(want.size())), want);
    // The head holds length 5, so the ten rules after it run from 6 to 15, and offset 9 is the
    // last of them: 20 + 15 * 4 = 80 bytes in total.
    EXPECT_EQ(got[want.size() + 9], "iptables -A PORTAL_URL -p tcp -m u32 --u32 \"0>>24=0x45&&0&0xFFFF=80&&32>>28=15\" -j ACCEPT");
    // The accept for marked connections stands before the rules that set the mark, so later
    // packets of a connection already recognised are accepted without matching a request line
    // again.
    EXPECT_EQ(got[want.size() + 10], "iptables -A PORTAL_URL -m connmark --mark 0x10000/0x10000 -j ACCEPT");
    // The payload has no fixed offset, so each test first skips the IP header and then the TCP
    // header. With a first byte of 0x45, shifting the first word right by 22 and masking with 0x3C
    // gives 20 bytes. The last word is masked to its top byte, so just one character after the
    // path is compared, and either of two values passes.
    const std::string favicon = "iptables -A PORTAL_URL -p tcp -m u32 --u32 \"0>>22&0x3C@12>>26&0x3C@0&0xFFFFFFFF=0x47455420&&"
                                "0>>22&0x3C@12>>26&0x3C@4&0xFFFFFFFF=0x2F666176&&0>>22&0x3C@12>>26&0x3C@8&0xFFFFFFFF=0x69636F6E&&"
                                "0>>22&0x3C@12>>26&0x3C@12&0xFFFFFFFF=0x2E69636F&&"
                                "0>>22&0x3C@12>>26&0x3C@16&0xFF000000=0x20000000,0x3F000000\" -j CONNMARK --set-xmark 0x10000/0x10000";
    EXPECT_NE(std::find(got.begin(), got.end(), favicon), got.end());
    // Counts the rules by what they contain and not by position: ten rules set the mark and two of
    // the request lines are for POST.
    size_t lines = 0, posts = 0;
    for (const std::string &l : got) {
        lines += l.find("CONNMARK --set-xmark") != std::string::npos;
        posts += l.find("=0x504F5354&&") != std::string::npos;  // "POST"
    }
    EXPECT_EQ(lines, 10u);
    EXPECT_EQ(posts, 2u);
    // The same accept is needed a second time after the marking rules: the packet that has just
    // set the mark has already passed the first one and would otherwise fall through to RETURN.
    EXPECT_EQ(got[got.size() - 2], "iptables -A PORTAL_URL -m connmark --mark 0x10000/0x10000 -j ACCEPT");
    EXPECT_EQ(got.back(), "iptables -A PORTAL_URL -j RETURN");
    // Now the -C check fails with 1, as iptables does when the rule is absent, while the other
    // commands still succeed.
    runner_test::setHandler([this](const std::string &line, std::string &) {
        lines_.push_back(line);
        return line.find(" -C ") != std::string::npos ? 1 : 0;
    });
    managerAccessCreateChains();
    const auto first = take();
    // The only difference from the first run is the added jump: index 2 is the check, so the new
    // line sits at index 3 and the rest moves down by one.
    ASSERT_EQ(first.size(), got.size() + 1);  // the jump was not there: added
    EXPECT_EQ(first[3], "iptables -A INPUT  -p tcp -j INPUT_LAN_HTTP_CLIENT");
}

TEST_F(ManagerAccess, ApplyWithNoneTwoAndFourAddresses) {
    // The zeroed record means off, with four empty slots.
    ManagerAccessCfg cfg{};
    swManagerAccessApply(&cfg);
    // Off still flushes the chain first, then lets everything return to the calling chain.
    EXPECT_EQ(take(), (std::vector<std::string>{"iptables -F INPUT_MAC", "iptables -A INPUT_MAC  -j RETURN"}));
    cfg.enable = 1;
    swManagerAccessApply(&cfg);
    // Enabled without an address, the chain lets only the captive requests through and drops the
    // rest. These three lines open each enabled apply, whatever the slots hold.
    const std::vector<std::string> head = {"iptables -F INPUT_MAC", "iptables -A INPUT_MAC -j PORTAL_URL",
                                           "iptables -A INPUT_MAC -j DROP"};
    EXPECT_EQ(take(), head);
    const uint8_t macs[4][6] = {{2, 0, 0, 0, 0, 1}, {2, 0, 0, 0, 0, 2}, {2, 0, 0, 0, 0, 0xa3}, {2, 0, 0, 0, 0, 4}};
    // Slots 0 and 2 stay zero and must produce no rule: an empty slot may lie between used ones.
    std::memcpy(cfg.mac[1], macs[1], 6);
    std::memcpy(cfg.mac[3], macs[3], 6);
    swManagerAccessApply(&cfg);
    auto want = head;
    // The accepts are run after the DROP is appended, but -I puts each at the head of the chain,
    // so they are matched before PORTAL_URL and DROP. In the chain they end up in reverse slot
    // order, which makes no difference as they all accept.
    want.push_back("iptables -I INPUT_MAC  -m mac --mac-source 02:00:00:00:00:02 -j ACCEPT");
    want.push_back("iptables -I INPUT_MAC  -m mac --mac-source 02:00:00:00:00:04 -j ACCEPT");
    EXPECT_EQ(take(), want);
    // With all four slots filled, one accept per slot is expected in slot order. The byte 0xa3
    // also pins the lower-case hex of the command.
    std::memcpy(cfg.mac, macs, sizeof macs);
    swManagerAccessApply(&cfg);
    want = head;
    for (const char *m : {"02:00:00:00:00:01", "02:00:00:00:00:02", "02:00:00:00:00:a3", "02:00:00:00:00:04"})
        want.push_back(std::string("iptables -I INPUT_MAC  -m mac --mac-source ") + m + " -j ACCEPT");
    EXPECT_EQ(take(), want);
}

TEST_F(ManagerAccess, PortChainFollowsEvent38OnlyWhenAPortChanged) {
    WebServerCtl ctl{1, 443, 80, 5, 0};
    notify_call(NOTIFY_WEB_SERVER_CTL, &ctl, sizeof ctl);  // the first one always rebuilds
    const std::vector<std::string> rebuilt = {"iptables -F INPUT_LAN_HTTP_CLIENT",
                                              "iptables -A INPUT_LAN_HTTP_CLIENT -p tcp --dport 80 -j INPUT_MAC",
                                              "iptables -A INPUT_LAN_HTTP_CLIENT -p tcp --dport 443 -j INPUT_MAC"};
    EXPECT_EQ(take(), rebuilt);
    // Changes to the session timeout and the HTTPS switch arrive in the same notification but
    // leave both ports alone, so the chain must not be touched.
    ctl.sessionTimeout = 9;
    ctl.httpsEnable = 0;
    notify_call(NOTIFY_WEB_SERVER_CTL, &ctl, sizeof ctl);
    EXPECT_TRUE(take().empty());
    // One changed port is enough for a full rebuild: the flush removes the old port 80 rule, and
    // both ports are written again. The rule for 443 is expected although httpsEnable is 0 by now.
    ctl.httpPort = 8080;
    notify_call(NOTIFY_WEB_SERVER_CTL, &ctl, sizeof ctl);
    EXPECT_EQ(take(), (std::vector<std::string>{"iptables -F INPUT_LAN_HTTP_CLIENT",
                                                "iptables -A INPUT_LAN_HTTP_CLIENT -p tcp --dport 8080 -j INPUT_MAC",
                                                "iptables -A INPUT_LAN_HTTP_CLIENT -p tcp --dport 443 -j INPUT_MAC"}));
}

TEST_F(ManagerAccess, CommandsLogsAndRunningConfiguration) {
    // Both spellings are accepted, upper case with colons and lower case with dashes. The running
    // lines below show that both come back in lower case with colons.
    ASSERT_EQ(cli({"access-mac mac-addr 02:AA:BB:CC:DD:01", "access-mac mac-addr 02-aa-bb-cc-dd-02"}).failures, 0);
    EXPECT_TRUE(logCodes().empty());  // adds log nothing
    EXPECT_EQ(running(), "");         // nothing while off
    ASSERT_EQ(cli({"access-mac enable"}).failures, 0);
    EXPECT_EQ(logCodes(), std::vector<uint32_t>{0x61000001});
    EXPECT_EQ(running(), "access-mac enable\naccess-mac mac-addr 02:aa:bb:cc:dd:01\naccess-mac mac-addr 02:aa:bb:cc:dd:02\n");
    // The same address twice takes two slots; a fifth is refused and told.
    ASSERT_EQ(cli({"access-mac mac-addr 02:aa:bb:cc:dd:01", "access-mac mac-addr 02:aa:bb:cc:dd:04"}).failures, 0);
    // Drops the commands of the accepted adds, so that the check after the refused one starts from
    // an empty list.
    take();
    const CliTestRun full = cli({"access-mac mac-addr 02:aa:bb:cc:dd:05"});
    EXPECT_EQ(full.failures, 1);
    EXPECT_NE(full.output.find("full"), std::string::npos) << full.output;
    EXPECT_TRUE(take().empty());  // the firewall is not rebuilt
    // The list holds 01, 02, 01, 04 at this point. The delete clears only the first match, slot 0;
    // the output below still has the address in slot 2, and the later slots do not move up.
    ASSERT_EQ(cli({"no access-mac mac-addr 02:aa:bb:cc:dd:01"}).failures, 0);
    const CliTestRun show = cli_test_run({"show access-mac"}, CliMode::Privileged);
    EXPECT_NE(show.output.find("Manager access control status:\n\tenabled\n\taccess mac0 : empty\n"
                               "\taccess mac1 : 02:aa:bb:cc:dd:02\n\taccess mac2 : 02:aa:bb:cc:dd:01\n"
                               "\taccess mac3 : 02:aa:bb:cc:dd:04\n"),
              std::string::npos)
        << show.output;
    // Deleting an address that is in no slot is an error, not a silent success.
    EXPECT_EQ(cli({"no access-mac mac-addr 02:aa:bb:cc:dd:09"}).failures, 1);
    syslog_test::clear();
    // Slots 1 to 3 are in use and slot 0 is empty, so three codes are expected, not four.
    ASSERT_EQ(cli({"no access-mac mac-addr all"}).failures, 0);  // one delete log per used slot
    EXPECT_EQ(logCodes(), (std::vector<uint32_t>{0x51010004, 0x51010004, 0x51010004}));
    ASSERT_EQ(cli({"no access-mac enable"}).failures, 0);
    EXPECT_EQ(running(), "");
    syslog_test::clear();
    ASSERT_EQ(cli({"no access-mac mac-addr all"}).failures, 0);  // off: nothing logged
    EXPECT_TRUE(logCodes().empty());
    EXPECT_EQ(cli({"access-mac mac-addr 02:aa:bb:cc:dd"}).failures, 1);  // not a MAC
}

TEST_F(ManagerAccess, RunningLinesReplayToTheSameRecord) {
    // The addresses fill slots 0 and 1 without a gap. Running lines carry no slot number, so only
    // such a record can come back to the same positions.
    ASSERT_EQ(cli({"access-mac enable", "access-mac mac-addr 02:aa:bb:cc:dd:01", "access-mac mac-addr 02:aa:bb:cc:dd:03"})
                  .failures,
              0);
    const std::string saved = running();
    // A copy, not the returned pointer: the record it points to is reset and refilled before the
    // comparison.
    const ManagerAccessCfg before = *swManagerAccessGetCfg();
    manager_access_test::reset();
    std::vector<std::string> lines;
    // Splits at each line break and drops the break itself; the loop ends when no further one is
    // found, so no empty command is replayed after the last line.
    for (size_t pos = 0, end; (end = saved.find('\n', pos)) != std::string::npos; pos = end + 1)
        lines.push_back(saved.substr(pos, end - pos));
    ASSERT_EQ(cli(lines).failures, 0);
    // Compares the whole record byte for byte, slot positions included.
    EXPECT_EQ(std::memcmp(swManagerAccessGetCfg(), &before, sizeof before), 0);
}

TEST_F(ManagerAccess, WebSetAndGetWithTheRequestersMac) {
    // The web parameter carries the record as raw bytes: flag 1, one address in slot 0 and the
    // other slots zero.
    ManagerAccessCfg cfg{1, {{2, 0xaa, 0xbb, 0xcc, 0xdd, 0x0e}}};
    ZuxParamsHolder p;
    zux_param_set_mem(p, "managerMac", &cfg, sizeof cfg);
    zux_param_set_str(p, "hostip", "192.168.0.10");
    ZuxCallResult r = zux_test_call(2, "zux_HttpManagerAccessMacSet", p);
    EXPECT_EQ(r.rc, 17893);
    cJSON *reply = cJSON_Parse(r.output.c_str());
    ASSERT_NE(reply, nullptr) << r.output;
    char *flat = cJSON_PrintUnformatted(reply);
    EXPECT_STREQ(flat, "{\"success\":true,\"error\":0,\"data\":{\"macAuthEnable\":true,\"hostMac\":\"02-AA-BB-CC-DD-0E\","
                       "\"mac1\":\"02-aa-bb-cc-dd-0e\",\"mac2\":\"\",\"mac3\":\"\",\"mac4\":\"\"}}");
    // The printed text and the parsed tree are separate allocations and each needs its own
    // release.
    cJSON_free(flat);
    cJSON_Delete(reply);
    EXPECT_EQ(std::memcmp(swManagerAccessGetCfg(), &cfg, sizeof cfg), 0);
    // A flag that is neither 0 nor 1 is refused and nothing is stored.
    ManagerAccessCfg odd = cfg;
    // A second address is changed along with the flag, so a store that took only part of the
    // refused record would show in the comparison too.
    odd.enable = 2;
    odd.mac[1][5] = 0x0f;
    ZuxParamsHolder bad;
    zux_param_set_mem(bad, "managerMac", &odd, sizeof odd);
    EXPECT_EQ(zux_test_call(2, "zux_HttpManagerAccessMacSet", bad).rc, -1);
    EXPECT_EQ(std::memcmp(swManagerAccessGetCfg(), &cfg, sizeof cfg), 0);
    // An address that is not in the table: one arping with the address as one
    // argument; a text that is no address runs nothing.
    take();
    ZuxParamsHolder absent;
    zux_param_set_str(absent, "hostip", "192.168.0.99");
    // With no entry in the table, one command is run to look for the address; the handler returns
    // no output, so hostMac stays empty and the call still replies.
    r = zux_test_call(2, "zux_HttpManagerAccessMacGet", absent);
    EXPECT_NE(r.output.find("\"hostMac\":\t\"\""), std::string::npos) << r.output;
    EXPECT_EQ(take().size(), 1u);
    ZuxParamsHolder evil;
    // The text starts like an address but has shell syntax behind it. It must fail before any
    // command line is built, hence the empty list.
    zux_param_set_str(evil, "hostip", "1.2.3.4;touch x");
    zux_test_call(2, "zux_HttpManagerAccessMacGet", evil);
    EXPECT_TRUE(take().empty());
}

TEST_F(ManagerAccess, PeerLookUpTakesTheConnectionsInterfaceAndRefusesDisagreement) {
    struct Case {
        const char *ip, *ifName;
        const char *mac;  // nullptr: not found
    } cases[] = {
        {"192.168.0.10", "br1", "02:aa:bb:cc:dd:0e"},
        {"192.168.0.11", "br1", "02:aa:bb:cc:dd:0f"},
        {"192.168.0.12", "br1", nullptr},   // the entries for it disagree
        {"192.168.0.12", "br21", nullptr},
        {"192.168.0.13", "br1", nullptr},   // incomplete entry
        {"192.168.0.14", "br1", nullptr},   // only on another interface
        {"192.168.0.14", "br21", "02:aa:bb:cc:dd:0e"},
        {"192.168.0.1", "br1", nullptr},    // a prefix of .10 is not .10
        {"192.168.0.10", "br", nullptr},
    };
    for (const Case &c : cases) {
        // Cleared for each case, so a MAC left from the previous case cannot pass for a result.
        uint8_t mac[6] = {};
        const int rc = managerAccessPeerMac(c.ip, c.ifName, mac);
        // Room for 17 characters, six hex pairs with five separators, plus the terminating zero.
        char text[18];
        ether2str(mac, text, 0);
        // The MAC is compared only where one is expected; for a refused look-up the return value
        // alone counts.
        EXPECT_EQ(rc, c.mac ? 0 : -1) << c.ip << " " << c.ifName;
        if (c.mac) {
            EXPECT_STREQ(text, c.mac) << c.ip;
        }
    }
}

// The dispatch finds the peer's interface from the device's own addresses:
// a namespace of the test's own with the LAN bridge's address on br1.
class ManagerAccessPeer : public ManagerAccess {
protected:
    // The namespace has to be entered before the base SetUp runs, so that the module starts with
    // the test's own bridges and addresses in place.
    void SetUp() override {
        const std::string why = netns::enter();
        // Where no namespace can be entered, the tests are skipped with the reason instead of
        // failing.
        if (!why.empty()) GTEST_SKIP() << why;
        netns::clean();
        ASSERT_EQ(netns::sh("ip link add br1 type bridge && ip addr add 192.168.0.254/24 dev br1 && ip link set br1 up && "
                            "ip link add br21 type bridge && ip addr add 10.21.0.1/24 dev br21 && ip link set br21 up"),
                  0);
        // Set only once the bridges exist. A skip or a failed assertion above leaves SetUp early,
        // but gtest still calls TearDown, which then must not undo a base SetUp that never ran.
        entered_ = true;
        ManagerAccess::SetUp();
    }
    void TearDown() override {
        if (entered_) ManagerAccess::TearDown();
    }
    bool entered_ = false;
};

TEST_F(ManagerAccessPeer, DispatchLetsUnlistedSourcesReachOnlyTheCaptivePaths) {
    // Builds an IPv4 peer address; the port stays zero.
    auto peer = [](const char *ip) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, ip, &a.sin_addr);
        return a;
    };
    sockaddr_in listed = peer("192.168.0.10"), other = peer("192.168.0.11"), poisoned = peer("192.168.0.12"),
                elsewhere = peer("192.168.0.14"), unknown = peer("192.168.0.50"), local = peer("127.0.0.1");
    auto ok = [](const sockaddr_in &a, const char *url, bool portal = false) {
        return managerAccessPeerAllowed(reinterpret_cast<const sockaddr *>(&a), url, portal);
    };
    EXPECT_TRUE(ok(other, "/zux/zux_http_snmpGet"));  // list off
    ASSERT_EQ(cli({"access-mac enable", "access-mac mac-addr 02:aa:bb:cc:dd:0e"}).failures, 0);
    EXPECT_TRUE(ok(listed, "/zux/zux_http_snmpGet"));
    // Loopback passes although it has no ARP entry, so local requests do not depend on the list.
    EXPECT_TRUE(ok(local, "/zux/zux_http_snmpGet"));
    // The refused rows come in two kinds: sources whose MAC cannot be settled on their interface,
    // and paths that only resemble a captive one, through dot-dot segments, a different letter
    // case or a neighbouring file name.
    struct Case {
        const sockaddr_in &who;
        const char *url;
        bool portal, allowed;
    } cases[] = {
        {other, "/zux/zux_http_snmpGet", false, false},
        {poisoned, "/zux/zux_http_snmpGet", false, false},
        {elsewhere, "/zux/zux_http_snmpGet", false, false},
        {unknown, "/index.html", false, false},
        {other, "/operation/../zux/x", false, false},
        {other, "/zux/zux_http_PortalEntryVskHtm", true, true},
        {other, "/zux/zux_http_PortalEntryVskHtm", false, true},
        {other, "/pages/uservsk/portal_login.html", false, true},
        {other, "/pages/uservsk/portal_error.html", false, true},
        {other, "/favicon.ico", false, true},
        {other, "/pages/uservsk/Portal_login.html", false, false},
        {other, "/pages/uservsk/portal_login.html/../../index.html", false, false},
        {other, "/portal/login.html", false, false},
        {other, "/icons-01/logo.png", false, false},
        {other, "/pages/uservsk/other.html", false, false},
    };
    for (const Case &c : cases) EXPECT_EQ(ok(c.who, c.url, c.portal), c.allowed) << c.url;
}

}  // namespace

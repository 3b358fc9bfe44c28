// The portal core against the kernel module stand-in: SSID rules from the
// SSID events, the device facts, authenticated clients and their ageing
// under virtual time.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/events.h"
#include "device/portalkmod.h"
#include "engine/engine_host.h"
#include "pal/notify.h"
#include "pal/timer.h"
#include "portal/portalNotify.h"
#include "portal/swPortal.h"
#include "portalCoreFixture.h"
#include "device/tests/skipInCi.h"

namespace {

const uint8_t kMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

// Fields that are not given stay zero. The old name matters for a rename, where the rule is looked
// up by its previous SSID; the tests pass radio 0x50 for the interfaces of band 1.
WlanSsidNotifyMsg ssidMsg(uint32_t op, const char *ssid, const char *ifName, uint8_t radio = 0x20,
                          const char *old = "") {
    WlanSsidNotifyMsg m{};
    m.op = op;
    m.radioID = radio;
    std::strncpy(m.essid, ssid, 32);
    std::strncpy(m.oldEssid, old, 32);
    std::strncpy(m.ifname, ifName, sizeof m.ifname);
    return m;
}

PortalAuthedUser user(const uint8_t *mac, const char *ifName, const char *ssid, uint32_t status) {
    PortalAuthedUser u{};
    std::memcpy(u.mac, mac, 6);
    std::strncpy(u.ifName, ifName, sizeof u.ifName);
    std::strncpy(u.ssid, ssid, 32);
    u.status = status;
    return u;
}

// Lower-case text as the module's user table is keyed; 12 digits, 5 colons and the terminator fill
// the 18 bytes.
std::string macText(const uint8_t *m) {
    char t[18];
    std::snprintf(t, sizeof t, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return t;
}

// The tests act through events or API calls and then compare two sides: the core's tables, read
// through portal_test, and what the module holds. take() hands over the types of the messages
// received since the last take(), while drain() brings the module's state up to date and leaves
// those types for a later take().
class SwPortal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!moduleAttached()) AP_SKIP_OR_FAIL_IN_CI() << "no user-socket netlink here: " << std::strerror(errno);
        // Every test starts with no rules and no clients (the clients first:
        // a rule's removal drops its clients all at once).
        removeAllClients();
        // The count is read once, so the loop ends even if a removal fails. Index 0 is used each
        // time because the remaining rules move up.
        for (uint32_t i = portal_test::rules().count; i > 0; --i) {
            // A copy, since removing the rule changes the table that the names would otherwise
            // point into.
            PortalRule r = portal_test::rules().rules[0];
            // An interface name may fill all 16 bytes without a terminator, so its length is
            // bounded before it becomes a C string.
            portal_api_delRule(r.ssid, std::string(r.ifName, strnlen(r.ifName, 16)).c_str());
        }
        // Throws away the messages of the clean-up, so that a test's first take() sees just what
        // the test itself caused.
        module().take();
    }
    // One ageing period per step, so tests can count in ticks. Twelve ticks make 60 s in the
    // ageing test, which puts a period at 5 s.
    static void ageing(int ticks) {
        for (int i = 0; i < ticks; ++i) timer_test::advance(PORTAL_AGEING_SECONDS);
    }
    // 99 stands for a client the module does not have; the statuses used here are 0 waiting, 1
    // authed, 2 unauthed and the odd 7. Pending messages are read first, or the answer would be
    // out of date.
    static uint32_t kernelStatus(const uint8_t *mac, const char *ifName) {
        module().drain();
        auto it = module().state.users.find({macText(mac), ifName});
        return it == module().state.users.end() ? 99 : it->second;
    }
};

TEST_F(SwPortal, SsidPortalEventsKeepRulesAndTheModuleInStep) {
    WlanSsidNotifyMsg on = ssidMsg(NOTIFY_WLAN_SSID_PORTAL_ON, "guest", "wl0.1");
    notify_call(NOTIFY_WLAN_SSID_PORTAL, &on, sizeof on);
    WlanSsidNotifyMsg on5 = ssidMsg(NOTIFY_WLAN_SSID_PORTAL_ON, "guest", "wl1.1", 0x50);
    notify_call(NOTIFY_WLAN_SSID_PORTAL, &on5, sizeof on5);
    // One message of type 4 for each new rule; the same SSID on two interfaces makes two rules.
    EXPECT_EQ(module().take(), (std::vector<int>{4, 4}));
    notify_call(NOTIFY_WLAN_SSID_PORTAL, &on, sizeof on);  // repeated: nothing sent
    EXPECT_TRUE(module().take().empty());
    EXPECT_EQ(module().state.portalRules.size(), 2u);
    uint32_t band = 9;
    ASSERT_EQ(swPortalGetRuleBand("wl1.1", &band), 0);
    EXPECT_EQ(band, 1u);
    EXPECT_EQ(swPortalIsRule("guest", "wl0.1"), 1);

    // A client on each; deleting one rule keeps the other and its client.
    PortalAuthedUser a = user(kMac, "wl0.1", "guest", PORTAL_USER_AUTHED);
    // The same MAC on another interface is a separate client, so removing the wl0.1 rule has to
    // leave this one alone.
    PortalAuthedUser b = user(kMac, "wl1.1", "guest", PORTAL_USER_AUTHED);
    ASSERT_EQ(_portal_addAuthedUser(&a), 0);
    ASSERT_EQ(_portal_addAuthedUser(&b), 0);
    WlanSsidNotifyMsg off = ssidMsg(NOTIFY_WLAN_SSID_PORTAL_OFF, "guest", "wl0.1");
    notify_call(NOTIFY_WLAN_SSID_PORTAL, &off, sizeof off);
    EXPECT_EQ(swPortalIsRule("guest", "wl0.1"), 0);
    EXPECT_EQ(portal_test::authedCount(), 1u);
    EXPECT_EQ(kernelStatus(kMac, "wl0.1"), 99u);
    EXPECT_EQ(kernelStatus(kMac, "wl1.1"), 1u);

    // A rename moves the rule and forgets the old rule's clients; one whose
    // previous name has no rule does nothing.
    module().take();
    WlanSsidNotifyMsg other = ssidMsg(NOTIFY_WLAN_SSID_CHANGE, "x", "wl1.1", 0x50, "nothere");
    notify_call(NOTIFY_WLAN_SSID, &other, sizeof other);
    EXPECT_TRUE(module().take().empty());
    WlanSsidNotifyMsg rename = ssidMsg(NOTIFY_WLAN_SSID_CHANGE, "lobby", "wl1.1", 0x50, "guest");
    notify_call(NOTIFY_WLAN_SSID, &rename, sizeof rename);
    EXPECT_EQ(swPortalIsRule("lobby", "wl1.1"), 1);
    EXPECT_EQ(swPortalIsRule("guest", "wl1.1"), 0);
    // The client was let in under the old name and is not carried over to the renamed rule, so it
    // has to log in again.
    EXPECT_EQ(portal_test::authedCount(), 0u);
    module().drain();
    EXPECT_TRUE(module().state.users.empty());
    EXPECT_EQ(module().state.portalRules.count({"lobby", "wl1.1"}), 1u);
    // Deleting the SSID itself, without a portal-off event before it, must also take the rule out
    // of both the core and the module.
    WlanSsidNotifyMsg del = ssidMsg(NOTIFY_WLAN_SSID_DELETE, "lobby", "wl1.1", 0x50);
    notify_call(NOTIFY_WLAN_SSID, &del, sizeof del);
    module().drain();
    EXPECT_TRUE(module().state.portalRules.empty());
}

TEST_F(SwPortal, RuleRemovalDropsEveryClientItLeftUncovered) {
    WlanSsidNotifyMsg on = ssidMsg(NOTIFY_WLAN_SSID_PORTAL_ON, "guest", "wl0.1");
    notify_call(NOTIFY_WLAN_SSID_PORTAL, &on, sizeof on);
    // Pushed by the controller with another SSID text on the same interface.
    PortalAuthedUser pushed = user(kMac, "wl0.1", "", PORTAL_USER_AUTHED);
    ASSERT_EQ(_portal_addAuthedUser(&pushed), 0);
    WlanSsidNotifyMsg off = ssidMsg(NOTIFY_WLAN_SSID_PORTAL_OFF, "guest", "wl0.1");
    notify_call(NOTIFY_WLAN_SSID_PORTAL, &off, sizeof off);
    // Compared by SSID text, the client's empty name would not match "guest" and it would stay
    // logged in. It has to go because no rule covers wl0.1 any more.
    EXPECT_EQ(portal_test::authedCount(), 0u);
    EXPECT_EQ(kernelStatus(kMac, "wl0.1"), 99u);
}

TEST_F(SwPortal, SeventeenthSsidRuleIsRefused) {
    // s0 to s15 fill the table. They share one interface, so the limit counts pairs of SSID and
    // interface, not interfaces.
    for (int i = 0; i < 16; ++i) ASSERT_EQ(portal_api_addRule(std::string("s").append(std::to_string(i)).c_str(), "wl0.1", 0x20), 0);
    EXPECT_EQ(portal_api_addRule("s16", "wl0.1", 0x20), -1);
    EXPECT_EQ(portal_api_addRule(std::string(33, 'x').c_str(), "wl0.1", 0x20), -1);
}

TEST_F(SwPortal, DeviceFactsFromEvents) {
    uint16_t port = 0;
    ASSERT_EQ(swPortalGetHttpPort(&port), 0);
    EXPECT_EQ(port, 80);
    uint32_t ip = 0x0A000001;
    notify_call(NOTIFY_MGMT_IP_CHANGE, &ip, sizeof ip);
    // One address event makes two messages, type 3 and then type 1, because the module keeps the
    // address in two places; both are checked below.
    EXPECT_EQ(module().take(), (std::vector<int>{3, 1}));
    EXPECT_EQ(module().state.devIp, 0x0A000001u);
    EXPECT_EQ(module().state.portalDevIp, 0x0A000001u);
    uint32_t stored = 0;
    swPortalGetDevIp(&stored);
    EXPECT_EQ(stored, ip);
    // The 8080 is the HTTP port. Sending the same settings twice must give a single message, as
    // the core compares them with what it already has.
    WebServerCtl ctl{0, 443, 8080, 10, 0};
    notify_call(NOTIFY_WEB_SERVER_CTL, &ctl, sizeof ctl);
    notify_call(NOTIFY_WEB_SERVER_CTL, &ctl, sizeof ctl);  // unchanged: not sent again
    EXPECT_EQ(module().take(), (std::vector<int>{2}));
    EXPECT_EQ(module().state.httpPort, 8080u);
    // Puts port 80 back. SetUp() resets rules and clients but not the port, and this test expects
    // to find 80 when it starts, so a repeated run depends on this.
    ctl.httpPort = 80;
    notify_call(NOTIFY_WEB_SERVER_CTL, &ctl, sizeof ctl);
    module().take();
}

TEST_F(SwPortal, ClientsAddUpdateAndTheTwoHundredFirstIsRefused) {
    PortalAuthedUser u = user(kMac, "wl0.1", "guest", PORTAL_USER_WAITING);
    u.timeout = 7;  // a new entry takes the configured session length instead
    ASSERT_EQ(_portal_addAuthedUser(&u), 0);
    EXPECT_EQ(portal_test::authedAt(0).timeout, ucGetPortalTimeoutSecs());
    // A new entry is marked as not yet reported to the controller; the report test below shows the
    // mark being used up.
    EXPECT_EQ(portal_test::authedAt(0).report, 1u);
    EXPECT_EQ(kernelStatus(kMac, "wl0.1"), 0u);
    u.status = PORTAL_USER_AUTHED;
    u.timeout = 600;
    u.elapsed = 20;
    // The same MAC and interface again, so this changes the existing entry and the count stays at
    // 1. Unlike the first add, it stores the 600 it was given.
    ASSERT_EQ(_portal_addAuthedUser(&u), 0);
    EXPECT_EQ(portal_test::authedCount(), 1u);
    EXPECT_EQ(portal_test::authedAt(0).timeout, 600u) << "an update takes the given values";
    EXPECT_EQ(kernelStatus(kMac, "wl0.1"), 1u);
    // The client was added under "guest", and an empty SSID still finds it by MAC and interface.
    EXPECT_EQ(swPortalIsUserAuthed(kMac, "", "wl0.1"), 1);
    uint32_t elapsed = 0;
    EXPECT_EQ(swPortalGetUserElapsed(kMac, "", "wl0.1", &elapsed), 0);
    EXPECT_EQ(elapsed, 20u);

    // Starts at 1 because kMac already holds a place: 1 + 199 makes the 200 the pool has.
    for (int i = 1; i < 200; ++i) {
        const uint8_t m[6] = {0x02, 0, 0, 0, uint8_t(i >> 8), uint8_t(i)};
        PortalAuthedUser v = user(m, "wl0.1", "guest", PORTAL_USER_AUTHED);
        ASSERT_EQ(_portal_addAuthedUser(&v), 0) << i;
    }
    const uint8_t extra[6] = {0x02, 0xff, 0, 0, 0, 0};
    PortalAuthedUser v = user(extra, "wl0.1", "guest", PORTAL_USER_AUTHED);
    // The refusal prints a line, which is captured both to check it and to keep it out of the test
    // log.
    testing::internal::CaptureStdout();
    EXPECT_EQ(_portal_addAuthedUser(&v), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("authedPool fail"), std::string::npos);
    EXPECT_EQ(portal_test::authedCount(), 200u);
    // A refused client must not reach the module either, or it would get through with no entry in
    // the core to age it out.
    EXPECT_EQ(kernelStatus(extra, "wl0.1"), 99u);
    // The hash still counts 200, so the failed add left nothing behind in it.
    EXPECT_EQ(portal_test::hash()->used, 200u);
    // Room again once one leaves.
    EXPECT_EQ(swPortalDelAuthedUserForVelacs(kMac, "wl0.1"), 0);
    EXPECT_EQ(_portal_addAuthedUser(&v), 0);
}

TEST_F(SwPortal, AgeingUnderVirtualTime) {
    const uint8_t w[6] = {2, 0, 0, 0, 0, 1}, a[6] = {2, 0, 0, 0, 0, 2}, odd[6] = {2, 0, 0, 0, 0, 3};
    PortalAuthedUser waiting = user(w, "wl0.1", "guest", PORTAL_USER_WAITING);
    PortalAuthedUser authed = user(a, "wl0.1", "guest", PORTAL_USER_AUTHED);
    PortalAuthedUser seven = user(odd, "wl0.1", "guest", 7);
    ASSERT_EQ(_portal_addAuthedUser(&waiting), 0);
    ASSERT_EQ(_portal_addAuthedUser(&authed), 0);
    ASSERT_EQ(_portal_addAuthedUser(&seven), 0);
    // A new entry takes the configured timeout whatever it is given, so it needs a second add, an
    // update, to get a session length of its own.
    authed.timeout = 3600;
    authed.status = PORTAL_USER_AUTHED;
    _portal_addAuthedUser(&authed);  // a one-hour session
    seven.timeout = 100;
    seven.status = 7;
    _portal_addAuthedUser(&seven);
    ageing(12);
    EXPECT_EQ(kernelStatus(w, "wl0.1"), 0u) << "still waiting after 60 s";
    // After 12 ticks the waiting client has 60 s. The 13th finds the limit reached and changes the
    // status instead of adding 5, which is why elapsed still reads 60.
    ageing(1);
    EXPECT_EQ(kernelStatus(w, "wl0.1"), 2u) << "unauthed on the 13th tick";
    EXPECT_EQ(portal_test::authedAt(0).elapsed, 60u) << "not raised on that tick";
    EXPECT_EQ(kernelStatus(odd, "wl0.1"), 7u);
    // Tick 19, with 95 of the 100 s used; the next tick reaches 100 and removes the client.
    ageing(6);
    EXPECT_EQ(kernelStatus(odd, "wl0.1"), 7u);
    ageing(1);
    EXPECT_EQ(kernelStatus(odd, "wl0.1"), 99u) << "status 7 ages like authed: gone at 100 s";
    // 12 + 1 + 6 + 1 + 41 makes tick 61. The unauthed entry is kept for a while before it is
    // removed.
    ageing(41);
    EXPECT_EQ(portal_test::authedAt(0).status, PORTAL_USER_UNAUTHED) << "tick 61";
    ageing(1);
    EXPECT_EQ(kernelStatus(w, "wl0.1"), 99u) << "removed on the 62nd tick";
    ASSERT_EQ(portal_test::authedCount(), 1u);
    // Index 0 was the waiting client until now. With the other two gone it is the one-hour
    // session, at 62 ticks of 5 s, or 310 s.
    EXPECT_EQ(portal_test::authedAt(0).elapsed, 310u);
    // Continues to tick 719, and 719 times 5 is 3595, one tick short of the session's 3600.
    ageing(719 - 62);
    EXPECT_EQ(portal_test::authedAt(0).elapsed, 3595u);
    ageing(1);
    EXPECT_EQ(portal_test::authedCount(), 0u) << "gone when elapsed reaches 3600";
    EXPECT_EQ(kernelStatus(a, "wl0.1"), 99u);
}

TEST_F(SwPortal, AClientTheModuleMissedIsSentAgainOnTheNextTick) {
    portalNotify_test::reset(NETLINK_USERSOCK, module().portId() + 77777);  // nobody there
    portal_notifySocketOpen();
    testing::internal::CaptureStdout();
    PortalAuthedUser u = user(kMac, "wl0.1", "guest", PORTAL_USER_AUTHED);
    // The add succeeds although the message could not be delivered: the core keeps the entry and
    // leaves it to ageing to bring the module in step.
    ASSERT_EQ(_portal_addAuthedUser(&u), 0);
    testing::internal::GetCapturedStdout();
    // Points the sender back at the real module; the socket has to be opened again after each
    // reset.
    portalNotify_test::reset(NETLINK_USERSOCK, module().portId());
    portal_notifySocketOpen();
    EXPECT_EQ(kernelStatus(kMac, "wl0.1"), 99u);
    ageing(1);
    EXPECT_EQ(kernelStatus(kMac, "wl0.1"), 1u);
    // A single message of type 6 repairs the difference. Reading the status before did not use it
    // up, since drain() keeps the types.
    EXPECT_EQ(module().take(), (std::vector<int>{6}));
    ageing(1);
    EXPECT_TRUE(module().take().empty()) << "once in step, nothing more";
}

// Fits the report into the signature that registered functions have, so it can be called with a
// real context; the parameters are not needed.
int showUsers(ZuxEnv *env, ZuxParams *) { return velacsShowUserList(env); }

TEST_F(SwPortal, ControllerReportListsEachNewClientOnce) {
    PortalAuthedUser u = user(kMac, "wl1.1", "guest", PORTAL_USER_AUTHED);
    u.band = 1;
    ASSERT_EQ(_portal_addAuthedUser(&u), 0);
    // Without a context there is nowhere to write to, so the call returns 0 and must keep the
    // client's mark, or the controller would not hear of it later.
    EXPECT_EQ(velacsShowUserList(nullptr), 0);
    EXPECT_EQ(portal_test::authedAt(0).report, 1u) << "no context: nothing reported";
    // Two ticks put 10 s on the client's clock, which is the 10 in the span checked below.
    ageing(2);
    zux_function_register(1, "test_velacsShowUserList", showUsers);
    auto r = zux_test_call(ZUX_PROCESS_DAEMON, "test_velacsShowUserList");
    EXPECT_EQ(r.rc, 0);
    cJSON *list = cJSON_Parse(r.output.c_str());
    ASSERT_TRUE(list) << r.output;
    ASSERT_EQ(cJSON_GetArraySize(list), 1);
    cJSON *o = cJSON_GetArrayItem(list, 0);
    const char *keys[] = {"clientMac", "ssid", "radioId", "startTime", "endTime"};
    int k = 0;
    // Walks the child list because a lookup by name would not notice a changed order.
    for (cJSON *c = o->child; c; c = c->next, ++k) EXPECT_STREQ(c->string, keys[k]) << "keys in order";
    EXPECT_STREQ(cJSON_GetObjectItem(o, "clientMac")->valuestring, "00:11:22:33:44:55");
    EXPECT_EQ(cJSON_GetObjectItem(o, "radioId")->valueint, 1);
    const double start = cJSON_GetObjectItem(o, "startTime")->valuedouble;
    // Start lies 10 s back and the end a full session ahead, so with a session of 3600 s the two
    // are 3610 apart.
    EXPECT_EQ(cJSON_GetObjectItem(o, "endTime")->valuedouble - start, 10 + double(ucGetPortalTimeoutSecs()));
    cJSON_Delete(list);
    r = zux_test_call(ZUX_PROCESS_DAEMON, "test_velacsShowUserList");
    // The first report cleared the mark, so the client is left out although it is still logged in.
    EXPECT_EQ(r.output, "[]") << "a second report without new clients";
}

// Builds a rule with destination port 80 and an optional source MAC. At most 17 characters of the
// MAC are copied, the length of a full colon-separated address, and the rest of the field stays
// zero.
PortalFreeRuleEntry freeRule(const char *name, const char *src, uint32_t srcMask, uint32_t status,
                             const char *mac = "") {
    PortalFreeRuleEntry r{};
    std::strncpy(r.name, name, 32);
    std::strncpy(r.srcIp, src, 17);
    r.srcMask = srcMask;
    std::memcpy(r.srcMac, mac, strnlen(mac, 17));
    r.dstPort = 80;
    r.status = status;
    return r;
}

TEST_F(SwPortal, FreeRulesNormalisedAndMirrored) {
    // SetUp() does not touch free rules, so the test clears them itself at the start and again at
    // the end.
    swPortalClearFreeRules();
    module().take();
    struct Case {
        const char *src;
        uint32_t mask;
        const char *storedSrc;
        uint32_t storedMask;
    };
    int n = 0;
    for (Case c : {Case{"10.1.2.3", 16, "10.1.0.0", 16}, {"10.1.2.3", 0, "", 0}, {"10.1.2.3", 40, "", 0},
                   {"no address", 24, "", 0}, {"0.0.0.0", 8, "", 0}, {"192.0.2.77", 32, "192.0.2.77", 32}}) {
        // Names have to be unique, hence n0, n1 and so on. The add writes the new id back into r,
        // which the lookup needs.
        PortalFreeRuleEntry r = freeRule(("n" + std::to_string(n++)).c_str(), c.src, c.mask, 5);
        ASSERT_EQ(swAddPortaFreeRuleEntry(&r), 0) << c.src;
        PortalFreeRuleEntry stored{};
        ASSERT_EQ(swGetPortalFreeRuleById(&stored, r.id), 0);
        EXPECT_STREQ(stored.srcIp, c.storedSrc) << c.src << "/" << c.mask;
        EXPECT_EQ(stored.srcMask, c.storedMask) << c.src << "/" << c.mask;
        EXPECT_EQ(stored.status, 0u) << "any status but 1 is off";
    }
    EXPECT_TRUE(module().take().empty()) << "disabled rules stay out of the module";
    swPortalClearFreeRules();

    PortalFreeRuleEntry a = freeRule("web", "10.0.0.0", 8, 1);
    ASSERT_EQ(swAddPortaFreeRuleEntry(&a), 0);
    EXPECT_EQ(module().take(), (std::vector<int>{8}));
    EXPECT_EQ(module().state.freeRules.count(a.id), 1u);
    PortalFreeRuleEntry dup = freeRule("web", "", 0, 0);
    EXPECT_EQ(swAddPortaFreeRuleEntry(&dup), -1);
    // The id names the rule to leave out of the comparison: a rule does not clash with its own
    // name, but any other id does.
    EXPECT_EQ(swPortalFreeRuleNameConflict("web", a.id), 0);
    EXPECT_EQ(swPortalFreeRuleNameConflict("web", a.id + 1), 1);
    a.dstPort = 443;
    ASSERT_EQ(swModifyPortalFreeRuleEntry(&a), 0) << "its own name";
    // A change reaches the module as a removal, type 9, followed by an add, type 8, under the same
    // id.
    EXPECT_EQ(module().take(), (std::vector<int>{9, 8}));
    EXPECT_EQ(module().state.freeRules.at(a.id).dstPort, 443u);
    a.status = 0;
    ASSERT_EQ(swModifyPortalFreeRuleEntry(&a), 0);
    // Switching the rule off sends the removal alone, as disabled rules are not kept in the
    // module.
    EXPECT_EQ(module().take(), (std::vector<int>{9}));
    EXPECT_TRUE(module().state.freeRules.empty());
    ASSERT_EQ(swRemovePortalFreeRuleByName("web"), 0);
    EXPECT_TRUE(module().take().empty()) << "a disabled rule leaves without a message";
    EXPECT_EQ(swRemovePortalFreeRuleByName("web"), -1);

    // A source MAC that the module would read as "any source" is refused.
    for (const char *bad : {"00:11:22:33:44", "00-11-22-33-44-55", "zz:11:22:33:44:55", "00:11:22:33:44:5g", "0:11:22:33:44:55:6"}) {
        // The last text has 18 characters and freeRule() cuts it to 17, so its length is right and
        // just the colons are in the wrong places. The others are too short, use dashes or hold a
        // character that is not hexadecimal.
        PortalFreeRuleEntry r = freeRule("mac", "", 0, 1, bad);
        EXPECT_EQ(swAddPortaFreeRuleEntry(&r), -1) << bad;
    }
    PortalFreeRuleEntry good = freeRule("mac", "", 0, 1, "00:11:22:aa:BB:55");
    EXPECT_EQ(swAddPortaFreeRuleEntry(&good), 0);
    good.srcMac[0] = 'x';
    EXPECT_EQ(swModifyPortalFreeRuleEntry(&good), -1);
    swPortalClearFreeRules();
    // One add for the good rule and one removal from the clearing; the refused adds and the
    // refused change sent nothing.
    EXPECT_EQ(module().take(), (std::vector<int>{8, 9}));
}

TEST_F(SwPortal, FreeRuleTableLimitAndIdWrap) {
    swPortalClearFreeRules();
    PortalFreeRuleTable t{};
    for (int i = 0; i < 16; ++i) {
        PortalFreeRuleEntry r = freeRule(std::string("r").append(std::to_string(i)).c_str(), "", 0, 0);
        ASSERT_EQ(swAddPortaFreeRuleEntry(&r), 0);
    }
    PortalFreeRuleEntry extra = freeRule("r16", "", 0, 0);
    EXPECT_EQ(swAddPortaFreeRuleEntry(&extra), -1);
    ASSERT_EQ(swGetPortalFreeRuleTable(&t), 0);
    EXPECT_EQ(t.count, 16u);
    EXPECT_EQ(t.capacity, 16u);
    const uint32_t skipped = extra.id;  // the refused add used up an id
    // Frees one of the 16 places. The table t is a copy taken earlier, so its ids can still be
    // used after rules are removed.
    ASSERT_EQ(swRemovePortalFreeRuleById(t.rules[15].id), 0);
    PortalFreeRuleEntry next = freeRule("r16", "", 0, 0);
    ASSERT_EQ(swAddPortaFreeRuleEntry(&next), 0);
    EXPECT_EQ(next.id, skipped + 1);
    // Walk the counter round: removed ids come back only after the wrap,
    // and ids still in use are skipped.
    const uint32_t kept = t.rules[0].id;
    ASSERT_EQ(swRemovePortalFreeRuleById(next.id), 0);
    uint32_t last = 0;
    // 65535 is the highest id. The 15 rules still held leave one free place, which each round
    // fills and empties again so that the counter moves on.
    while (last != 65535) {
        PortalFreeRuleEntry r = freeRule("walk", "", 0, 0);
        ASSERT_EQ(swAddPortaFreeRuleEntry(&r), 0);
        last = r.id;
        ASSERT_EQ(swRemovePortalFreeRuleById(r.id), 0);
    }
    PortalFreeRuleEntry wrapped = freeRule("wrapped", "", 0, 0);
    ASSERT_EQ(swAddPortaFreeRuleEntry(&wrapped), 0);
    // The numbering starts again low, at 10 or above. Even if the 15 rules still held took the ids
    // 10 to 24, skipping them would lead to 25, well below 40.
    EXPECT_GE(wrapped.id, 10u);
    EXPECT_LT(wrapped.id, 40u);
    EXPECT_NE(wrapped.id, kept);
    swPortalClearFreeRules();
    ASSERT_EQ(swGetPortalFreeRuleTable(&t), 0);
    EXPECT_EQ(t.count, 0u);
}

}  // namespace

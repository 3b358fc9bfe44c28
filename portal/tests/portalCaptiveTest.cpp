// The guest's side of the portal: which page a client's browser is sent to,
// the login against the local password, what reaches the module, and what
// a request may not smuggle into a page.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_host.h"
#include "monitor/swMonitoringClient.h"
#include "portal/portalCaptiveWeb.h"
#include "portalCoreFixture.h"
#include "wlan/swMssid.h"
#include "wlan/tests/ssidStations.h"
#include "device/tests/skipInCi.h"

namespace {

// Plays the guest's browser against the portal's web handlers and compares the reply, the table of
// authenticated clients and the module's view of them. The fixture creates four SSIDs, puts one
// portal rule on wl0.1 and associates one station there and one on eth1, so the clientMAC of a
// request decides whether the portal applies. A test stores its settings with configure, then asks
// for a page with captive or logs in through the JSON or the form handler. The escaping functions
// are tested last, without the fixture.
constexpr const char *kGuest = "02:00:00:00:00:a1";  // on the portal SSID
constexpr const char *kOpen = "02:00:00:00:00:b2";   // on an SSID without the portal

ZuxCallResult call(const char *name, const std::vector<std::pair<const char *, std::string>> &params = {}) {
    ZuxParamsHolder p;
    for (const auto &kv : params) zux_param_set_jumbo_str(p, kv.first, kv.second.c_str());
    return zux_test_call(2, name, p);
}

// Builds the complete page around a script, so that an equality check also shows that nothing else
// was written before or after it.
std::string page(const char *script) {
    return std::string("<html>\n<head></head>\n<body><script language=\"javaScript\">") + script +
           "</script>\n</body></html>\n";
}

// Owns the parsed JSON of a reply. Text that is not JSON leaves j null, which success() reports as
// false because cJSON accepts a null item there; errCode() reads the item directly and so needs a
// reply that has the key.
struct Reply {
    std::unique_ptr<cJSON, void (*)(cJSON *)> j{nullptr, cJSON_Delete};
    explicit Reply(const std::string &text) : j(cJSON_Parse(text.c_str()), cJSON_Delete) {}
    bool success() const { return cJSON_IsTrue(cJSON_GetObjectItem(j.get(), "success")); }
    int errCode() const { return cJSON_GetObjectItem(j.get(), "errCode")->valueint; }
};

Reply login(const char *mac, const char *password, const char *user = "guest") {
    return Reply(call("zux_http_PortalEntryVskHtmLogin", {{"username", user}, {"password", password}, {"clientMAC", mac}}).output);
}

class PortalCaptive : public ::testing::Test {
protected:
    void SetUp() override {
        if (!moduleAttached()) AP_SKIP_OR_FAIL_IN_CI() << "no user-socket netlink here";
        static const bool tables = swMonitoringClient_test::initTables();
        ASSERT_TRUE(tables);
        swMonitoringClient_test::reset();
        // A client's SSID is read from the SSID module's stations. A radio's
        // first SSID takes eth1 or eth2: the portal's are the second ones.
        ASSERT_TRUE(ssidsta::start());
        ASSERT_EQ(ssidsta::add(0x20, "open"), "eth1");
        ASSERT_EQ(ssidsta::add(0x20, "guest"), "wl0.1");
        ASSERT_EQ(ssidsta::add(0x50, "guest"), "eth2");
        ASSERT_EQ(ssidsta::add(0x50, "a&b=c"), "wl1.1");
        wlsim_test::addStation("wl0.1", ssidsta::station(0, 0, 0xa1));
        wlsim_test::addStation("eth1", ssidsta::station(0, 0, 0xb2));
        ucPortal_setFactory();
        swPortalSetVelacsManageMode(0);
        swPortalSetDevIp(0xC0A800FE);  // 192.168.0.254
        ASSERT_EQ(portal_api_addRule("guest", "wl0.1", 0x20), 0);
        // Drops the messages that the setup itself caused, so a test starts with nothing pending
        // from it.
        module().take();
    }
    void TearDown() override {
        removeAllClients();
        portal_api_delRule("guest", "wl0.1");
        portal_api_delRule("a&b=c", "wl1.1");
        portal_api_delRule("guest", "eth2");
        ssidsta::stop();
    }
    // Starts from the stored entry and replaces the authentication type and the password, so a
    // setting made earlier in a test is kept. Without a second argument the password is Secret1
    // again. A failed ASSERT leaves this helper, not the calling test.
    static void configure(uint32_t authType, const char *password = "Secret1") {
        PortalEntry e{};
        swGetPortalEntry(&e);
        e.authType = authType;
        std::strncpy(e.password, password, sizeof e.password - 1);
        ASSERT_EQ(swSetPortalEntry(&e), 0);
    }
    static std::string captive(const char *mac) { return call("zux_http_PortalEntryVskHtm", {{"clientMAC", mac}}).output; }
};

TEST_F(PortalCaptive, LocalPasswordLoginReachesTheModule) {
    configure(PORTAL_AUTH_LOCAL);
    EXPECT_EQ(captive(kGuest),
              page("top.location.href=\"http://192.168.0.254:80/pages/uservsk/portal_login.html?clientMAC=02:00:00:00:00:a1\";"));

    // The values are an empty one, one with the wrong case and one with a character too many, so
    // neither a prefix nor a case-blind match may pass. errCode 1 marks a refused password; an
    // unusable request gets 0 with success false.
    for (const char *wrong : {"", "secret1", "Secret12"}) {
        Reply r = login(kGuest, wrong);
        EXPECT_FALSE(r.success()) << wrong;
        EXPECT_EQ(r.errCode(), 1) << wrong;
    }
    EXPECT_EQ(portal_test::authedCount(), 0u);

    ZuxCallResult raw = call("zux_http_PortalEntryVskHtmLogin", {{"username", "x"}, {"password", "Secret1"}, {"clientMAC", kGuest}});
    Reply ok(raw.output);
    EXPECT_TRUE(ok.success()) << raw.output;
    EXPECT_EQ(ok.errCode(), 0);
    EXPECT_EQ(raw.output.find("Secret1"), std::string::npos) << "the password is never sent back";
    ASSERT_EQ(portal_test::authedCount(), 1u);
    const PortalAuthedUser u = portal_test::authedAt(0);
    EXPECT_EQ(u.status, PORTAL_USER_AUTHED);
    EXPECT_EQ(u.timeout, ucGetPortalTimeoutSecs());
    EXPECT_STREQ(u.ssid, "guest");
    // The recorded state follows once the queued messages are read, so drain() comes before the
    // look at users, which is keyed by MAC and interface.
    module().drain();
    EXPECT_EQ(module().state.users.at({"02:00:00:00:00:a1", "wl0.1"}), PORTAL_USER_AUTHED);

    // Logged in: the welcome page now (a static page, sent by the web server),
    // or the redirect address once one is set.
    ZuxCallResult again = call("zux_http_PortalEntryVskHtm", {{"clientMAC", kGuest}});
    EXPECT_EQ(again.rc, 0);
    EXPECT_EQ(again.output, "");
    PortalEntry e{};
    swGetPortalEntry(&e);
    e.redirect = 1;
    std::strcpy(e.redirectUrl, "http://example.com/\"</script><script>alert(1)//");
    ASSERT_EQ(swSetPortalEntry(&e), 0);
    // The stored address holds a quote and a closing script tag. Written as \x22, \x3c and \x3e
    // they stay characters of the string, so the address can end neither the string nor the script
    // element.
    EXPECT_EQ(captive(kGuest),
              page("window.location.href=\"http://example.com/\\x22\\x3c/script\\x3e\\x3cscript\\x3ealert(1)//\";"));
    // Success with a wrong password shows that an existing session counts before the credentials
    // do.
    EXPECT_TRUE(login(kGuest, "anything").success()) << "already logged in";
}

TEST_F(PortalCaptive, NoLoginOffThePortalAndAnyLoginWithoutAuthentication) {
    configure(PORTAL_AUTH_NONE);
    ZuxCallResult r = call("zux_http_PortalEntryVskHtm", {{"clientMAC", kOpen}});
    EXPECT_EQ(r.rc, 0) << "the welcome page";
    EXPECT_EQ(r.output, "");
    EXPECT_TRUE(login(kOpen, "").success());
    EXPECT_EQ(portal_test::authedCount(), 0u) << "no entry for a client the portal does not hold";

    EXPECT_NE(captive(kGuest).find("portal_login.html?clientMAC=02:00:00:00:00:a1"), std::string::npos);
    EXPECT_TRUE(login(kGuest, "", "").success());
    EXPECT_EQ(portal_test::authedCount(), 1u);
}

TEST_F(PortalCaptive, MalformedOrUnknownClientsAreRefused) {
    configure(PORTAL_AUTH_LOCAL);
    const std::string longText(40, 'a');
    struct Case {
        const char *what;
        std::vector<std::pair<const char *, std::string>> params;
        bool badClient;  // the page handlers answer with the error page too
    };
    // Apart from the two cases about the password itself, each case carries the right one, so the
    // refusal must come from the field named. Forty characters are more than the 17 of a MAC
    // address.
    const Case cases[] = {
        {"no clientMAC", {{"password", "Secret1"}}, true},
        {"not associated", {{"clientMAC", "02:00:00:00:00:c3"}, {"password", "Secret1"}}, true},
        {"not a MAC", {{"clientMAC", "02:00:00:00:00"}, {"password", "Secret1"}}, true},
        {"a quote", {{"clientMAC", "02:00:00:00:00:a1\""}, {"password", "Secret1"}}, true},
        {"a line break", {{"clientMAC", "02:00:00:00:00:a1\n"}, {"password", "Secret1"}}, true},
        {"too long", {{"clientMAC", longText}, {"password", "Secret1"}}, true},
        {"a quote in the name", {{"clientMAC", kGuest}, {"username", "o'neil"}, {"password", "Secret1"}}, false},
        {"a name too long", {{"clientMAC", kGuest}, {"username", longText}, {"password", "Secret1"}}, false},
        {"a control byte in the password", {{"clientMAC", kGuest}, {"password", "Secret1\x7f"}}, false},
        {"a password too long", {{"clientMAC", kGuest}, {"password", longText}}, false},
    };
    for (const Case &c : cases) {
        ZuxCallResult r = call("zux_http_PortalEntryVskHtmLogin", c.params);
        Reply rep(r.output);
        ASSERT_TRUE(rep.j) << c.what << ": " << r.output;
        EXPECT_FALSE(rep.success()) << c.what;
        EXPECT_EQ(rep.errCode(), 0) << c.what;
        EXPECT_EQ(r.output.find("Secret1"), std::string::npos) << c.what;
        // The page handlers: the error page (sent by the web server), nothing
        // of the request written.
        ZuxCallResult p = call("zux_http_PortalAuthVskHtmLogin", c.params);
        EXPECT_EQ(p.rc, -1) << c.what;
        EXPECT_EQ(p.output, "") << c.what;
        // A bad name or password comes with a valid client, which is what the entry page goes by,
        // so those cases are left out here.
        if (c.badClient) {
            p = call("zux_http_PortalEntryVskHtm", c.params);
            EXPECT_EQ(p.rc, -1) << c.what;
            EXPECT_EQ(p.output, "") << c.what;
        }
    }
    EXPECT_EQ(portal_test::authedCount(), 0u);
}

TEST_F(PortalCaptive, PageFormLoginEndsOnTheWelcomeOrTheLoginPage) {
    configure(PORTAL_AUTH_LOCAL);
    ZuxCallResult r = call("zux_http_PortalAuthVskHtmLogin", {{"password", "wrong"}, {"clientMAC", kGuest}});
    EXPECT_NE(r.output.find("portal_login.html?clientMAC="), std::string::npos) << "the login page again";
    r = call("zux_http_PortalAuthVskHtmLogin", {{"password", "Secret1"}, {"clientMAC", kGuest}});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.output, "") << "the welcome page";
    EXPECT_EQ(portal_test::authedCount(), 1u);
}

TEST_F(PortalCaptive, ControllerAndExternalPortalPages) {
    wlsim_test::addStation("wl1.1", ssidsta::station(0, 0, 0xd4));
    ASSERT_EQ(portal_api_addRule("a&b=c", "wl1.1", 0x50), 0);
    // This setter takes network order, unlike swPortalSetDevIp in the fixture, so 0x0A000005 is
    // converted to come out as 10.0.0.5.
    swPortalSetVelacsIp(htonl(0x0A000005));
    swPortalSetVelacsPort(8080);
    swPortalSetVelacsManageMode(1);
    const std::string entry = captive("02:00:00:00:00:d4");
    const std::string head = "window.location.href=\"http://10.0.0.5:8080/portal/entry?cid=02:00:00:00:00:d4&ap=";
    // The start and two later parts are compared, because this test does not fix the values of ap
    // and t. In the SSID a&b=c the & and = must become %26 and %3D, otherwise they would split the
    // query into further parameters.
    ASSERT_NE(entry.find(head), std::string::npos) << entry;
    EXPECT_NE(entry.find("&ssid=a%26b%3Dc&t="), std::string::npos) << entry;
    EXPECT_NE(entry.find("&rid=1\";"), std::string::npos) << entry;
    configure(PORTAL_AUTH_NONE);
    EXPECT_TRUE(login("02:00:00:00:00:d4", "").success());
    // The manage mode is still 1, so a logged-in client goes to the controller's success page and
    // not to the local welcome page.
    EXPECT_EQ(captive("02:00:00:00:00:d4"), page("window.location.href=\"http://10.0.0.5:8080/portal/success\";"));

    // With the controller switched off the stored entry decides again. kGuest has not logged in
    // during this test and so is sent to the external page, with the device's address and port as
    // target.
    swPortalSetVelacsManageMode(0);
    PortalEntry e{};
    swGetPortalEntry(&e);
    e.authType = PORTAL_AUTH_RADIUS;
    e.radiusServer = 0x0A000009;
    e.radiusPort = 1812;
    std::strcpy(e.radiusSecret, "k");
    e.webType = PORTAL_WEB_EXTERNAL;
    std::strcpy(e.externalUrl, "https://portal.example.net/login");
    ASSERT_EQ(swSetPortalEntry(&e), 0);
    EXPECT_EQ(captive(kGuest), page("top.location.href=\"https://portal.example.net/login?target=192.168.0.254:80&"
                                    "clientMAC=02:00:00:00:00:a1\";"));
}

TEST_F(PortalCaptive, LoginPageDataHasItsKeysInOrderAndNoSecret) {
    configure(PORTAL_AUTH_LOCAL);
    PortalEntry e{};
    swGetPortalEntry(&e);
    std::strcpy(e.title, "Hotel <b>");
    std::strcpy(e.term, "Be \"nice\"");
    e.accept = 1;
    ASSERT_EQ(swSetPortalEntry(&e), 0);
    ZuxCallResult r = call("zux_http_PortalEntryVskHtmGet");
    EXPECT_EQ(r.output.find("Secret1"), std::string::npos);
    Reply rep(r.output);
    ASSERT_TRUE(rep.j) << r.output;
    std::vector<std::string> keys, data;
    // The children are walked in order because a lookup by name would show neither their order nor
    // a key too many.
    for (const cJSON *c = rep.j->child; c; c = c->next) keys.push_back(c->string);
    for (const cJSON *c = cJSON_GetObjectItem(rep.j.get(), "data")->child; c; c = c->next) data.push_back(c->string);
    EXPECT_EQ(keys, (std::vector<std::string>{"success", "errCode", "data"}));
    EXPECT_EQ(data, (std::vector<std::string>{"portal_authType", "portal_title", "portal_useTerm", "portal_accept"}));
    EXPECT_TRUE(rep.success());
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(rep.j.get(), "data"), "portal_authType")->valueint, 1);
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetObjectItem(rep.j.get(), "data"), "portal_useTerm")->valuestring, "Be \"nice\"");
}

// A full table of clients: the 201st login fails instead of answering
// success while the module keeps the client out. A BSS lists 128 stations
// at most: wl0.1 is filled, the others are on the 5 GHz portal SSID.
TEST_F(PortalCaptive, LoginFailsWhenTheTableIsFull) {
    configure(PORTAL_AUTH_NONE);
    ASSERT_EQ(portal_api_addRule("guest", "eth2", 0x50), 0);
    // Clients 0 to 126 join kGuest on wl0.1, which makes 128 stations there; 127 to 200 are the 74
    // on eth2. The number goes into the last two bytes of the MAC, so client 200 is
    // 02:01:00:00:00:c8, as the snprintf below builds it.
    for (int i = 0; i < int(PORTAL_AUTHED_MAX) + 1; ++i)
        wlsim_test::addStation(i < 127 ? "wl0.1" : "eth2", ssidsta::station(1, uint8_t(i >> 8), uint8_t(i)));
    swMonitoringClientRefresh();  // as each second: a login asks the driver for its client only
    char mac[18];
    for (int i = 0; i < int(PORTAL_AUTHED_MAX); ++i) {
        std::snprintf(mac, sizeof mac, "02:01:00:00:%02x:%02x", i >> 8, i & 0xFF);
        ASSERT_TRUE(login(mac, "").success()) << mac;
    }
    module().drain();
    EXPECT_EQ(module().state.users.size(), size_t(PORTAL_AUTHED_MAX)) << "the module holds each";
    std::snprintf(mac, sizeof mac, "02:01:00:00:%02x:%02x", int(PORTAL_AUTHED_MAX) >> 8, int(PORTAL_AUTHED_MAX) & 0xFF);
    Reply full = login(mac, "");
    EXPECT_FALSE(full.success());
    EXPECT_EQ(full.errCode(), 0);
    EXPECT_NE(captive(mac).find("portal_login.html"), std::string::npos) << "still asked to log in";
}

TEST(PortalCaptiveEscape, UrlValuesAndScriptTexts) {
    // A separator, quote, space or control byte becomes % and two upper-case hex digits, for
    // example + to %2B and byte 1 to %01. A colon stays, so a MAC address passes unchanged.
    EXPECT_EQ(portalUrlValueEscape("a\"b\\c d+e/f?g%h#i&j=k\x01l"), "a%22b%5Cc%20d%2Be%2Ff%3Fg%25h%23i%26j%3Dk%01l");
    EXPECT_EQ(portalUrlValueEscape("00:11:22:33:44:55"), "00:11:22:33:44:55");
    // In a script, characters that could end the string or the script element are replaced by \x
    // and two lower-case hex digits, and a line feed becomes \x0a. The ?, & and = stay, so the
    // address keeps its query.
    EXPECT_EQ(portalScriptEscape("http://x/?a=1&b=\"<\\>\n"), "http://x/?a=1&b=\\x22\\x3c\\x5c\\x3e\\x0a");
    EXPECT_EQ(portalScriptEscape("http://portal.example.net/login"), "http://portal.example.net/login");
}

}  // namespace

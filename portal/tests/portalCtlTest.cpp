// Portal controller handlers: configuration and rules from the controller's
// JSON, the controller's facts reaching the module, the clients report.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>
#include <vector>

#include "engine/engine_host.h"
#include "portalCoreFixture.h"
#include "device/tests/skipInCi.h"

namespace {

// Calls the controller's handlers by name with text parameters and checks the outcome from three
// sides: the return code, the configuration or rules read back through the portal's own getters,
// and the message types and state gathered by the module peer. The fixture restores the factory
// configuration, drops the free rules and empties the type list before each test, so a take
// returns just what that test sent. The peer's state is not cleared with it and carries over
// within the process.
int call(const char *name, const std::vector<std::pair<const char *, std::string>> &params) {
    return portalCall(name, params).rc;
}

class PortalCtl : public PortalFrontTest {
protected:
    // Read anew after each call, so a refused configuration shows as the values of the last
    // accepted one.
    static PortalEntry stored() {
        PortalEntry e{};
        swGetPortalEntry(&e);
        return e;
    }
};

// The cases run in order on one store, so their order matters: a refused case expects the authType
// left by the case before it. The JSON's numbers are not the stored ones: 2 is stored as 3, 1 as 2
// and 3 as 1.
TEST_F(PortalCtl, ConfigurationFromTheControllersJson) {
    // The common tail closes the object, so a case supplies the opening brace and its own keys up
    // to a comma. Its 29 days 23:59 are accepted, while the case with portalDay 30 is refused.
    const std::string local = R"("authTimeout":4,"portalDay":29,"portalHour":23,"portalMin":59,"redirect":true,)"
                              R"("redirectUrl":"http://x/","authServerType":0,"portalTitle":"T","portalUseTerm":"U","portalAccept":false})";
    struct Case {
        std::string json;
        int rc;
        uint32_t authType;
    };
    const Case cases[] = {
        {R"({"authType":2,"radiusServer":"10.0.0.300","radiusPort":1812,"radiusPassword":"k",)" + local, -1, 1},
        {R"({"authType":2,"radiusServer":"10.0.0.3","radiusPort":1812,"radiusPassword":"k",)" + local, 0, 3},
        {R"({"authType":1,"password":"pw",)" + local, 0, 2},
        {R"({"authType":1,"password":"pw","authTimeout":4,"portalDay":30,"portalHour":0,"portalMin":0,"redirect":false,"authServerType":0,"portalTitle":"","portalUseTerm":"","portalAccept":false})",
         -1, 2},
        {R"({"authType":1,"password":"pw","authTimeout":1,"redirect":1,"authServerType":0,"portalTitle":"","portalUseTerm":"","portalAccept":false})",
         -1, 2},  // a number where a boolean belongs
        {R"({"authType":0,"authTimeout":1,"redirect":true,"redirectUrl":")" + std::string(256, 'u') +
             R"(","authServerType":0,"portalTitle":"","portalUseTerm":"","portalAccept":false})",
         -1, 2},  // longer than the command line replays
        {R"({"authType":3,"redirect":false})", 0, 1},
        {"not json", -1, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(call("zux_velacs_PortalSet", {{"portalConfig", c.json}}), c.rc) << c.json;
        EXPECT_EQ(stored().authType, c.authType) << c.json;
    }
    // The last accepted JSON held just authType 3 and redirect, so the timeout and web types
    // checked here do not come from its keys.
    const PortalEntry e = stored();
    EXPECT_EQ(e.timeoutType, 1u);
    EXPECT_EQ(e.webType, 0u);
    EXPECT_EQ(e.redirect, 0u);
}

TEST_F(PortalCtl, FreeRulesAddModifyDelete) {
    const std::string add = R"({"operation":1,"id":0,"name":"r1","dstIp":"192.0.2.0","dstMask":24,"srcMac":"00-11-22-33-44-55","enable":true})";
    EXPECT_EQ(call("zux_velacs_PortalFreeRulesSet", {{"portalFreePolicyItem", add}}), 0);
    PortalFreeRuleEntry r{};
    ASSERT_EQ(swGetPortalFreeRuleByName(&r, "r1"), 0);
    EXPECT_STREQ(r.srcMac, "00:11:22:33:44:55");
    EXPECT_EQ(module().take(), (std::vector<int>{8}));
    EXPECT_EQ(call("zux_velacs_PortalFreeRulesSet",
                   {{"portalFreePolicyItem", R"({"operation":3,"id":0,"name":"r2","oldName":"nothere"})"}}),
              -1);
    // A modify finds its rule by oldName and stores it under name, which is why the lookup and the
    // delete below use r2.
    EXPECT_EQ(call("zux_velacs_PortalFreeRulesSet",
                   {{"portalFreePolicyItem", R"({"operation":3,"id":0,"name":"r2","oldName":"r1","enable":false})"}}),
              0);
    EXPECT_EQ(swGetPortalFreeRuleByName(&r, "r2"), 0);
    EXPECT_EQ(call("zux_velacs_PortalFreeRulesSet", {{"portalFreePolicyItem", R"({"operation":2,"id":0,"name":"r2"})"}}), 0);
    PortalFreeRuleTable t{};
    swGetPortalFreeRuleTable(&t);
    EXPECT_EQ(t.count, 0u);
    EXPECT_EQ(call("zux_velacs_PortalFreeRulesGet", {}), -1);
}

TEST_F(PortalCtl, ControllerFactsReachTheModule) {
    EXPECT_EQ(call("zux_velacs_PortalSetVelacsPid", {{"velacsPid", "4242"}}), 0);
    EXPECT_EQ(call("zux_velacs_PortalSetVelacsManageMode", {{"velacsManageMode", "1"}}), 0);
    const uint32_t ipNet = htonl(0xC0000209);  // 192.0.2.9 as the controller sends it
    EXPECT_EQ(call("zux_velacs_PortalSetVelacsIpPort",
                   {{"velacsIp", std::to_string(int32_t(ipNet))}, {"velacsHttpPort", "8080"}}),
              0);
    // Three calls give four messages, as the address and the port travel separately.
    EXPECT_EQ(module().take(), (std::vector<int>{10, 11, 12, 13}));
    EXPECT_EQ(module().state.velacsPid, 4242u);
    EXPECT_EQ(module().state.velacsManageMode, 1u);
    EXPECT_EQ(module().state.velacsHttpPort, 8080u);
    uint32_t mode = 0, ip = 0;
    uint16_t port = 0;
    ASSERT_EQ(swPortalGetVelacsInfo(&mode, &ip, &port), 0);
    EXPECT_EQ(ip, 0xC0000209u) << "kept in host order";
    EXPECT_EQ(port, 8080);
    EXPECT_EQ(call("zux_velacs_PortalUnauthClient", {{"clientMac", "00:11:22:33:44:55"}, {"ssid", "x"}, {"radioId", "99"}}), 0)
        << "no such radio: nothing to remove";
    EXPECT_EQ(call("zux_velacs_PortalSetWaitAuthClient", {{"clientMac", "00:11:22:33:44:55"}, {"ifName", "wl0.1"}}), -1)
        << "not associated";
}

}  // namespace

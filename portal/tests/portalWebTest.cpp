// Portal web administration: replies with their keys in order, secrets
// masked and kept when the mask comes back, rules through the page's JSON.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>
#include <string>
#include <vector>

#include "engine/engine_host.h"
#include "portalCoreFixture.h"
#include "device/tests/skipInCi.h"

namespace {

// Drives the portal's web handlers by name through portalCall and checks the JSON text they
// return, along with the state they leave behind. The tests parse each reply into a Reply, which
// owns the tree, and compare key lists from keysOf, so the order of the keys counts as much as
// their presence. Values the reply hides are read back from the stored portal entry instead. Steps
// within a test build on one another: a rule must be inserted before its key can be used to update
// or remove it.
ZuxCallResult call(const char *name, const std::vector<std::pair<const char *, std::string>> &params = {}) {
    return portalCall(name, params);
}

// Walks the child list rather than looking keys up, so an extra, lacking or moved key shows. A
// null object gives an empty list. The children must have names, so this is for objects and not
// arrays.
std::vector<std::string> keysOf(const cJSON *o) {
    std::vector<std::string> k;
    for (const cJSON *c = o ? o->child : nullptr; c; c = c->next) k.push_back(c->string);
    return k;
}

// Owns the parsed tree; the pointers from at and data reach into it and die with the Reply. Text
// that is not JSON leaves j null, and both lookups then give null, which cJSON_IsTrue reads as
// false.
struct Reply {
    std::unique_ptr<cJSON, void (*)(cJSON *)> j{nullptr, cJSON_Delete};
    explicit Reply(const std::string &text) : j(cJSON_Parse(text.c_str()), cJSON_Delete) {}
    const cJSON *at(const char *key) const { return cJSON_GetObjectItem(j.get(), key); }
    const cJSON *data(const char *key) const { return cJSON_GetObjectItem(at("data"), key); }
};

class PortalWeb : public PortalFrontTest {};

TEST_F(PortalWeb, ConfigurationMasksSecretsAndKeepsThemWhenTheMaskComesBack) {
    // Later steps patch copies of this list by position: entry 2 is radiusPort and entry 3 is
    // radiusPwd. Keep those places when adding fields.
    const std::vector<std::pair<const char *, std::string>> set = {
        {"authType", "2"}, {"radiusServerIp", "192.0.2.7"}, {"radiusPort", "1812"}, {"radiusPwd", "s3cr3t"},
        {"authTimeout", "4"}, {"portal_day", "2"}, {"portal_hour", "3"}, {"portal_min", "4"}, {"redir", "0"},
        {"serverType", "0"}, {"portal_title", "Hi"}, {"portal_useTerm", "Be nice"}, {"portal_accept", "1"}};
    ZuxCallResult r = call("zux_http_PortalCfgVskHtmSet", set);
    EXPECT_EQ(r.rc, 17893);
    Reply rep(r.output);
    ASSERT_TRUE(rep.j) << r.output;
    EXPECT_EQ(keysOf(rep.j.get()), (std::vector<std::string>{"success", "errorcode", "data"}));
    EXPECT_EQ(keysOf(rep.at("data")),
              (std::vector<std::string>{"authType", "password", "radiusServerIp", "radiusPort", "radiusPwd", "authTimeout",
                                        "portal_day", "portal_hour", "portal_min", "redir", "redirUrl", "serverType",
                                        "rmtPortalUrl", "portal_title", "portal_useTerm", "portal_accept"}));
    // Searches the raw text, so the secret is caught under whichever key it might appear.
    EXPECT_EQ(r.output.find("s3cr3t"), std::string::npos) << r.output;
    EXPECT_STREQ(rep.data("radiusPwd")->valuestring, "********");
    EXPECT_EQ(rep.data("authType")->valueint, 2);
    // Durations come back as text padded to two digits, "2" as "02", whereas authType above is a
    // JSON number.
    EXPECT_STREQ(rep.data("portal_day")->valuestring, "02");

    std::vector<std::pair<const char *, std::string>> again = set;
    again[3].second = "********";
    EXPECT_EQ(call("zux_http_PortalCfgVskHtmSet", again).rc, 17893);
    // The reply can show only the mask, so the secret is checked in the stored entry.
    PortalEntry e{};
    swGetPortalEntry(&e);
    EXPECT_STREQ(e.radiusSecret, "s3cr3t") << "the mask keeps the stored secret";
    EXPECT_EQ(call("zux_http_PortalCfgVskHtmGet").output.find("s3cr3t"), std::string::npos);

    // Refused: a port that is none, a custom length the command line would not replay.
    for (auto [key, value] : {std::pair<const char *, const char *>{"radiusPort", "70000"}, {"portal_day", "40"}}) {
        // Each turn spoils one field of a form that was accepted above, so the refusal can only
        // come from that field. 70000 is over the 65535 a port can hold.
        auto bad = set;
        for (auto &kv : bad)
            if (std::string(kv.first) == key) kv.second = value;
        r = call("zux_http_PortalCfgVskHtmSet", bad);
        EXPECT_EQ(r.rc, 0) << key;
        EXPECT_FALSE(cJSON_IsTrue(Reply(r.output).at("success"))) << key;
    }
    // Port 0: repaired to no authentication, and still a success.
    auto zero = set;
    // authType is still posted as 2 here, so the 0 read back below is the handler's doing.
    zero[2].second = "0";
    r = call("zux_http_PortalCfgVskHtmSet", zero);
    EXPECT_EQ(r.rc, 17893);
    EXPECT_EQ(Reply(r.output).data("authType")->valueint, 0);
}

TEST_F(PortalWeb, FreeRulesThroughThePagesJson) {
    // The address has host bits set and the MAC uses colons, so that the reply shows both being
    // normalised.
    const std::string rule = R"({"portal_policyName":"dns","portal_sIp":"10.1.2.3","portal_sMask":"24","portal_dIp":"",)"
                             R"("portal_dMask":"","portal_sMac":"00:11:22:33:44:55","portal_port":"53","portal_status":"true"})";
    ZuxCallResult r = call("zux_http_PortalFreeRuleVskHtmInsert", {{"new", rule}});
    EXPECT_EQ(r.rc, 17893);
    // The check after the update expects 9 alone, so taking must empty the list and the refused
    // inserts in between must add nothing to it.
    EXPECT_EQ(module().take(), (std::vector<int>{8}));
    Reply rep(r.output);
    EXPECT_EQ(keysOf(rep.j.get()), (std::vector<std::string>{"success", "errorcode", "data", "others"}));
    const cJSON *o = cJSON_GetArrayItem(rep.at("data"), 0);
    EXPECT_EQ(keysOf(o), (std::vector<std::string>{"key", "portal_policyName", "portal_sIp", "portal_sMask", "portal_dIp",
                                                   "portal_dMask", "portal_sMac", "portal_port", "portal_status"}));
    EXPECT_STREQ(cJSON_GetObjectItem(o, "portal_sIp")->valuestring, "10.1.2.0");
    EXPECT_STREQ(cJSON_GetObjectItem(o, "portal_sMac")->valuestring, "00-11-22-33-44-55");
    EXPECT_STREQ(cJSON_GetObjectItem(o, "portal_dMask")->valuestring, "");
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(rep.j.get(), "others"), "max_rules")->valueint, 16);
    const int key = cJSON_GetObjectItem(o, "key")->valueint;

    r = call("zux_http_PortalFreeRuleVskHtmInsert", {{"new", rule}});
    EXPECT_EQ(r.rc, 0) << "the same name again";
    // A refused insert still answers with the rule list, which holds just the first rule.
    EXPECT_EQ(cJSON_GetArraySize(Reply(r.output).at("data")), 1);
    for (const char *bad : {"not json", R"({"portal_policyName":"x"})",
                            R"({"portal_policyName":"x","portal_sIp":"10.0.0.1","portal_sMask":"33","portal_dIp":"","portal_dMask":"","portal_sMac":"","portal_port":"","portal_status":"true"})"}) {
        // The name "x" is not in use, so the duplicate check cannot be what refuses these: one is
        // no JSON, one lacks fields, and one has a mask of 33 where IPv4 ends at 32.
        EXPECT_FALSE(cJSON_IsTrue(Reply(call("zux_http_PortalFreeRuleVskHtmInsert", {{"new", bad}}).output).at("success")))
            << bad;
    }
    std::string changed = rule;
    // The quotes are part of the search, which makes the replaced piece 6 characters long and
    // leaves the rest of the rule as it was.
    changed.replace(changed.find("\"true\""), 6, "\"false\"");
    r = call("zux_http_PortalFreeRuleVskHtmUpdate", {{"key", std::to_string(key)}, {"new", changed}});
    EXPECT_EQ(r.rc, 17893);
    EXPECT_EQ(module().take(), (std::vector<int>{9}));
    r = call("zux_http_PortalFreeRuleVskHtmRemove", {{"key", std::to_string(key + 1000)}});
    EXPECT_EQ(r.rc, 0);
    r = call("zux_http_PortalFreeRuleVskHtmRemove", {{"key", std::to_string(key)}});
    EXPECT_EQ(r.rc, 17893);
    EXPECT_EQ(cJSON_GetArraySize(Reply(r.output).at("data")), 0);
}

TEST_F(PortalWeb, UnauthNeedsAMacText) {
    EXPECT_EQ(call("zux_http_portalUserUnauthVskHtm").rc, -1);
    // A lacking or short MAC gives -1. A well-formed one that no client has gives rc 0 and reports
    // the failure in the JSON.
    EXPECT_EQ(call("zux_http_portalUserUnauthVskHtm", {{"clientMac", "00:11:22"}}).rc, -1);
    ZuxCallResult r = call("zux_http_portalUserUnauthVskHtm", {{"clientMac", "00:11:22:33:44:55"}});
    EXPECT_EQ(r.rc, 0);
    Reply rep(r.output);
    EXPECT_EQ(keysOf(rep.j.get()), (std::vector<std::string>{"success", "timeout"}));
    EXPECT_FALSE(cJSON_IsTrue(rep.at("success"))) << "not associated";
}

}  // namespace

// Region front ends: the CLI and its running-configuration line, the web's
// channel and width lists, and the get and set of the web and controller.
#include "wlanFrontUtil.h"

namespace {
using namespace wlanfront;

class RegionFront : public WlanFront {
protected:
    // Keeps the lines of the running configuration that carry the country command, so a test can
    // compare them whole or feed them back to cli().
    static Steps countryLines() { return only(lines(runningConfig()), {"wlan-country-code"}); }
};

// Reads back through the module, not through the front end under test. A failed read is recorded
// but does not stop the test; r is zeroed first so that the returned code is not indeterminate.
uint16_t storedCode() {
    RegionInfo r{};
    EXPECT_EQ(swRegionGetConfig(&r), 0);
    return r.regionCode;
}


TEST_F(RegionFront, CliSetsTheRegionAndItsLineReplays) {
    EXPECT_EQ(countryLines(), Steps{}) << "the factory region prints nothing";
    auto r = cli({"wlan-country-code GB"});
    EXPECT_EQ(r.results, std::vector<int>{0}) << r.output;
    EXPECT_EQ(storedCode(), 826);
    EXPECT_EQ(countryLines(), Steps{"wlan-country-code GB"});
    EXPECT_EQ(radio(k2g).regionCode, 826) << "the radios are refitted";
    EXPECT_EQ(cli({"wlan-country-code XX"}).results.back(), -1);
    EXPECT_EQ(cli({"no wlan-country-code"}).results.back(), 0);
    EXPECT_EQ(storedCode(), 276);

    // Letters that name several regions would replay as the first of them:
    // such a region is saved by its number.
    ASSERT_EQ(swRegionGetCodeByCountry("JP"), 392);
    // JP resolves to 392, so a line with the letters would bring back 392 where 394 was set; the
    // line has to carry the number.
    EXPECT_EQ(cli({"wlan-country-code 394"}).results.back(), 0);
    const Steps saved = countryLines();
    EXPECT_EQ(saved, Steps{"wlan-country-code 394"});
    // Moves away from 394 first: otherwise the check after the replay would pass even if the
    // replayed line did nothing.
    ASSERT_EQ(swRegionSetConfig(276), 0);
    EXPECT_EQ(cli(saved).failures, 0);
    EXPECT_EQ(storedCode(), 394);
    EXPECT_EQ(cli({"wlan-country-code 1"}).results.back(), -1) << "a code without a country";
    EXPECT_EQ(storedCode(), 394);
}

TEST_F(RegionFront, WebChannelListLeavesOutDfsChannels) {
    // The web sends radio IDs in decimal: 80 is 0x50, the 5 GHz radio, and 32 further down is
    // 0x20, the 2.4 GHz one.
    auto r = call("zux_http_region_get_channel", {{"radioID", "80"}, {"chanwidth", "2"}});
    EXPECT_EQ(r.rc, 0);
    cJSON *root = cJSON_Parse(r.output.c_str());
    ASSERT_NE(root, nullptr) << r.output;
    EXPECT_EQ(memberNames(root), (std::vector<std::string>{"success", "timeout", "data"}));
    const cJSON *data = cJSON_GetObjectItem(root, "data");
    std::vector<std::string> names;
    for (const cJSON *row = data->child; row; row = row->next) names.push_back(cJSON_GetObjectItem(row, "name")->valuestring);
    // Germany's 52 to 64 are DFS channels.
    EXPECT_EQ(names, (std::vector<std::string>{"Auto", "36  / 5180MHz", "40  / 5200MHz", "44  / 5220MHz", "48  / 5240MHz"}));
    EXPECT_EQ(memberNames(data->child), (std::vector<std::string>{"name", "value", "txPower"}));
    EXPECT_EQ(cJSON_GetObjectItem(data->child, "txPower")->valueint, 23);
    cJSON_Delete(root);
    // 48 is 0x30 and names neither radio; the refusal is told in the body.
    r = call("zux_http_region_get_channel", {{"radioID", "48"}, {"chanwidth", "2"}});
    EXPECT_NE(r.output.find("\"success\":\tfalse"), std::string::npos) << r.output;
}

TEST_F(RegionFront, WebWidthListFollowsTheMode) {
    // Returns the row names in the order of the reply. They are copied into out before
    // cJSON_Delete frees the strings they come from.
    auto widths = [&](const char *id, const char *mode) {
        auto r = call("zux_http_region_get_chanwidth", {{"radioID", id}, {"mode", mode}});
        cJSON *root = cJSON_Parse(r.output.c_str());
        std::vector<std::string> out;
        for (const cJSON *row = cJSON_GetObjectItem(root, "data")->child; row; row = row->next)
            out.push_back(cJSON_GetObjectItem(row, "name")->valuestring);
        cJSON_Delete(root);
        return out;
    };
    EXPECT_EQ(widths("80", "10"), (std::vector<std::string>{"20/40/80MHz", "20MHz", "40MHz", "80MHz"}));
    EXPECT_EQ(widths("80", "7"), (std::vector<std::string>{"20/40MHz", "20MHz", "40MHz"}));
    EXPECT_EQ(widths("32", "3"), (std::vector<std::string>{"20MHz"}));
    EXPECT_EQ(widths("32", "4"), (std::vector<std::string>{"20/40MHz", "20MHz", "40MHz"}));
}

TEST_F(RegionFront, WebAndControllerGetAndSet) {
    auto r = call("zux_http_region_get_code", {});
    cJSON *root = cJSON_Parse(r.output.c_str());
    ASSERT_NE(root, nullptr) << r.output;
    EXPECT_EQ(memberNames(root), (std::vector<std::string>{"success", "timeout", "error", "data"}));
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(root, "data"), "region")->valueint, 276);
    cJSON_Delete(root);

    // An accepted set returns ZUX_HTTP_REPLY_DONE. A refused one returns 0 and tells of the
    // failure in the body, so the refusals below are checked there or in the store.
    r = call("zux_http_region_set_code", {{"regionCode", "826"}});
    EXPECT_EQ(r.rc, ZUX_HTTP_REPLY_DONE) << r.output;
    EXPECT_EQ(storedCode(), 826);
    // Drops the records of the accepted set, so that the last log code belongs to the refusal.
    clearRecords();
    r = call("zux_http_region_set_code", {{"regionCode", "1"}});
    EXPECT_EQ(r.rc, 0);
    EXPECT_NE(r.output.find("\"success\":\tfalse"), std::string::npos) << r.output;
    EXPECT_EQ(logCodes().back(), LOG_REGION_FAIL_SET);
    // 65536 + 276 is 65812, which a cast to 16 bits would turn into 276, a valid region. The
    // stored code staying at 826 shows the refusal.
    r = call("zux_http_region_set_code", {{"regionCode", std::to_string(65536 + 276)}});
    EXPECT_EQ(r.rc, 0) << "not cut to 276";
    EXPECT_EQ(storedCode(), 826);

    EXPECT_EQ(call("zux_xcs_region_get_code", {}).output, "{\n\t\"region\":\t826\n}");
    r = call("zux_xcs_region_set_code", {{"regionCode", "250"}});
    EXPECT_EQ(r.rc, ZUX_HTTP_REPLY_DONE);
    EXPECT_EQ(r.output, "{\n\t\"region\":\t250\n}");
    EXPECT_EQ(storedCode(), 250);
    // Unlike the web, the controller gives the refusal in its return code.
    EXPECT_EQ(call("zux_xcs_region_set_code", {{"regionCode", "1"}}).rc, -1) << "a refusal is not reported as done";
    EXPECT_EQ(storedCode(), 250);
}

}  // namespace

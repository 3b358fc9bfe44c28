// Band steering: store, driver calls in order, CLI with its show and
// running-configuration lines, controller.
#include "wlanFrontUtil.h"

namespace {
using namespace wlanfront;

class BandSteer : public WlanFront {};

// Keeps only the band steering commands, so log entries and other steps cannot disturb the exact
// comparisons; "wl bs_" covers the enable, threshold, gap and maxreject commands.
Steps driverSteps() { return only(steps(), {"wl probresp_sw", "wl -i eth2 probresp_sw", "wl bs_"}); }

TEST_F(BandSteer, StartUpPushesTheFactoryValues) {
    // Drops the steps recorded so far, so the list below holds only what this init writes.
    clearRecords();
    ucBandSteer_test::reset();
    ASSERT_EQ(swBandSteerInit(), 0);
    EXPECT_EQ(driverSteps(), (Steps{"wl probresp_sw 0", "wl -i eth2 probresp_sw 0", "wl bs_enable 0",
                                    "wl bs_threshold 20", "wl bs_gap 4", "wl bs_maxreject 10"}));
    const BandSteerCfg b = bandSteer();
    EXPECT_EQ(b.enable, 0u);
    EXPECT_EQ(b.threshold, 20);
    EXPECT_EQ(b.gap, 4);
    EXPECT_EQ(b.maxreject, 10);
}

TEST_F(BandSteer, ChangeWritesTheDriverInOrder) {
    // One changed field rewrites the whole group of six commands, with the probe response switch
    // of both interfaces first.
    auto r = cli({"bandsteer enable"});
    EXPECT_EQ(r.results, std::vector<int>{0});
    EXPECT_EQ(driverSteps(), (Steps{"wl probresp_sw 1", "wl -i eth2 probresp_sw 1", "wl bs_enable 1",
                                    "wl bs_threshold 20", "wl bs_gap 4", "wl bs_maxreject 10"}));
    clearRecords();
    EXPECT_EQ(cli({"bandsteer gap 4"}).results, std::vector<int>{0});
    EXPECT_EQ(driverSteps(), Steps{}) << "the stored value: stored again, no driver call";
}

// The lines run in order on one record, so the last accepted value of each field is what the
// checks after the loop find: threshold 40, gap 8, max-reject 100. "band max 100" shows that
// shortened words are accepted.
TEST_F(BandSteer, CliCases) {
    const struct {
        const char *line;
        int rc;
    } cases[] = {
        {"bandsteer threshold 2", 0},  {"bandsteer threshold 40", 0}, {"bandsteer threshold 41", -1},
        {"bandsteer threshold 1", -1}, {"bandsteer gap 0", -1},        {"bandsteer gap 8", 0},
        {"bandsteer max-reject 0", 0}, {"bandsteer max-reject 101", -1}, {"band max 100", 0},
        {"bandsteer enable", 0},       {"no bandsteer enable", 0},     {"bandsteer enable", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(cli({c.line}).results.back(), c.rc) << c.line;
    BandSteerCfg b = bandSteer();
    EXPECT_EQ(b.threshold, 40);
    EXPECT_EQ(b.gap, 8);
    EXPECT_EQ(b.maxreject, 100);
    EXPECT_EQ(b.enable, 1u);

    // The handler itself refuses what the grammar would: record and driver stay.
    clearRecords();
    ZuxParamsHolder p;
    zux_param_set_int(p, "threshold", 41);
    EXPECT_EQ(zux_test_call(2, "zux_cli_bandsteer_threshold", p).rc, -1);
    ZuxParamsHolder q;
    // 276 kept in 8 bits would be 20, a valid threshold, so the range must be checked on the full
    // integer.
    zux_param_set_int(q, "threshold", 256 + 20);
    EXPECT_EQ(zux_test_call(2, "zux_cli_bandsteer_threshold", q).rc, -1) << "not cut to 20";
    EXPECT_EQ(driverSteps(), Steps{});
    EXPECT_EQ(bandSteer().threshold, 40);

    // The "no" forms put back the factory values 20, 4 and 10 and leave enable alone, which is why
    // the show output still says enable.
    EXPECT_EQ(cli({"no bandsteer threshold", "no bandsteer gap", "no bandsteer max-reject"}).failures, 0);
    b = bandSteer();
    EXPECT_EQ(b.threshold, 20);
    EXPECT_EQ(b.gap, 4);
    EXPECT_EQ(b.maxreject, 10);
    auto show = cli_test_run({"show bandsteer"}, CliMode::Privileged);
    EXPECT_NE(show.output.find("status: enable\nconnection threshold: 20\ndifference threshold: 4\nmax reject: 10\n\n"),
              std::string::npos)
        << show.output;
}

TEST_F(BandSteer, DriverRefusalLeavesStoreAndDriverAsTheyWere) {
    // Only the new gap value is refused; the old value 4 still passes, so the rollback can
    // succeed.
    runner_test::setHandler([](const std::string &line, std::string &) { return line == "wl bs_gap 6" ? 256 : 0; });
    auto r = cli({"bandsteer gap 6"});
    EXPECT_EQ(r.results.back(), -1);
    EXPECT_EQ(bandSteer().gap, 4);
    // The refusal does not stop the first pass, which still writes maxreject; then the whole group
    // is written again from the old record, ending with gap 4.
    EXPECT_EQ(driverSteps(), (Steps{"wl probresp_sw 0", "wl -i eth2 probresp_sw 0", "wl bs_enable 0",
                                    "wl bs_threshold 20", "wl bs_gap 6", "wl bs_maxreject 10",
                                    "wl probresp_sw 0", "wl -i eth2 probresp_sw 0", "wl bs_enable 0",
                                    "wl bs_threshold 20", "wl bs_gap 4", "wl bs_maxreject 10"}));
}

TEST_F(BandSteer, RunningConfigurationReplays) {
    EXPECT_EQ(only(lines(runningConfig()), {"bandsteer"}), Steps{}) << "factory values print nothing";
    ASSERT_EQ(cli({"bandsteer enable", "bandsteer threshold 33", "bandsteer gap 2", "bandsteer max-reject 0"}).failures, 0);
    const Steps saved = only(lines(runningConfig()), {"bandsteer"});
    EXPECT_EQ(saved, (Steps{"bandsteer enable", "bandsteer threshold 33", "bandsteer gap 2", "bandsteer max-reject 0"}));
    // Back to factory values first, so the printed lines alone must rebuild the record.
    ASSERT_EQ(ucBandSteer_setFactory(), 0);
    EXPECT_EQ(cli(saved).failures, 0);
    const BandSteerCfg b = bandSteer();
    EXPECT_EQ(b.enable, 1u);
    EXPECT_EQ(b.threshold, 33);
    EXPECT_EQ(b.gap, 2);
    EXPECT_EQ(b.maxreject, 0);
    ZuxParamsHolder other;
    // The handler answers only for its own configuration type; 6 is refused.
    zux_param_set_int(other, "config_type", 6);
    EXPECT_EQ(zux_test_call(2, "zux_cli_bandsteer_config_get", other).rc, -1);
}

TEST_F(BandSteer, ControllerGetAndSet) {
    auto r = call("zux_xcs_bandsteer_get", {});
    EXPECT_EQ(r.rc, 0);
    cJSON *root = cJSON_Parse(r.output.c_str());
    ASSERT_NE(root, nullptr) << r.output;
    // The comparison covers the order of the members as well as their names.
    EXPECT_EQ(memberNames(root),
              (std::vector<std::string>{"enable", "connectionThreshold", "differenceThreshold", "maxFailures"}));
    cJSON_Delete(root);

    r = call("zux_xcs_bandsteer_set", {{"status", "1"}, {"threshold", "30"}, {"gap", "5"}, {"maxreject", "50"}});
    EXPECT_EQ(r.rc, 0);
    EXPECT_NE(r.output.find("\"connectionThreshold\":\t30"), std::string::npos) << r.output;
    // Off keeps the stored values.
    r = call("zux_xcs_bandsteer_set", {{"status", "0"}, {"threshold", "3"}});
    EXPECT_EQ(r.rc, 0);
    BandSteerCfg b = bandSteer();
    EXPECT_EQ(b.enable, 0u);
    // The CLI accepts thresholds from 2 up, so 3 was not out of range: with status 0 the other
    // parameters are ignored.
    EXPECT_EQ(b.threshold, 30);
    EXPECT_EQ(b.gap, 5);
    // A refused value: the empty object, -1, nothing stored.
    for (const char *gap : {"9", "260"}) {
        // 9 is one above the largest gap, and 260 would become a valid 4 if it were cut to 8 bits
        // before the check.
        r = call("zux_xcs_bandsteer_set", {{"status", "1"}, {"gap", gap}});
        EXPECT_EQ(r.rc, -1) << gap;
        EXPECT_EQ(r.output, "{\n}") << gap;
    }
    // Both refused requests carried status 1, so enable staying 0 shows that no part of a refused
    // request is stored.
    EXPECT_EQ(bandSteer().enable, 0u);
    EXPECT_EQ(bandSteer().gap, 5);
}

}  // namespace

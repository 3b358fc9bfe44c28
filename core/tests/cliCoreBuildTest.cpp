// Running-configuration build: passes, "#" rules, radio blocks, the size
// limit and the producer registry.
#include <regex>
#include <vector>

#include "coreTestUtil.h"

namespace {

using coretest::CoreFixture;

// What one test producer does in a build: rcN is its result in pass N, and calls collects the
// arguments it was given as type/unit/radio. The default of -1 asks for no "#" line.
struct Script {
    int rc0 = -1, rc1 = -1, rc6 = -1, rc7 = -1;
    std::vector<std::string> pass1;
    std::string radioLine;  // printed in the radio pass with the radio index
    std::vector<std::string> calls;
};
Script g_script[3];

template <int I>
int l_producer(ZuxEnv *env, ZuxParams *args) {
    // The -9 stays where a parameter was not passed, so a call logged as "1/0/-9" shows that pass
    // 1 carries no radio index.
    int32_t type = -9, unit = -9, radio = -9;
    zux_param_get_int(args, "config_type", &type);
    zux_param_get_int(args, "unit", &unit);
    zux_param_get_int(args, "radioIndex", &radio);
    Script &s = g_script[I];
    s.calls.push_back(std::to_string(type) + "/" + std::to_string(unit) + "/" + std::to_string(radio));
    switch (type) {
    case 0: return s.rc0;
    case 1:
        for (const auto &l : s.pass1) zux_print(env, l.c_str());
        return s.rc1;
    case 6:
        if (!s.radioLine.empty()) zux_printf(env, "%s %d", s.radioLine.c_str(), radio);
        return s.rc6;
    default: return s.rc7;
    }
}

// Lets addProducer pick an instance by a run-time index, which a template argument cannot do.
constexpr ZuxHandler kProducers[] = {l_producer<0>, l_producer<1>, l_producer<2>};

// Runs the real build over scripted producers. The buffer and env_ are members so that a test can
// still read the truncation flag and the length after build() has returned.
class RunningConfigBuild : public CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        // The scripts are globals and outlive a test; without the reset, recorded calls and
        // results would leak into the next one.
        for (auto &s : g_script) s = Script{};
    }
    // A producer has to be known twice: to the engine under its name, and to the registry, which
    // holds that name and the priority. Calling it again with the same index and no name of its
    // own would be refused as a duplicate.
    void addProducer(int i, int priority, const char *name = nullptr) {
        const std::string n = name ? name : "test_producer_" + std::to_string(i);
        zux_function_register(1, n.c_str(), kProducers[i]);
        cli_running_config_register(kCoreProcess, 0, n.c_str(), priority);
    }
    // Prepares the environment first, then builds under the build mutex. The text is taken by
    // env_.length, so it is exactly what the build counted and would show a stray zero byte.
    std::string build(int *result = nullptr) {
        buf_.assign(kConfigBufSize, '\0');
        env_ = ConfigEnv{};
        env_.pConfigData = buf_.data();
        EXPECT_EQ(ucPreGetConfig(&env_), 0);
        CliCoreLock lock(cliCoreBuildMutex());
        const int rc = cli_build_running_config(&env_, 0, ucModuleOutput);
        if (result) *result = rc;
        return std::string(buf_.data(), size_t(env_.length));
    }
    std::vector<char> buf_;
    ConfigEnv env_{};
};

// The radio block heads and their "#" lines come from the build itself, so they appear with no
// producer registered.
TEST_F(RunningConfigBuild, EmptyRegistryOnOneRadioPerBand) {
    int rc = -5;
    EXPECT_EQ(build(&rc),
              "!AP-TEST\r\n#\r\ninterface dot11radio 1/0/1\r\n#\r\ninterface dot11radio 1/1/1\r\n#\r\nend\r\n");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(env_.truncated, 0u);
}

// The block heads follow the radio counts: two radios on the first band give 1/0/1 and 1/0/2, one
// on the second gives 1/1/1.
TEST_F(RunningConfigBuild, RadioBlocksFollowTheBands) {
    coretest::loadProduct(root_, {{"model_name", "AP-3"}, {"radio_num_2g", "2"}, {"radio_num_5g", "1"}});
    EXPECT_EQ(build(), "!AP-3\r\n#\r\ninterface dot11radio 1/0/1\r\n#\r\ninterface dot11radio 1/0/2\r\n#\r\n"
                       "interface dot11radio 1/1/1\r\n#\r\nend\r\n");
}

// Equal priorities: the later registration first; "#" after pass 0 for any
// result of 0 or more, after pass 1 only for exactly 1; radio lines
// indented, their block head and closing "#" not.
TEST_F(RunningConfigBuild, PassesHashLinesAndIndentation) {
    // Only pass 7 of this producer returns 7. It runs last, as the earliest registration at the
    // highest priority number, so its 7 becomes the result of the whole build.
    g_script[0] = {.rc1 = 0, .rc7 = 7, .pass1 = {"gamma one", "gamma two"}, .radioLine = "channel"};
    g_script[1] = {.rc0 = -1, .rc1 = 1};
    g_script[2] = {.rc0 = 0, .rc1 = 1, .pass1 = {"alpha"}};
    addProducer(0, 50);
    addProducer(1, 50);
    addProducer(2, 40);
    int rc = 0;
    EXPECT_EQ(build(&rc), "!AP-TEST\r\n#\r\n"
                          "#\r\n"                                  // pass 0: producer 2 returned 0
                          "alpha\r\n#\r\n"                         // producer 2, returned 1
                          "#\r\n"                                  // producer 1: nothing printed, returned 1
                          "gamma one\r\ngamma two\r\n"             // producer 0 returned 0
                          "interface dot11radio 1/0/1\r\n  channel 0\r\n#\r\n"
                          "interface dot11radio 1/1/1\r\n  channel 1\r\n#\r\n"
                          "end\r\n");
    EXPECT_EQ(rc, 7) << "the last producer call's result";
    // One call for each of passes 0, 1 and 7, and one per radio in pass 6; a radio index is passed
    // in pass 6 alone.
    EXPECT_EQ(g_script[0].calls, (std::vector<std::string>{"0/0/-9", "1/0/-9", "6/0/0", "6/0/1", "7/0/-9"}));
}

TEST_F(RunningConfigBuild, SecondProducerUnderOneNameIsRefused) {
    g_script[0] = {.rc1 = 0, .pass1 = {"line"}};
    g_script[1] = {.rc1 = 0, .pass1 = {"other"}};
    zux_function_register(1, "dup_producer", kProducers[0]);
    EXPECT_EQ(cli_running_config_register(kCoreProcess, 0, "dup_producer", 50), 0);
    EXPECT_EQ(cli_running_config_register(kCoreProcess, 0, "dup_producer", 50), -1);
    EXPECT_EQ(cli_running_config_register(kCoreProcess, 5, "dup_producer", 10), -1) << "whatever the priority";
    addProducer(1, 50);
    // The refused calls must not move the first entry: had the priority of 10 been taken over,
    // dup_producer would stand in front.
    EXPECT_EQ(cli_core_test::registryOrder(), "test_producer_1 dup_producer");
    const std::string text = build();
    EXPECT_NE(text.find("#\r\nother\r\nline\r\ninterface"), std::string::npos) << "printed once: " << text;
}

struct LimitCase {
    size_t fill;       // bytes already written
    std::string piece;
    bool fits;
};

// The buffer's last byte is kept for the terminating zero. With 1572864 bytes and 1572858 already
// filled, five more end at 1572863 and fit, while six would take the reserved byte.
TEST_F(RunningConfigBuild, AppendLimitIsOneByteBelowTheBuffer) {
    const LimitCase cases[] = {
        {kConfigBufSize - 6, "abcde", true},    // ends at 1572863: the last byte that fits
        {kConfigBufSize - 6, "abcdef", false},  // one more truncates
        {kConfigBufSize - 1, "", true},
        {kConfigBufSize - 1, "x", false},
    };
    const std::string warning =
        "Warning!! Current config size exceed limit and may be truncated.\r\nIt's not able to save config.\r\n";
    for (const auto &c : cases) {
        std::vector<char> buf(kConfigBufSize, '\0');
        ConfigEnv env{};
        env.pConfigData = buf.data();
        // The write pointer and the length describe the same position and are set together; this
        // skips filling the buffer for real.
        env.pWrite = buf.data() + c.fill;
        env.length = int32_t(c.fill);
        testing::internal::CaptureStdout();
        ucModuleOutputBuf(&env, c.piece.c_str());
        EXPECT_EQ(env.truncated, c.fits ? 0u : 1u) << c.fill << " + " << c.piece.size();
        EXPECT_EQ(size_t(env.length), c.fits ? c.fill + c.piece.size() : c.fill) << "dropped whole";
        // In the "abcdef" case there is still room for a single byte, yet "y" is dropped too: once
        // truncated, the text stays closed, so no later piece can follow a gap.
        ucModuleOutputBuf(&env, "y");  // at the limit now: everything after is dropped
        ucModuleOutputBuf(&env, "z");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), warning) << "warned once";
        EXPECT_EQ(env.truncated, 1u);
        EXPECT_EQ(size_t(env.length), c.fits ? c.fill + c.piece.size() : c.fill);
        EXPECT_EQ(buf.back(), '\0');
    }
}

// Each line takes 998 + 2 = 1000 bytes. After the 13 bytes of the head, 1572 lines reach 1572013;
// the next would pass 1572863 and is dropped whole. The remaining 850 bytes would hold "end", but
// nothing is appended after a truncation, so its absence marks an incomplete text.
TEST_F(RunningConfigBuild, TruncatedBuildEndsWithoutEnd) {
    g_script[0] = {.rc1 = 1, .pass1 = std::vector<std::string>(1700, std::string(998, 'q'))};
    addProducer(0, 50);
    testing::internal::CaptureStdout();
    const std::string text = build();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(env_.truncated, 1u);
    EXPECT_LE(text.size(), kConfigBufSize - 1);
    EXPECT_EQ(text.size(), 13u + 1572 * 1000u) << "model line, \"#\", then whole lines only";
    EXPECT_EQ(text.find("end\r\n"), std::string::npos);
    EXPECT_EQ(text.find("interface"), std::string::npos);
    // The warning has a single "W", so this counts how often it was printed.
    EXPECT_EQ(std::count(out.begin(), out.end(), 'W'), 1);
}

// A name may have at most 63 characters. A longer one or a null is refused without a message,
// whereas a full registry reports itself.
TEST_F(RunningConfigBuild, RegistryLimits) {
    testing::internal::CaptureStdout();
    cli_running_config_register(kCoreProcess, 0, std::string(64, 'n').c_str(), 50);
    cli_running_config_register(kCoreProcess, 0, nullptr, 50);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(cli_core_test::registryOrder(), "");

    const std::string longest(63, 'm');
    // Every name differs, since a repeated one would be refused and leave a slot free.
    for (int i = 0; i < kRunningConfigSlots; ++i)
        cli_running_config_register(kCoreProcess, 0, i == 0 ? longest.c_str() : std::string("p").append(std::to_string(i)).c_str(), 50);
    const std::string full = cli_core_test::registryOrder();
    EXPECT_NE(full.find(longest), std::string::npos);
    testing::internal::CaptureStdout();
    // Priority 10 would sort before all the entries at 50; the unchanged order afterwards shows
    // that a full registry gives up no entry for a more urgent one.
    cli_running_config_register(kCoreProcess, 0, "p65", 10);
    // The number in brackets is matched by pattern, so the test does not depend on its value.
    EXPECT_TRUE(std::regex_match(testing::internal::GetCapturedStdout(),
                                 std::regex(R"(\[cli_running_config_register:\d+\]Not enough memory!\n)")));
    EXPECT_EQ(cli_core_test::registryOrder(), full);
}

// A new entry goes in front of those with an equal priority: e50, registered after a50 and b50,
// comes before both, and f40 before c40.
TEST_F(RunningConfigBuild, OrderByPriorityLaterFirstAmongEquals) {
    const std::pair<const char *, int> regs[] = {{"a50", 50}, {"b50", 50}, {"c40", 40}, {"d60", 60},
                                                 {"e50", 50}, {"f40", 40}, {"g99", 99}};
    for (auto [n, p] : regs) cli_running_config_register(kCoreProcess, 0, n, p);
    EXPECT_EQ(cli_core_test::registryOrder(), "f40 c40 e50 b50 a50 d60 g99");
}

// The engine call needs its full set of parameters. Leaving out the priority alone is enough for a
// failure, and nothing is registered then.
TEST_F(RunningConfigBuild, RegistrationThroughTheEngine) {
    {
        ZuxParamsHolder p;
        zux_param_set_int(p, "process", 2);
        zux_param_set_int(p, "mod_id", 7);
        zux_param_set_str(p, "func_name", "remote_producer");
        const ZuxCallResult r = zux_test_call(kCoreProcess, "zux_cli_running_config_register", p);
        EXPECT_NE(r.rc, 0);
        EXPECT_EQ(cli_core_test::registryOrder(), "");
    }
    testing::internal::CaptureStdout();
    {
        ZuxParamsHolder p;
        zux_param_set_int(p, "process", 2);
        EXPECT_NE(zux_cli_running_config_register(nullptr, p), 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[zux_cli_running_config_register] zux_cli_running_config_register failed!\n");
    ZuxParamsHolder p;
    zux_param_set_int(p, "process", 2);
    zux_param_set_int(p, "mod_id", 7);
    zux_param_set_int(p, "priority", 45);
    zux_param_set_str(p, "func_name", "remote_producer");
    // Registered first on purpose: the remote entry still has to come before it, because 45 is
    // lower than 50.
    cli_running_config_register(kCoreProcess, 0, "local50", 50);
    EXPECT_EQ(zux_test_call(kCoreProcess, "zux_cli_running_config_register", p).rc, 0);
    EXPECT_EQ(cli_core_test::registryOrder(), "remote_producer local50");
}

}  // namespace

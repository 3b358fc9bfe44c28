// Portal command line: the lines it writes replay to the same settings, its
// checks, and shows that never print a secret.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/cli_core.h"
#include "engine/cli_grammar.h"
#include "engine/cli_server.h"
#include "portalCoreFixture.h"
#include "device/tests/skipInCi.h"

namespace {

// Runs portal commands through the command line and checks that the configuration written from the
// store gives the same settings when replayed, that bad values are refused, and that show output
// masks secrets. portalLines builds the whole running configuration in a buffer of 1.5 MiB, splits
// it at CRLF and keeps the lines that begin with portal. config runs lines in configuration mode
// and reports how many failed; the tests then compare the text, the stored entry or the messages
// taken from the module.
std::string portalLines() {
    std::string buf(1572864, '\0');
    ConfigEnv env{};
    env.pConfigData = buf.data();
    EXPECT_EQ(ucPreGetConfig(&env), 0);
    cli_build_running_config(&env, 0, ucModuleOutput);
    std::string text(env.pConfigData, size_t(env.length));
    std::string out;
    for (size_t pos = 0, end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
        std::string line = text.substr(pos, end - pos);
        if (line.rfind("portal", 0) == 0) out += line + "\n";
    }
    return out;
}

CliTestRun config(const std::vector<std::string> &lines) { return cli_test_run(lines, CliMode::Config); }

class PortalCli : public PortalFrontTest {};

TEST_F(PortalCli, LinesReplayToTheSameSettings) {
    const CliTestRun r = config({
        "portal auth-type local-account \"pass word 32 characters long ok!\"",
        "portal time-out custom 29/23/59",
        "portal redirect http://example.com/x?a=1",
        "portal local-web title Welcome",
        "portal local-web term \"Be nice; no \\\"spam\\\"\"",
        "portal local-web acceptterm enable",
        "portal free-rule dns dst-ip 192.0.2.9 dst-mask 24 dst-port 53 status enable",
        "portal free-rule \"my rule\" src-mac 00-11-22-33-44-55",
    });
    ASSERT_EQ(r.failures, 0) << r.output;
    const std::string first = portalLines();
    EXPECT_EQ(first,
              "portal auth-type local-account \"pass word 32 characters long ok!\"\n"
              "portal time-out custom 29/23/59\n"
              "portal redirect \"http://example.com/x?a=1\"\n"
              "portal local-web title Welcome\n"
              "portal local-web term \"Be nice; no \\\"spam\\\"\"\n"
              "portal local-web acceptterm enable\n"
              "portal free-rule dns dst-ip 192.0.2.0 dst-mask 24 dst-port 53 status enable\n"
              "portal free-rule \"my rule\" src-mac 00:11:22:33:44:55\n");
    PortalEntry before{};
    swGetPortalEntry(&before);
    // Both the entry and the free rules are cleared; the empty text then shows that defaults write
    // no portal line, so the replay has to restore everything.
    ucPortal_setFactory();
    swPortalClearFreeRules();
    EXPECT_EQ(portalLines(), "");
    std::vector<std::string> lines;
    std::istringstream in(first);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    const CliTestRun replay = config(lines);
    ASSERT_EQ(replay.failures, 0) << replay.output;
    EXPECT_EQ(portalLines(), first);
    PortalEntry after{};
    swGetPortalEntry(&after);
    EXPECT_STREQ(after.password, before.password);
    // The two entries would also agree if both had been cut short, so the length is checked
    // against the 32 characters typed.
    EXPECT_EQ(std::string(after.password).size(), 32u);
    EXPECT_STREQ(after.term, before.term);
}

TEST_F(PortalCli, RadiusLinesAndTheExternalPortal) {
    ASSERT_EQ(config({"portal local-web title Hello",
                      "portal auth-type radius 192.0.2.5 1812 \"s e c\" http://portal.example/login"})
                  .failures,
              0);
    EXPECT_EQ(portalLines(), "portal auth-type radius 192.0.2.5 1812 \"s e c\" http://portal.example/login\n")
        << "no local-web lines with the external portal";
    ASSERT_EQ(config({"portal auth-type radius 192.0.2.6 1645 sec"}).failures, 0);
    PortalEntry e{};
    swGetPortalEntry(&e);
    EXPECT_EQ(e.webType, PORTAL_WEB_EXTERNAL) << "kept without externAddr";
    EXPECT_STREQ(e.externalUrl, "http://portal.example/login");
    // A port above 65535, a negative port and an address with quotes are refused; the 1645 read
    // back afterwards shows that a refused line leaves the stored port alone.
    for (const char *bad : {"portal auth-type radius 192.0.2.6 70000 sec", "portal auth-type radius 192.0.2.6 -1 sec",
                            "portal auth-type radius 192.0.2.6 1812 sec \"http://x/\\\"+alert(1)+\\\"\""}) {
        EXPECT_EQ(config({bad}).failures, 1) << bad;
    }
    swGetPortalEntry(&e);
    EXPECT_EQ(e.radiusPort, 1645u);

    const CliTestRun show = cli_test_run({"show portal radius", "show portal local-account", "show portal config"});
    EXPECT_EQ(show.output.find("sec\r\n"), std::string::npos) << show.output;
    // Eight asterisks stand for the three characters here and for the seven of hunter2 below, so
    // the mask does not give away the length.
    EXPECT_NE(show.output.find("\tRadius Password:\t********\r\n"), std::string::npos) << show.output;
    EXPECT_NE(show.output.find("\tExternal Web Portal URL:http://portal.example/login\r\n"), std::string::npos);
    EXPECT_NE(show.output.find("\tAuthentication Type:\tExternal Radius Server\r\n"), std::string::npos);
    ASSERT_EQ(config({"portal auth-type local-account hunter2"}).failures, 0);
    const CliTestRun local = cli_test_run({"show portal local-account"});
    EXPECT_EQ(local.output.find("hunter2"), std::string::npos);
    EXPECT_NE(local.output.find("\tPassword:\t\t********\r\n"), std::string::npos) << local.output;
}

TEST_F(PortalCli, CustomTimeOutChecks) {
    struct Case {
        const char *value;
        bool ok;
    };
    // The parts are days, hours and minutes in two digits, up to 29, 23 and 59. Zero in all three
    // is refused, so one minute, 00/00/01, is the shortest time accepted.
    for (Case c : {Case{"00/00/00", false}, {"29/23/59", true}, {"30/00/00", false}, {"1/2/3", false}, {"00/24/00", false},
                   {"00/00/60", false}, {"0a/00/01", false}, {"00/00/01", true}}) {
        EXPECT_EQ(config({std::string("portal time-out custom ") + c.value}).failures, c.ok ? 0 : 1) << c.value;
    }
    ASSERT_EQ(config({"portal time-out predefined 24HOURS"}).failures, 0);
    EXPECT_EQ(ucGetPortalTimeoutSecs(), 86400u);
    EXPECT_EQ(portalLines(), "portal time-out predefined 24HOURS\n");
}

TEST_F(PortalCli, FreeRuleLineChangesOnlyWhatItNames) {
    ASSERT_EQ(config({"portal free-rule web dst-ip 198.51.100.0 dst-mask 24 dst-port 80 status enable"}).failures, 0);
    EXPECT_EQ(module().take(), (std::vector<int>{8}));
    ASSERT_EQ(config({"portal free-rule web dst-port 443"}).failures, 0);
    PortalFreeRuleEntry r{};
    ASSERT_EQ(swGetPortalFreeRuleByName(&r, "web"), 0);
    EXPECT_STREQ(r.dstIp, "198.51.100.0");
    EXPECT_EQ(r.dstPort, 443u);
    EXPECT_EQ(r.status, 1u);
    ASSERT_EQ(config({"portal free-rule web status disable"}).failures, 0);
    ASSERT_EQ(swGetPortalFreeRuleByName(&r, "web"), 0);
    EXPECT_EQ(r.status, 0u);
    // take() empties the record, so the 8 of the first command is not repeated; these three
    // messages come from the port change and the disabling together.
    EXPECT_EQ(module().take(), (std::vector<int>{9, 8, 9}));
    ASSERT_EQ(config({"portal free-rule other"}).failures, 0);
    // The bounds are given larger first, and both rules must still be listed; this relies on the
    // second rule getting the id after that of web.
    const CliTestRun range = cli_test_run({"show portal free-rule range " + std::to_string(r.id + 1) + " " +
                                           std::to_string(r.id)});
    EXPECT_NE(range.output.find("\tPolicy Name:\t\tweb\r\n"), std::string::npos) << range.output;
    EXPECT_NE(range.output.find("\tPolicy Name:\t\tother\r\n"), std::string::npos) << range.output;
    EXPECT_NE(range.output.find("\tSource IP Range:\r\n\tDestination IP Range:\t198.51.100.0/24\r\n"), std::string::npos);
    // The first line removes the rule and the second no longer finds it, so one failure of the two
    // is expected.
    EXPECT_EQ(config({"no portal free-rule web", "no portal free-rule web"}).failures, 1);
    EXPECT_EQ(config({"portal free-rule \"x\\\"y\""}).failures, 1) << "quotes in a name";
}

}  // namespace

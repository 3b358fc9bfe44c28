// Grammar matching and CLI sessions: abbreviation, ambiguity, modes, blocks,
// quoted words and the errors a user sees.
#include <gtest/gtest.h>

#include <cstdio>

#include <map>
#include <string>

#include "engine/cli_grammar.h"
#include "engine/cli_server.h"
#include "engine/engine_host.h"
#include "engine/zux.h"

namespace {

// Every handler records its name and parameters as one text.
std::vector<std::string> g_calls;
// Appends " name=value" for each listed name that the parameters hold, in the order of the list. A
// name without a value is skipped, while an empty value leaves "name=", so a record tells a
// missing parameter from an empty one.
std::string l_dump(ZuxParams *args, std::initializer_list<const char *> names) {
    std::string s;
    for (const char *n : names) {
        std::string v;
        if (zux_param_get_jumbo_str(args, n, v) == 0) s += std::string(" ") + n + "=" + v;
    }
    return s;
}
// Defines a handler that records a text and succeeds. #fn turns the function's name into the start
// of that text, and the remaining arguments become the list l_dump looks up, so a parameter not
// listed here never shows in a record.
#define RECORDER(fn, ...)                                                              \
    int fn(ZuxEnv *, ZuxParams *args) {                                                \
        g_calls.push_back(std::string(#fn) + l_dump(args, {__VA_ARGS__}));            \
        return 0;                                                                      \
    }
RECORDER(zux_cli_sysTimeNtp, "timeZone", "sntpServer", "backServer", "rate")
RECORDER(zux_cli_shutdown, "radioPort")
RECORDER(zux_cli_channel, "radioPort", "channel")
RECORDER(zux_cli_ssid, "radioPort", "ssid")
RECORDER(zux_cli_ssid_status, "radioPort", "ssid", "status")
RECORDER(zux_cli_description, "radioPort", "description")
RECORDER(zux_cli_showA, "x")
RECORDER(zux_cli_showB, "x")
RECORDER(zux_cli_accessSubnet, "name", "ip", "mask")
RECORDER(zux_cli_macBlock, "mac")
RECORDER(zux_cli_mode, "mode")
int zux_cli_fails(ZuxEnv *env, ZuxParams *) {
    // Leaves g_calls alone: this handler is seen through its printed text and its -1.
    zux_print(env, "failed!\r\n");
    return -1;
}

int tzcode(const char *w, int32_t *v) {
    int h, m;
    char sign;
    if (std::string(w) == "UTC") {
        *v = 1300;
        return 0;
    }
    if (std::sscanf(w, "UTC%c%d:%d", &sign, &h, &m) != 3 || (sign != '+' && sign != '-')) return -1;
    // An hour is 100 units around 1300, so minutes are scaled by 5/3, multiplying first to keep
    // integer precision: +05:30 is 330 minutes, 330 * 5 / 3 = 550, giving 1850; -05:30 gives 750.
    int mins = h * 60 + m;
    *v = 1300 + (sign == '+' ? 1 : -1) * mins * 5 / 3;
    return 0;
}

int registerAll() {
    zux_function_register(1, "zux_cli_sysTimeNtp", zux_cli_sysTimeNtp);
    zux_function_register(1, "zux_cli_shutdown", zux_cli_shutdown);
    zux_function_register(1, "zux_cli_channel", zux_cli_channel);
    zux_function_register(1, "zux_cli_ssid", zux_cli_ssid);
    zux_function_register(1, "zux_cli_ssid_status", zux_cli_ssid_status);
    zux_function_register(1, "zux_cli_description", zux_cli_description);
    zux_function_register(1, "zux_cli_showA", zux_cli_showA);
    zux_function_register(1, "zux_cli_showB", zux_cli_showB);
    zux_function_register(1, "zux_cli_accessSubnet", zux_cli_accessSubnet);
    zux_function_register(1, "zux_cli_macBlock", zux_cli_macBlock);
    zux_function_register(1, "zux_cli_mode", zux_cli_mode);
    zux_function_register(1, "zux_cli_fails", zux_cli_fails);
    return 0;
}

// The wireless module's radio converter, as it registers it.
int dot11radio(const char *word, int32_t *value) {
    int b, n;
    char extra;
    // extra catches trailing text: "1/0/2" fills two values, while "1/0/2x" fills three and is
    // refused. What passes maps to 32 to 47 for 1/0/1 to 1/0/16 and to 80 to 95 for 1/1/1 to
    // 1/1/16.
    if (std::sscanf(word, "1/%d/%d%c", &b, &n, &extra) != 2 || (b != 0 && b != 1) || n < 1 || n > 16) return -1;
    *value = (b == 0 ? 0x20 : 0x50) + (n - 1);
    return 0;
}

// Rebuilds the same small grammar before each test, so a test may add patterns of its own, as the
// one for ambiguity does. Words such as configure, interface, do and show running-config are used
// by the tests but not added here: they have to be there after the clear.
class Grammar : public ::testing::Test {
protected:
    void SetUp() override {
        zux_test_reset();
        cli_grammar_clear();
        g_calls.clear();
        zux_process_init(registerAll, nullptr, 2);
        cli_grammar_converter("tzcode", tzcode, "UTC[+-HH:MM]");
        cli_grammar_converter("dot11radio", dot11radio, "1/B/N");
        ASSERT_EQ(cli_grammar_add(CliMode::Config,
                                  "system-time ntp {timeZone:tzcode} {sntpServer:ipv4} {backServer:ipv4} "
                                  "{rate:int(1-30)}",
                                  "zux_cli_sysTimeNtp", "Set NTP"),
                  0);
        ASSERT_EQ(cli_grammar_add(CliMode::Radio, "shutdown", "zux_cli_shutdown"), 0);
        ASSERT_EQ(cli_grammar_add(CliMode::Radio, "channel {channel:int(0-196)}", "zux_cli_channel"), 0);
        ASSERT_EQ(cli_grammar_add(CliMode::Radio, "description {description:text(32)}", "zux_cli_description"), 0);
        // The words of the opening line stay with the block: after ssid "Guest Net" dot11radio
        // 1/1/2, the handler of status enable gets ssid=Guest Net and radioPort=81 as well as its
        // own status.
        ASSERT_EQ(cli_grammar_add_block(CliMode::Config, "ssid {ssid:text(32)} dot11radio {radioPort:dot11radio}",
                                        "zux_cli_ssid", CliMode::Ssid),
                  0);
        // {status=1} takes no word; it sets the parameter when its branch is chosen, so the
        // handler gets a number rather than the word enable or disable.
        ASSERT_EQ(cli_grammar_add(CliMode::Ssid, "status (enable {status=1} | disable {status=0})",
                                  "zux_cli_ssid_status"),
                  0);
        ASSERT_EQ(cli_grammar_add(CliMode::Privileged, "show alpha", "zux_cli_showA"), 0);
        ASSERT_EQ(cli_grammar_add(CliMode::Privileged, "show alphabet [{x:word}]", "zux_cli_showB"), 0);
        ASSERT_EQ(cli_grammar_add(CliMode::Config, "access-ctrl {name:word} subnet {ip:ipaddr} {mask:int(0-32)}",
                                  "zux_cli_accessSubnet"),
                  0);
        ASSERT_EQ(cli_grammar_add(CliMode::Config, "mac-block mac {mac:mac}", "zux_cli_macBlock"), 0);
        ASSERT_EQ(cli_grammar_add(CliMode::Config, "radio-mode {mode:enum(dot11b=1|dot11g=2|dot11ng=4)}",
                                  "zux_cli_mode"),
                  0);
        ASSERT_EQ(cli_grammar_add(CliMode::Config, "fail-now", "zux_cli_fails"), 0);
    }
};

TEST_F(Grammar, PatternsThatDoNotParseAreRefused) {
    // In turn: an unclosed bracket, a parameter without a type, a range with one bound, an enum
    // that gives a number to one word but not the other, a closing parenthesis without its
    // opening, and a type without a name.
    for (const char *bad : {"a [b", "a {x}", "a {x:int(5)}", "a {x:enum(a=1|b)}", "a )", "{:int}"})
        EXPECT_EQ(cli_grammar_add(CliMode::Config, bad, "zux_cli_fails"), -1) << bad;
}

struct LineCase {
    std::vector<std::string> lines;
    std::string call;  // the last handler call, "" for none
    int lastRc;
};

TEST_F(Grammar, LinesReachHandlersWithTheirParameters) {
    const LineCase cases[] = {
        {{"configure terminal", "system-time ntp UTC+05:30 0.0.0.0 10.1.2.3 7\r"},
         "zux_cli_sysTimeNtp timeZone=1850 sntpServer=0.0.0.0 backServer=10.1.2.3 rate=7", 0},
        {{"conf t", "sys ntp UTC 1.1.1.1 2.2.2.2 30   "},
         "zux_cli_sysTimeNtp timeZone=1300 sntpServer=1.1.1.1 backServer=2.2.2.2 rate=30", 0},
        {{"configure", "interface dot11radio 1/1/1", "shut"}, "zux_cli_shutdown radioPort=80", 0},
        {{"configure", "interface dot11radio 1/0/2", "channel 11"}, "zux_cli_channel radioPort=33 channel=11", 0},
        {{"configure", "interface dot11radio 1/0/1", "description \"my \\\"best\\\" \\\\ radio\""},
         "zux_cli_description radioPort=32 description=my \"best\" \\ radio", 0},
        {{"configure", "interface dot11radio 1/0/1", "description \"\""}, "zux_cli_description radioPort=32 description=", 0},
        {{"configure", "ssid \"Guest Net\" dot11radio 1/1/2", "status enable"},
         "zux_cli_ssid_status radioPort=81 ssid=Guest Net status=1", 0},
        {{"configure", "ssid x dot11radio 1/0/1", "stat dis"}, "zux_cli_ssid_status radioPort=32 ssid=x status=0", 0},
        {{"configure", "access-ctrl lan subnet 192.168.1.0 24"},
         "zux_cli_accessSubnet name=lan ip=" + std::to_string(0x0001A8C0u) + " mask=24", 0},
        {{"configure", "mac-block mac 00-11-22-33-44-55"}, "zux_cli_macBlock mac=00-11-22-33-44-55", 0},
        {{"configure", "radio-mode dot11ng"}, "zux_cli_mode mode=4", 0},
        {{"configure", "radio-mode dot11b"}, "zux_cli_mode mode=1", 0},
        {{"show alpha"}, "zux_cli_showA", 0},        // exact beats the longer keyword
        {{"show alphab"}, "zux_cli_showB", 0},
        {{"show alphabet zed"}, "zux_cli_showB x=zed", 0},
        {{"! a comment", "   ", "#"}, "", 0},
        {{"configure", "interface dot11radio 1/0/1", "do show alpha", "channel 3"}, "zux_cli_channel radioPort=32 channel=3", 0},
    };
    for (auto &c : cases) {
        // Without this the row of comments and blanks, which expects no call, would find the one
        // left by the row before.
        g_calls.clear();
        auto r = cli_test_run(c.lines);
        std::string joined;
        for (auto &l : c.lines) joined += "[" + l + "]";
        EXPECT_EQ(r.failures, c.lastRc == 0 ? 0 : 1) << joined << "\n" << r.output;
        // Only the last call is compared: opening an ssid block records a call of its own before
        // the line inside it does.
        EXPECT_EQ(g_calls.empty() ? "" : g_calls.back(), c.call) << joined << "\n" << r.output;
    }
}

struct ErrorCase {
    std::vector<std::string> lines;
    // Looked for anywhere in the output, so it can be just the part that matters: the caret with
    // its blanks, or the reason alone.
    std::string message;
};

TEST_F(Grammar, RefusedLinesSayWhereAndWhy) {
    const ErrorCase cases[] = {
        {{"configure", "system-time ntp UTC 1.1.1.1 2.2.2.2 31"},
         "system-time ntp UTC 1.1.1.1 2.2.2.2 31\r\n" + std::string(36, ' ') + "^\r\n% Invalid input"},
        {{"configure", "system-time ntp UTC 1.1.1.256 2.2.2.2 3"}, "                    ^\r\n% Invalid input"},
        {{"configure", "system-time ntp UTC"}, "% Incomplete command."},
        {{"sho alpha"}, "% Invalid input"},  // "sho alpha" exists only in privileged mode... see below
        {{"configure", "ssid \"open dot11radio 1/0/1"}, "% Unterminated or malformed quoted text"},
        {{"configure", "radio-mode dot11"}, "% Invalid input"},  // both dot11b and dot11g: no single word
        {{"configure", "fail-now"}, "failed!"},
        {{"configure", "interface dot11radio 1/2/1"}, "% Invalid input"},
        {{"configure", "do show nothing"}, "do show nothing\r\n        ^\r\n% Invalid input"},
    };
    for (auto &c : cases) {
        // sho alpha has to start in Exec mode: from Privileged it would be a valid abbreviation of
        // show alpha.
        CliMode start = c.lines[0] == "sho alpha" ? CliMode::Exec : CliMode::Privileged;
        auto r = cli_test_run(c.lines, start);
        EXPECT_EQ(r.results.back(), -1) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

TEST_F(Grammar, AmbiguousAbbreviationIsRefused) {
    ASSERT_EQ(cli_grammar_add(CliMode::Radio, "shaping", "zux_cli_shutdown"), 0);
    auto r = cli_test_run({"configure", "interface dot11radio 1/0/1", "sh"});
    EXPECT_EQ(r.results.back(), -1);
    EXPECT_NE(r.output.find("% Ambiguous command: \"sh\""), std::string::npos) << r.output;
}

TEST_F(Grammar, BlocksEndWithHashAndCommandsOfEnclosingModesLeaveThem) {
    // The writer drops all output, as the test looks at results and modes. The session stays open
    // over the lines below and is freed at the end, even though it has closed itself by then.
    CliSession *s = cli_session_new(CliMode::Privileged, [](const char *) {}, nullptr);
    EXPECT_EQ(cli_session_exec(s, "configure terminal"), 0);
    EXPECT_EQ(cli_session_exec(s, "  interface dot11radio 1/0/1"), 0);
    EXPECT_EQ(cli_session_mode(s), CliMode::Radio);
    EXPECT_EQ(cli_session_prompt(s, "AP"), "AP(config-if)#");
    EXPECT_EQ(cli_session_exec(s, "#"), 0);
    EXPECT_EQ(cli_session_mode(s), CliMode::Config);
    EXPECT_EQ(cli_session_exec(s, "interface dot11radio 1/0/1"), 0);
    // A config command inside the block runs in config mode and leaves the block.
    EXPECT_EQ(cli_session_exec(s, "radio-mode dot11g"), 0);
    EXPECT_EQ(cli_session_mode(s), CliMode::Config);
    EXPECT_EQ(cli_session_exec(s, "channel 6"), -1) << "radio commands only inside the block";
    EXPECT_EQ(cli_session_exec(s, "interface dot11radio 1/1/1"), 0);
    // Unlike #, which goes back one mode, end goes from the radio block straight to privileged
    // mode.
    EXPECT_EQ(cli_session_exec(s, "end"), 0);
    EXPECT_EQ(cli_session_mode(s), CliMode::Privileged);
    EXPECT_EQ(cli_session_exec(s, "disable"), 0);
    EXPECT_EQ(cli_session_mode(s), CliMode::Exec);
    EXPECT_EQ(cli_session_exec(s, "show alpha"), -1) << "privileged commands need enable";
    EXPECT_EQ(cli_session_exec(s, "enable"), 0);
    EXPECT_EQ(cli_session_exec(s, "exit"), 0);
    EXPECT_TRUE(cli_session_closed(s));
    cli_session_free(s);
}

TEST_F(Grammar, HelpAndCompletionListNextWords) {
    auto help = cli_grammar_help(CliMode::Config, "system-time ntp ");
    ASSERT_EQ(help.size(), 1u);
    EXPECT_NE(help[0].find("UTC[+-HH:MM]"), std::string::npos);
    help = cli_grammar_help(CliMode::Config, "system-time ntp UTC 1.1.1.1 1.1.1.1 ");
    ASSERT_EQ(help.size(), 1u);
    EXPECT_NE(help[0].find("<1-30>"), std::string::npos);
    help = cli_grammar_help(CliMode::Privileged, "show alphabet ");
    // {x:word} is optional, so the line may also end here, which help shows as the last row.
    EXPECT_EQ(help.back(), "  <cr>");
    auto comp = cli_grammar_complete(CliMode::Privileged, "show alph");
    // Completion offers both, though running "show alpha" would take the exact word; the whole
    // words come back, not just the missing letters.
    EXPECT_EQ(comp, (std::vector<std::string>{"alpha", "alphabet"}));
    comp = cli_grammar_complete(CliMode::Privileged, "conf");
    EXPECT_EQ(comp, (std::vector<std::string>{"configure"}));
    comp = cli_grammar_complete(CliMode::Config, "radio-mode dot11n");
    EXPECT_EQ(comp, (std::vector<std::string>{"dot11ng"}));
}

TEST_F(Grammar, ShowAndSaveWordsMapToTheCoreHandlers) {
    for (const char *l : {"show running-config", "sh run", "write memory", "wr", "copy running-config startup-config"}) {
        // Matching finds the pattern without running it; the entry is then looked up for its
        // handler, which is why the status is asserted first.
        CliMatch m = cli_grammar_match(CliMode::Privileged, l);
        ASSERT_EQ(m.status, CliMatchStatus::Ok) << l;
        std::string h = cli_grammar_entry(m.entry).handler;
        EXPECT_EQ(h, std::string(l).find("sh") == 0 ? "cli_show_running_config" : "cli_save_running_config") << l;
    }
}

TEST(Tokenizer, ReadsBackQuotedWordsExactly) {
    // The forms conv2CliStr writes: quoted when blank, quote, backslash, '#',
    // '!', '?' or empty; inside, '"' and '\' escaped.
    const std::pair<const char *, const char *> cases[] = {
        {"plain", "plain"},         {"\"a b\"", "a b"},      {"\"\"", ""},
        {"\"x\\\"y\"", "x\"y"},     {"\"c:\\\\d\"", "c:\\d"}, {"\"#1!?\"", "#1!?"},
        {"\"tail\\\\\"", "tail\\"},
    };
    for (auto &c : cases) {
        std::vector<CliToken> t;
        size_t col;
        // A word on either side shows where the quoted one ends: exactly three tokens means that
        // blanks inside did not split it and that "" still counts as a word.
        ASSERT_EQ(cli_tokenize(std::string("cmd ") + c.first + " end", t, &col), 0) << c.first;
        ASSERT_EQ(t.size(), 3u) << c.first;
        EXPECT_EQ(t[1].text, c.second) << c.first;
        EXPECT_EQ(t[2].text, "end");
    }
    std::vector<CliToken> t;
    size_t col = 0;
    EXPECT_EQ(cli_tokenize("a \"open", t, &col), -1);
    // On failure col is the zero-based place of the opening quote: in a "open it is 2.
    EXPECT_EQ(col, 2u);
    EXPECT_EQ(cli_tokenize("a \"x\"y", t, &col), -1) << "text glued to a closing quote";
}

}  // namespace

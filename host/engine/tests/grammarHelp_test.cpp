// "?" help: a command word shared by several commands, what a parameter
// takes, and the help handlers a pattern names for its words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cli_grammar.h"
#include "engine/cli_server.h"
#include "engine/engine_host.h"
#include "engine/zux.h"

namespace {

// Adds command patterns to the grammar and compares the "?" rows for a half-typed line with exact
// text, column padding included. The first test asks cli_grammar_help directly; the second goes
// through cli_test_help, whose entering lines put a session inside a radio block first, so a
// pattern's help handler can read the block's port. The grammar outlives a test, so both tests
// clear it before adding patterns and again when done.
bool has(const std::vector<std::string> &rows, const std::string &row) {
    for (auto &r : rows)
        if (r == row) return true;
    return false;
}

std::string joined(const std::vector<std::string> &rows) {
    std::string s;
    for (auto &r : rows) s += r + "\n";
    return s;
}

TEST(GrammarHelp, SharedWordsAndParametersSayWhatTheyAre) {
    cli_grammar_clear();
    cli_grammar_add(CliMode::Config, "lookup port {userPort:uint(1-8)}", "h1", "Show a port's link");
    cli_grammar_add(CliMode::Config, "lookup vlan {vlanId:int(1-4094)}", "h2", "Show a VLAN");
    cli_grammar_add(CliMode::Config, "single one", "h3", "The only single command");
    cli_grammar_add(CliMode::Config, "server {sntpServer:ipv4} name {lan_value:word(31)}", "h4", "Set a server");
    cli_grammar_add(CliMode::Config, "show a", "h5", "Show a");
    cli_grammar_add(CliMode::Config, "show b", "h6", "Show b");
    const std::vector<std::string> top = cli_grammar_help(CliMode::Config, "");
    // A word shared by several patterns lists the words that can follow it, while a word with one
    // pattern, such as single, shows that pattern's description.
    EXPECT_TRUE(has(top, "  lookup                   port, vlan")) << "the words that follow, not a count\n" << joined(top);
    EXPECT_TRUE(has(top, "  show                     Show running system information")) << joined(top);
    EXPECT_TRUE(has(top, "  single                   The only single command"));
    EXPECT_TRUE(has(cli_grammar_help(CliMode::Config, "lookup "), "  vlan                     Show a VLAN"));
    // The trailing blank ends the word vlan, so the rows are for the value after it. The name
    // vlanId is shown as "vlan id"; an underscore also becomes a blank, as in lan_value.
    EXPECT_TRUE(has(cli_grammar_help(CliMode::Config, "lookup vlan "), "  <1-4094>                 a number: vlan id"));
    EXPECT_TRUE(has(cli_grammar_help(CliMode::Config, "server "), "  A.B.C.D                  an IPv4 address: sntp server"));
    EXPECT_TRUE(has(cli_grammar_help(CliMode::Config, "server 1.2.3.4 name "),
                    "  WORD                     a word of up to 31 characters: lan value"));
    cli_grammar_clear();
}

// Prints the words it was handed, as a module's help handler prints its list.
int zux_cli_helpNames(ZuxEnv *env, ZuxParams *args) {
    // The -1 would show in the printed header if the block's port did not arrive.
    int32_t port = -1;
    char kind[16] = "";
    zux_param_get_int(args, "radioPort", &port);
    zux_param_get_str(args, "kind", kind);
    zux_printf(env, "Names of %s on %d:\n", kind, port);
    zux_HELP_PrintHelpHandler(env, "first", "");
    zux_HELP_PrintHelpHandler(env, "second", "the other");
    return 0;
}
int zux_cli_use(ZuxEnv *, ZuxParams *) { return 0; }
int registerHelp() {
    zux_function_register(1, "zux_cli_helpNames", zux_cli_helpNames);
    return zux_function_register(1, "zux_cli_use", zux_cli_use);
}
// Takes just the word 1 and yields 17, so "on 17" in the printed help proves that the converted
// number, not the typed word, reached the handler.
int radioPort(const char *w, int32_t *v) {
    if (std::string(w) != "1") return -1;
    *v = 17;
    return 0;
}

TEST(GrammarHelp, AWordsHelpHandlerPrintsItsHelpWithTheBlockAndTheWordsBefore) {
    zux_test_reset();
    cli_grammar_clear();
    zux_process_init(registerHelp, nullptr, 2);
    cli_grammar_converter("dot11radio", radioPort);
    // The {?zux_cli_helpNames} part stands before {name} and supplies that word's help; it takes
    // no word itself, so "use vlan x now" still matches.
    cli_grammar_add(CliMode::Radio, "use {kind:enum(ssid|vlan)} {?zux_cli_helpNames} {name:text(32)} [now]", "zux_cli_use",
                    "Use a name");
    // No function is registered under this name, so the help for {name} has to fall back to the
    // grammar's own row.
    cli_grammar_add(CliMode::Radio, "pick {?zux_cli_helpMissing} {name:text(32)}", "zux_cli_use", "Pick a name");
    const std::vector<std::string> enter = {"configure terminal", "interface dot11radio 1"};
    std::vector<std::string> rows = cli_test_help(enter, "use ssid ");
    EXPECT_EQ(rows, (std::vector<std::string>{"Names of ssid on 17:", "  first", "  second                   the other"}))
        << joined(rows);
    rows = cli_test_help(enter, "use ssid first ");
    EXPECT_TRUE(has(rows, "  now                      Use a name")) << "past the word, the grammar's rows\n" << joined(rows);
    rows = cli_test_help(enter, "use ssid f");
    EXPECT_TRUE(rows.empty()) << "a part of a free word has no rows\n" << joined(rows);
    rows = cli_test_help(enter, "pick ");
    EXPECT_TRUE(has(rows, "  TEXT                     a text of up to 32 characters (quoted when it has blanks): name"))
        << "a handler that is not there: the grammar's row\n" << joined(rows);
    EXPECT_EQ(cli_grammar_match(CliMode::Radio, "use vlan x now").status, CliMatchStatus::Ok) << "no word of its own";
    cli_grammar_clear();
    zux_test_reset();
}

}  // namespace

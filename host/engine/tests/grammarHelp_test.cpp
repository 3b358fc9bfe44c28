// "?" help: a command word shared by several commands, and what a
// parameter takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cli_grammar.h"

namespace {

TEST(GrammarHelp, SharedWordsAndParametersSayWhatTheyAre) {
    cli_grammar_clear();
    cli_grammar_add(CliMode::Config, "lookup port {userPort:uint(1-8)}", "h1", "Show a port's link");
    cli_grammar_add(CliMode::Config, "lookup vlan {vlanId:int(1-4094)}", "h2", "Show a VLAN");
    cli_grammar_add(CliMode::Config, "single one", "h3", "The only single command");
    cli_grammar_add(CliMode::Config, "server {sntpServer:ipv4} name {lan_value:word(31)}", "h4", "Set a server");
    const std::vector<std::string> top = cli_grammar_help(CliMode::Config, "");
    auto has = [](const std::vector<std::string> &rows, const std::string &row) {
        for (auto &r : rows)
            if (r == row) return true;
        return false;
    };
    EXPECT_TRUE(has(top, "  lookup                   2 commands")) << "not one of them's help";
    EXPECT_TRUE(has(top, "  single                   The only single command"));
    EXPECT_TRUE(has(cli_grammar_help(CliMode::Config, "lookup vlan "), "  <1-4094>                 a number: vlan id"));
    EXPECT_TRUE(has(cli_grammar_help(CliMode::Config, "server "), "  A.B.C.D                  an IPv4 address: sntp server"));
    EXPECT_TRUE(has(cli_grammar_help(CliMode::Config, "server 1.2.3.4 name "),
                    "  WORD                     a word of up to 31 characters: lan value"));
    cli_grammar_clear();
}

}  // namespace

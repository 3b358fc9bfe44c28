// CLI sessions of the CLI server: a mode stack over the grammar, the
// handler calls, and the built-in mode commands. Used by the telnet
// transport, the boot replay (process-3 functions) and tests.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/cli_grammar.h"
#include "engine/zux.h"

struct CliSession;

using CliOut = std::function<void(const char *text)>;
using CliIn = std::function<bool(std::string &line)>;  // false: no more input

// start is Exec, Privileged or Config (a Config session sits on Privileged).
CliSession *cli_session_new(CliMode start, CliOut out, CliIn in);
void cli_session_free(CliSession *s);
// Runs one line: the handler's result, 0 for an empty or comment line, -1
// for a line the grammar refused (the reason is printed to the session).
int cli_session_exec(CliSession *s, const std::string &line);
bool cli_session_closed(CliSession *s);  // "exit" from the EXEC
CliMode cli_session_mode(CliSession *s);
// "AP>", "AP#", "AP(config)#", "AP(config-if)#" for a host name "AP".
std::string cli_session_prompt(CliSession *s, const std::string &host);
ZuxEnv *cli_session_env(CliSession *s);
// While set, the transport must not echo what is typed (passwords).
bool cli_session_hidden_input(CliSession *s);
void cli_session_set_hidden_input(CliSession *s, bool hidden);
// "?" for a partly typed line in the session's mode: the grammar's rows,
// and what the help handlers the words name print.
std::vector<std::string> cli_session_help(CliSession *s, const std::string &partial);
// A line that an interactive user started with Ctrl-Z: back to Privileged.
void cli_session_end(CliSession *s);

// ---- Login through the daemon's handlers ----
// Telnet sessions: a vty line from "zux_swCliTelnetGetAccessLineNumber", the
// line's login mode, and the check "swLoginAuthentication" (the line password
// or a local account). A vty line in "login" mode without a password admits
// nobody; the console (line 0) in that mode asks nothing, as a serial console
// does. Without the check the session is let in without a login. 0 let in,
// -1 refused or closed.
int cli_session_login(CliSession *s, int *vtyLine, bool console = false);
void cli_session_release_line(int vtyLine);

// ---- Tests ----
struct CliTestRun {
    std::string output;
    std::vector<int> results;  // per line
    int failures = 0;
};
// Runs lines in a fresh session (Privileged unless start says otherwise);
// input answers zux_cli_YesOrNo / zux_cli_GetInputChar.
CliTestRun cli_test_run(const std::vector<std::string> &lines, CliMode start = CliMode::Privileged,
                        const std::string &input = "");
std::string cli_test_exec(const std::vector<std::string> &lines);
// Runs lines in a fresh session, then "?" after partial: the rows it shows.
std::vector<std::string> cli_test_help(const std::vector<std::string> &lines, const std::string &partial,
                                       CliMode start = CliMode::Privileged);

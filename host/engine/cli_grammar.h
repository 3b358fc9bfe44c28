// CLI grammar: each module registers its command patterns beside its
// handlers. The boot replay and the interactive CLI read lines with the same
// table.
//
// Pattern syntax (blank-separated):
//   word                 a keyword; the user may abbreviate it, case ignored
//   {name:type}          a parameter handed to the handler under "name"
//   {name=5} {name="x"}  a fixed int / text parameter, set when the path
//                        through it is taken (e.g. "(enable {status=1} |
//                        disable {status=0})")
//   [ ... ]              optional part;  ( a | b )  alternatives;  [a | b]
//   {?handler}           "?" at the words that follow calls this help
//                        handler (with the block's parameters and the words
//                        typed so far) for their help lines
// Types:
//   int  int(lo-hi)      signed decimal            -> int
//   uint uint(lo-hi)     unsigned decimal          -> uint
//   word  word(n)        one unquoted word, at most n characters -> str
//   text  text(n)        one word, plain or quoted as conv2CliStr writes it:
//                        "..." with \" and \\ escaped -> str (the unquoted text)
//   line                 the rest of the line as typed -> str
//   ipv4                 dotted address, 0.0.0.0 included -> str
//   ipaddr               dotted address -> uint in network byte order
//   mac                  aa:bb:cc:dd:ee:ff or with hyphens -> str as typed
//   macbin               the same -> 6-byte memory value
//   enum(a=1|b=2)        one of the words (abbreviable) -> int value
//   enum(a|b)            one of the words -> str (the full word)
//   <converter>          a name registered with cli_grammar_converter -> int
//
// Modes: Exec (after login), Privileged ("enable"), Config ("configure
// terminal"), and blocks opened by a command registered with
// cli_grammar_add_block. Built in:
//   Radio: "interface dot11radio <radio>", the radio given by the converter
//          "dot11radio" that the wireless module registers. Every command in
//          the block gets its int "radioPort".
//   A block's own parameters are handed to each command in it (an SSID block
//   "ssid {ssid:text} dot11radio {radioPort:dot11radio}" gives "ssid" and
//   "radioPort" to the commands inside).
// "#" ends any block (back to Config), "!" starts a comment line; "exit"
// leaves one level, "end" goes back to Privileged. A command not found in a
// block is looked up in the enclosing modes, and the block is left when it
// is found there. Privileged sees Exec's commands; "do <command>" runs a
// privileged command from any configuration mode.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class CliMode : int {
    Exec = 0,
    Privileged = 1,
    Config = 2,
    Radio = 3,
    Ssid = 4,
    // The line blocks of the system module ("line console", "line vty"):
    // fixed, so that their commands' rows can name them.
    LineConsole = 5,
    LineVty = 6,
    // Modes added with cli_grammar_mode_add follow.
};

// Word -> value; 0 when the word is accepted.
using CliConverter = int (*)(const char *word, int32_t *value);

// 0, or -1 when the pattern does not parse (the reason goes to stderr).
// Registering the same mode, pattern and handler again changes nothing.
int cli_grammar_add(CliMode mode, const char *pattern, const char *handler, const char *help = nullptr);
// A command that opens a block: when its handler (may be null) returns 0 the
// session enters `enters`, and the command's parameters go with every
// command of the block.
int cli_grammar_add_block(CliMode mode, const char *pattern, const char *handler, CliMode enters,
                          const char *help = nullptr);
// A new block mode; prompt suffix e.g. "config-portal".
CliMode cli_grammar_mode_add(const char *name, const char *prompt);
// A module's token type. help is shown by "?" (e.g. "UTC+HH:MM").
int cli_grammar_converter(const char *type, CliConverter fn, const char *help = nullptr);
// Removes every registered pattern and converter; the built-in ones stay.
void cli_grammar_clear();

// ---- Matching (the CLI server and tests) ----
struct CliToken {
    std::string text;  // unquoted
    bool quoted = false;
    size_t col = 0;    // start in the line
};
// 0, or -1 with the column of an unterminated or malformed quote.
int cli_tokenize(const std::string &line, std::vector<CliToken> &out, size_t *errCol);

struct CliBoundParam {
    std::string name;
    enum class Kind : uint8_t { Int, Uint, Str, Mem } kind;
    int64_t num = 0;
    std::string text;
};

enum class CliMatchStatus { Ok, Invalid, Incomplete, Ambiguous, BadQuote, Empty };

struct CliMatch {
    CliMatchStatus status = CliMatchStatus::Empty;
    int entry = -1;         // grammar entry index
    size_t errCol = 0;      // Invalid / BadQuote: column in the line
    std::vector<CliBoundParam> params;
};

struct CliEntryInfo {
    CliMode mode;
    std::string pattern, handler, help;
    bool block;
    CliMode enters;
    int action;  // 0 handler call; others are the CLI server's built-in actions
    bool builtin = false;  // the grammar's own command, not a module's
};

CliMatch cli_grammar_match(CliMode mode, const std::string &line);
CliEntryInfo cli_grammar_entry(int entry);
// Every entry, the built-in ones included, in the order they were added.
std::vector<CliEntryInfo> cli_grammar_entries();
// "?" help for a partly typed line: one line per possible next word
// ("keyword  help", "<1-30>  name", "<cr>").
std::vector<std::string> cli_grammar_help(CliMode mode, const std::string &partial);
// The same, with the words whose help a help handler prints kept apart:
// rows for the other words ("<cr>" last), and per handler the parameters
// typed before its word and the rows the grammar would give instead.
struct CliHelpCall {
    std::string handler;
    std::vector<CliBoundParam> params;
    std::vector<std::string> rows;
};
struct CliHelp {
    std::vector<std::string> rows;
    std::vector<CliHelpCall> calls;
};
CliHelp cli_grammar_help_of(CliMode mode, const std::string &partial);
// Completion of the last word: the keywords it may become.
std::vector<std::string> cli_grammar_complete(CliMode mode, const std::string &partial);
std::string cli_grammar_mode_prompt(CliMode mode);  // "" Exec/Privileged, "config", "config-if", ...
// Built-in actions of the CLI server, registered as grammar entries.
enum CliAction : int { CLI_CALL = 0, CLI_ENABLE, CLI_DISABLE, CLI_CONFIGURE, CLI_EXIT, CLI_END, CLI_LOGOUT };
int cli_grammar_add_action(CliMode mode, const char *pattern, CliAction action, const char *help);

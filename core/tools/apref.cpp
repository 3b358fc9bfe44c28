// Prints the reference page (docs/reference.md) from the rows every module
// stands beside its handlers: each CLI command with its mode, words and
// help, each web handler and controller function with what it declares it
// reads and answers, and the other handlers by name. A CTest test compares
// the page with this output, so a row that changes changes the page.
//   apref > docs/reference.md
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/cmdRow.h"
#include "core/core.h"
#include "engine/controller.h"

namespace {

// The daemon's start-up names every module, so linking it brings in every
// object file with rows (an archive member no one refers to is left out).
// Kept as used: an optimising build drops an unread constant, and with it
// the reference that pulls the modules in.
[[gnu::used]] void (*const l_linkAll[])() = {reinterpret_cast<void (*)()>(&coreNormalModeInit),
                                                reinterpret_cast<void (*)()>(&coreCalibrationModeInit)};

// The repository path of a row's file, however the compiler was given it.
std::string l_repoPath(const char *file) {
    std::string p = file ? file : "?";
    for (const char *dir : {"core/", "platform/", "net/", "wlan/", "access/", "portal/", "admin/", "monitor/"}) {
        const std::string d = dir;
        if (p.compare(0, d.size(), d) == 0) return p;
        const size_t at = p.rfind("/" + d);
        if (at != std::string::npos) return p.substr(at + 1);
    }
    return p;
}

std::string l_modeName(CliMode m) {
    switch (m) {
    case CliMode::Exec: return "Exec (after login)";
    case CliMode::Privileged: return "Privileged (`enable`)";
    case CliMode::Config: return "Config (`configure terminal`)";
    case CliMode::Radio: return "Radio (`interface dot11radio RADIO`)";
    case CliMode::Ssid: return "SSID (`ssid NAME dot11radio RADIO`)";
    case CliMode::LineConsole: return "Console line (`line console 0`)";
    case CliMode::LineVty: return "Telnet lines (`line vty FIRST [LAST]`)";
    }
    return "block mode " + std::to_string(static_cast<int>(m));
}

// A table cell: a "|" would end it, a line break the row.
std::string l_cell(const char *text) {
    std::string out;
    for (const char *c = text ? text : ""; *c; ++c) {
        if (*c == '|') out += "\\|";
        else if (*c == '\n') out += ' ';
        else out += *c;
    }
    return out;
}

std::string l_code(const char *text) { return text && *text ? std::string("`").append(l_cell(text)).append("`") : ""; }

struct Row {
    const CmdRow *row;
    std::string file;
};

// The grammar's own commands (leaving a mode, `enable`, showing and saving
// the configuration): they stand in no module's rows.
std::vector<Row> l_builtins(const std::vector<CliEntryInfo> &entries, std::vector<CmdRow> &store) {
    store.clear();
    for (const CliEntryInfo &e : entries)
        if (e.builtin)
            store.push_back(CmdRow{e.handler.c_str(), nullptr, e.pattern.c_str(), e.mode, e.help.c_str(),
                                   e.block ? e.enters : kCliNoBlock});
    std::vector<Row> out;
    for (const CmdRow &r : store) out.push_back(Row{&r, "host/engine/cli_grammar.cpp"});
    return out;
}

void l_cliSection(const std::vector<Row> &builtins, const std::vector<Row> &rows) {
    std::map<int, std::vector<const Row *>> byMode;
    for (const std::vector<Row> *list : {&builtins, &rows})
        for (const Row &r : *list)
            if (r.row->pattern) byMode[static_cast<int>(r.row->mode)].push_back(&r);
    std::printf("## CLI commands\n\n"
                "Words as the grammar reads them (`host/engine/cli_grammar.h`): `{name:type}` a parameter, "
                "`[ ]` optional, `( a | b )` alternatives. A command opening a block names the mode it enters. "
                "The grammar's own commands come first in each mode, with \"built in\" for a handler.\n");
    for (const auto &[mode, list] : byMode) {
        std::printf("\n### %s\n\n| command | help | handler | file |\n|---|---|---|---|\n",
                    l_modeName(CliMode(mode)).c_str());
        for (const Row *r : list) {
            std::string help = l_cell(r->row->help);
            if (r->row->enters != kCliNoBlock)
                help.append(help.empty() ? "" : " ").append("(enters ").append(l_modeName(r->row->enters)).append(")");
            std::string handler = "built in";
            if (*r->row->name) handler = std::string("`").append(r->row->name).append("`");
            std::printf("| %s | %s | %s | %s |\n", l_code(r->row->pattern).c_str(), help.c_str(), handler.c_str(),
                        r->file.c_str());
        }
    }
}

void l_handlerSection(const char *title, const char *intro, const std::vector<const Row *> &list) {
    std::printf("\n## %s\n\n%s\n\n| handler | parameters | result codes | file |\n|---|---|---|---|\n", title, intro);
    for (const Row *r : list)
        std::printf("| `%s` | %s | %s | %s |\n", r->row->name,
                    r->row->params ? (*r->row->params ? l_code(r->row->params).c_str() : "none") : "not declared",
                    r->row->results ? l_cell(r->row->results).c_str() : "not declared", r->file.c_str());
}

}  // namespace

int main() {
    std::vector<Row> rows;
    for (const CmdRowSource &s : cmdRowsAll()) rows.push_back(Row{&s.row, l_repoPath(s.file)});
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.file < b.file; });

    std::printf("# Command and handler reference\n\n"
                "Generated from the rows each module registers beside its handlers (`core/cmdRow.h`) by "
                "`tools/apref` of a build; a test fails when this page and its output differ:\n\n"
                "    build/asan/tools/apref > docs/reference.md\n\n"
                "Web handlers are called as `/zux/NAME?param=value` (or a form), logged in; the result code is "
                "in the `X-Zux-Result` header. Controller functions are called as `POST /controller` with "
                "`{\"func\":\"NAME\",\"params\":{...}}`. Parameters are `name:type` (`int`, `text`, `mac`, `file` "
                "an upload, `record` a structure sent as its bytes). A test starts every module and fails when a "
                "handler or command it registers is not on this page, or a handler reached by name does not "
                "declare what it reads and answers.\n\n");
    const std::vector<CliEntryInfo> entries = cli_grammar_entries();
    std::vector<CmdRow> builtinRows;
    l_cliSection(l_builtins(entries, builtinRows), rows);

    std::vector<const Row *> web, controller, other;
    std::map<std::string, bool> seen;  // a command's handler is listed with its commands
    for (const Row &r : rows)
        if (r.row->pattern) seen[r.row->name] = true;
    for (const Row &r : rows) {
        if (r.row->pattern || seen[r.row->name]) continue;
        seen[r.row->name] = true;
        if (web_name_allowed(r.row->name)) web.push_back(&r);
        else if (controller_name_allowed(r.row->name)) controller.push_back(&r);
        else other.push_back(&r);
    }
    l_handlerSection("Web handlers", "Reached by the web server (`/zux/NAME`).", web);
    l_handlerSection("Controller functions", "Reached by `POST /controller`.", controller);
    l_handlerSection("Other handlers", "Called by name by the engine or other modules (producers, help, checks).",
                     other);
    return 0;
}

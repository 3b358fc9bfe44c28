/*
 * Registers a module's rows with the engine and the CLI grammar, and keeps one process-wide list
 * of the rows recorded by static initialisers.
 */
#include "core/cmdRow.h"

#include <set>
#include <string>

namespace {
// A function-local static exists on first use, whichever source file's initialisers run first.
std::vector<CmdRowSource> &l_allRows() {
    static std::vector<CmdRowSource> rows;  // filled by static initialisers
    return rows;
}
}  // namespace

void cmdRowRecord(const CmdRow &row, const char *file) { l_allRows().push_back(CmdRowSource{row, file}); }
std::span<const CmdRowSource> cmdRowsAll() { return l_allRows(); }

int cmdRegister(int modId, std::span<const CmdRow> rows) {
    int rc = 0;
    std::set<std::string> done;
    for (const CmdRow &r : rows) {
        // Rows named A, A, B register two handlers, while all their patterns are still added.
        if (done.insert(r.name).second) rc |= zux_function_register(modId, r.name, r.fn);
        if (!r.pattern) continue;
        if (r.enters == kCliNoBlock)
            rc |= cli_grammar_add(r.mode, r.pattern, r.name, r.help);
        else
            rc |= cli_grammar_add_block(r.mode, r.pattern, r.name, r.enters, r.help);
    }
    return rc ? -1 : 0;
}

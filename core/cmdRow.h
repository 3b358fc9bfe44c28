// One form for everything a module registers with the management engine: a
// row names the handler and, for a CLI command, the mode, the pattern and
// the help (and, for a command that opens a block, the mode it enters).
//
// Rows sit beside their handlers:
//
//   namespace { CmdTable l_cmds; }
//   int zux_cli_mssid_vlan(ZuxEnv *env, ZuxParams *args) { ... }
//   CLI_CMD(l_cmds, zux_cli_mssid_vlan, CliMode::Ssid, "vlan {vlan:int}", "VLAN of the SSID");
//
// and the module's start-up step installs them in the order they stand in the
// file with cmdRegister(ZUX_MOD_DEFAULT, l_cmds).
#pragma once
#include <span>
#include <vector>

#include "engine/cli_grammar.h"
#include "engine/zux.h"

// Engine module ids the modules register under (stored by the engine, never read).
enum ZuxModId : int {
    ZUX_MOD_LED = 0,
    ZUX_MOD_DEFAULT = 1,  // most handlers and producers
    ZUX_MOD_USER = 9,
    ZUX_MOD_TIME = 12,
    ZUX_MOD_USER_CLI = 16,
    ZUX_MOD_SYSMANAGE = 19,
    ZUX_MOD_SNMP = 25,
    ZUX_MOD_SSH = 34,
    ZUX_MOD_SWITCH = 36,
    ZUX_MOD_PORTAL = 37,
    ZUX_MOD_RADIO = 39,
    ZUX_MOD_MSSID = 40,
    ZUX_MOD_ACCESS_CTRL = 42,
    ZUX_MOD_MACBLOCK = 43,
    ZUX_MOD_RSSI_FILTER = 44,
};

constexpr CliMode kCliNoBlock = CliMode(-1);

struct CmdRow {
    const char *name;  // the handler's engine name
    ZuxHandler fn;
    const char *pattern = nullptr;  // null: a web, controller or producer handler
    CliMode mode = CliMode::Exec;
    const char *help = nullptr;
    CliMode enters = kCliNoBlock;  // a block command: the mode it opens
    // Web and controller handlers: what they read and answer, for the
    // reference page ("name:type ..." and "code meaning; ..."); null: not declared.
    const char *params = nullptr;
    const char *results = nullptr;
};

// Every row any table holds, with the source file it stands in, in the order
// they were added; the reference page's generator prints them.
struct CmdRowSource {
    CmdRow row;
    const char *file;
};
std::span<const CmdRowSource> cmdRowsAll();
void cmdRowRecord(const CmdRow &row, const char *file);

// A module's rows, in the order of the lines that add them.
class CmdTable {
public:
    constexpr CmdTable() = default;
    void add(const CmdRow &row) { rows_.push_back(row); }
    std::span<const CmdRow> rows() const { return rows_; }

    struct Add {
        Add(CmdTable &t, const CmdRow &row, const char *file) {
            t.add(row);
            cmdRowRecord(row, file);
        }
    };

private:
    std::vector<CmdRow> rows_;
};

// Registers each row's handler with the engine under modId (a name that
// several rows share once), then its pattern with the grammar. 0, or -1
// when any registration failed (the others are still made).
int cmdRegister(int modId, std::span<const CmdRow> rows);
inline int cmdRegister(int modId, const CmdTable &table) { return cmdRegister(modId, table.rows()); }

#define CMD_ROW_CAT2(a, b) a##b
#define CMD_ROW_CAT(a, b) CMD_ROW_CAT2(a, b)
#define CMD_ROW_ADD(table, ...) \
    static const CmdTable::Add CMD_ROW_CAT(l_cmdRow_, __LINE__) { table, CmdRow{__VA_ARGS__}, __FILE__ }

// A CLI command: handler, mode, pattern, help.
#define CLI_CMD(table, fn, mode, pattern, help) CMD_ROW_ADD(table, #fn, fn, pattern, mode, help)
// A CLI command that opens the block `enters` when it succeeds.
#define CLI_BLOCK(table, fn, mode, pattern, enters, help) CMD_ROW_ADD(table, #fn, fn, pattern, mode, help, enters)
// A handler reached by name only (web, controller, producer, engine calls).
#define ZUX_HANDLER(table, fn) CMD_ROW_ADD(table, #fn, fn)
// The same with the parameters it reads and the result codes it answers.
#define ZUX_HANDLER_DOC(table, fn, params, results) \
    CMD_ROW_ADD(table, #fn, fn, nullptr, CliMode::Exec, nullptr, kCliNoBlock, params, results)

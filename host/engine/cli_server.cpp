// The CLI server (engine process 3): sessions over the grammar, the boot
// replay's functions and the server's own console.
#include "engine/cli_server.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "engine/engine_host.h"
#include "engine/engine_internal.h"

// Runs command lines against the grammar on behalf of a session and passes matched commands to
// handlers registered with the engine. A session carries a stack of mode frames: matching starts
// in the top frame's mode, and a handler gets the parameters of the frames plus those of its own
// command. Interactive callers create a session with output and input callbacks, log in, then
// alternate prompt, help and exec until the session reports itself closed. The boot replay goes
// through the zux_cli_ functions instead, which find their session by a key taken from the calling
// environment, so create must come before config, exec or end. Replay sessions and the console
// text are shared state, each under its own mutex.
struct CliFrame {
    CliMode mode;
    ZuxParams ctx;  // parameters of the block's head, given to every command in it
};

// One command line in progress, with its output environment and its place in the modes. The bottom
// frame is Exec or Privileged and is never popped, because reading the current mode takes the last
// frame without checking for an empty stack.
struct CliSession {
    ZuxEnvScope scope{ZUX_ENV_CLI, zux_engine::nextSequence()};
    std::vector<CliFrame> stack;
    bool closed = false;
    // Set while a password is being read, so that whoever feeds the input can tell not to echo it.
    bool hidden = false;
    size_t printed = 0;  // prints so far: a refusal that printed nothing gets a line
};

// What the login check receives as "authstruct".
struct LoginAuthStruct {
    char name[65];
    char password[33];
    uint8_t pad[2];
    int32_t kind;        // 0 a vty line's password, 1 local account, 2 the console line's password
    int32_t lineNumber;  // vty 0-15, or the console's 0
};
static_assert(sizeof(LoginAuthStruct) == 108);
static_assert(offsetof(LoginAuthStruct, password) == 65);
static_assert(offsetof(LoginAuthStruct, kind) == 100);
static_assert(offsetof(LoginAuthStruct, lineNumber) == 104);

namespace {

std::atomic<bool> g_ready{false};
std::mutex g_consoleLock;
// Guarded by g_consoleLock and cut back in cli_server_console once it outgrows kConsoleKeep.
std::string g_console;  // recent console text (tests)
constexpr size_t kConsoleKeep = 1 << 20;

std::mutex g_sessLock;
// Guarded by g_sessLock. The map owns its sessions, so erasing or replacing an entry destroys the
// session.
std::map<void *, std::unique_ptr<CliSession>> g_keyed;  // replay sessions by key

// Calls a registered function by name. Without an env the call runs in a temporary environment, so
// what it prints does not go to the session; found tells a missing function apart from one that
// returned a value.
int l_call(const char *name, ZuxParams *p, bool *found, ZuxEnv *env = nullptr) {
    ZuxEnvScope quiet(ZUX_ENV_CALL, 0);
    return zux_engine::dispatch(env ? env : quiet.env(), name, p, found);
}

bool l_hasHandler(const char *name) { return zux_engine::lookup(name) != nullptr; }

void l_print(CliSession *s, const std::string &t) { zux_print(s->scope.env(), t.c_str()); }

// Looks up the replay session under the key that l_key gave when zux_cli_create stored it. The
// returned pointer stays owned by g_keyed and is valid until the entry is closed, replaced or
// cleared.
CliSession *l_keyedSession(ZuxEnv *env) {
    void *key = env && env->sink ? (env->sink->key ? env->sink->key : env) : nullptr;
    std::lock_guard lk(g_sessLock);
    auto it = g_keyed.find(key);
    return it == g_keyed.end() ? nullptr : it->second.get();
}

// The sink's own key when it has one, otherwise the address of the environment, so calls made
// through the same environment reach the same session.
void *l_key(ZuxEnv *env) { return env && env->sink && env->sink->key ? env->sink->key : env; }

// Cuts the stack to two frames, adding Config if only the bottom one is there. From Privileged,
// Config, Radio it leaves Privileged, Config. The bottom frame becomes Privileged even when it was
// Exec.
void l_toConfig(CliSession *s) {
    while (s->stack.size() > 2) s->stack.pop_back();
    if (s->stack.size() == 1) s->stack.push_back({CliMode::Config, {}});
    s->stack[0].mode = CliMode::Privileged;
}

// Drops everything above the bottom frame and makes that frame Privileged, also when it was Exec;
// a caller that must not raise an Exec session has to check first.
void l_toPrivileged(CliSession *s) {
    while (s->stack.size() > 1) s->stack.pop_back();
    s->stack[0].mode = CliMode::Privileged;
}

// Enable: an enable password, when the daemon has one set, must be given.
int l_enable(CliSession *s) {
    bool found = false;
    int set = l_call("zux_swCliGetEnablePwd", nullptr, &found);
    if (found && set == 1) {
        ZuxEnv *env = s->scope.env();
        std::string pw;
        bool ok = false;
        for (int tries = 0; tries < 3 && !ok; tries++) {
            zux_print(env, "Password: ");
            s->hidden = true;
            // A session without an input callback, such as a replay session, fails here at once,
            // and a failed read ends the attempts early.
            bool got = env->sink->readLine && env->sink->readLine(pw);
            s->hidden = false;
            zux_print(env, "\r\n");
            if (!got) break;
            while (!pw.empty() && (pw.back() == '\r' || pw.back() == '\n')) pw.pop_back();
            ZuxParamsHolder p;
            zux_param_set_str(p, "password", pw.c_str());
            // A zero result counts only with found set, so an unregistered check cannot accept a
            // password.
            ok = l_call("zux_swEnablePwdAuthentication", p, &found) == 0 && found;
        }
        if (!ok) {
            zux_print(env, "% Bad passwords\r\n");
            return -1;
        }
    }
    s->stack.resize(1);
    s->stack[0].mode = CliMode::Privileged;
    return 0;
}

// Prints the message for a failed match. The caret goes under the offending column by padding with
// errCol blanks: errCol 5 gives five blanks, then the caret. Ok and Empty print nothing.
void l_reportError(CliSession *s, const CliMatch &m, const std::string &line) {
    switch (m.status) {
    case CliMatchStatus::Invalid:
    case CliMatchStatus::BadQuote:
        l_print(s, line + "\r\n" + std::string(m.errCol, ' ') + "^\r\n");
        l_print(s, m.status == CliMatchStatus::BadQuote ? "% Unterminated or malformed quoted text at '^' marker.\r\n"
                                                        : "% Invalid input detected at '^' marker.\r\n");
        break;
    case CliMatchStatus::Incomplete: l_print(s, "% Incomplete command.\r\n"); break;
    case CliMatchStatus::Ambiguous: l_print(s, "% Ambiguous command: \"" + line + "\"\r\n"); break;
    default: break;
    }
}

// Hands a matched value to the handler's parameters in the type its pattern asked for. Mem passes
// an explicit length because binary values, such as the six bytes of a macbin, may contain zero
// bytes that would end a string.
void l_setParam(ZuxParams *dst, const CliBoundParam &b) {
    switch (b.kind) {
    case CliBoundParam::Kind::Int: zux_param_set_int(dst, b.name.c_str(), static_cast<int32_t>(b.num)); break;
    case CliBoundParam::Kind::Uint: zux_param_set_uint(dst, b.name.c_str(), static_cast<uint32_t>(b.num)); break;
    case CliBoundParam::Kind::Str: zux_param_set_str(dst, b.name.c_str(), b.text.c_str()); break;
    case CliBoundParam::Kind::Mem: zux_param_set_mem(dst, b.name.c_str(), b.text.data(), b.text.size()); break;
    }
}

// What a help handler prints for a word, one row per line.
std::vector<std::string> l_helpRows(CliSession *s, const CliHelpCall &call) {
    // With no such handler registered, the rows the grammar prepared take its place.
    if (!l_hasHandler(call.handler.c_str())) return call.rows;
    ZuxParamsHolder p;
    // The help handler sees the same block parameters as a command of this block would, plus those
    // typed before its word.
    for (auto &f : s->stack) zux_engine::copyInto(p, &f.ctx);
    for (auto &b : call.params) l_setParam(p, b);
    // A separate environment collects the handler's text in its sink, so nothing reaches the
    // session's output before the rows are sorted into the list.
    ZuxEnvScope help(ZUX_ENV_CLI, zux_engine::nextSequence());
    bool found = false;
    zux_engine::dispatch(help.env(), call.handler.c_str(), p, &found);
    std::vector<std::string> rows;
    const std::string &text = help.sink().out;
    // Splits at newlines, strips trailing carriage returns and blanks, and drops empty rows;
    // leading blanks stay. The text "a\r\n\r\nb" gives the rows "a" and "b".
    for (size_t b = 0; b < text.size();) {
        size_t e = text.find('\n', b);
        if (e == std::string::npos) e = text.size();
        std::string row = text.substr(b, e - b);
        while (!row.empty() && (row.back() == '\r' || row.back() == ' ')) row.pop_back();
        if (!row.empty()) rows.push_back(row);
        b = e + 1;
    }
    return rows;
}

// Carries out a matched entry: built-in actions change the stack or the closed flag directly,
// anything else goes to its handler. The result is the handler's, or 0 for a block command without
// one.
int l_run(CliSession *s, const CliMatch &m) {
    CliEntryInfo e = cli_grammar_entry(m.entry);
    switch (e.action) {
    case CLI_ENABLE: return l_enable(s);
    case CLI_DISABLE:
        s->stack.resize(1);
        s->stack[0].mode = CliMode::Exec;
        return 0;
    case CLI_CONFIGURE: l_toConfig(s); return 0;
    case CLI_END: l_toPrivileged(s); return 0;
    case CLI_EXIT:
        // At the bottom level exit does nothing and still succeeds, which keeps the stack from
        // becoming empty.
        if (s->stack.size() > 1) s->stack.pop_back();
        return 0;
    case CLI_LOGOUT: s->closed = true; return 0;
    default: break;
    }
    ZuxParamsHolder p;
    // Frames are copied from the outermost inwards, then the command's own parameters are set.
    for (auto &f : s->stack) zux_engine::copyInto(p, &f.ctx);
    // Holds only this command's parameters. They become the new frame's context if it opens a
    // block; the enclosing frames keep their own, so nothing needs storing twice.
    ZuxParams head;
    for (auto &b : m.params) {
        l_setParam(p, b);
        l_setParam(&head, b);
    }
    int rc = 0;
    if (!e.handler.empty()) {
        bool found = false;
        const size_t before = s->printed;
        rc = zux_engine::dispatch(s->scope.env(), e.handler.c_str(), p, &found);
        if (!found) {
            l_print(s, "% Command not available: \"" + e.handler + "\" is not registered.\r\n");
            return -1;
        }
        // A handler that already explained its refusal has raised the print count, so the general
        // message appears only after a silent failure.
        if (rc < 0 && s->printed == before) l_print(s, "% The command failed.\r\n");
    }
    // Only a zero result enters the block, so a refused head command leaves the session in its
    // present mode.
    if (e.block && rc == 0) s->stack.push_back({e.enters, std::move(head)});
    return rc;
}

}  // namespace

// Creates a session that the caller owns and releases with cli_session_free. Exec starts in Exec;
// any other start gets a Privileged bottom frame, with Config on top only when Config was asked
// for, so asking for a block mode yields plain Privileged.
CliSession *cli_session_new(CliMode start, CliOut out, CliIn in) {
    auto *s = new CliSession();
    // Counts each print even when there is no output callback, as l_run relies on the count.
    s->scope.sink().forward = [s, out = std::move(out)](const char *t) {
        s->printed++;
        if (out) out(t);
    };
    s->scope.sink().readLine = std::move(in);
    s->scope.sink().session = s;
    s->stack.push_back({start == CliMode::Exec ? CliMode::Exec : CliMode::Privileged, {}});
    if (start == CliMode::Config) s->stack.push_back({CliMode::Config, {}});
    return s;
}

void cli_session_free(CliSession *s) { delete s; }
bool cli_session_closed(CliSession *s) { return s->closed; }
CliMode cli_session_mode(CliSession *s) { return s->stack.back().mode; }
ZuxEnv *cli_session_env(CliSession *s) { return s->scope.env(); }
bool cli_session_hidden_input(CliSession *s) { return s->hidden; }
void cli_session_set_hidden_input(CliSession *s, bool hidden) { s->hidden = hidden; }
void cli_session_end(CliSession *s) {
    // The check keeps a session that is still in Exec from being raised to Privileged by
    // l_toPrivileged.
    if (s->stack.size() > 1) l_toPrivileged(s);
}

// Merges the grammar's rows with those of help handlers into one sorted list.
std::vector<std::string> cli_session_help(CliSession *s, const std::string &partial) {
    CliHelp h = cli_grammar_help_of(cli_session_mode(s), partial);
    // The "<cr>" row is taken out before sorting and added back at the end, otherwise it would
    // land among the words.
    const bool canEnd = !h.rows.empty() && h.rows.back().rfind("  <cr>", 0) == 0;
    // A handler's lines stay together, in its order, where its word sorts.
    std::vector<std::pair<std::string, std::vector<std::string>>> units;
    for (size_t i = 0; i + (canEnd ? 1 : 0) < h.rows.size(); i++) units.push_back({h.rows[i], {h.rows[i]}});
    // A handler's block sorts by the first row the grammar would have shown for it, not by what
    // the handler printed.
    for (auto &call : h.calls) units.push_back({call.rows.empty() ? "" : call.rows.front(), l_helpRows(s, call)});
    std::stable_sort(units.begin(), units.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto &u : units) out.insert(out.end(), u.second.begin(), u.second.end());
    if (canEnd) out.push_back(h.rows.back());
    return out;
}

std::string cli_session_prompt(CliSession *s, const std::string &host) {
    CliMode m = cli_session_mode(s);
    if (m == CliMode::Exec) return host + ">";
    if (m == CliMode::Privileged) return host + "#";
    return host + "(" + cli_grammar_mode_prompt(m) + ")#";
}

// Runs one typed or replayed line. Returns 0 for blank lines, comments and "#", -1 when nothing
// matches, otherwise the result of l_run.
int cli_session_exec(CliSession *s, const std::string &raw) {
    std::string line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    size_t b = line.find_first_not_of(" \t\r\n\v\f");
    if (b == std::string::npos) return 0;
    line.erase(0, b);
    if (line[0] == '!') return 0;
    if (line[0] == '#') {
        // With only Privileged and Config on the stack, or less, there is no block to end and the
        // line is simply accepted.
        if (s->stack.size() > 2) l_toConfig(s);
        return 0;
    }
    // From a session with just its bottom frame, "do" gets no special treatment and is matched
    // like any other word.
    if (s->stack.size() > 1 && (line.rfind("do ", 0) == 0 || line.rfind("do\t", 0) == 0)) {
        // A privileged command from configuration mode, the mode unchanged.
        std::string rest = line.substr(3);
        CliMatch dm = cli_grammar_match(CliMode::Privileged, rest);
        if (dm.status != CliMatchStatus::Ok) {
            if (dm.errCol) dm.errCol += 3;
            l_reportError(s, dm, line);
            return -1;
        }
        return l_run(s, dm);
    }
    CliMatch m = cli_grammar_match(cli_session_mode(s), line);
    if (m.status != CliMatchStatus::Ok && m.status != CliMatchStatus::Ambiguous &&
        m.status != CliMatchStatus::BadQuote) {
        // Not a command of this block: the enclosing modes may know it. The
        // block is left only when the command succeeds there.
        for (size_t depth = s->stack.size() - 1; depth >= 2; depth--) {
            CliMatch up = cli_grammar_match(s->stack[depth - 1].mode, line);
            if (up.status == CliMatchStatus::Ok) {
                // The stack has to be cut before the command runs, so that the abandoned block's
                // parameters are not passed along and a new block opens at the right level. The
                // copy brings the old block back if the command returns anything but 0.
                std::vector<CliFrame> kept = s->stack;
                s->stack.resize(depth);
                int rc = l_run(s, up);
                if (rc != 0) s->stack = std::move(kept);
                return rc;
            }
        }
    }
    if (m.status != CliMatchStatus::Ok) {
        // Reports the current block's own match, not the failed attempts in the enclosing modes.
        l_reportError(s, m, line);
        return -1;
    }
    return l_run(s, m);
}

// Asks for credentials up to three times and returns 0 once admitted, else -1. The vty line is
// stored in vtyLine before the later checks, so it can be set even when the login fails, and the
// caller must still hand it to cli_session_release_line.
int cli_session_login(CliSession *s, int *vtyLine, bool console) {
    *vtyLine = -1;
    bool found = false;
    ZuxEnv *env = s->scope.env();
    int line = 0;  // the console is line 0
    if (!console) {
        line = l_call("zux_swCliTelnetGetAccessLineNumber", nullptr, &found);
        if (found) {
            if (line < 0) {
                zux_print(env, "% All terminal lines are in use.\r\n");
                return -1;
            }
            *vtyLine = line;
        } else {
            line = 0;
        }
    }
    if (!l_hasHandler("swLoginAuthentication")) return 0;
    // 1 asks for a user name and password, 0 for the line's password alone. A missing or negative
    // answer from the mode query leaves it at 1.
    int mode = 1;
    {
        ZuxParamsHolder p;
        zux_param_set_int(p, "lineNumber", line);
        int r = l_call(console ? "zux_swCliConsoleLinkModeGet" : "zux_swCliTelnetLinkModeGet", p, &found);
        if (found && r >= 0) mode = r;
        if (mode == 0) {
            int set = l_call(console ? "zux_swCliConsoleIsPwdSet" : "zux_swCliTelnetIsPwdSet", p, &found);
            if (found && set != 1) {
                // With no line password set, the console is admitted without a prompt, while a vty
                // line is refused.
                if (console) return 0;
                zux_print(env, "% Password required, but none set\r\n");
                return -1;
            }
        }
    }
    auto ask = [&](const char *prompt, bool hide, std::string &out) {
        zux_print(env, prompt);
        s->hidden = hide;
        bool got = env->sink->readLine && env->sink->readLine(out);
        s->hidden = false;
        if (hide) zux_print(env, "\r\n");
        while (!out.empty() && (out.back() == '\r' || out.back() == '\n')) out.pop_back();
        return got;
    };
    for (int tries = 0; tries < 3; tries++) {
        LoginAuthStruct a{};
        std::string name, pw;
        if (mode != 0 && !ask("Username: ", false, name)) return -1;
        if (!ask("Password: ", true, pw)) return -1;
        // Longer than the record holds: refused, never cut to what might match.
        bool fits = name.size() < sizeof a.name && pw.size() < sizeof a.password;
        std::memcpy(a.name, name.data(), std::min(name.size(), sizeof a.name - 1));
        std::memcpy(a.password, pw.data(), std::min(pw.size(), sizeof a.password - 1));
        // Overwrites the typed password once it is in the record, instead of leaving it in the
        // string's memory.
        std::fill(pw.begin(), pw.end(), '\0');
        a.kind = mode != 0 ? 1 : console ? 2 : 0;
        a.lineNumber = line;
        ZuxParamsHolder p;
        zux_param_set_mem(p, "authstruct", &a, sizeof a);
        std::memset(&a, 0, sizeof a);
        // Under the session's environment: the check throttles and logs by the peer's address.
        if (l_call("swLoginAuthentication", p, &found, env) == 0 && fits) return 0;
        zux_print(env, "% Login invalid\r\n\r\n");
    }
    return -1;
}

void cli_session_release_line(int vtyLine) {
    // A negative number means no line was taken, as cli_session_login leaves it for the console,
    // so callers may pass its result on unchecked.
    if (vtyLine < 0) return;
    ZuxParamsHolder p;
    zux_param_set_int(p, "lineNumber", vtyLine);
    bool found;
    l_call("zux_swCliTelnetReleaseLineNumber", p, &found);
}

// ---- console ----

void cli_server_console(const char *text) {
    if (!text) return;
    std::lock_guard lk(g_consoleLock);
    g_console += text;
    // Keeps the newest half of the limit: at 1048577 bytes, 524289 are erased and 524288 remain.
    // Cutting to half means the next cut comes only after another half has been written.
    if (g_console.size() > kConsoleKeep) g_console.erase(0, g_console.size() - kConsoleKeep / 2);
    const std::string &f = engine_config().consoleFile;
    if (f.empty()) {
        std::fputs(text, stdout);
        std::fflush(stdout);
    } else {
        // Opened in append mode for each write, while the lock keeps texts from different threads
        // from mixing.
        std::ofstream(f, std::ios::app) << text;
    }
}

std::string cli_server_console_text() {
    std::lock_guard lk(g_consoleLock);
    return g_console;
}

void cli_server_console_clear() {
    std::lock_guard lk(g_consoleLock);
    g_console.clear();
}

void cli_server_set_ready(bool ready) { g_ready = ready; }

// ---- process-3 functions ----

namespace {

int zux_cli_is_cliserver_ready(ZuxEnv *, ZuxParams *) { return g_ready ? 1 : 0; }

// Starts a replay session in Privileged that prints to the server's console and has no input. An
// earlier session under the same key is replaced and destroyed.
int zux_cli_create(ZuxEnv *env, ZuxParams *) {
    void *key = l_key(env);
    auto s = std::unique_ptr<CliSession>(
        cli_session_new(CliMode::Privileged, [](const char *t) { cli_server_console(t); }, nullptr));
    std::lock_guard lk(g_sessLock);
    g_keyed[key] = std::move(s);
    return 0;
}

int zux_cli_config(ZuxEnv *env, ZuxParams *) {
    CliSession *s = l_keyedSession(env);
    if (!s) return -1;
    l_toConfig(s);
    return 0;
}

int zux_cli_end(ZuxEnv *env, ZuxParams *) {
    CliSession *s = l_keyedSession(env);
    if (!s) return -1;
    l_toPrivileged(s);
    return 0;
}

// Runs the text in "cmd" as one line in the caller's session; -1 also covers a missing session or
// parameter.
int zux_cli_exec(ZuxEnv *env, ZuxParams *args) {
    CliSession *s = l_keyedSession(env);
    std::string cmd;
    if (!s || zux_param_get_jumbo_str(args, "cmd", cmd) != 0) return -1;
    return cli_session_exec(s, cmd);
}

int zux_cli_close(ZuxEnv *env, ZuxParams *) {
    std::lock_guard lk(g_sessLock);
    return g_keyed.erase(l_key(env)) ? 0 : -1;
}

// Prints a saved configuration file into the environment named by "sequence", or into the caller's
// when the number is absent or matches none.
int zux_cli_show_cfg_file(ZuxEnv *env, ZuxParams *args) {
    uint32_t seq = 0;
    char path[256] = "";
    if (zux_param_get_str(args, "cfg_file", path) != 0) return -1;
    ZuxEnv *to = nullptr;
    if (zux_param_get_uint(args, "sequence", &seq) == 0) to = zux_engine::envBySequence(seq);
    if (!to) to = env;
    std::ifstream f(path, std::ios::binary);
    if (!f) return -1;
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    text.resize(std::strlen(text.c_str()));  // the saved text ends at its NUL
    zux_print(to, text.c_str());
    return 0;
}

}  // namespace

void cli_server_builtins() {
    using zux_engine::registerBuiltin;
    registerBuiltin(ZUX_PROCESS_CLI, "zux_cli_is_cliserver_ready", zux_cli_is_cliserver_ready);
    registerBuiltin(ZUX_PROCESS_CLI, "zux_cli_create", zux_cli_create);
    registerBuiltin(ZUX_PROCESS_CLI, "zux_cli_config", zux_cli_config);
    registerBuiltin(ZUX_PROCESS_CLI, "zux_cli_end", zux_cli_end);
    registerBuiltin(ZUX_PROCESS_CLI, "zux_cli_exec", zux_cli_exec);
    registerBuiltin(ZUX_PROCESS_CLI, "zux_cli_close", zux_cli_close);
    registerBuiltin(ZUX_PROCESS_CLI, "zux_cli_show_cfg_file", zux_cli_show_cfg_file);
}

namespace zux_engine {
// Destroys all replay sessions; later replay calls fail until zux_cli_create is called again.
void clearCliServer() {
    std::lock_guard lk(g_sessLock);
    g_keyed.clear();
}
}  // namespace zux_engine

// ---- tests ----

CliTestRun cli_test_run(const std::vector<std::string> &lines, CliMode start, const std::string &input) {
    // Runs the lines in one session, so modes carry over from line to line, and records each
    // result; a failing line does not stop the rest.
    CliTestRun r;
    std::string pending = input;
    // Declared after r and pending, to which its callbacks hold references.
    std::unique_ptr<CliSession> s(cli_session_new(
        start, [&r](const char *t) { r.output += t; },
        [&pending](std::string &line) {
            // Hands out the input line by line: "a\nb" gives "a", then "b", then false, which the
            // password prompts take as end of input.
            if (pending.empty()) return false;
            size_t nl = pending.find('\n');
            line = pending.substr(0, nl);
            pending.erase(0, nl == std::string::npos ? pending.size() : nl + 1);
            return true;
        }));
    for (auto &l : lines) {
        int rc = cli_session_exec(s.get(), l);
        r.results.push_back(rc);
        if (rc != 0) r.failures++;
    }
    return r;
}

std::string cli_test_exec(const std::vector<std::string> &lines) { return cli_test_run(lines).output; }

// Runs the lines with their output discarded, only to reach the mode and block parameters in which
// the help is then asked for.
std::vector<std::string> cli_test_help(const std::vector<std::string> &lines, const std::string &partial,
                                       CliMode start) {
    std::unique_ptr<CliSession> s(cli_session_new(start, nullptr, nullptr));
    for (auto &l : lines) cli_session_exec(s.get(), l);
    return cli_session_help(s.get(), partial);
}

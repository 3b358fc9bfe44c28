// Management engine core: the handler registry of the engine processes,
// connection keys, environments and output routing.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <unordered_map>

#include "engine/engine_host.h"
#include "engine/engine_internal.h"

namespace {

// Named handlers are kept in one table per process number, run under an environment, and their
// printed text is routed to its receiver. Registration fills the tables; dispatch and zux_execute
// look a handler up and call it after the registry lock is released, so a handler may itself
// register or execute. A ZuxEnvScope keeps its environment in the live set for its lifetime, which
// is how zux_execute tells an environment key from another one. Registry and environments have
// separate locks, and no function here holds both at once.
struct Registration {
    int modId;
    std::string name;
    ZuxHandler handler;
};

// The index stores positions, not pointers, so growth of order does not invalidate it. Entries are
// never removed singly; both containers are cleared together.
struct Process {
    std::vector<Registration> order;                // registration order
    std::unordered_map<std::string, size_t> index;  // name -> position in order
    ZuxOutputFn output = nullptr;
};

std::shared_mutex g_lock;  // registry and output functions
std::map<int, Process> g_processes;

std::mutex g_envLock;  // live environments and connection keys
std::set<ZuxEnv *> g_liveEnvs;
std::map<void *, int> g_connKeys;  // key -> open count

std::atomic<uint32_t> g_sequence{0};
std::atomic<bool> g_systemReady{true};
std::atomic<int> g_flashWriteBacks{0};
int (*g_flashWriteBackHook)() = nullptr;

// Creates an empty entry for an unknown number, so the caller needs g_lock exclusively unless the
// entry is known to exist.
Process &process(int p) { return g_processes[p]; }

int l_register(int proc, int modId, const char *name, ZuxHandler handler) {
    if (!name || !*name || !handler) return -1;
    std::unique_lock lk(g_lock);
    Process &pr = process(proc);
    auto it = pr.index.find(name);
    // The position stays the same, so a repeated registration does not change the order that
    // zux_registered reports.
    if (it != pr.index.end()) {
        // A module that registers again (re-init) replaces its handler in place.
        pr.order[it->second].handler = handler;
        pr.order[it->second].modId = modId;
        return 0;
    }
    // The size before the push is the new entry's position: 0 for the first handler.
    pr.index.emplace(name, pr.order.size());
    pr.order.push_back({modId, name, handler});
    return 0;
}

// Uses find so that a lookup under the shared lock never inserts. The handler pointer is returned
// by value and called without the lock.
ZuxHandler l_lookup(int proc, const char *name) {
    if (!name) return nullptr;
    std::shared_lock lk(g_lock);
    auto p = g_processes.find(proc);
    if (p == g_processes.end()) return nullptr;
    auto it = p->second.index.find(name);
    return it == p->second.index.end() ? nullptr : p->second.order[it->second].handler;
}

int zux_flashLogCacheWriteBack(ZuxEnv *, ZuxParams *) {
    // Calls are counted even when no hook is set; the result is then 0.
    g_flashWriteBacks++;
    return g_flashWriteBackHook ? g_flashWriteBackHook() : 0;
}

void l_builtins() {
    zux_engine::registerBuiltin(ZUX_PROCESS_FLASHLOG, "zux_flashLogCacheWriteBack", zux_flashLogCacheWriteBack);
}

std::once_flag g_builtinsOnce;
void l_ensureBuiltins() {
    // Code run in here has to register through registerBuiltin. zux_function_register would come
    // back to this same flag while it is still busy.
    std::call_once(g_builtinsOnce, [] {
        l_builtins();
        cli_server_builtins();
    });
}

}  // namespace

ZuxEnvScope::ZuxEnvScope(ZuxEnvKind kind, uint32_t sequence) {
    env_.magic = kZuxEnvMagic;
    env_.kind = kind;
    env_.sequence = sequence;
    env_.sink = &sink_;
    // Comes last, so other threads find the environment only once its fields are filled. The set
    // and env_.sink hold addresses inside this object, so it has to stay in place while alive.
    std::lock_guard lk(g_envLock);
    g_liveEnvs.insert(&env_);
}

ZuxEnvScope::~ZuxEnvScope() {
    {
        // Leaves the set before magic is cleared, so a lookup does not return an environment
        // already marked dead.
        std::lock_guard lk(g_envLock);
        g_liveEnvs.erase(&env_);
    }
    env_.magic = 0;
}

namespace zux_engine {

ZuxHandler lookup(const char *name) { return l_lookup(ZUX_PROCESS_DAEMON, name); }

int dispatch(ZuxEnv *env, const char *name, ZuxParams *params, bool *found) {
    ZuxHandler h = lookup(name);
    // A handler may return -1 itself; found tells that apart from an unknown name.
    if (found) *found = h != nullptr;
    if (!h) return -1;
    ZuxParamsHolder empty;
    return h(env, params ? params : empty.p);
}

ZuxEnv *liveEnv(void *key) {
    std::lock_guard lk(g_envLock);
    // The key is compared as an address and not dereferenced, so any pointer may be asked about.
    // The lock covers only the search and does not keep the environment alive afterwards.
    auto it = g_liveEnvs.find(static_cast<ZuxEnv *>(key));
    return it == g_liveEnvs.end() ? nullptr : *it;
}

ZuxEnv *envBySequence(uint32_t sequence) {
    std::lock_guard lk(g_envLock);
    for (ZuxEnv *e : g_liveEnvs)
        if (e->kind == ZUX_ENV_CLI && e->sequence == sequence) return e;
    return nullptr;
}

// The first number handed out is 1; 0 is what zux_env_sequence gives for a null environment.
uint32_t nextSequence() { return ++g_sequence; }

void registerBuiltin(int proc, const char *name, ZuxHandler handler) { l_register(proc, 0, name, handler); }

}  // namespace zux_engine

uint32_t zux_env_sequence(const ZuxEnv *ptr_env) { return ptr_env ? ptr_env->sequence : 0; }

std::string zux_env_peer(const ZuxEnv *ptr_env) {
    if (!ptr_env || ptr_env->magic != kZuxEnvMagic || !ptr_env->sink) return "";
    return ptr_env->sink->peer;
}

int zux_process_init(ZuxRegisterFn registerFn, ZuxOutputFn outputFn, int proc) {
    l_ensureBuiltins();
    {
        std::unique_lock lk(g_lock);
        process(proc).output = outputFn;
    }
    // Called without g_lock, since registering takes it. The output function is already set, and
    // the daemon's listeners start only afterwards, so early sessions find the handlers registered
    // here.
    int rc = registerFn ? registerFn() : 0;
    if (proc == ZUX_PROCESS_DAEMON) {
        cli_server_set_ready(true);
        if (engine_config().cliPort >= 0) cli_telnet_start(engine_config().cliPort);
        if (!engine_config().consoleSocket.empty()) cli_console_start();
    }
    return rc < 0 ? rc : 0;
}

void zux_set_system_ready(int ready) {
    // The ready file is touched only when the state flips. The flag starts as true, so a call with
    // 0 has to come before the call with 1 that makes the file.
    bool was = g_systemReady.exchange(ready != 0);
    const std::string &f = engine_config().readyFile;
    if (f.empty() || was == (ready != 0)) return;
    if (ready) {
        if (FILE *fp = std::fopen(f.c_str(), "w")) std::fclose(fp);
    } else
        std::remove(f.c_str());
}

int zux_system_ready() { return g_systemReady ? 1 : 0; }

int zux_function_register(int mod_id, const char *name, ZuxHandler handler) {
    l_ensureBuiltins();
    return l_register(ZUX_PROCESS_DAEMON, mod_id, name, handler);
}

int zux_add_conn_env(int, void *key) {
    if (!key) return -1;
    std::lock_guard lk(g_envLock);
    // Opens are counted: a key added twice stays valid until it has been deleted twice.
    g_connKeys[key]++;
    return 0;
}

int zux_delete_conn_env(int, void *key) {
    std::lock_guard lk(g_envLock);
    auto it = g_connKeys.find(key);
    if (it == g_connKeys.end()) return -1;
    if (--it->second == 0) g_connKeys.erase(it);
    return 0;
}

int zux_execute(void *key, int, int proc, const char *name, ZuxParams *block) {
    l_ensureBuiltins();
    {
        std::lock_guard lk(g_envLock);
        // Being a live environment is not enough; the key also has to be open through
        // zux_add_conn_env.
        if (!key || !g_connKeys.count(key)) {
            std::fprintf(stderr, "zux_execute: %s under a key that is not open\n", name ? name : "(null)");
            return -1;
        }
    }
    ZuxHandler h = l_lookup(proc, name);
    if (!h) {
        std::fprintf(stderr, "zux_execute: no function \"%s\" in process %d\n", name ? name : "(null)", proc);
        return -1;
    }
    ZuxParamsHolder empty;
    ZuxParams *args = block ? block : empty.p;
    if (ZuxEnv *env = zux_engine::liveEnv(key)) return h(env, args);  // prints reach the requester

    // A key that is not an environment: a producer's lines go to the
    // process's output function with the key (the build's ConfigEnv); the
    // CLI server's functions keep the key to find their session and print
    // to the CLI server's own console.
    ZuxEnvScope call(ZUX_ENV_CALL, 0);
    call.sink().key = key;
    if (proc == ZUX_PROCESS_DAEMON) {
        ZuxOutputFn out;
        {
            std::shared_lock lk(g_lock);
            // The lookup above found a handler in this entry and entries are never erased, so
            // process() inserts nothing under the shared lock.
            out = process(ZUX_PROCESS_DAEMON).output;
        }
        // Holds its own copy of the function pointer, so replacing the output meanwhile does not
        // affect this call. Without an output function the text is dropped.
        call.sink().forward = [out, key](const char *text) {
            if (out) out(key, text);
        };
    } else {
        call.sink().forward = [](const char *text) { cli_server_console(text); };
    }
    return h(call.env(), args);
}

int zux_print(ZuxEnv *ptr_env, const char *text) {
    if (!ptr_env || ptr_env->magic != kZuxEnvMagic || !ptr_env->sink || !text) return -1;
    ZuxSink *s = ptr_env->sink;
    // Text goes to one place only: with a forward function set, nothing collects in out.
    if (s->forward)
        s->forward(text);
    else
        s->out += text;
    return 0;
}

int zux_printf(ZuxEnv *ptr_env, const char *format, ...) {
    if (!format) return -1;
    char small[512];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(small, sizeof small, format, ap);
    va_end(ap);
    if (n < 0) return -1;
    // vsnprintf returns the length without the terminator: 511 characters still fit the small
    // buffer, while 512 need the second pass with 513 bytes.
    if (static_cast<size_t>(n) < sizeof small) return zux_print(ptr_env, small);
    std::string big(static_cast<size_t>(n) + 1, '\0');
    // The first pass used up the argument list, so it has to be started again.
    va_start(ap, format);
    std::vsnprintf(big.data(), big.size(), format, ap);
    va_end(ap);
    return zux_print(ptr_env, big.c_str());
}

int zux_obuff_put_mem(ZuxEnv *, ZuxParams *ptr_args, const char *name, const void *bytes, size_t length) {
    return zux_param_set_mem(ptr_args, name, bytes, length);
}

// ---- host interface ----

std::vector<ZuxRegistered> zux_registered(int proc) {
    // The caller gets a copy, which later registrations do not change; an unknown process gives an
    // empty list.
    std::shared_lock lk(g_lock);
    std::vector<ZuxRegistered> out;
    auto p = g_processes.find(proc);
    if (p != g_processes.end())
        for (auto &r : p->second.order) out.push_back({r.modId, r.name});
    return out;
}

void zux_flashlog_set_writeback(int (*hook)()) { g_flashWriteBackHook = hook; }
int zux_flashlog_writebacks() { return g_flashWriteBacks; }

ZuxCallResult zux_test_call(int proc, const char *name, ZuxParams *params, const char *input) {
    l_ensureBuiltins();
    ZuxCallResult r;
    ZuxHandler h = l_lookup(proc, name);
    if (!h) {
        r.rc = -1;
        r.found = false;
        return r;
    }
    // A fresh number and the CLI kind let envBySequence find this call while the handler runs.
    ZuxEnvScope scope(ZUX_ENV_CLI, zux_engine::nextSequence());
    std::string pending = input ? input : "";
    // Each call takes one line: "y\nn" gives "y", then "n", then false. A last line without a
    // newline is taken whole.
    scope.sink().readLine = [&pending](std::string &line) {
        if (pending.empty()) return false;
        size_t nl = pending.find('\n');
        line = pending.substr(0, nl);
        pending.erase(0, nl == std::string::npos ? pending.size() : nl + 1);
        return true;
    };
    ZuxParamsHolder empty;
    r.rc = h(scope.env(), params ? params : empty.p);
    // Taken before scope ends, since the collected text belongs to its sink.
    r.output = scope.sink().out;
    return r;
}

void zux_test_reset() {
    {
        std::unique_lock lk(g_lock);
        for (auto &[proc, pr] : g_processes) {
            // Only the daemon's handlers are cleared. The built-ins of the other processes are
            // registered once per program run and would not come back.
            if (proc == ZUX_PROCESS_DAEMON) {
                pr.order.clear();
                pr.index.clear();
            }
            pr.output = nullptr;
        }
    }
    {
        std::lock_guard lk(g_envLock);
        g_connKeys.clear();
    }
    g_flashWriteBacks = 0;
    g_flashWriteBackHook = nullptr;
    zux_engine::clearCliServer();
    zux_cli_error_reset();
}

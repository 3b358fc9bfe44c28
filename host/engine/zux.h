// Management engine: handlers registered by name, engine processes
// (2 the daemon, 3 the CLI server, 6 the flash log cache), request
// parameters and output.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct ZuxSink;    // the engine's side of an environment
struct ZuxParams;  // a request's named parameters; a new block is empty

// A request's output environment. Handlers only pass it on; the core reads
// the session's sequence number from its third 32-bit word.
struct ZuxEnv {
    uint32_t magic;     // kZuxEnvMagic while the environment is alive
    uint32_t kind;      // ZuxEnvKind
    uint32_t sequence;  // the session's sequence number
    uint32_t reserved;
    ZuxSink *sink;
};
static_assert(offsetof(ZuxEnv, sequence) == 8, "third 32-bit word is the sequence number");
constexpr uint32_t kZuxEnvMagic = 0x5A555845u;
enum ZuxEnvKind : uint32_t {
    ZUX_ENV_CLI = 1,         // a CLI session (telnet, batch, replay)
    ZUX_ENV_WEB = 2,         // one web request
    ZUX_ENV_CONTROLLER = 3,  // one controller request
    ZUX_ENV_CALL = 4,        // zux_execute under a key that is not an environment
};
// The sequence number of the session behind an environment; 0 for null.
uint32_t zux_env_sequence(const ZuxEnv *ptr_env);
// The address of the network peer behind a web, controller or telnet
// environment (as text); empty for the console, the boot replay and calls.
std::string zux_env_peer(const ZuxEnv *ptr_env);
// Whether the peer behind a web or controller request may call the named
// handler (the engine's rights check, asked for that name); true for every
// other environment and where no account logs in.
bool zux_env_allows(const ZuxEnv *ptr_env, const char *name);

constexpr int ZUX_PROCESS_DAEMON = 2;
constexpr int ZUX_PROCESS_CLI = 3;
constexpr int ZUX_PROCESS_FLASHLOG = 6;

using ZuxHandler = int (*)(ZuxEnv *ptr_env, ZuxParams *ptr_args);
using ZuxRegisterFn = int (*)();
using ZuxOutputFn = void (*)(void *key, const char *text);

int zux_process_init(ZuxRegisterFn registerFn, ZuxOutputFn outputFn, int process);
// Start-up, boot replay included, is running (0) or done (1). Until it is
// done the front ends answer people with "system is starting" and run
// nothing; a process that never says so serves at once.
void zux_set_system_ready(int ready);
int zux_system_ready();
int zux_function_register(int mod_id, const char *name, ZuxHandler handler);
int zux_add_conn_env(int flag, void *key);
int zux_delete_conn_env(int flag, void *key);
int zux_execute(void *key, int flag, int process, const char *name, ZuxParams *block);

ZuxParams *zux_params_new();
void zux_params_free(ZuxParams *p);

// RAII owner for a parameter block built by a caller of zux_execute.
struct ZuxParamsHolder {
    ZuxParams *p = zux_params_new();
    ZuxParamsHolder() = default;
    ZuxParamsHolder(const ZuxParamsHolder &) = delete;
    ZuxParamsHolder &operator=(const ZuxParamsHolder &) = delete;
    ~ZuxParamsHolder() { zux_params_free(p); }
    operator ZuxParams *() const { return p; }
};

int zux_param_set_int(ZuxParams *block, const char *name, int32_t value);
int zux_param_set_uint(ZuxParams *block, const char *name, uint32_t value);
int zux_param_set_str(ZuxParams *block, const char *name, const char *value);
int zux_param_set_jumbo_str(ZuxParams *block, const char *name, const char *value);
int zux_param_set_mem(ZuxParams *block, const char *name, const void *bytes, size_t length);
int zux_param_set_ptr(ZuxParams *block, const char *name, void *pointer);

// 0 if present; else non-zero with the value untouched. Integer getters also
// read decimal text.
int zux_param_get_int(ZuxParams *args, const char *name, int32_t *value);
int zux_param_get_uint(ZuxParams *args, const char *name, uint32_t *value);
// Copies are bounded by the destination's size; a string longer than the
// destination is cut and terminated, a memory value larger than it refused.
int zux_param_get_str_n(ZuxParams *args, const char *name, char *dst, size_t size);
int zux_param_get_jumbo_str_n(ZuxParams *args, const char *name, char *dst, size_t size);
int zux_param_get_jumbo_str(ZuxParams *args, const char *name, std::string &dst);
int zux_param_get_mem_n(ZuxParams *args, const char *name, void *dst, size_t size);
template <size_t N>
inline int zux_param_get_str(ZuxParams *args, const char *name, char (&dst)[N]) {
    return zux_param_get_str_n(args, name, dst, N);
}
template <size_t N>
inline int zux_param_get_jumbo_str(ZuxParams *args, const char *name, char (&dst)[N]) {
    return zux_param_get_jumbo_str_n(args, name, dst, N);
}
template <typename T>
inline int zux_param_get_mem(ZuxParams *args, const char *name, T *dst) {
    return zux_param_get_mem_n(args, name, dst, sizeof(T));
}
template <typename T>
inline int zux_param_get(ZuxParams *args, const char *name, T *dst) {
    return zux_param_get_mem_n(args, name, dst, sizeof(T));
}
// The value in place; length counts the terminating NUL of a text. 0 if present, else -1.
int zux_param_get_ptr(ZuxParams *args, const char *name, void **pointer, uint16_t *length);

int zux_print(ZuxEnv *ptr_env, const char *text);
int zux_printf(ZuxEnv *ptr_env, const char *format, ...) __attribute__((format(printf, 2, 3)));
int zux_obuff_put_mem(ZuxEnv *ptr_env, ZuxParams *ptr_args, const char *name, const void *bytes, size_t length);

// CLI helpers.
// Prints the text registered for the code's module and reason (a success
// code prints nothing) and returns result.
int zux_cli_error(ZuxEnv *ptr_env, int code, int result);
// Registers the text for the module (bits 20-27) and reason (bits 0-7) of a
// result code; layer and function number do not matter. A later text for the
// same module and reason replaces the earlier one. 0, or -1 for a null text
// or a success code.
int zux_cli_error_register(uint32_t code, const char *text);
// The same, by module number and reason.
int zux_cli_error_register_reason(int module, int reason, const char *text);
// Prints the prompt and reads an answer from the session: 1 for yes, 0 for
// anything else or when the session has no input (boot replay, web).
int zux_cli_YesOrNo(ZuxEnv *ptr_env, const char *prompt);
// Prints the prompt and reads a number from the session; -1 when none.
int zux_cli_GetInputChar(ZuxEnv *ptr_env, const char *prompt);
// One help line: the keyword in a column, then its help.
int zux_HELP_PrintHelpHandler(ZuxEnv *ptr_env, const char *keyword, const char *help);

// Web server.
int zux_httpWebV4HeadInit();
int zux_httpChangeWebPort(ZuxEnv *ptr_env, int port);
int zux_httpChangeSSLPort(ZuxEnv *ptr_env, int port);
int zux_httpSSLEnable(ZuxEnv *ptr_env, int enable);
int zux_httpVskFsA(ZuxEnv *ptr_env, const char *page);
int zux_httpBlockPutFileContent(ZuxEnv *ptr_env, const char *path);
int zux_httpPostDataSaveToFile(ZuxEnv *ptr_env, const char *path, long limit, int flag);

constexpr int ZUX_HTTP_REPLY_DONE = 17893;
constexpr int ZUX_HTTP_FILE_SENT = 2;

// Inside of the management engine, shared by its front ends (CLI server,
// web server, controller). Not for handlers.
#pragma once
#include <sys/socket.h>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/zux.h"

enum class ZuxType : uint8_t { Int, Uint, Str, Jumbo, Mem, Ptr };

struct ZuxParam {
    std::string name;
    ZuxType type;
    int32_t i32 = 0;     // Int and Uint (bit pattern)
    std::string bytes;   // Str, Jumbo (text) and Mem (raw bytes)
    void *ptr = nullptr; // Ptr
};

// In the order set, with a name index once there are many: a request of
// many parameters costs one lookup each.
struct ZuxParams {
    std::vector<ZuxParam> items;
    std::unordered_map<std::string, size_t> index;
};

struct WebRequest;  // web.cpp

// The engine's side of an environment: where printed text goes and where a
// session's input comes from.
struct ZuxSink {
    std::string out;                                // collected text, when forward is empty
    std::function<void(const char *)> forward;      // each print, as it comes
    std::function<bool(std::string &line)> readLine;  // input, false when none
    void *key = nullptr;                            // zux_execute's key (process 3 and call-through)
    WebRequest *web = nullptr;                      // the web request behind the environment
    void *session = nullptr;                        // the CLI session behind the environment
    std::string peer;                               // the network peer's address; empty for the console
};

// An environment that is alive for the scope; the engine knows it by address,
// so that zux_execute under it prints to its requester.
class ZuxEnvScope {
public:
    ZuxEnvScope(ZuxEnvKind kind, uint32_t sequence);
    ~ZuxEnvScope();
    ZuxEnvScope(const ZuxEnvScope &) = delete;
    ZuxEnvScope &operator=(const ZuxEnvScope &) = delete;
    ZuxEnv *env() { return &env_; }
    ZuxSink &sink() { return sink_; }

private:
    ZuxEnv env_{};
    ZuxSink sink_;
};

namespace zux_engine {

// A process-2 handler by name; null when not registered.
ZuxHandler lookup(const char *name);
// Runs a process-2 handler for a front end: -1 with *found false when the
// name is not registered.
int dispatch(ZuxEnv *env, const char *name, ZuxParams *params, bool *found);
// The environment at an address when it is alive, else null.
ZuxEnv *liveEnv(void *key);
// The live CLI environment with this sequence number, else null.
ZuxEnv *envBySequence(uint32_t sequence);
uint32_t nextSequence();
// Built-in functions of the engine's other processes (3, 6).
void registerBuiltin(int process, const char *name, ZuxHandler handler);
const ZuxParam *find(const ZuxParams *p, const char *name);
void copyInto(ZuxParams *dst, const ZuxParams *src);
// A text parameter with its bytes as they came (NUL bytes included).
void setText(ZuxParams *block, std::string_view name, std::string_view value);
// Most parameters a web or controller request may carry.
constexpr size_t kMaxRequestParams = 256;
// A form body's fields (web.cpp); false past kMaxRequestParams.
bool parseForm(const std::string &body, ZuxParams *p);
// A multipart form's fields; the first file part's bytes go to upload.
bool parseMultipart(const std::string &contentType, const std::string &body, ZuxParams *p, std::string &upload);
void clearCliServer();  // cli_server.cpp: drops sessions (tests)
int parseMac(const char *text, uint8_t mac[6]);
// A peer on the device itself (127.0.0.0/8, ::1): until logins exist only
// such peers reach the front ends.
bool isLoopbackPeer(const ::sockaddr *peer);
// The device itself and the forwarded host: 127.0.0.1 and ::1 exactly. Limits
// per client address spare only these.
bool isSelfPeer(const ::sockaddr *peer);  // colons or hyphens; 0 or -1
// An IPv4 or IPv6 address as text; empty for anything else.
std::string addressText(const ::sockaddr *peer);
// The address of a connected socket's peer; empty when it has none (a unix socket).
std::string socketPeerText(int fd);

}  // namespace zux_engine

// The management engine as the host sees it: where its front ends listen,
// and the test interface. Handlers use zux.h only.
#pragma once
#include <sys/socket.h>
#include <string>
#include <vector>

#include "engine/zux.h"

// ---- Front-end settings ----
// Read once from the environment on first use, changeable before start:
//   AP_MGMT_BIND   address the front ends listen on (default 127.0.0.1)
//   AP_CLI_PORT    telnet CLI port; the CLI listener starts with
//                  zux_process_init(..., 2) only when it is set (sandbox: 23)
//   AP_HTTP_PORT   web port (default 80), AP_HTTPS_PORT (default 443)
//   AP_WEB_ROOT    page folder served for static paths (default /quolnet/web)
//   AP_TLS_CERT, AP_TLS_KEY  PEM files for HTTPS (default
//                  /quolnet/usrapp/data/ca.crt and ca.key, made on the first
//                  HTTPS start when missing)
//   AP_PORTS_FILE  file that receives "cli|web|https <address> <port>" lines
//                  once the listeners are up
//   AP_CLI_CONSOLE file that receives the CLI server's own console output
//                  (boot replay); default standard output
//   AP_READY_FILE  file made when start-up is done (zux_set_system_ready)
//   AP_CLI_CONSOLE_SOCKET  path of a Unix socket that serves the console line
//                  (line 0) with the console's login; none when unset
struct EngineConfig {
    std::string bindAddress = "127.0.0.1";
    int cliPort = -1;  // -1 none, 0 any free port
    int httpPort = 80;
    int httpsPort = 443;
    bool httpsEnabled = false;
    std::string webRoot = "/quolnet/web";
    std::string tlsCert, tlsKey;
    std::string portsFile;
    std::string consoleFile;
    std::string readyFile;
    std::string consoleSocket;
    size_t maxBody = 4u << 20;        // largest request body taken
    size_t maxUpload = 16783508;      // largest upload (a firmware image); a form may carry it
    size_t maxHeaderBytes = 16384;    // request line plus headers
    // Telnet CLI: sessions at once (overall, and from one address other than
    // the device's own); sessions of the other addresses together, leaving
    // the rest to the device's own; of those, connections that have not
    // logged in yet, leaving the rest to logged-in sessions; seconds for the
    // whole login (typing does not extend it) and seconds without a complete
    // line once in.
    int cliMaxSessions = 16;
    int cliMaxPerAddress = 4;
    int cliMaxLanSessions = 12;
    int cliMaxLanLogins = 6;
    int cliLoginTimeout = 30;
    int cliIdleTimeout = 600;
    // Web and controller: connections at once (from the LAN, above which the
    // device's own address has room, and from one address of the LAN), seconds for a request's headers and body,
    // handler threads and the requests that may wait for one (beyond: 503).
    // Read when the server starts (AP_WEB_WORKERS sets webWorkers).
    int webMaxConnections = 256;
    int webMaxPerAddress = 16;
    int webRequestTimeout = 20;
    // Seconds a connection has from its start until a request on it carries
    // a login; sending does not extend them.
    int webLoginTimeout = 10;
    int webWorkers = 4;
    int webQueueDepth = 32;
};
EngineConfig &engine_config();
// Records a listener in the ports file ("cli 127.0.0.1 23"); port -1 removes it.
void engine_ports_note(const char *name, int port);

// ---- Registry inspection ----
struct ZuxRegistered {
    int modId;
    std::string name;
};
std::vector<ZuxRegistered> zux_registered(int process);  // in registration order

// Process 6: what "zux_flashLogCacheWriteBack" runs; it counts its calls.
void zux_flashlog_set_writeback(int (*hook)());
int zux_flashlog_writebacks();

// ---- CLI server (process 3) ----
void cli_server_builtins();            // registers the process-3 functions
void cli_server_set_ready(bool ready);  // zux_cli_is_cliserver_ready
void cli_server_console(const char *text);  // the CLI server's own output
std::string cli_server_console_text();  // what the console got so far (tests)
void cli_server_console_clear();
// Telnet listener on engine_config().bindAddress; port 0 picks a free one.
// Returns the bound port or -1.
int cli_telnet_start(int port);
void cli_telnet_stop();
int cli_telnet_port();
// The console line on the Unix socket engine_config().consoleSocket (made
// 0600); 0, or -1 when it cannot listen. Stopped with cli_telnet_stop.
int cli_console_start();
void cli_set_hostname(const char *name);  // the prompt's name ("AP" until set)
// A CLI session on a connected stream of a transport that has logged an
// administrator in (the SSH shell): no telnet commands, no login; closes fd.
void cli_terminal_serve(int fd);

// ---- Web server and controller ----
int web_server_start();  // HTTP (and HTTPS when enabled) on the configured ports
void web_server_stop();
int web_http_port();      // bound port or -1
int web_https_port();
// Browser sessions: once "zux_http_SessionStateGet" and "zux_http_LoginCheck"
// are registered, every browser gets a session cookie (ZUXSID), known to the
// session handlers on each request; web handlers answer a session that has
// logged in (a "zux_http_LoginCheck" with result 1 logs it in, "/logout"
// out), except the login page's own calls and the public handlers below.
// The controller logs in with each request (HTTP basic authentication checked
// by "zux_velacs_LoginCheck") once that handler is registered.
// Web handlers that a client may reach without a web session (captive-portal
// pages).
void web_add_public_handler(const char *name);
// The session check, given the request's environment and the handler's (or
// controller function's) name: 0 lets the request through. Absent: web
// handlers and controller functions answer peers on the device's loopback
// only (the forwarded host loopback); the public ones answer everybody.
void web_set_session_check(int (*check)(ZuxEnv *env, const char *name));
// Rights of a peer that has logged in, asked before each handler it calls
// (the login page's own calls and the public handlers excepted): kind
// WEB_RIGHTS_SESSION with the browser's session cookie, WEB_RIGHTS_ACCOUNT
// with the controller's account name. 0 lets the call through.
enum WebRightsKind : int { WEB_RIGHTS_SESSION = 0, WEB_RIGHTS_ACCOUNT = 1 };
void web_set_rights_check(int (*check)(int kind, const char *key, const char *name));
// Which sources may reach a url (portal: it names a public handler), asked
// for every request before anything else; null lets everyone through.
void web_set_source_check(bool (*allowed)(const sockaddr *peer, const char *url, bool portal));
// A self-signed certificate and its key (EC P-256) in PEM files. 0 or -1.
int web_tls_make_certificate(const std::string &certPath, const std::string &keyPath, const char *commonName);

// ---- Error texts ----
void zux_cli_error_reset();  // forgets every registered text

// ---- Test interface ----
struct ZuxCallResult {
    int rc = 0;
    std::string output;
    bool found = true;
};
// Runs a handler of a process in a CLI-like environment whose output is
// collected; input feeds zux_cli_YesOrNo / zux_cli_GetInputChar, one answer
// per line.
ZuxCallResult zux_test_call(int process, const char *name, ZuxParams *params = nullptr, const char *input = nullptr);
// Clears registrations of process 2, connection keys, output functions, CLI
// sessions and error texts. The grammar stays (cli_grammar_clear).
void zux_test_reset();

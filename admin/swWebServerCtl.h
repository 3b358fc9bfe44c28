// Web server settings: HTTPS on or off, the HTTP and HTTPS ports and the web
// session timeout; each change moves the web server's listeners and goes out
// as event 38.
#pragma once
#include "core/events.h"
#include "engine/zux.h"

inline constexpr int kWebCtlHttpSame = 40008;      // the HTTP port equals the HTTPS port
inline constexpr int kWebCtlSshHttp = 40009;       // the SSH port equals the HTTP port
inline constexpr int kWebCtlSshHttps = 40010;      // the SSH port equals the HTTPS port

// The stored record (whole-record copies under one lock): 0, -1 without an argument.
int ucWebServerCtlGet(WebServerCtl *out);
int ucWebServerCtlSet(const WebServerCtl *in);
int swWebServerCtlGet(WebServerCtl *out);
int swWebServerCtlSet(const WebServerCtl *in);
// Checks cfg against the stored record, moves the web server's listeners
// (never onto a port still in use; a failed move puts back what was moved
// and gives -1) and publishes event 38 when something changed. relogin, when
// given, is set to 1 when a port the browser uses changed. The caller stores
// cfg when the result is 0.
int swWebServerCtlConfig(ZuxEnv *ptr_env, const WebServerCtl *cfg, int *relogin);
void swWebServerCtlInit();

// Front ends.
int webServerCtlCliRegister();
int webServerCtlHttpRegister();
int zux_CliWebCtlConfig_set(ZuxEnv *ptr_env, ZuxParams *ptr_args);
// Why a result refused the change, for whoever sent it.
const char *webServerCtlReason(int result);

namespace web_server_ctl_test {
void reset();  // the factory record
}

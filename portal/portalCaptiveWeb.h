// Captive portal, the guest's side: the page the kernel module sends a
// client's browser to, the local login page's data and its login. These
// handlers answer without an administrator's session.
#pragma once
#include <string>

#include "engine/zux.h"

inline constexpr const char *PORTAL_PAGE_LOGIN = "/pages/uservsk/portal_login.html";
inline constexpr const char *PORTAL_PAGE_WELCOME = "/pages/uservsk/portal_welcome.html";
inline constexpr const char *PORTAL_PAGE_ERROR = "/pages/uservsk/portal_error.html";

int zux_http_PortalEntryVskHtm(ZuxEnv *env, ZuxParams *args);
int zux_http_PortalEntryVskHtmGet(ZuxEnv *env, ZuxParams *args);
int zux_http_PortalEntryVskHtmLogin(ZuxEnv *env, ZuxParams *args);
int zux_http_PortalAuthVskHtmLogin(ZuxEnv *env, ZuxParams *args);

// Texts as they go into a page's script string: percent escapes for a URL
// value (SSID, clientMAC), \xNN escapes for a configured address.
std::string portalUrlValueEscape(const char *text);
std::string portalScriptEscape(const char *text);

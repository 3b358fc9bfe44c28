// Portal command line: settings, free rules, authenticated clients, shows,
// and the running-configuration lines that replay through the same handlers.
#pragma once
#include "engine/zux.h"

// Declares the portal's command handlers with one common shape: each takes a ZuxEnv and a
// ZuxParams and returns an int. Choices are spread over separate entry points instead of a mode
// argument, with three for the authentication type, two for redirection and two for the timeout.
// Registration stands apart from the handlers, takes no arguments and reports through its int
// result.
int portalCliRegister();

// The parameter names differ from the other declarations here, but the types and their order are
// the same, so the handler keeps the common signature.
int zux_portal_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_portalAuthTypeNoAuth(ZuxEnv *env, ZuxParams *args);
int zux_cli_portalAuthTypeLocalAccount(ZuxEnv *env, ZuxParams *args);
int zux_cli_portalAuthTypeRadius(ZuxEnv *env, ZuxParams *args);
int zux_cli_portalLocalWebTitle(ZuxEnv *env, ZuxParams *args);
int zux_cli_portalLocalWebTerm(ZuxEnv *env, ZuxParams *args);
int zux_cli_portalLocalWebAcceptUserTerm(ZuxEnv *env, ZuxParams *args);
int zux_cli_portalRedirUrl(ZuxEnv *env, ZuxParams *args);
int zux_cli_portalNoRedir(ZuxEnv *env, ZuxParams *args);
int zux_cli_portalTimeoutPre(ZuxEnv *env, ZuxParams *args);
int zux_cli_portalTimeoutCustom(ZuxEnv *env, ZuxParams *args);
int zux_cli_portalFreeRuleSetAdd(ZuxEnv *env, ZuxParams *args);
int zux_cli_portalFreeRuleDel(ZuxEnv *env, ZuxParams *args);
int zux_cli_portalDelAuthedUser(ZuxEnv *env, ZuxParams *args);
int zux_cli_showPortalCfg(ZuxEnv *env, ZuxParams *args);
int zux_cli_showPortalLocalAccount(ZuxEnv *env, ZuxParams *args);
int zux_cli_showPortalRadius(ZuxEnv *env, ZuxParams *args);
int zux_cli_showPortalLocalWeb(ZuxEnv *env, ZuxParams *args);
int zux_cli_showPortalTimeout(ZuxEnv *env, ZuxParams *args);
int zux_cli_showPortalFreeRule(ZuxEnv *env, ZuxParams *args);
int zux_cli_showPortalFreeRuleRange(ZuxEnv *env, ZuxParams *args);
int zux_cli_showPortalUserList(ZuxEnv *env, ZuxParams *args);
int zux_cli_showPortalSSID(ZuxEnv *env, ZuxParams *args);

// Portal web administration: the configuration form, the free-rule list and
// the removal of an authenticated client. Administration handlers: they
// need an administrator's session.
#pragma once
#include "engine/zux.h"

inline constexpr const char *PORTAL_SECRET_MASK = "********";

int portalHttpRegister();
int zux_http_PortalCfgVskHtmGet(ZuxEnv *env, ZuxParams *args);
int zux_http_PortalCfgVskHtmSet(ZuxEnv *env, ZuxParams *args);
int zux_http_PortalFreeRuleVskHtmLoad(ZuxEnv *env, ZuxParams *args);
int zux_http_PortalFreeRuleVskHtmInsert(ZuxEnv *env, ZuxParams *args);
int zux_http_PortalFreeRuleVskHtmRemove(ZuxEnv *env, ZuxParams *args);
int zux_http_PortalFreeRuleVskHtmUpdate(ZuxEnv *env, ZuxParams *args);
int zux_http_portalUserUnauthVskHtm(ZuxEnv *env, ZuxParams *args);

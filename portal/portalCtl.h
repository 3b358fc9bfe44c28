// Portal controller handlers: configuration and free rules pushed by the
// controller, clients it lets wait, pass or leave, the clients the access
// point authenticated itself, and the controller's facts for the module.
#pragma once
#include "engine/zux.h"

int portalVelacsRegister();
int portalVelacsKernelRegister();
int zux_velacs_PortalGet(ZuxEnv *env, ZuxParams *args);
int zux_velacs_PortalSet(ZuxEnv *env, ZuxParams *args);
int zux_velacs_PortalFreeRulesGet(ZuxEnv *env, ZuxParams *args);
int zux_velacs_PortalFreeRulesSet(ZuxEnv *env, ZuxParams *args);
int zux_velacs_PortalSetWaitAuthClient(ZuxEnv *env, ZuxParams *args);
int zux_velacs_PortalSetUser(ZuxEnv *env, ZuxParams *args);
int zux_velacs_PortalGetUsers(ZuxEnv *env, ZuxParams *args);
int zux_velacs_PortalUnauthClient(ZuxEnv *env, ZuxParams *args);
int zux_velacs_PortalSetVelacsPid(ZuxEnv *env, ZuxParams *args);
int zux_velacs_PortalSetVelacsManageMode(ZuxEnv *env, ZuxParams *args);
int zux_velacs_PortalSetVelacsIpPort(ZuxEnv *env, ZuxParams *args);

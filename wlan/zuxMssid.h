// SSID front ends: CLI commands and the running-configuration block, web
// handlers and controller handlers.
#pragma once
#include "engine/zux.h"

// Here the front end comes last in the name, unlike zuxCliRadioInit and zuxCliRegionInit, where it
// comes before the module. None of the three takes a ZuxEnv, whereas the handlers below receive
// one on each call.
int zuxMssidCliInit();
int zuxMssidHttpInit();
int zuxMssidXcsInit();

// The handlers from here down share one signature, so a single function-pointer type can hold any
// of them. Changing the parameters of one breaks that fit.
int zux_cli_mssid_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_ssid(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_nossid(ZuxEnv *ptr_env, ZuxParams *ptr_args);
// Description, hideSsid, vlan and accessCtrl have a separate "no" handler, while rename, status,
// portal and clientIsolation have none.
int zux_cli_mssid_description(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_mssid_nodescription(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_mssid_rename(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_mssid_status(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_mssid_hideSsid(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_mssid_nohideSsid(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_mssid_portal(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_mssid_vlan(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_mssid_novlan(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_mssid_clientIsolation(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_mssid_accessCtrl(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_mssid_noAccessCtrl(ZuxEnv *ptr_env, ZuxParams *ptr_args);
// Each security mode has its own entry point instead of one setter that takes a mode.
int zux_cli_mssid_setSecurityNone(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_mssid_setSecurityWep(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_mssid_setSecurityPsk(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_mssid_setSecurityRadius(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_mssid_show(ZuxEnv *ptr_env, ZuxParams *ptr_args);

// The web and controller groups declare the same four operations: get, set, del and add.
int zux_http_mssid_get_config(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_http_mssid_set_config(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_http_mssid_del_config(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_http_mssid_add_config(ZuxEnv *ptr_env, ZuxParams *ptr_args);

int zux_xcs_mssid_get_config(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_xcs_mssid_set_config(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_xcs_mssid_del_config(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_xcs_mssid_add_config(ZuxEnv *ptr_env, ZuxParams *ptr_args);

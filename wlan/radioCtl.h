// Radio controller handlers (basic, advanced and station-limit groups).
#pragma once
#include "engine/zux.h"

// Registers the six handlers below and returns the result of that registration.
int zuxXcsRadioInit();

// Getters and setters alike return -1 without printing a reply when they fail.
int zux_xcs_radio_get_basic(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_xcs_radio_set_basic(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_xcs_radio_get_advance(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_xcs_radio_set_advance(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_xcs_radio_get_lb(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_xcs_radio_set_lb(ZuxEnv *ptr_env, ZuxParams *ptr_args);

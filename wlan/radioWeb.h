// Radio web handlers (basic, advanced and station-limit groups), and the
// reading of a group's parameters that the controller shares.
#pragma once
#include "engine/zux.h"
#include "wlan/ucRadio.h"

int zuxHttpRadioInit();

enum class RadioGroup { Basic, Advance, Lb };
// The group's parameters into the record; the controller's channel is an
// index into the region's table. 0, or -1 for a value that does not fit its
// field or a channel index the table lacks.
int radioReadGroup(ZuxParams *args, RadioGroup group, bool controller, RadioConfig &r);

int zux_http_radio_get_basic(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_http_radio_set_basic(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_http_radio_get_advance(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_http_radio_set_advance(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_http_radio_get_lb(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_http_radio_set_lb(ZuxEnv *ptr_env, ZuxParams *ptr_args);

// Radio CLI: the commands of a radio's interface block, the show and help
// commands, and the radio lines of the running configuration.
#pragma once
#include "engine/zux.h"

// The handlers declared below share one signature, an environment and a parameter list, with an
// int result. That common shape lets a table or a registry of names hold them side by side, so a
// handler added here has to keep it.
int zuxCliRadioInit();
// The radio's lines of the running configuration, in their fixed order.
void ucRadio_setCfg(ZuxEnv *env, int index);

int zux_cli_radio_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);
// From here to the RTS threshold the handlers come in pairs, a command and its "no" form. Both
// take the same two arguments, so the "no" form is a handler of its own and not a flag passed to
// the first.
int zux_cli_radio_shutdown(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_radio_noshutdown(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_radio_dtim_period(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_radio_nodtim_period(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_radio_beacon_period(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_radio_nobeacon_period(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_radio_channel(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_radio_nochannel(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_radio_channel_width(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_radio_nochannel_width(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_radio_description(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_radio_nodescription(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_radio_frag_threshold(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_radio_nofrag_threshold(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_radio_max_station(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_radio_nomax_station(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_radio_txpower(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_radio_notxpower(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_radio_mode(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_radio_nomode(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_radio_rts_threshold(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_radio_norts_threshold(ZuxEnv *ptr_env, ZuxParams *ptr_args);
// This one stands alone: no "no" form is declared beside it, unlike the settings above.
int zux_cli_radio_atf(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_radio_show(ZuxEnv *ptr_env, ZuxParams *ptr_args);
// The three help handlers have the signature of the commands, so they can be called in the same
// way.
int zux_cli_helpChannel(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_helpChannelWidth(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_cli_helpRadioMode(ZuxEnv *ptr_env, ZuxParams *ptr_args);

// Band-steering controller handlers.
#pragma once
#include "engine/zux.h"
#include "wlan/ucBandSteer.h"

int bandSteerXcsRegister();

int zux_xcs_bandsteer_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_xcs_bandsteer_set(ZuxEnv *ptr_env, ZuxParams *ptr_args);
// A zero ok or a null record prints an empty object instead of the settings.
void _print_bandsteer(ZuxEnv *ptr_env, const BandSteerCfg *record, int ok);

// WMM apply layer: a radio's WMM record goes to the driver first and is
// stored only once the driver took it.
#pragma once
#include "wlan/ucQos.h"

int swQosInit();
// The caller fills radioIdx.
int swQosGetWmmCfg(WmmCfg *cfg);
// Checked (a radio index of the product, flags 0 or 1, EDCA values in
// range, WMM left on while the radio's mode needs it), applied through
// swRadioQosSet, then stored.
int swQosSetWmmCfg(const WmmCfg *cfg);
// Re-applies the stored record of a radio index.
int swVapSetWmmCfg(int radioIdx);

// EDCA ranges taken from any front end.
constexpr int WMM_AIFS_MIN = 1, WMM_AIFS_MAX = 15;
constexpr int WMM_CW_MAX = 32767;
constexpr int WMM_TXOP_MAX = 65535;

// The wireless driver adaptation layer as a whole: the frame and its
// radio, virtual AP, station, scan, country and channel-spec parts.
#pragma once
#include "platform/adWlanCountry.h"
#include "platform/adWlanFrame.h"
#include "platform/adWlanRadio.h"
#include "platform/adWlanScan.h"
#include "platform/adWlanSta.h"
#include "platform/adWlanTypes.h"
#include "platform/adWlanVap.h"
#include "platform/chanspec.h"

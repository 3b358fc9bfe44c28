// Channel specs: the wl driver's 16-bit channel description (channel or
// block centre in bits 0-7, control sideband in 8-10, bandwidth in 11-13,
// band in 14-15), its text form and conversions to channels and MHz.
#pragma once
#include <cstdint>

using chanspec_t = uint16_t;

constexpr chanspec_t kChanspecBandMask = 0xC000, kChanspecBand2g = 0x0000, kChanspecBand5g = 0xC000;
constexpr chanspec_t kChanspecBwMask = 0x3800, kChanspecBw20 = 0x1000, kChanspecBw40 = 0x1800,
                     kChanspecBw80 = 0x2000, kChanspecBw160 = 0x2800, kChanspecBw8080 = 0x3000;
constexpr int kChanspecStart2g = 4814, kChanspecStart5g = 10000;
constexpr int kChanspecTextLen = 20;

int chanspecMalformed(chanspec_t cs);
int chanspecValid(chanspec_t cs);
uint8_t chanspecCtlChannel(chanspec_t cs);
chanspec_t chanspecCtlChanspec(chanspec_t cs);
// The block of the given bandwidth bits that holds the control channel; 0 when none.
chanspec_t chanspecFromChannel(int channel, chanspec_t bw);
chanspec_t chanspecTo40(chanspec_t cs);
chanspec_t chanspecFromText(const char *text);  // 0 when it does not parse
// Text into buf (kChanspecTextLen bytes); null for a malformed chanspec.
char *chanspecToText(chanspec_t cs, char *buf);
int chanspecChannelToMhz(int channel, int start);
int chanspecMhzToChannel(int mhz, int start);  // start 0: guess the band
// Reads a decimal number at *pos and moves *pos behind it; 0 without a digit.
unsigned chanspecReadUint(const char **pos);

// GBK, UTF-16 and UTF-8 conversions (SSIDs of neighbouring networks arrive
// as GBK). GBK: bytes 0x01-0x80 stand for themselves, a higher byte leads a
// two-byte code. UTF-16: units of the Basic Multilingual Plane, 0-ended.
// Each conversion handles unit positions 0 up to and including count, writes
// no terminator (callers zero-fill), and returns the number of units before
// the end of the text, or -1 for a missing argument or no end in count + 1.
#pragma once
#include <cstdint>

// order 0: lead byte first; 1: the two bytes of a code swapped.
int charsetGbkToUcs2(const char *src, uint16_t *dst, int count, int order);
// order 1 swaps the bytes of each unit first. Up to three bytes per unit.
int charsetUcs2ToUtf8(const uint16_t *src, char *dst, int count, int order);
// One- to three-byte sequences; order 1 writes the units byte-swapped.
// A malformed sequence gives -1.
int charsetUtf8ToUcs2(const char *src, uint16_t *dst, int count, int order);
// The reverse of the GBK mapping, order as for charsetGbkToUcs2. A unit
// without a GBK code gives -1.
int charsetUcs2ToGbk(const uint16_t *src, char *dst, int count, int order);

// The mapping of one two-byte code 0x8140-0xFE9F (0 for an invalid trail
// byte); other codes give themselves.
uint16_t charsetGbkCodeToUcs2(uint16_t code);

// Conversion helpers of the platform library.
#pragma once
#include <cstddef>
#include <cstdint>

// Dotted text to an address in network byte order; -1 on failure. Strict:
// exactly four decimal parts 0-255 of 1-3 digits, no leading zeros, nothing else.
int IpStr2Int(const char *text, uint32_t *address);
// Address in network byte order to dotted text (at least 16 bytes).
char *IpInt2Str(uint32_t address, char *text);
// Legal host address with its mask, both in network byte order: 1 legal, 0 not.
// The mask is contiguous with a prefix of 1-30 bits; the address is not in
// 0.0.0.0/8, 127.0.0.0/8 or 224.0.0.0 and above, and is neither the network
// nor the broadcast address of its subnet.
int chkLegalIpAddr(uint32_t address, uint32_t mask);
// MAC text with colons or hyphens to six bytes; -1 when the text is none.
// Exactly 17 characters: six hex pairs of either case, one separator kind.
int str2ether(const char *text, uint8_t *mac);
// Six bytes to text: form 0 "aa:bb:cc:dd:ee:ff" (what the driver tool reads),
// form 1 with hyphens. out holds at least 18 bytes.
char *ether2str(const uint8_t *mac, char *out, int form);
// The text as one CLI word that the grammar reads back exactly, into at most
// size bytes (always terminated); returns out. length < 0 means up to the NUL.
//
// Rule (the CLI tokenizer applies the inverse):
//  - a text that is empty or holds a blank (space or tab), '"', '\'', '\\',
//    '#', '!' or '?' is written in double quotes, with every '"' and '\\'
//    preceded by a '\\'; nothing else is escaped;
//  - any other text is written as it stands.
// Reading back: a word that starts with '"' runs to the next '"' not preceded
// by '\\', and inside it '\\' followed by any character stands for that
// character; any other word runs to the next blank. Control characters are
// not escaped: callers refuse texts that hold them.
// When the result does not fit, the longest prefix of the text whose word
// fits is written, so the word is always well formed.
char *conv2CliStr(const char *text, int length, char *out, int size);

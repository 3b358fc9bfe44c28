// Conversion helpers of the platform library.
#pragma once
#include <cstddef>
#include <cstdint>

// Dotted text to an address in network byte order; -1 on failure.
int IpStr2Int(const char *text, uint32_t *address);
// Address in network byte order to dotted text (at least 16 bytes).
char *IpInt2Str(uint32_t address, char *text);
// Legal host address with its mask, both in network byte order: 1 legal, 0 not.
int chkLegalIpAddr(uint32_t address, uint32_t mask);
// MAC text with colons or hyphens to six bytes; -1 when the text is none.
int str2ether(const char *text, uint8_t *mac);
// Six bytes to text: form 0 "aa:bb:cc:dd:ee:ff" (what the driver tool reads),
// form 1 with hyphens. out holds at least 18 bytes.
char *ether2str(const uint8_t *mac, char *out, int form);
// The text as one CLI word that the grammar reads back exactly, into at most
// size bytes (always terminated).
char *conv2CliStr(const char *text, int length, char *out, int size);

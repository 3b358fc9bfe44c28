// RadioId: one byte naming a radio, the band nibble (2 for 2.4 GHz, 5 for
// 5 GHz) in bits 4-7 and the radio's index within its band in bits 0-3.
// Radio index r (2.4 GHz radios first) is 0x20 + r below the 2.4 GHz radio
// count, else 0x50 + (r - that count). People name a radio "1/B/N": B 0 for
// 2.4 GHz, 1 for 5 GHz, N its index within the band from 1.
#pragma once
#include <cstdint>

constexpr uint8_t RADIO_ID_2G = 0x20;
constexpr uint8_t RADIO_ID_5G = 0x50;

// The id's shape only (a band nibble of 2 or 5), not whether the product has the radio.
inline bool RADIO_ID_VALID(uint32_t id) { return id <= 0xFF && ((id >> 4) == 2 || (id >> 4) == 5); }

// Radio index of a RadioId, -1 when the id names no radio of the product.
int ucRadioIdToIndex(uint32_t radioID);
// RadioId of a radio index, 0 when the product has no such radio.
uint8_t ucRadioIndexToId(int index);

// "1/B/N" of a RadioId of either band.
struct RadioIdText {
    char text[12];
    explicit RadioIdText(uint32_t radioID);
};
// "1/B/N" -> RadioId (N up to 16); 0, or -1 for another text. The CLI converter "dot11radio".
int radioIdParse(const char *word, int32_t *value);
// Registers the converter "dot11radio" with the CLI grammar. 0 or -1.
int radioIdCliRegister();

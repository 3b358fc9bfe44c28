/*
 * Converts a radio between its id byte, its flat index and its "1/B/N" text. The radio counts are
 * asked for on each call, so nothing is cached here.
 */
#include "wlan/radioId.h"

#include <cstdio>

#include "engine/cli_grammar.h"
#include "pal/product.h"

int ucRadioIdToIndex(uint32_t radioID) {
    if (!RADIO_ID_VALID(radioID)) return -1;
    const int n2g = getRadioNum2g();
    const int inBand = int(radioID & 0x0F);
    int index;
    if ((radioID & 0xF0) == RADIO_ID_2G) {
        // Without this test, 0x22 on a product with two 2.4 GHz radios would become index 2, which
        // is its first 5 GHz radio.
        if (inBand >= n2g) return -1;
        index = inBand;
    } else {
        index = inBand + n2g;
    }
    return index < getRadioNum() ? index : -1;
}

uint8_t ucRadioIndexToId(int index) {
    const int n2g = getRadioNum2g();
    if (index < 0 || index >= getRadioNum()) return 0;
    // With two 2.4 GHz radios, index 1 gives 0x21 and index 3 gives 0x51.
    return index < n2g ? uint8_t(RADIO_ID_2G | index) : uint8_t(RADIO_ID_5G | (index - n2g));
}

RadioIdText::RadioIdText(uint32_t radioID) {
    // 0x51 becomes "1/1/2": the stored index counts from 0, the text from 1.
    std::snprintf(text, sizeof text, "1/%d/%d", (radioID & 0xF0) == RADIO_ID_2G ? 0 : 1, int(radioID & 0x0F) + 1);
}

int radioIdParse(const char *word, int32_t *value) {
    int b, n;
    char extra;
    // The extra character catches trailing text: "1/0/1x" converts three items instead of two and
    // is refused.
    if (!word || std::sscanf(word, "1/%d/%d%c", &b, &n, &extra) != 2) return -1;
    if ((b != 0 && b != 1) || n < 1 || n > 16) return -1;
    *value = (b == 0 ? RADIO_ID_2G : RADIO_ID_5G) + (n - 1);
    return 0;
}

int radioIdCliRegister() {
    return cli_grammar_converter("dot11radio", radioIdParse, "1/B/N (B 0 for 2.4 GHz, 1 for 5 GHz; N the radio from 1)");
}

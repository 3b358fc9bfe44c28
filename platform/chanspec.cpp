// Channel specs.
#include "platform/chanspec.h"

#include <cctype>
#include <cstdio>

namespace {

// Packs a channel, its width, its band and the control channel's position into one number, and
// converts that number to and from text. The low byte holds the centre channel, or two 4-bit table
// positions for 80+80; bits 8 to 10 hold the control position and the width code starts at bit 11.
// Builders and the parser return 0 on failure, and chanspecToText() a null pointer.
// chanspecMalformed() checks only the form, while chanspecValid() calls it first and then checks
// that the channel exists. The tables are constant, so calls do not affect each other.
constexpr uint8_t kCentres40[] = {38, 46, 54, 62, 102, 110, 118, 126, 134, 142, 151, 159};
// 80+80 specs store positions in this table rather than channel numbers, so the order is part of
// the encoding: position 1 means centre 58. Reordering entries would change the meaning of
// existing values.
constexpr uint8_t kCentres80[] = {42, 58, 106, 122, 138, 155};
constexpr uint8_t kCentres160[] = {50, 114};
// Indexed by bwCode() in step with kBwText. 80+80 counts as 160 here, but chanspecCtlChannel()
// handles that width before it gets to this table.
constexpr int kBwMhz[8] = {5, 10, 20, 40, 80, 160, 160, 0};
constexpr const char *kBwText[8] = {"5", "10", "20", "40", "80", "160", "80+80", "na"};

int bwCode(chanspec_t cs) { return (cs & kChanspecBwMask) >> 11; }
// Counts 20 MHz positions from the lowest upwards: 0 is the lower half of a 40 MHz block, 3 the
// top of an 80 MHz block.
int sideband(chanspec_t cs) { return (cs >> 8) & 7; }
int channelBits(chanspec_t cs) { return cs & 0xFF; }
int seg0(chanspec_t cs) { return cs & 0x0F; }
int seg1(chanspec_t cs) { return (cs >> 4) & 0x0F; }
// Positions outside the table give 0, so a spec that was not checked cannot cause a read past its
// end.
int centre80(int index) { return index >= 0 && index <= 5 ? kCentres80[index] : 0; }

template <size_t N>
bool inTable(const uint8_t (&table)[N], int ch) {
    for (uint8_t c : table)
        if (c == ch) return true;
    return false;
}

template <size_t N>
int indexIn(const uint8_t (&table)[N], int ch) {
    for (size_t i = 0; i < N; i++)
        if (table[i] == ch) return static_cast<int>(i);
    return -1;
}

// First block of the width whose control positions hold the channel.
chanspec_t findBlock(chanspec_t band, int ch, chanspec_t bw) {
    const uint8_t *table;
    size_t n;
    int width;
    if (bw == kChanspecBw40) {
        table = kCentres40, n = sizeof kCentres40, width = 40;
    } else if (bw == kChanspecBw80) {
        table = kCentres80, n = sizeof kCentres80, width = 80;
    } else if (bw == kChanspecBw160) {
        table = kCentres160, n = sizeof kCentres160, width = 160;
    } else {
        return 0;
    }
    for (size_t i = 0; i < n; i++) {
        // The lowest control channel lies (width - 20) / 10 below the centre and the others follow
        // in steps of 4. Channel 44 at 80 MHz: 42 - 6 = 36, offset 8, position 2. The sign is
        // tested first, since a negative offset can also be divisible by 4. No 2.4 GHz channel
        // fits a block.
        int offset = ch - (table[i] - (width - 20) / 10);
        if (offset >= 0 && offset % 4 == 0 && offset / 4 < width / 20)
            return static_cast<chanspec_t>(band | bw | table[i] | ((offset / 4) << 8));
    }
    return 0;
}

void skipSpaces(const char *&p) {
    while (*p == ' ') p++;
}

}  // namespace

int chanspecMalformed(chanspec_t cs) {
    chanspec_t band = cs & kChanspecBandMask, bw = cs & kChanspecBwMask;
    if (band == kChanspecBand2g) {
        if (bw != kChanspecBw20 && bw != kChanspecBw40) return 1;
    } else if (band == kChanspecBand5g) {
        // Returns before the position checks because 80+80 uses all eight positions, four per
        // segment. The segments must be in ascending order, so each pair has one encoding.
        if (bw == kChanspecBw8080) return seg0(cs) <= 5 && seg1(cs) <= 5 && seg0(cs) < seg1(cs) ? 0 : 1;
        if (bw != kChanspecBw20 && bw != kChanspecBw40 && bw != kChanspecBw80 && bw != kChanspecBw160) return 1;
        if (channelBits(cs) > 224) return 1;
    } else {
        return 1;
    }
    int sb = sideband(cs);
    if (bw == kChanspecBw20) return sb == 0 ? 0 : 1;
    if (bw == kChanspecBw40) return sb <= 1 ? 0 : 1;
    if (bw == kChanspecBw80) return sb <= 3 ? 0 : 1;
    return 0;
}

uint8_t chanspecCtlChannel(chanspec_t cs) {
    chanspec_t bw = cs & kChanspecBwMask;
    int sb = sideband(cs);
    if (bw == kChanspecBw20) return static_cast<uint8_t>(channelBits(cs));
    if (bw == kChanspecBw8080) {
        int centre;
        // Positions 0 to 3 lie in the first segment and 4 to 7 in the second. With segments 42 and
        // 138 and position 5, the channel is 138 - 6 + 4 = 136.
        if (sb < 4) {
            centre = centre80(seg0(cs));
        } else {
            centre = centre80(seg1(cs));
            sb -= 4;
        }
        return static_cast<uint8_t>(centre - 6 + 4 * sb);
    }
    // For the centre 50 at 160 MHz and position 3 this gives 50 - 14 + 12 = 48.
    return static_cast<uint8_t>(channelBits(cs) - (kBwMhz[bwCode(cs)] - 20) / 10 + 4 * sb);
}

int chanspecValid(chanspec_t cs) {
    if (chanspecMalformed(cs)) return 0;
    chanspec_t band = cs & kChanspecBandMask, bw = cs & kChanspecBwMask;
    int ch = channelBits(cs);
    if (band == kChanspecBand2g) {
        if (bw == kChanspecBw20) return ch >= 1 && ch <= 14;
        if (bw == kChanspecBw40) return ch >= 3 && ch <= 11;
        return 0;
    }
    switch (bw) {
    case kChanspecBw20:
        // Each 40 MHz centre has its two 20 MHz channels at a distance of 2, so 38 yields 36 and
        // 40. The four channels listed after the loop lie between those and need their own test.
        for (uint8_t c : kCentres40)
            if (ch == c - 2 || ch == c + 2) return 1;
        return ch == 34 || ch == 38 || ch == 42 || ch == 46;
    case kChanspecBw40:
        return inTable(kCentres40, ch);
    case kChanspecBw80:
        return inTable(kCentres80, ch);
    case kChanspecBw160:
        return inTable(kCentres160, ch);
    case kChanspecBw8080:
        // Centres 16 apart touch and would form one 160 MHz block, so 42 with 58 is refused and 42
        // with 106 is accepted.
        return centre80(seg1(cs)) > centre80(seg0(cs)) + 16;
    default:
        return 0;
    }
}

chanspec_t chanspecCtlChanspec(chanspec_t cs) {
    if ((cs & kChanspecBwMask) == kChanspecBw20) return cs;
    return static_cast<chanspec_t>((cs & kChanspecBandMask) | kChanspecBw20 | chanspecCtlChannel(cs));
}

chanspec_t chanspecFromChannel(int channel, chanspec_t bw) {
    if (channel < 0 || channel > 255) return 0;
    chanspec_t band = channel < 15 ? kChanspecBand2g : kChanspecBand5g;
    if (bw == kChanspecBw20) return static_cast<chanspec_t>(band | bw | channel);
    return findBlock(band, channel, bw);
}

chanspec_t chanspecTo40(chanspec_t cs) {
    if ((cs & kChanspecBwMask) != kChanspecBw80) return cs;
    int sb = sideband(cs);
    // Positions 0 and 1 fall in the lower 40 MHz half, 2 and 3 in the upper. For centre 42 and
    // position 3 the result is centre 46, upper, and the control channel stays 48. Other widths
    // were returned unchanged.
    int centre = sb < 2 ? channelBits(cs) - 4 : channelBits(cs) + 4;
    return static_cast<chanspec_t>(kChanspecBand5g | kChanspecBw40 | ((sb % 2) << 8) | (centre & 0xFF));
}

char *chanspecToText(chanspec_t cs, char *buf) {
    if (!buf || chanspecMalformed(cs)) return nullptr;
    chanspec_t band = cs & kChanspecBandMask, bw = cs & kChanspecBwMask;
    int ctl = chanspecCtlChannel(cs);
    const char *prefix = "";
    // Without a prefix the parser takes numbers up to 14 as 2.4 GHz and higher ones as 5 GHz. The
    // prefix is written only where that guess would be wrong, so the text reads back to the same
    // band.
    if (band == kChanspecBand2g && ctl > 14)
        prefix = "2g";
    else if (band == kChanspecBand5g && ctl <= 14)
        prefix = "5g";
    if (bw == kChanspecBw20)
        std::snprintf(buf, kChanspecTextLen, "%s%d", prefix, ctl);
    else if (bw == kChanspecBw40)
        std::snprintf(buf, kChanspecTextLen, "%s%d%s", prefix, ctl, sideband(cs) == 1 ? "u" : "l");
    else if (bw == kChanspecBw8080)
        std::snprintf(buf, kChanspecTextLen, "%d/80+80/%d-%d", ctl, centre80(seg0(cs)), centre80(seg1(cs)));
    else
        std::snprintf(buf, kChanspecTextLen, "%s%d/%s", prefix, ctl, kBwText[bwCode(cs)]);
    return buf;
}

// Stopping once the value reaches 100000 keeps it from overflowing. Further digits stay unread at
// *pos, and without a leading digit the result is 0 and *pos does not move.
unsigned chanspecReadUint(const char **pos) {
    unsigned v = 0;
    const char *p = *pos;
    while (std::isdigit(static_cast<unsigned char>(*p)) && v < 100000) v = v * 10 + static_cast<unsigned>(*p++ - '0');
    *pos = p;
    return v;
}

chanspec_t chanspecFromText(const char *text) {
    if (!text) return 0;
    const char *p = text;
    // Asks for a digit first, because chanspecReadUint() alone cannot tell a missing number from a
    // zero.
    auto number = [&p](unsigned &out) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        out = chanspecReadUint(&p);
        return true;
    };
    unsigned n, ch;
    if (!number(n)) return 0;
    chanspec_t band;
    // A "g" shows that the number just read was the band, so the channel follows: "5g36" has n 5
    // and ch 36.
    if (std::tolower(static_cast<unsigned char>(*p)) == 'g') {
        if (n != 2 && n != 5) return 0;
        p++;
        if (!number(ch)) return 0;
        band = n == 5 ? kChanspecBand5g : kChanspecBand2g;
    } else {
        ch = n;
        band = ch > 14 ? kChanspecBand5g : kChanspecBand2g;
    }
    // Keeps the channel within its byte; a larger number would spill into the position bits.
    if (ch > 255) return 0;
    int c = static_cast<int>(ch);
    chanspec_t cs = 0;
    // The centre lies 2 above a lower control channel and 2 below an upper one, so "6u" becomes
    // centre 4, position 1. Callers refuse channels below 2 first, which keeps c - 2 from going
    // negative.
    auto sidebandBlock = [&](char letter) -> chanspec_t {
        if (letter == 'l') return static_cast<chanspec_t>(band | kChanspecBw40 | ((c + 2) & 0xFF));
        return static_cast<chanspec_t>(band | kChanspecBw40 | (1 << 8) | ((c - 2) & 0xFF));
    };
    char next = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    if (next == '\0' || next == ' ') {
        cs = static_cast<chanspec_t>(band | kChanspecBw20 | c);
    } else if (next == 'l' || next == 'u') {
        if (c < 2) return 0;
        cs = sidebandBlock(next);
        p++;
    } else if (next == '/') {
        p++;
        unsigned width;
        if (!number(width)) return 0;
        chanspec_t bw;
        if (width == 20)
            bw = kChanspecBw20;
        else if (width == 40)
            bw = kChanspecBw40;
        else if (width == 80)
            bw = kChanspecBw80;
        else if (width == 160)
            bw = kChanspecBw160;
        else
            return 0;
        char after = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        // The letter is needed at 2.4 GHz because findBlock() has no 2.4 GHz blocks: "6/40u"
        // parses and "6/40" does not.
        if (band == kChanspecBand2g && width == 40 && (after == 'l' || after == 'u')) {
            if (c < 2) return 0;
            cs = sidebandBlock(after);
            p++;
        } else if (after == '+') {
            p++;
            if (p[0] != '8' || p[1] != '0' || p[2] != '/') return 0;
            p += 3;
            unsigned c1, c2;
            if (!number(c1)) return 0;
            if (*p++ != '-') return 0;
            if (!number(c2)) return 0;
            int i1 = c1 <= 255 ? indexIn(kCentres80, static_cast<int>(c1)) : -1;
            int i2 = c2 <= 255 ? indexIn(kCentres80, static_cast<int>(c2)) : -1;
            if (i1 < 0 || i2 < 0 || c1 >= c2) return 0;
            // The control channel may lie in either segment. For "149/80+80/42-155" the first
            // offset is 113 and fails, the second is 149 - 149 = 0, so the position is 4.
            int off1 = c - (static_cast<int>(c1) - 6), off2 = c - (static_cast<int>(c2) - 6);
            int sb;
            if (off1 >= 0 && off1 % 4 == 0 && off1 < 16)
                sb = off1 / 4;
            else if (off2 >= 0 && off2 % 4 == 0 && off2 < 16)
                sb = off2 / 4 + 4;
            else
                return 0;
            cs = static_cast<chanspec_t>(band | kChanspecBw8080 | (i2 << 4) | i1 | (sb << 8));
        } else if (bw == kChanspecBw20) {
            cs = static_cast<chanspec_t>(band | kChanspecBw20 | c);
        } else {
            cs = findBlock(band, c, bw);
            if (!cs) return 0;
        }
    } else {
        return 0;
    }
    skipSpaces(p);
    if (*p != '\0') return 0;
    // Catches combinations that parse but do not fit the band, such as "2g36/80". Whether the
    // channel exists is left to chanspecValid().
    return chanspecMalformed(cs) ? 0 : cs;
}

int chanspecChannelToMhz(int channel, int start) {
    if (start == kChanspecStart2g) {
        if (channel < 1 || channel > 14) return -1;
        // Channel 14 lies off the 5 MHz grid of the other channels and needs its own value.
        // Elsewhere start counts half megahertz, hence the division by 2.
        if (channel == 14) return 2484;
        return 5 * channel + start / 2;
    }
    if (channel < 0 || channel > 200) return -1;
    return 5 * channel + start / 2;
}

int chanspecMhzToChannel(int mhz, int start) {
    if (start == 0) {
        if (mhz >= 2400 && mhz <= 2500)
            start = kChanspecStart2g;
        else if (mhz >= 5000 && mhz <= 6000)
            start = kChanspecStart5g;
        else
            return -1;
    }
    if (start == kChanspecStart2g && mhz == 2484) return 14;
    int base = start / 2;
    // 1000 MHz above the base is channel 200, the same upper limit as in chanspecChannelToMhz().
    // Frequencies between two channels give -1 instead of being rounded.
    if (mhz < base || mhz > base + 1000 || (mhz - base) % 5 != 0) return -1;
    int ch = (mhz - base) / 5;
    if (start == kChanspecStart2g && (ch < 1 || ch > 13)) return -1;
    return ch;
}

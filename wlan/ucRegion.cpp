/*
 * Keeps the current region code together with the channel tables of both bands, which it parses
 * from one text file per band. ucRegionInit allocates the record, chooses a region code and loads
 * both tables through ucRegionUpdateInfo. Afterwards whole records are copied in and out under the
 * mutex, and single channels can be looked up by band and index.
 */
#include "wlan/ucRegion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "core/palLock.h"
#include "pal/pal.h"
#include "pal/product.h"
#include "platform/adWlanCountry.h"
#include "platform/nmProductInfo.h"

#define REGION_ERR(fmt, ...) AP_DEBUG(stderr, debugRegion, AP_TAGGED("region", "error"), fmt __VA_OPT__(, ) __VA_ARGS__)
#define REGION_ASSERT(cond) AP_ASSERT_PRINT("", cond)

namespace {

constexpr const char *kRegionDir = "/mnt/quolnet/etc/region/";
// The "%49s" in l_token has to carry the same number; the buffers add one byte for the terminator.
constexpr int kTokenMax = 49;

PalMutex g_mutex = nullptr;
RegionInfo *g_region = nullptr;
std::string g_fileDir;


// The built-in folder already ends in a slash, while a folder given to setFileDir gets one added.
std::string l_filePath(uint8_t band) {
    std::string dir = g_fileDir.empty() ? kRegionDir : g_fileDir + "/";
    return dir + (band == RADIO_BAND_5G ? "REG_DOMAIN5" : "REG_DOMAIN2");
}

// Next white-space separated token, at most kTokenMax characters; a longer
// run comes back as several tokens.
bool l_token(FILE *fp, char (&tok)[kTokenMax + 1]) { return std::fscanf(fp, "%49s", tok) == 1; }

// A token with a colon opens a region section, and the decimal number after the colon is its
// region code. Text without a number there gives 0, which matches no request because code 0 is
// refused beforehand.
bool l_isHeader(const char *tok, long *code) {
    const char *colon = std::strchr(tok, ':');
    if (!colon) return false;
    *code = std::strtol(colon + 1, nullptr, 10);
    return true;
}

// A negative adjustment lowers the power and a positive one is ignored: 20 with -3 gives 17, 20
// with 3 stays 20, and 5 with -9 stops at 0.
uint32_t l_maxPower(int power, int adjust) {
    long sum = adjust < 0 ? long(power) + adjust : power;
    return sum < 0 ? 0 : uint32_t(sum);
}

}  // namespace

// For example 2437 gives (2437 - 2407) / 5 = 6, 5180 gives 36 and 4920 gives 184. 2484 has its own
// case because the 5 MHz steps do not lead to channel 14.
uint16_t ucRegionFreqToChannel(uint32_t f) {
    uint32_t ch;
    if (f == 2484)
        ch = 14;
    else if (f <= 2483)
        ch = (f - 2407) / 5;
    else if (f < 4000)
        ch = (f - 2512) / 20 + 15;
    else if (f <= 4999)
        ch = (f - 4000) / 5;
    else
        ch = (f - 5000) / 5;
    return uint16_t(ch & 0xFF);
}

// Channel 36 gives position 18. With 52 entries the positions end at 51, so 255 cannot be mistaken
// for one.
int ucRegionChannelPosition(int channel) {
    static constexpr uint8_t kChannels[] = {1,  2,  3,  4,  5,   6,   7,   8,   9,   10,  11,  12,  13,
                                            14, 16, 20, 30, 34,  36,  38,  40,  42,  44,  46,  48,  50,
                                            52, 56, 60, 64, 70,  80,  100, 104, 108, 112, 116, 120, 124,
                                            128, 132, 136, 140, 149, 153, 157, 161, 165, 184, 188, 192, 196};
    static_assert(sizeof(kChannels) == 52);
    for (size_t i = 0; i < sizeof(kChannels); ++i)
        if (kChannels[i] == channel) return int(i);
    return 255;
}

// Skips tokens up to the header of the wanted region, then reads entries until the next header. A
// region absent from the file returns 0 with chan_num 0; a file that does not open returns -1 and
// leaves info untouched.
int ucRegionGetInfoFromFile(uint16_t code, RegionBandInfo *info) {
    if (!info || code == 0) return -1;
    FILE *fp = std::fopen(l_filePath(info->band).c_str(), "r");
    if (!fp) {
        REGION_ERR("Reading file error\n");
        return -1;
    }
    char tok[kTokenMax + 1];
    long sectionCode = 0;
    bool found = false;
    while (!found && l_token(fp, tok))
        found = l_isHeader(tok, &sectionCode) && sectionCode == code;

    int n = 0;
    while (found && n < REGION_CHANNEL_MAX && l_token(fp, tok)) {
        if (std::strchr(tok, ':')) {
            if (n > 0) break;
            continue;  // a header right after ours names no channel
        }
        int freq = 0, power = 0, adjust = 0;
        unsigned flags = 0, flags2 = 0;
        // The two flag words are hexadecimal, the other fields decimal. Only the frequency is
        // required: missing trailing fields stay 0, and a token that does not start with a number
        // ends the list.
        if (std::sscanf(tok, "%d,%x,%x,%d,%d", &freq, &flags, &flags2, &power, &adjust) < 1) break;
        RegionChannel &c = info->chans[n++];
        c = RegionChannel{};
        c.freq = uint32_t(freq);
        c.flags = flags;
        c.flags2 = flags2;
        c.maxPower = l_maxPower(power, adjust);
        c.channel = ucRegionFreqToChannel(c.freq);
    }
    info->chan_num = uint16_t(n);
    std::fclose(fp);
    return 0;
}

int ucRegionUpdateInfo(RegionInfo *region) {
    if (!region) return -1;
    // The file reader writes just the entries it finds, so clearing first removes the channels of
    // the previous region. Each band number is set after the clearing and before the read, because
    // the reader picks its file by it.
    std::memset(&region->band2g, 0, sizeof(region->band2g));
    std::memset(&region->band5g, 0, sizeof(region->band5g));
    region->band2g.band = RADIO_BAND_2G;
    if (ucRegionGetInfoFromFile(region->regionCode, &region->band2g) != 0) return -1;
    region->band5g.band = RADIO_BAND_5G;
    return ucRegionGetInfoFromFile(region->regionCode, &region->band5g);
}

int ucRegion_setBaseAddr(RegionInfo *region) {
    if (!region) {
        REGION_ASSERT(region != NULL);
        return -1;
    }
    g_region = region;
    return 0;
}

int ucRegion_setFactory() {
    if (!g_region) {
        REGION_ASSERT(g_region != NULL);
        return -1;
    }
    int code = nm_getFlashRegionCode();
    if (code == 0) code = nm_getProductInfoRegionCode();
    if (code == 0) code = REGION_CODE_DEFAULT;
    g_region->regionCode = uint16_t(code);
    return ucRegionUpdateInfo(g_region);
}

// A region file that does not open makes this fail, but the allocated record stays and a later
// call reuses it.
int ucRegionInit() {
    if (!g_mutex) g_mutex = pal_mutex_create("ucRegion_mutex");
    if (!g_mutex) {
        REGION_ERR("!!!failed to create ucRegion_mutex\n");
        return -1;
    }
    if (!g_region) {
        auto *mem = static_cast<RegionInfo *>(pal_calloc(1, getMemSize(sizeof(RegionInfo), 1), "wlan"));
        if (!mem) {
            REGION_ERR("!!!failed to alloc memory for region uc data\n");
            return -1;
        }
        ucRegion_setBaseAddr(mem);
    }
    if (ucRegion_setFactory() != 0) {
        REGION_ERR("!!!failed to setFactory\n");
        return -1;
    }
    return 0;
}

int ucRegionGetConfig(RegionInfo *region) {
    if (!region || !g_region) {
        REGION_ASSERT(region && g_region);
        return -1;
    }
    {
        PalLock g(g_mutex, "ucRegion.c");
        std::memcpy(region, g_region, sizeof(RegionInfo));
    }
    return 0;
}

// Stores the record as given. Changing regionCode alone does not reload the channel tables;
// ucRegionUpdateInfo does that on the caller's record.
int ucRegionSetConfig(const RegionInfo *region) {
    if (!region || !g_region) {
        REGION_ASSERT(region && g_region);
        return -1;
    }
    {
        PalLock g(g_mutex, "ucRegion.c");
        std::memcpy(g_region, region, sizeof(RegionInfo));
    }
    return 0;
}

int ucRegionGetChannelByIndex(int band, int index) {
    if (!g_region || index < 0) return -1;
    const RegionBandInfo *b = band == RADIO_BAND_2G ? &g_region->band2g : band == RADIO_BAND_5G ? &g_region->band5g : nullptr;
    if (!b || index >= b->chan_num) return -1;
    return b->chans[index].channel;
}

const char *ucRegionGetCountryByCode(int code) { return adWlanCountryIdToCode(code); }
const char *ucRegionGetNameByCode(int code) { return adWlanCountryIdToName(code); }
int ucRegionGetCodeByCountry(const char *country) { return country ? adWlanCountryCodeToId(country) : 0; }

namespace ucRegion_test {
void setFileDir(const char *dir) { g_fileDir = dir ? dir : ""; }
void reset() {
    if (g_region) pal_free(g_region);
    g_region = nullptr;
}
}  // namespace ucRegion_test

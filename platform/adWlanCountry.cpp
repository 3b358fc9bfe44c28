// Country table and transmit power.
#include "platform/adWlanCountry.h"

#include <cstdint>
#include <cstring>

#include "device/nvram.h"
#include "device/wldrv.h"
#include "platform/adWlanFrame.h"

namespace {

// A row holds the display name, the two-letter code, the numeric id, and the code and revision
// given to the wireless driver. Where the driver code is null, adWlanCountrySet uses the
// two-letter code in its place. Many European rows share the driver pair EU 79, and the United
// States maps to Q2 79. The row with the null name ends the table, so it has to stay last.
constexpr WlanCountry kCountries[] = {
    {"Albania", "AL", 8, "AL", 2},
    {"Algeria", "DZ", 12, "DZ", 1},
    {"Argentina", "AR", 32, "AR", 33},
    {"Armenia", "AM", 51, nullptr, 0},
    {"Australia", "AU", 36, "AU", 3},
    {"Austria", "AT", 40, "EU", 79},
    {"Azerbaijan", "AZ", 31, "AZ", 7},
    {"Aruba", "AW", 533, "AW", 7},
    {"Bahamas", "BS", 44, "BS", 2},
    {"Bahrain", "BH", 48, "BH", 4},
    {"Bangladesh", "BD", 50, "BD", 3},
    {"Barbados", "BB", 52, "BB", 4},
    {"Belarus", "BY", 112, "BY", 7},
    {"Belgium", "BE", 56, "EU", 79},
    {"Belize", "BZ", 84, nullptr, 0},
    {"Berumuda", "BM", 60, "BM", 28},
    {"Bolivia", "BO", 68, nullptr, 0},
    {"Bosnia and Herzegowina", "BA", 70, "BA", 2},
    {"Brazil", "BR", 76, "BR", 15},
    {"Brunei Darussalam", "BN", 96, "BN", 7},
    {"Bulgaria", "BG", 100, "EU", 79},
    {"Cambodia", "KH", 116, "KH", 3},
    {"Canada", "CA", 124, "CA", 50},
    {"Chile", "CL", 152, "CL", 6},
    {"China", "CN", 156, "CN", 55},
    {"Colombia", "CO", 170, "CO", 30},
    {"Costa Rica", "CR", 188, "CR", 31},
    {"Croatia", "HR", 191, "EU", 79},
    {"Cyprus", "CY", 196, "EU", 79},
    {"Czech", "CZ", 203, "EU", 79},
    {"Denmark", "DK", 208, "EU", 79},
    {"Dominican Republic", "DO", 214, "DO", 7},
    {"Ecuador", "EC", 218, "EC", 33},
    {"Egypt", "EG", 818, "EG", 9},
    {"El Salvador", "SV", 222, "SV", 28},
    {"Estonia", "EE", 233, "EU", 79},
    {"Faeroe Islands", "FO", 234, nullptr, 0},
    {"Finland", "FI", 246, "EU", 79},
    {"France", "FR", 250, "EU", 79},
    {"Georgia", "GE", 268, "GE", 0},
    {"Germany", "DE", 276, "EU", 79},
    {"Greece", "GR", 300, "EU", 79},
    {"Greenland", "GL", 304, nullptr, 0},
    {"Grenada", "GD", 308, "GD", 7},
    {"Guam", "GU", 316, "GU", 31},
    {"Guatemala", "GT", 320, "GT", 4},
    {"Haiti", "HT", 332, "HT", 3},
    {"Honduras", "HN", 340, "HN", 2},
    {"Hong Kong", "HK", 344, "HK", 6},
    {"Hungary", "HU", 348, "EU", 79},
    {"Iceland", "IS", 352, "IS", 8},
    {"India", "IN", 356, "IN", 16},
    {"Indonesia", "ID", 360, "ID", 11},
    {"Iran", "IR", 364, nullptr, 0},
    {"Iraq", "IQ", 368, nullptr, 0},
    {"Ireland", "IE", 372, "EU", 79},
    {"Israel", "IL", 376, "IL", 11},
    {"Italy", "IT", 380, "EU", 79},
    {"Japan", "JP", 392, "JP", 76},
    {"Japan1", "JP", 393, "JP", 76},
    {"Japan2", "JP", 394, "JP", 76},
    {"Japan3", "JP", 395, "JP", 76},
    {"Japan4", "JP", 396, "JP", 76},
    {"Japan5", "JP", 397, "JP", 76},
    {"Japan6", "JP", 4006, "JP", 76},
    {"Jordan", "JO", 400, "JO", 6},
    {"Kazakhstan", "KZ", 398, "KZ", 4},
    {"Kenya", "KE", 404, "KE", 1},
    {"Korea North", "KP", 408, "KP", 0},
    {"Korea Roc", "KR", 410, "KR", 62},
    {"Korea Roc3", "KR", 412, "KR", 62},
    {"Kuwait", "KW", 414, "KW", 5},
    {"Latvia", "LV", 428, "EU", 79},
    {"Lebanon", "LB", 422, "LB", 5},
    {"Liechtenstein", "LI", 438, "LI", 8},
    {"Lithuania", "LT", 440, "EU", 79},
    {"Luxembourg", "LU", 442, "EU", 79},
    {"Macau", "MO", 446, "MO", 3},
    {"Macedonia", "MK", 807, "MK", 2},
    {"Malaysia", "MY", 458, "MY", 11},
    {"Maldives", "MV", 462, "MV", 5},
    {"Malta", "MT", 470, "EU", 79},
    {"Mexico", "MX", 484, "MX", 41},
    {"Monaco", "MC", 492, "MC", 1},
    {"Montenegro", "ME", 499, "ME", 3},
    {"Morocco", "MA", 504, "MA", 7},
    {"Nepal", "NP", 524, "NP", 6},
    {"Netherlands", "NL", 528, "EU", 79},
    {"Netherlands-Antilles", "NL", 530, "EU", 79},
    {"New Zealand", "NZ", 554, "NZ", 8},
    {"Nicaragua", "NI", 558, "NI", 6},
    {"Norway", "NO", 578, "NO", 8},
    {"Oman", "OM", 512, "OM", 4},
    {"Pakistan", "PK", 586, "PK", 8},
    {"Panama", "PA", 591, "PA", 28},
    {"Papua New Guinea", "PG", 598, "PG", 3},
    {"Paraguay", "PY", 600, "PY", 6},
    {"Peru", "PE", 604, "PE", 32},
    {"Philippines", "PH", 608, "PH", 7},
    {"Poland", "PL", 616, "EU", 79},
    {"Portugal", "PT", 620, "EU", 79},
    {"Puerto Rico", "PR", 630, "PR", 33},
    {"Qatar", "QA", 634, nullptr, 0},
    {"Romania", "RO", 642, "EU", 79},
    {"Russia", "RU", 643, "RU", 4},
    {"Rwanda", "RW", 646, nullptr, 0},
    {"Saudi Arabia", "SA", 682, "SA", 10},
    {"Serbia", "RS", 688, "RS", 3},
    {"Singapore", "SG", 702, "SG", 10},
    {"Slovakia", "SK", 703, "EU", 79},
    {"Slovenia", "SI", 705, "EU", 79},
    {"South Africa", "ZA", 710, "ZA", 9},
    {"Spain", "ES", 724, "EU", 79},
    {"Sri Lanka", "LK", 144, "LK", 4},
    {"Sweden", "SE", 752, "EU", 79},
    {"Switzerland", "CH", 756, "CH", 8},
    {"Syria", "SY", 760, nullptr, 0},
    {"Taiwan", "TW", 158, "TW", 24},
    {"Tanzania", "TZ", 834, nullptr, 0},
    {"Thailand", "TH", 764, "TH", 7},
    {"Trinidad Y Tobago", "TT", 780, "TT", 4},
    {"Tunisia", "TN", 788, "TN", 1},
    {"Turkey", "TR", 792, "TR", 11},
    {"Uganda", "UG", 800, "UG", 4},
    {"Ukraine", "UA", 804, "UA", 12},
    {"Uae", "AE", 784, "AE", 9},
    {"United Kingdom", "GB", 826, "EU", 79},
    {"United States", "US", 841, "Q2", 79},
    {"Uruguay", "UY", 858, "UY", 4},
    {"Uzbekistan", "UZ", 860, nullptr, 0},
    {"Venezuela", "VE", 862, "VE", 6},
    {"Viet Nam", "VN", 704, "VN", 7},
    {"Yemen", "YE", 887, nullptr, 0},
    {"Zimbabwe", "ZW", 716, nullptr, 0},
    {nullptr, nullptr, 0, nullptr, 0},
};
// The count includes the closing null row, so a row added or removed needs this number changed
// too.
static_assert(sizeof(kCountries) / sizeof(kCountries[0]) == 135);

// The first row of the code; several countries share one.
const WlanCountry *l_byCode(const char *code) {
    // The loop stops at the null name, which keeps strcmp away from that row's null code. "JP"
    // finds Japan (392) and not Japan1, because the first match wins.
    for (const WlanCountry *c = kCountries; c->name; c++)
        if (std::strcmp(c->iso, code) == 0) return c;
    return nullptr;
}

// The id can tell apart rows that share a code: 393 is Japan1, although its code is also "JP".
const WlanCountry *l_byId(int id) {
    for (const WlanCountry *c = kCountries; c->name; c++)
        if (c->id == id) return c;
    return nullptr;
}

}  // namespace

// The table is static and read-only. A caller walks it until name is null and frees nothing.
const WlanCountry *adWlanCountryTable() { return kCountries; }

int adWlanCountryCodeToId(const char *code) {
    // 0 stands for a missing, wrongly sized or unknown code; no country in the table has that id.
    // The comparison is case-sensitive, so "us" is not found.
    if (!code || std::strlen(code) != 2) return 0;
    const WlanCountry *c = l_byCode(code);
    return c ? c->id : 0;
}

// Returns null for an unknown id. Going to a code and back can change the id: 393 gives "JP", and
// "JP" gives 392.
const char *adWlanCountryIdToCode(int id) {
    const WlanCountry *c = l_byId(id);
    return c ? c->iso : nullptr;
}

const char *adWlanCountryIdToName(int id) {
    const WlanCountry *c = l_byId(id);
    return c ? c->name : nullptr;
}

// Records the country for a radio as two NVRAM keys, the driver's code and its revision. The
// interface name is needed only to find the radio's unit number; the country itself is not sent to
// the driver here.
int adWlanCountrySet(const char *ifname, const char *code) {
    if (!ifname || !code || std::strlen(code) != 2) {
        ADWLAN_ERR("country set error: wrong parameter\n");
        return -1;
    }
    // Checked before the ioctl so that a wrong interface name gets its own message.
    if (wl_probe(ifname) != 0) {
        ADWLAN_ERR("country set error: wrong ifname\n");
        return -1;
    }
    int32_t instance = 0;
    if (wl_ioctl(ifname, WLC_GET_INSTANCE, &instance, sizeof instance) != 0) {
        ADWLAN_ERR("country set error: can't get unit\n");
        return -1;
    }
    char prefix[16];
    // The unit number picks the radio's keys: instance 0 gives wl0_country_code and
    // wl0_country_rev.
    std::snprintf(prefix, sizeof prefix, "wl%d_", instance);
    ADWLAN_DBG("begin to find country map\n");
    if (const WlanCountry *c = l_byCode(code)) {
        // "DE" is stored as EU with revision 79. Belize has no driver code, so "BZ" is stored as
        // BZ with revision 0.
        const char *driverCode = c->driverCode ? c->driverCode : c->iso;
        char rev[16];
        std::snprintf(rev, sizeof rev, "%d", c->driverRev);
        adWlanSetKey(prefix, "country_code", driverCode);
        adWlanSetKey(prefix, "country_rev", rev);
        ADWLAN_DBG("AD set country code: %s, rev: %d\n", driverCode, c->driverRev);
        return 0;
    }
    // An unknown code ends here with both keys unchanged, since they are written only after a
    // match.
    ADWLAN_ERR("country code: %s not supported\n", code);
    return -1;
}

int adWlanPowerOffsetSet(const char *ifname, int power) {
    // The limits are in whole dBm, and both 0 and 30 are accepted.
    if (!ifname || power < 0 || power > 30) {
        ADWLAN_ERR("power set parameter error\n");
        return -1;
    }
    if (wl_probe(ifname) != 0) {
        ADWLAN_ERR("%s: wrong ifname\n", ifname);
        return -1;
    }
    // The driver takes a variable as its name, the terminating zero and then the value: 9 bytes
    // for "qtxpower" with its zero and 4 for the integer.
    char buf[13];
    std::memcpy(buf, "qtxpower", 9);
    // The driver counts in quarter dBm, so 20 dBm is sent as 80.
    int32_t quarterDbm = power * 4;
    // Copied by bytes because offset 9 is not aligned for a 32-bit integer.
    std::memcpy(buf + 9, &quarterDbm, 4);
    if (wl_ioctl(ifname, WLC_SET_VAR, buf, sizeof buf) != 0) {
        ADWLAN_ERR("failed to set max txpower\n");
        return -1;
    }
    return 0;
}

// Asks the driver which country is in force, stores that answer in the radio's NVRAM keys and
// gives the caller a two-letter code. The buffer behind code must hold three bytes, and it stays
// untouched when -1 is returned.
int adWlanCountryGet(const char *ifname, char *code) {
    char prefix[16], key[kAdWlanBufLen], driverCode[kAdWlanBufLen], rev[kAdWlanBufLen];
    if (!code || adWlanRadioPrefix(ifname, prefix, sizeof prefix) != 0) return -1;
    std::snprintf(key, sizeof key, "%scountry_code", prefix);
    adWlanNvramGet(key, driverCode);
    std::snprintf(key, sizeof key, "%scountry_rev", prefix);
    adWlanNvramGet(key, rev);
    // Both keys must already be set. Their values are not used further, but without them the
    // driver is not asked.
    if (!driverCode[0] || !rev[0]) return -1;
    uint8_t answer[kAdWlanBufLen] = {};
    if (wl_iovar_get(ifname, "country", answer, sizeof answer) != 0) return -1;
    char ccode[4] = {};
    // In the driver's answer the revision is at byte 4 and the country code at byte 8. Three bytes
    // are copied into a zeroed array of four, so the text is always terminated.
    std::memcpy(ccode, answer + 8, 3);
    int32_t revision;
    std::memcpy(&revision, answer + 4, 4);
    char revText[16];
    std::snprintf(revText, sizeof revText, "%d", revision);
    // The keys now follow the driver's answer, even where it differs from what adWlanCountrySet
    // stored.
    adWlanSetKey(prefix, "country_code", ccode);
    adWlanSetKey(prefix, "country_rev", revText);
    const char *iso = ccode;
    // Many table rows map to EU 79, so the country originally chosen cannot be recovered from it
    // and GB is reported: after "DE" is set and the driver answers EU 79, the result is "GB".
    if (revision == 79 && std::strcmp(ccode, "EU") == 0) iso = "GB";
    // Only the United States row uses Q2, so this one maps back exactly.
    if (revision == 79 && std::strcmp(ccode, "Q2") == 0) iso = "US";
    code[0] = iso[0];
    // With an empty driver code the result is an empty string and the second character is not
    // read.
    code[1] = iso[0] ? iso[1] : '\0';
    code[2] = '\0';
    return 0;
}

// Country table and transmit power: the regulatory countries with their ISO
// and numeric codes, display names and the wl driver's code and revision.
#pragma once

struct WlanCountry {
    const char *name;
    const char *iso;
    int id;
    const char *driverCode;  // null: the ISO code, revision 0
    int driverRev;
};

// The rows in order, closed by a row of nulls and 0.
const WlanCountry *adWlanCountryTable();
int adWlanCountryCodeToId(const char *code);    // 0 when none
const char *adWlanCountryIdToCode(int id);      // null when none
const char *adWlanCountryIdToName(int id);      // null when none
int adWlanCountrySet(const char *ifname, const char *code);
// The country the driver applies to the radio, as an ISO code in code (3
// bytes); the driver's answer is written back to the radio's keys. 0 or -1.
int adWlanCountryGet(const char *ifname, char *code);
// Maximum transmit power of the radio, 0 to 30 dBm.
int adWlanPowerOffsetSet(const char *ifname, int power);

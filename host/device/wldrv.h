// The wl driver library as the daemon's driver layer calls it: driver
// access, the driver's command numbers, name and list helpers. The simulator
// behind it (host/device/wlsim.h) serves the same commands.
#pragma once

// Driver command numbers.
enum : int {
    WLC_GET_RATE = 13, WLC_GET_INSTANCE = 14, WLC_SCAN_RESULTS = 51,
    WLC_GET_MACLIST = 69, WLC_SET_MACLIST = 70, WLC_GET_MACMODE = 105,
    WLC_GET_BAND = 141, WLC_GET_ASSOCLIST = 159, WLC_GET_UP = 162,
    WLC_GET_VALID_CHANNELS = 217, WLC_GET_VAR = 262, WLC_SET_VAR = 263,
};
// Answers of WLC_GET_BAND.
enum : int { WLC_BAND_5G = 1, WLC_BAND_2G = 2 };

// 0 when the interface is a wireless driver interface.
int wl_probe(const char *ifname);
// Driver command with an in/out buffer (host byte order); 0, or -1.
int wl_ioctl(const char *ifname, int cmd, void *buf, int len);
// Named variable read (WLC_GET_VAR): the name with its NUL is placed at the
// start of buf, the answer overwrites it.
int wl_iovar_get(const char *ifname, const char *iovar, void *buf, int len);
// "wlU.S" gives U and S, "wlU" U and -1, "ethN" N and -1; 0, or -1.
int get_ifname_unit(const char *ifname, int *unit, int *subunit);
// "aa:bb:cc:dd:ee:ff" in either case to six bytes; 0, or -1.
int ether_atoe(const char *text, unsigned char *mac);
// Six bytes to "AA:BB:CC:DD:EE:FF" (18 bytes with the NUL); returns text.
char *ether_etoa(const unsigned char *mac, char *text);
// Adds or removes a word of a space-separated list held in list (size
// bytes); 0, or -1 when it does not fit or is not there.
int add_to_list(const char *word, char *list, int size);
int remove_from_list(const char *word, char *list, int size);

// Pieces the SSID front ends share: bounded copies of parameters into a
// record, the record parameters of the web and the controller, the radio a
// request names.
#pragma once
#include <cstring>
#include <string>

#include "core/paramFlag.h"
#include "engine/zux.h"
#include "pal/product.h"
#include "wlan/swMssid.h"

namespace mssid_front {

inline int N() { return getMssidNumPerRadio(); }
using TableBuf = MssidTableBuf;

template <size_t M>
inline void l_copy(char (&dst)[M], const char *src) {
    std::memset(dst, 0, M);
    if (src) std::memcpy(dst, src, strnlen(src, M - 1));
}

// A text parameter of at most max characters; -1 when missing or longer.
template <size_t M>
inline int l_text(ZuxParams *args, const char *name, char (&dst)[M], size_t max) {
    char buf[132];
    if (zux_param_get_str(args, name, buf) != 0) return -1;
    if (std::strlen(buf) > max || std::strlen(buf) >= M) return -1;
    l_copy(dst, buf);
    return 0;
}

template <typename T>
inline void l_int(ZuxParams *args, const char *name, T &field) {
    int32_t v;
    if (zux_param_get_int(args, name, &v) == 0) field = T(v);
}

// A key as a reply shows it: in clear only to a peer that may change it (a
// guest reads a mask).
inline const char *l_shownKey(const char *key, bool clear) { return clear || !key[0] ? key : "********"; }

// The dotted form of an address held first octet most significant.
std::string l_dotted(uint32_t server);

// The record parameters of a web (controller false) or controller request
// over c; -1 for a text too long, a flag other than 0 or 1 or a bad key index.
int l_recordParams(ZuxParams *args, MssidConfig &c, bool controller);
// What l_recordParams reads, for the reference page (the controller adds accCtrlName).
#define MSSID_RECORD_PARAMS                                                                                      \
    "essid:text vlan:int broadcast:int isolation:int portal:int authType:int wepSubType:int wepDefKey:int " \
    "wepKeyFormat:int wepKeyType:int wepKey:text wpaVersion:int cipherSuit:int radiusIp:int radiusPort:int " \
    "secret:text gtkReky:int pskKey:text"
// The "radioID" parameter when it names a radio of the product.
bool l_webRadio(ZuxParams *args, uint32_t &radioID);

}  // namespace mssid_front

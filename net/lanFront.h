// Pieces the LAN front ends share: addresses as the pages and lines write them.
#pragma once
#include <arpa/inet.h>

#include <cstdint>
#include <string>

#include "pal/conv.h"

namespace lan_front {

inline std::string l_dotted(uint32_t hostAddr) {
    char text[32] = {};
    IpInt2Str(htonl(hostAddr), text);
    return text;
}

inline std::string l_dottedOrEmpty(uint32_t hostAddr) { return hostAddr ? l_dotted(hostAddr) : std::string(); }

// Dotted text to a host-order address; empty text is 0. -1 for text that is no address.
inline int l_parse(const char *text, uint32_t *out) {
    if (!text[0]) {
        *out = 0;
        return 0;
    }
    uint32_t a = 0;
    if (IpStr2Int(text, &a) != 0) return -1;
    *out = ntohl(a);
    return 0;
}

}  // namespace lan_front

// The web and controller handlers (lanWeb.cpp, lanCtl.cpp); 0 or -1.
int lanWebRegister();
int lanCtlRegister();

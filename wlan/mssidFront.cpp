/*
 * Turns the named parameters of an SSID request into a MssidConfig and checks the radio it names,
 * for both the controller and the web handlers. A handler first calls l_webRadio, then fills the
 * record from storage or defaults, and only then lets l_recordParams lay the request over it.
 * Nothing is stored here; the caller passes the finished record on.
 */
#include "wlan/mssidFront.h"

#include <arpa/inet.h>

#include "pal/conv.h"

namespace mssid_front {

std::string l_dotted(uint32_t server) {
    // The address is held in host order and htonl puts the first octet first in memory: 0xC0A80101
    // reads 192.168.1.1.
    char text[20];
    IpInt2Str(htonl(server), text);
    return text;
}

// On -1 the record may already be partly changed, so callers must drop it.
int l_recordParams(ZuxParams *args, MssidConfig &c, bool controller) {
    c.status = 1;
    char buf[132];
    if (zux_param_get_str(args, "essid", buf) == 0) {
        if (std::strlen(buf) > 32) return -1;
        l_copy(c.essid, buf);
    }
    l_int(args, "vlan", c.vlan);
    // A controller record never keeps VLAN 0, whether it was sent or already in c; a web record
    // may.
    if (controller && c.vlan == 0) c.vlan = 1;
    if (!paramFlag(args, "broadcast", c.broadcast) || !paramFlag(args, "isolation", c.isolation) ||
        !paramFlag(args, "portal", c.portal))
        return -1;
    if (controller) {
        void *p = nullptr;
        uint16_t len = 0;
        if (zux_param_get_ptr(args, "accCtrlName", &p, &len) != 0 || !p) return -1;
        const char *text = static_cast<const char *>(p);
        if (strnlen(text, 33) > 32) return -1;
        l_copy(c.accessCtrlName, text);
    }
    l_int(args, "authType", c.security.type);
    MssidSecurity &s = c.security;
    switch (s.type) {
        case MSSID_SEC_NONE:
            return 0;
        case MSSID_SEC_WEP: {
            l_int(args, "wepSubType", s.wep.sub_type);
            // Starting from the stored index means a request without wepDefKey edits the current
            // default key. Only that slot changes: wepDefKey 2 writes keys[2] and leaves the other
            // three alone.
            int32_t d = s.wep.default_key;
            zux_param_get_int(args, "wepDefKey", &d);
            if (d < 0 || d > 3) return -1;
            s.wep.default_key = uint8_t(d);
            MssidWepKey &k = s.wep.keys[d];
            l_int(args, "wepKeyFormat", k.format);
            l_int(args, "wepKeyType", k.len);
            if (zux_param_get_str(args, "wepKey", buf) == 0) {
                if (std::strlen(buf) > 32) return -1;
                l_copy(k.key, buf);
            }
            return 0;
        }
        case MSSID_SEC_WPA: {
            l_int(args, "wpaVersion", s.radius.version);
            l_int(args, "cipherSuit", s.radius.cipher);
            uint32_t ip;
            if (zux_param_get_uint(args, "radiusIp", &ip) == 0) s.radius.server = ip;
            l_int(args, "radiusPort", s.radius.port);
            if (zux_param_get_str(args, "secret", buf) == 0) {
                if (std::strlen(buf) > 64) return -1;
                l_copy(s.radius.secret, buf);
            }
            l_int(args, "gtkReky", s.radius.rekey);
            return 0;
        }
        case MSSID_SEC_PSK: {
            l_int(args, "wpaVersion", s.psk.version);
            l_int(args, "cipherSuit", s.psk.cipher);
            if (zux_param_get_str(args, "pskKey", buf) == 0) {
                if (std::strlen(buf) > 64) return -1;
                l_copy(s.psk.key, buf);
            }
            l_int(args, "gtkReky", s.psk.rekey);
            return 0;
        }
        default:
            return -1;
    }
}

bool l_webRadio(ZuxParams *args, uint32_t &radioID) {
    int32_t v = -1;
    // radioID stays unwritten when the parameter is missing, so callers may use it only after
    // true.
    if (zux_param_get_int(args, "radioID", &v) != 0) return false;
    radioID = uint32_t(v);
    return ucRadioIdToIndex(radioID) >= 0;
}

}  // namespace mssid_front

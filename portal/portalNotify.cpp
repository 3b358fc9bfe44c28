/*
 * Builds fixed-layout messages and sends each as one datagram to the kernel module over a shared
 * netlink socket. A typed sender checks its pointers, fills a zeroed payload and passes it with
 * its message type to portal_notifyToKernel, which adds the header and sends.
 * portal_notifySocketOpen has to succeed first; until then every send fails with -1. The
 * descriptor and the module's port id are the state all senders share. Nothing is queued or
 * retried, so a caller that gets -1 knows its message did not go out whole.
 */
#include "portal/portalNotify.h"

#include <arpa/inet.h>
#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "core/debugSwitch.h"
#include "pal/conv.h"
#include "pal/kmod.h"
#include "portal/portalDbg.h"
#include "access/accessCtrlDbg.h"

namespace {

constexpr int kDeviceProtocol = 30;

// -1 stands for no open socket. Atomic, because senders on other threads read it while an open may
// replace it.
std::atomic<int> g_fd{-1};
// The module's port id, set at the open from the device image's setting
// (tests may point the open elsewhere).
std::atomic<uint32_t> g_portId{0};
// While set, l_channel returns g_channel and kmodChannel is not asked. A change takes effect at
// the next open, not on a socket already in use.
bool g_override = false;
KmodChannel g_channel{kDeviceProtocol, 0};

KmodChannel l_channel() { return g_override ? g_channel : kmodChannel("portal", kDeviceProtocol); }

// The usual bounded copy: at most n characters, the rest of the field zero.
void l_copyText(char *field, size_t n, const char *text) {
    // With n one less than the field, as for a 33-byte SSID with n 32, the last byte is not
    // written and terminates the text if the record was zeroed. With n equal to the field size, a
    // text that fills it has no terminator.
    const size_t len = strnlen(text, n);
    std::memcpy(field, text, len);
    std::memset(field + len, 0, n - len);
}

// Network-order mask for a prefix length. Prefix 0 with an address means that single host, so the
// mask is all ones; prefix 0 without an address gives 0, as does a prefix over 32. Prefix 24
// shifts to 0x000000FF and inverts to 0xFFFFFF00, which is 255.255.255.0.
uint32_t l_mask(uint32_t prefix, uint32_t address) {
    if (prefix == 0) return address ? 0xFFFFFFFFu : 0;
    if (prefix > 32) return 0;
    // 32 is handled apart because shifting a 32-bit value by 32 is undefined.
    return htonl(prefix == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix));
}

uint32_t l_address(const char *text) {
    uint32_t a = 0;
    // Absent and unreadable addresses both become 0, which l_mask treats as no address.
    if (!text || IpStr2Int(text, &a) != 0) return 0;
    return a;
}

int l_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Six hexadecimal pairs; the characters at 2, 5, 8, 11 and 14 are taken as
// separators whatever they are. Anything else gives all zeros.
void l_mac(const char *text, uint8_t *mac) {
    std::memset(mac, 0, 6);
    if (!text) return;
    const size_t len = strnlen(text, 18);
    // Only the first 17 characters count; anything after them is ignored.
    if (len < 17) return;
    // Decoding goes to a local array first, so a bad digit in a late pair leaves mac all zeros and
    // not half filled.
    uint8_t out[6];
    for (int i = 0; i < 6; ++i) {
        const int hi = l_hex(text[i * 3]), lo = l_hex(text[i * 3 + 1]);
        if (hi < 0 || lo < 0) return;
        // The first digit is the high half: 'a' and '5' give 0xA5.
        out[i] = uint8_t(hi << 4 | lo);
    }
    std::memcpy(mac, out, 6);
}

// Add and delete carry the same payload and differ only in the type. The zeroed record sends its
// pad bytes as 0, and an interface name of 16 characters fills its field without a terminator.
int l_user(uint16_t type, const uint8_t *mac, const char *ifName, uint32_t status) {
    PortalKmsgUser u{};
    std::memcpy(u.mac, mac, 6);
    l_copyText(u.ifName, sizeof u.ifName, ifName);
    u.status = status;
    return portal_notifyToKernel(&u, sizeof u, type);
}

}  // namespace

int portal_notifySocketOpen() {
    const KmodChannel c = l_channel();
    const int fd = kmodSocket(c, false);
    // A failure returns before g_fd is touched, so a socket from an earlier open stays in use.
    if (fd < 0) return -1;
    // A module that stops reading must not hang every caller of the portal.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    g_portId = c.portId;
    // The new descriptor is published first and the old one closed after it, so a repeated open
    // does not leak a descriptor.
    int old = g_fd.exchange(fd);
    if (old >= 0) close(old);
    return 0;
}

int portal_notifyToKernel(const void *payload, uint32_t length, uint16_t type) {
    // The header's length counts itself: a 28-byte client payload makes a 44-byte message. The
    // buffer is zeroed, so a null payload with a length goes out as that many zero bytes.
    const size_t total = sizeof(PortalKernelMsgHdr) + length;
    auto *buf = static_cast<uint8_t *>(std::calloc(1, total));
    if (!buf) {
        std::printf("<portal>[error]%s(): %d  -> alloc mem fail\r\n", __func__, __LINE__);
        return -1;
    }
    PortalKernelMsgHdr h{};
    h.length = uint32_t(total);
    h.type = type;
    std::memcpy(buf, &h, sizeof h);
    if (length && payload) std::memcpy(buf + sizeof h, payload, length);
    // Only the port id matters for the address; a netlink protocol is chosen when the socket is
    // created and has no place in sockaddr_nl.
    const sockaddr_nl dest = kmodAddress(KmodChannel{0, g_portId.load()});
    const int fd = g_fd.load();
    const ssize_t sent = fd < 0 ? -1 : sendto(fd, buf, total, 0, reinterpret_cast<const sockaddr *>(&dest), sizeof dest);
    // errno is saved at once because free and printf may change it before it is tested.
    const int err = errno;
    std::free(buf);
    if (sent != ssize_t(total)) {
        std::printf("<portal>[error]%s(): %d  -> send data to portal kernel from user space fail: type(%d)\r\n", __func__,
                    __LINE__, type);
        // On the non-blocking socket a full queue shows up here. The extra line tells this loss
        // apart from other failures.
        if (sent < 0 && (err == EAGAIN || err == EWOULDBLOCK))
            std::printf("<portal>[error]%s(): the portal module takes no more messages now: type(%d) dropped\r\n",
                        __func__, type);
        return -1;
    }
    return 0;
}

int portal_notifySetKernelDevIp(uint32_t ip) {
    const uint32_t v = htonl(ip);
    return portal_notifyToKernel(&v, sizeof v, PORTAL_KMSG_SET_KERNEL_DEV_IP);
}

int portal_notifySetHttpPort(uint16_t port) {
    PORTAL_DBG("set kernel http port:%d.\n\r\n", port);
    // The payload is the two bytes of the port in host order, so the message is 18 bytes long.
    return portal_notifyToKernel(&port, sizeof port, PORTAL_KMSG_SET_HTTP_PORT);
}

int portal_notifySetPortalDevIp(uint32_t ip) {
    PORTAL_DBG("set kernel dev ip:%d.%d.%d.%d.\n\r\n", ip >> 24 & 0xFF, ip >> 16 & 0xFF, ip >> 8 & 0xFF, ip & 0xFF);
    const uint32_t v = htonl(ip);
    return portal_notifyToKernel(&v, sizeof v, PORTAL_KMSG_SET_PORTAL_DEV_IP);
}

int portal_notifyAddRule(const char *ssid, const char *ifName, uint32_t band) {
    if (!ssid || !ifName || band > 1) return -1;
    PORTAL_DBG("add kernel rule:%s %s.\n\r\n", ssid, ifName);
    PortalKmsgRule r{};
    // Over-long names are cut to 32 and 16 characters here, unlike in the access-control senders
    // below, which refuse them.
    l_copyText(r.ssid, 32, ssid);
    l_copyText(r.ifName, 16, ifName);
    r.band = band;
    return portal_notifyToKernel(&r, sizeof r, PORTAL_KMSG_ADD_RULE);
}

int portal_notifyDelRule(const char *ssid, const char *ifName) {
    if (!ssid || !ifName) return -1;
    PORTAL_DBG("del kernel rule:%s %s.\n\r\n", ssid, ifName);
    // The band is not known to this call and goes out as 0.
    PortalKmsgRule r{};
    l_copyText(r.ssid, 32, ssid);
    l_copyText(r.ifName, 16, ifName);
    return portal_notifyToKernel(&r, sizeof r, PORTAL_KMSG_DEL_RULE);
}

int portal_notifyAddUser(const uint8_t *mac, const char *ifName, uint32_t status) {
    // The check must come before the debug line, which reads all six bytes of mac.
    if (!mac || !ifName) return -1;
    PORTAL_DBG("add kernel user %02x:%02x:%02x:%02x:%02x:%02x ifName=%s status=%d\n\r\n", mac[0], mac[1], mac[2], mac[3],
               mac[4], mac[5], ifName, int(status));
    return l_user(PORTAL_KMSG_ADD_USER, mac, ifName, status);
}

int portal_notifyDelUser(const uint8_t *mac, const char *ifName, uint32_t status) {
    if (!mac || !ifName) return -1;
    PORTAL_DBG("del kernel user %02x:%02x:%02x:%02x:%02x:%02x ifName=%s status=%d\n\r\n", mac[0], mac[1], mac[2], mac[3],
               mac[4], mac[5], ifName, int(status));
    return l_user(PORTAL_KMSG_DEL_USER, mac, ifName, status);
}

PortalKmsgFreeAuth portal_freeAuthPayload(const PortalFreeAuthRule &rule) {
    PortalKmsgFreeAuth p{};
    p.id = rule.id;
    p.srcIp = l_address(rule.srcIp);
    p.srcMask = l_mask(rule.srcPrefix, p.srcIp);
    p.dstIp = l_address(rule.dstIp);
    p.dstMask = l_mask(rule.dstPrefix, p.dstIp);
    l_mac(rule.srcMac, p.srcMac);
    p.dstPort = rule.dstPort;
    return p;
}

int portal_notifyAddFreeAuth(const PortalFreeAuthRule *rule) {
    if (!rule) return -1;
    PORTAL_DBG("add kernel free Auth entry\n\r\n");
    const PortalKmsgFreeAuth p = portal_freeAuthPayload(*rule);
    return portal_notifyToKernel(&p, sizeof p, PORTAL_KMSG_ADD_FREE_AUTH);
}

int portal_notifyDelFreeAuth(const PortalFreeAuthRule *rule) {
    if (!rule) return -1;
    PORTAL_DBG("del kernel free Auth entry\n\r\n");
    PortalKmsgFreeAuth p{};
    p.id = rule->id;
    return portal_notifyToKernel(&p, sizeof p, PORTAL_KMSG_DEL_FREE_AUTH);
}

int portal_notifySetDevMac(const uint8_t *mac) {
    if (!mac) return -1;
    PORTAL_DBG("notify dev mac %02x:%02x:%02x:%02x:%02x:%02x\r\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return portal_notifyToKernel(mac, 6, PORTAL_KMSG_SET_DEV_MAC);
}

int accessCtrl_notifyEntryDel(const char *name) {
    // A long name is refused and not cut, since a cut name could match a different entry. The full
    // 304-byte record is sent even though only the name is filled in.
    if (!name || std::strlen(name) > 32) return -1;
    PortalKmsgAclEntry e{};
    l_copyText(e.name, 32, name);
    return portal_notifyToKernel(&e, sizeof e, PORTAL_KMSG_ACL_ENTRY_DEL);
}

int accessCtrl_notifyAddSSIDRule(const char *ssid, const char *ifName, const char *entryName) {
    if (!ssid || !ifName || !entryName || std::strlen(ssid) > 32 || std::strlen(ifName) > 16 || std::strlen(entryName) > 32)
        return -1;
    ACL_DBG("add accessCtrl SSID Rule %s %s %s.\n\r\n", ssid, ifName, entryName);
    PortalKmsgAclSsidRule r{};
    l_copyText(r.ssid, 32, ssid);
    l_copyText(r.ifName, 16, ifName);
    l_copyText(r.entryName, 32, entryName);
    return portal_notifyToKernel(&r, sizeof r, PORTAL_KMSG_ACL_ADD_SSID_RULE);
}

int accessCtrl_notifyDelSSIDRule(const char *ssid, const char *ifName) {
    if (!ssid || !ifName || std::strlen(ssid) > 32 || std::strlen(ifName) > 16) return -1;
    ACL_DBG("del accessCtrl SSID Rule %s %s.\n\r\n", ssid, ifName);
    // The entry name stays zero, so the rule is described by SSID and interface alone.
    PortalKmsgAclSsidRule r{};
    l_copyText(r.ssid, 32, ssid);
    l_copyText(r.ifName, 16, ifName);
    return portal_notifyToKernel(&r, sizeof r, PORTAL_KMSG_ACL_DEL_SSID_RULE);
}

namespace portalNotify_test {
// Sends fail after this until portal_notifySocketOpen is called again, which then uses the given
// protocol and port id.
void reset(int protocol, uint32_t portId) {
    const int old = g_fd.exchange(-1);
    if (old >= 0) close(old);
    g_channel = {protocol, portId};
    g_override = true;
}
void resetToImage() {
    const int old = g_fd.exchange(-1);
    if (old >= 0) close(old);
    g_override = false;
}
int socketFd() { return g_fd.load(); }
}  // namespace portalNotify_test

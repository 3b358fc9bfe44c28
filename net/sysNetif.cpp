/*
 * Manages bridges, VLAN devices, link flags, MTU, MAC and IPv4 addresses by way of ioctls and
 * route netlink. Two sockets are shared: the interface ioctls go through l_ioctlSock, and address
 * changes also need l_nlSock, so sys_init has to succeed before those calls work. Operations that
 * change a device pass their result through l_trace, which journals it and hands it back. Reading
 * an IPv4 address opens a socket of its own, the name lookups walk /proc/net/dev and the default
 * route is set by commands, so these do not depend on sys_init.
 */
#include "net/sysNetif.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <linux/if_arp.h>
#include <linux/if_bridge.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netlink/msg.h>
#include <netlink/netlink.h>
#include <netlink/socket.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/dbg.h"
#include "device/journal.h"
#include "device/runner.h"
#include "device/vlandev.h"

// -1 here and nullptr below mean closed; the readiness checks and l_close test for exactly these
// values.
static int l_ioctlSock = -1;
static nl_sock *l_nlSock = nullptr;

#define SYS_ASSERT(cond, ret, ...) AP_CHECK_RET(cond, ret, "sys", __VA_ARGS__)

// Both checks leave the calling function with ret, so sys_if_is_up and sys_if_get_mtu can pass 0
// where the others pass -1. They stand ahead of l_trace, so a call refused here does not reach it.
#define SYS_IOCTL_READY(name, ret)                                                  \
    SYS_ASSERT(l_ioctlSock >= 0, ret, "socket ioctl is not initialized");           \
    SYS_ASSERT(name, ret, "no ifname")

// Every change this layer makes goes to the device journal, with its result
// when it failed: "br_addif br9 wl0.1", "addr_add br1 192.0.2.1/24 failed".
static int l_trace(int rc, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Returns rc unchanged, so a caller can wrap the kernel call and return in one statement. Zero
// counts as success. Text is cut at 159 characters before " failed" is appended, so a long entry
// still shows its outcome.
static int l_trace(int rc, const char *format, ...) {
    char text[160];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    journal::record(journal::Kind::Kernel, rc == 0 ? std::string(text) : std::string(text) + " failed");
    return rc;
}

static std::string l_dotted(uint32_t addr) {
    char text[INET_ADDRSTRLEN];
    const in_addr a{htonl(addr)};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// Works from any state, including half-opened or already closed, because each socket is tested
// first and then marked closed. sys_init relies on this both to restart and to back out.
static void l_close() {
    if (l_ioctlSock >= 0) close(l_ioctlSock);
    l_ioctlSock = -1;
    if (l_nlSock) {
        nl_close(l_nlSock);
        nl_socket_free(l_nlSock);
    }
    l_nlSock = nullptr;
}

static int l_initFail() {
    l_close();
    return -1;
}

// Can be called again: it drops the old sockets and opens new ones. A step that ends in l_initFail
// releases what was opened before it, so the caller gets either both sockets or none.
int sys_init() {
    l_close();
    l_ioctlSock = socket(AF_UNIX, SOCK_DGRAM, 0);
    if (l_ioctlSock < 0) {
        printf("[%s %d]sys assert failed: !!!create socket failed!!!\r\n", __func__, __LINE__);
        return l_initFail();
    }
    // The current descriptor flags are read first so that adding FD_CLOEXEC keeps the others.
    int fl = fcntl(l_ioctlSock, F_GETFD);
    if (fl < 0) {
        printf("[%s %d]sys assert failed: !!!fcntl F_GETFD failed!!!\r\n", __func__, __LINE__);
        return l_initFail();
    }
    if (fcntl(l_ioctlSock, F_SETFD, fl | FD_CLOEXEC) < 0) {
        printf("[%s %d]sys assert failed: !!!fcntl F_SETFD failed!!!\r\n", __func__, __LINE__);
        return l_initFail();
    }
    l_nlSock = nl_socket_alloc();
    if (!l_nlSock) {
        printf("[%s %d]sys assert failed: !!!nl_socket_alloc failed!!!\r\n", __func__, __LINE__);
        return l_initFail();
    }
    if (nl_connect(l_nlSock, NETLINK_ROUTE) < 0) {
        printf("[%s %d]sys assert failed: !!!nl_connect failed!!!\r\n", __func__, __LINE__);
        return l_initFail();
    }
    // The route socket is close-on-exec too: clients started later must not hold it.
    fcntl(nl_socket_get_fd(l_nlSock), F_SETFD, FD_CLOEXEC);
    return 0;
}

// Zeroing the whole request ends the name, since at most 15 characters are copied, and also wipes
// the union behind it. Values such as ifr_ifindex must therefore be set after this call, and saved
// before the request is reused.
static void l_setName(ifreq &ifr, const char *name) {
    memset(&ifr, 0, sizeof ifr);
    strncpy(ifr.ifr_name, name, IFNAMSIZ - 1);
}

// The bridge ioctls read a full IFNAMSIZ buffer, so the name is copied into one instead of handing
// over a caller's string that may be shorter.
static int l_brIoctl(unsigned long req, const char *br) {
    char name[IFNAMSIZ] = {};
    strncpy(name, br, IFNAMSIZ - 1);
    return ioctl(l_ioctlSock, req, name);
}

int sys_br_add(const char *br) {
    SYS_IOCTL_READY(br, -1);
    return l_trace(l_brIoctl(SIOCBRADDBR, br), "br_add %s", br);
}

int sys_br_del(const char *br) {
    SYS_IOCTL_READY(br, -1);
    return l_trace(l_brIoctl(SIOCBRDELBR, br), "br_del %s", br);
}

// The kernel wants the bridge by name and the member by index, so the member's index is looked up
// first. A missing interface fails here, before the bridge is touched.
static int l_brMember(unsigned long req, const char *br, const char *ifname) {
    SYS_ASSERT(l_ioctlSock >= 0, -1, "socket ioctl is not initialized");
    SYS_ASSERT(br, -1, "no valid bridge");
    SYS_ASSERT(ifname, -1, "no ifname");
    ifreq ifr;
    l_setName(ifr, ifname);
    SYS_ASSERT(ioctl(l_ioctlSock, SIOCGIFINDEX, &ifr) == 0, -1, "get %s ifindex failed", ifname);
    // Kept aside because the next l_setName clears the union that holds it.
    int index = ifr.ifr_ifindex;
    l_setName(ifr, br);
    ifr.ifr_ifindex = index;
    return ioctl(l_ioctlSock, req, &ifr);
}

// The argument checks run inside l_brMember, so a refused call is still journaled as failed. That
// is why null names are replaced by empty strings for the format.
int sys_br_addif(const char *br, const char *ifname) {
    return l_trace(l_brMember(SIOCBRADDIF, br, ifname), "br_addif %s %s", br ? br : "", ifname ? ifname : "");
}
int sys_br_delif(const char *br, const char *ifname) {
    return l_trace(l_brMember(SIOCBRDELIF, br, ifname), "br_delif %s %s", br ? br : "", ifname ? ifname : "");
}

// Request 0 picks the naming scheme and request 1 does the work. With the unpadded scheme, parent
// eth0 and vid 5 give a device named eth0.5. A delete carries the VLAN device's own name and
// leaves VID at zero.
void sys_test::vlanRequests(const char *device, uint32_t vid, bool add, vlan_ioctl_args out[2]) {
    memset(out, 0, 2 * sizeof(vlan_ioctl_args));
    out[0].cmd = SET_VLAN_NAME_TYPE_CMD;
    out[0].u.name_type = VLAN_NAME_TYPE_RAW_PLUS_VID_NO_PAD;
    out[1].cmd = add ? ADD_VLAN_CMD : DEL_VLAN_CMD;
    strncpy(out[1].device1, device, sizeof out[1].device1 - 1);
    if (add) out[1].u.VID = static_cast<int>(vid);
}

static int l_vlanIoctl(const char *device, uint32_t vid, bool add) {
    vlan_ioctl_args req[2];
    sys_test::vlanRequests(device, vid, add, req);
    // The naming scheme has to be in place before the add, because the kernel builds the new
    // device's name from it. The result returned is that of the second request.
    vlandev_request(l_ioctlSock, &req[0]);
    return vlandev_request(l_ioctlSock, &req[1]);
}

int sys_vlan_add(const char *parent, uint32_t vid) {
    SYS_ASSERT(l_ioctlSock >= 0, -1, "socket ioctl is not initialized");
    SYS_ASSERT(parent, -1, "no ifname");
    SYS_ASSERT(vid > 0, -1, "no valid vlan id");
    return l_trace(l_vlanIoctl(parent, vid, true), "vlan_add %s %u", parent, vid);
}

int sys_vlan_del(const char *vlanname) {
    SYS_ASSERT(l_ioctlSock >= 0, -1, "socket ioctl is not initialized");
    SYS_ASSERT(vlanname, -1, "no vlanname");
    return l_trace(l_vlanIoctl(vlanname, 0, false), "vlan_del %s", vlanname);
}

static int l_getFlags(const char *ifname, short *flags) {
    ifreq ifr;
    l_setName(ifr, ifname);
    int ret = ioctl(l_ioctlSock, SIOCGIFFLAGS, &ifr);
    SYS_ASSERT(ret == 0, -1, "SIOCGIFFLAGS %s failed, ret = %d", ifname, ret);
    *flags = ifr.ifr_flags;
    return 0;
}

// SIOCSIFFLAGS replaces the whole flag word, so the current one is read and only the wanted bits
// change: 0x1002 with IFF_UP (1) set becomes 0x1003, and clearing it gives 0x1002 again. If the
// read fails, nothing is written.
static int l_changeFlags(const char *ifname, short set, short clear) {
    short flags;
    if (l_getFlags(ifname, &flags) != 0) return -1;
    ifreq ifr;
    l_setName(ifr, ifname);
    ifr.ifr_flags = static_cast<short>((flags | set) & ~clear);
    return ioctl(l_ioctlSock, SIOCSIFFLAGS, &ifr);
}

int sys_if_up(const char *ifname) {
    SYS_IOCTL_READY(ifname, -1);
    return l_trace(l_changeFlags(ifname, IFF_UP, 0), "link_up %s", ifname);
}

int sys_if_down(const char *ifname) {
    SYS_IOCTL_READY(ifname, -1);
    return l_trace(l_changeFlags(ifname, 0, IFF_UP), "link_down %s", ifname);
}

// Returns 0 for a link that is down and also when the flags cannot be read, so 0 does not prove
// that the interface exists.
int sys_if_is_up(const char *ifname) {
    SYS_IOCTL_READY(ifname, 0);
    short flags;
    if (l_getFlags(ifname, &flags) != 0) return 0;
    return (flags & IFF_UP) ? 1 : 0;
}

int sys_if_set_mtu(const char *ifname, uint32_t mtu) {
    SYS_IOCTL_READY(ifname, -1);
    ifreq ifr;
    l_setName(ifr, ifname);
    ifr.ifr_mtu = static_cast<int>(mtu);
    return l_trace(ioctl(l_ioctlSock, SIOCSIFMTU, &ifr), "mtu %s %u", ifname, mtu);
}

// 0 stands for failure; the reason goes to the check's message.
uint32_t sys_if_get_mtu(const char *ifname) {
    SYS_IOCTL_READY(ifname, 0);
    ifreq ifr;
    l_setName(ifr, ifname);
    int ret = ioctl(l_ioctlSock, SIOCGIFMTU, &ifr);
    SYS_ASSERT(ret == 0, 0, "SIOCGIFMTU %s failed, ret = %d", ifname, ret);
    return static_cast<uint32_t>(ifr.ifr_mtu);
}

int sys_if_get_mac(const char *ifname, uint8_t *mac, int len) {
    SYS_IOCTL_READY(ifname, -1);
    SYS_ASSERT(mac, -1, "no parameter mac");
    // Exactly six bytes, an Ethernet address, are copied, so any other buffer size is refused.
    SYS_ASSERT(len == 6, -1, "no valid parameter size, %d", len);
    ifreq ifr;
    l_setName(ifr, ifname);
    if (ioctl(l_ioctlSock, SIOCGIFHWADDR, &ifr) != 0) return -1;
    memcpy(mac, ifr.ifr_hwaddr.sa_data, 6);
    return 0;
}

int sys_if_set_mac(const char *ifname, const uint8_t *mac, int len) {
    SYS_IOCTL_READY(ifname, -1);
    SYS_ASSERT(mac, -1, "no parameter mac");
    SYS_ASSERT(len == 6, -1, "no valid parameter size, %d", len);
    ifreq ifr;
    l_setName(ifr, ifname);
    // The kernel compares this family with the device's own type, so setting the address this way
    // suits Ethernet-type devices.
    ifr.ifr_hwaddr.sa_family = ARPHRD_ETHER;
    memcpy(ifr.ifr_hwaddr.sa_data, mac, 6);
    int ret = ioctl(l_ioctlSock, SIOCSIFHWADDR, &ifr);
    l_trace(ret, "mac %s %02x:%02x:%02x:%02x:%02x:%02x", ifname, mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    if (ret != 0) {
        fprintf(stderr, "ioctl error: %s\n", strerror(errno));
        SYS_ASSERT(false, -1, "SIOCSIFHWADDR %s failed, ret = %d", ifname, ret);
    }
    return 0;
}

// Shared by add and delete, which differ only in message type and flags. addr is in host order;
// both address attributes are swapped to network order as they are written.
static int l_addr(int type, int flags, const char *ifname, uint32_t addr, uint32_t maskLen) {
    SYS_ASSERT(ifname, -1, "no parameter ifname");
    SYS_ASSERT(maskLen <= 32, -1, "invalid parameter mask_len");
    SYS_ASSERT(l_ioctlSock >= 0 && l_nlSock, -1, "socket ioctl is not initialized");
    ifreq ifr;
    l_setName(ifr, ifname);
    SYS_ASSERT(ioctl(l_ioctlSock, SIOCGIFINDEX, &ifr) == 0, -1, "get %s ifindex failed", ifname);
    uint32_t host = maskLen == 0 ? 0xFFFFFFFFu : (maskLen == 32 ? 0u : (0xFFFFFFFFu >> maskLen));
    uint32_t brd = addr | host;

    nl_msg *msg = nlmsg_alloc_simple(type, flags);
    SYS_ASSERT(msg, -1, "nlmsg_alloc_simple failed");
    ifaddrmsg ifa{};
    ifa.ifa_family = AF_INET;
    ifa.ifa_prefixlen = static_cast<uint8_t>(maskLen);
    ifa.ifa_index = static_cast<uint32_t>(ifr.ifr_ifindex);
    int rc = -1;
    if (nlmsg_append(msg, &ifa, sizeof ifa, NLMSG_ALIGNTO) == 0 && nla_put_u32(msg, IFA_LOCAL, htonl(addr)) == 0 &&
        nla_put_u32(msg, IFA_BROADCAST, htonl(brd)) == 0) {
        // This fills in the sequence number and port and asks for an acknowledgement. Sending
        // alone proves nothing, so rc turns 0 only once the kernel's answer has been read without
        // error.
        int sent = nl_send_auto_complete(l_nlSock, msg);
        if (sent <= 0) {
            printf("[%s %d]sys assert failed: !!!nl_send_auto_complete failed, ret = %d\r\n", __func__, __LINE__, sent);
        } else {
            int ack = nl_wait_for_ack(l_nlSock);
            if (ack != 0) printf("[%s %d]sys assert failed: !!!nl_wait_for_ack failed, ret = %d!!!\r\n", __func__, __LINE__, ack);
            else rc = 0;
        }
    }
    // Reached on success and on failure alike once the message exists, so the branches above must
    // not return early.
    nlmsg_free(msg);
    return rc;
}
// The struct is sent as raw bytes, so its size must match the kernel's layout.
static_assert(sizeof(ifaddrmsg) == 8);

int sys_if_add_addrv4(const char *ifname, uint32_t addr, uint32_t maskLen) {
    // Create with replace lets the same address be added again without an "already exists" error.
    return l_trace(l_addr(RTM_NEWADDR, NLM_F_CREATE | NLM_F_REPLACE, ifname, addr, maskLen), "addr_add %s %s/%u",
                   ifname ? ifname : "", l_dotted(addr).c_str(), maskLen);
}

int sys_if_del_addrv4(const char *ifname, uint32_t addr, uint32_t maskLen) {
    return l_trace(l_addr(RTM_DELADDR, 0, ifname, addr, maskLen), "addr_del %s %s/%u", ifname ? ifname : "",
                   l_dotted(addr).c_str(), maskLen);
}

int sys_if_get_addrv4(const char *ifname, uint32_t *addr) {
    SYS_ASSERT(ifname, -1, "no parameter ifname");
    SYS_ASSERT(addr, -1, "no parameter addrv4");
    // SIOCGIFADDR is answered by the IPv4 socket family, so the shared AF_UNIX socket would not
    // do. *addr is written only on success.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    ifreq ifr;
    l_setName(ifr, ifname);
    int ret = ioctl(fd, SIOCGIFADDR, &ifr);
    close(fd);
    if (ret == 0) *addr = ntohl(reinterpret_cast<sockaddr_in *>(&ifr.ifr_addr)->sin_addr.s_addr);
    return ret;
}

// Skips leading blanks and takes the text up to the colon: "  eth0: 100 2" gives "eth0". A line
// whose first word does not end in a colon, or whose name exceeds 31 characters, leaves out empty.
void sys_test::procNetDevName(const char *line, char out[32]) {
    out[0] = 0;
    while (*line == ' ' || *line == '\t' || *line == '\n' || *line == '\v' || *line == '\f' || *line == '\r') line++;
    size_t n = 0;
    while (line[n] && line[n] != ':' && !strchr(" \t\n\v\f\r", line[n])) n++;
    if (line[n] != ':' || n > 31) return;
    memcpy(out, line, n);
    out[n] = 0;
}

// Walks /proc/net/dev; stops at the first name for which visit returns true.
template <typename F>
static int l_procNetDev(F visit) {
    static const char *path = "/proc/net/dev";
    FILE *f = fopen(path, "r");
    SYS_ASSERT(f, -1, "open %s failed", path);
    char line[512];
    // The first two lines are column headings.
    for (int i = 0; i < 2; i++)
        if (!fgets(line, sizeof line, f)) break;
    while (fgets(line, sizeof line, f)) {
        char name[32];
        sys_test::procNetDevName(line, name);
        if (name[0] && visit(name)) break;
    }
    fclose(f);
    return 0;
}

// The callback's return value is ignored, so the walk goes on to the end of the list. It runs
// while the file is still open.
int sys_ifname_foreach(SysIfnameCb cb, void *arg) {
    SYS_ASSERT(cb, -1, "no valid name");
    return l_procNetDev([&](const char *name) {
        cb(name, arg);
        return false;
    });
}

// Returns the callback's result for the matching name, 0 when no name matches, and -1 for bad
// arguments or an unreadable list. A callback that itself returns 0 or -1 cannot be told apart
// from those cases.
int sys_ifname_forone(const char *ifname, SysIfnameCb cb, void *arg) {
    SYS_ASSERT(ifname && cb, -1, "no valid name");
    int result = 0;
    if (l_procNetDev([&](const char *name) {
            // Parsed names hold at most 31 characters plus the terminator, so comparing 32 is an
            // exact match: "eth0" does not match "eth0.1".
            if (strncmp(name, ifname, 32) != 0) return false;
            result = cb(name, arg);
            return true;
        }) != 0)
        return -1;
    return result;
}

// Answers 1 or 0; a list that cannot be opened also counts as not found.
int sys_chk_name_from_procnetdev(const char *ifname) {
    SYS_ASSERT(ifname, 0, "no valid name");
    int found = 0;
    l_procNetDev([&](const char *name) {
        found = strncmp(name, ifname, 32) == 0;
        return found != 0;
    });
    return found;
}

void sys_test::reset() { l_close(); }

// A gateway of 0 only removes the present default route. The delete comes first so that the new
// route does not stand beside the old one.
void sys_route_default(uint32_t gateway) {
    dev_system("route del default");
    if (gateway) dev_systemf("route add default gw %s", l_dotted(gateway).c_str());
}

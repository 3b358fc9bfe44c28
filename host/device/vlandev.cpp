/*
 * VLAN requests either go straight to the kernel's ioctl or, in macvlan mode, become rtnetlink
 * messages that create and delete links. The add and delete paths each fill a zeroed Msg and hand
 * it to l_talk, which waits for the kernel's verdict. nlmsg_len must cover the fixed headers
 * before the first l_put, because attributes are appended at that length.
 */
#include "device/vlandev.h"

#include <net/if.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

bool vlandev_stand_in() {
    const char *v = getenv("AP_VLAN_DEVICE");
    return v && strcmp(v, "macvlan") == 0;
}

namespace {

struct Msg {
    nlmsghdr h;
    ifinfomsg ifi;
    char attrs[256];
};

// Does not check for room in attrs; vlandev_add, the one user, needs at most 56 of the 256 bytes.
// rta_len leaves out the padding: "eth1.5" with its NUL is 7 bytes, so rta_len is 11 while the
// message grows by 12.
rtattr *l_put(Msg &m, unsigned short type, const void *data, size_t len) {
    auto *a = reinterpret_cast<rtattr *>(reinterpret_cast<char *>(&m) + NLMSG_ALIGN(m.h.nlmsg_len));
    a->rta_type = type;
    a->rta_len = static_cast<unsigned short>(RTA_LENGTH(len));
    if (len) memcpy(RTA_DATA(a), data, len);
    m.h.nlmsg_len = NLMSG_ALIGN(m.h.nlmsg_len) + RTA_ALIGN(a->rta_len);
    return a;
}

// A nest is opened as an empty attribute and gets its real length here, so call this only after
// its last child is in.
void l_end(Msg &m, rtattr *nest) {
    nest->rta_len = static_cast<unsigned short>(reinterpret_cast<char *>(&m) + m.h.nlmsg_len - reinterpret_cast<char *>(nest));
}

int l_talk(Msg &m) {
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return -1;
    sockaddr_nl sa{};
    sa.nl_family = AF_NETLINK;
    int rc = -1;
    if (sendto(fd, &m, m.h.nlmsg_len, 0, reinterpret_cast<sockaddr *>(&sa), sizeof sa) >= 0) {
        char buf[512];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        auto *h = reinterpret_cast<nlmsghdr *>(buf);
        if (n >= static_cast<ssize_t>(NLMSG_LENGTH(sizeof(nlmsgerr))) && h->nlmsg_type == NLMSG_ERROR) {
            // With NLM_F_ACK the kernel answers success as an NLMSG_ERROR with error 0; a failure
            // carries a negative errno.
            int err = reinterpret_cast<nlmsgerr *>(NLMSG_DATA(h))->error;
            if (err == 0) rc = 0;
            else errno = -err;
        }
    }
    // close may overwrite the errno the caller is to see.
    int saved = errno;
    close(fd);
    errno = saved;
    return rc;
}

}  // namespace

int vlandev_add(const char *parent, unsigned vid) {
    unsigned idx = if_nametoindex(parent);
    if (!idx) return -1;
    char name[IFNAMSIZ];
    // snprintf returns the untruncated length, so a cut name is refused rather than created.
    if (snprintf(name, sizeof name, "%s.%u", parent, vid) >= static_cast<int>(sizeof name)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    Msg m{};
    m.h.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    m.h.nlmsg_type = RTM_NEWLINK;
    m.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | NLM_F_CREATE | NLM_F_EXCL;
    m.ifi.ifi_family = AF_UNSPEC;
    uint32_t link = idx;
    l_put(m, IFLA_LINK, &link, sizeof link);
    l_put(m, IFLA_IFNAME, name, strlen(name) + 1);
    rtattr *info = l_put(m, IFLA_LINKINFO, nullptr, 0);
    l_put(m, IFLA_INFO_KIND, "macvlan", 8);
    rtattr *data = l_put(m, IFLA_INFO_DATA, nullptr, 0);
    uint32_t mode = MACVLAN_MODE_BRIDGE;
    l_put(m, IFLA_MACVLAN_MODE, &mode, sizeof mode);
    l_end(m, data);
    l_end(m, info);
    return l_talk(m);
}

int vlandev_del(const char *name) {
    unsigned idx = if_nametoindex(name);
    if (!idx) return -1;
    Msg m{};
    m.h.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    m.h.nlmsg_type = RTM_DELLINK;
    m.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    m.ifi.ifi_family = AF_UNSPEC;
    m.ifi.ifi_index = static_cast<int>(idx);
    return l_talk(m);
}

int vlandev_request(int sock, vlan_ioctl_args *req) {
    if (!req) return -1;
    if (!vlandev_stand_in()) return ioctl(sock, SIOCSIFVLAN, req);
    switch (req->cmd) {
    // device1 is the parent when adding, but the sub-interface itself when deleting.
    case ADD_VLAN_CMD: return vlandev_add(req->device1, static_cast<unsigned>(req->u.VID));
    case DEL_VLAN_CMD: return vlandev_del(req->device1);
    case SET_VLAN_NAME_TYPE_CMD: return 0;  // the stand-in names "<parent>.<vid>" anyway
    default: errno = EINVAL; return -1;
    }
}

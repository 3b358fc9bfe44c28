// Netlink channels to the device's kernel modules (the portal and access
// module, the DHCP-copy module). Each module's protocol number and port id
// are settings of the device image (product file keys "<name>_nl_protocol"
// and "<name>_nl_port"); without them the device's own values hold. On a
// host kernel, where the modules cannot exist, the image points them at a
// stand-in process over the user-socket protocol. Both ends are set up here.
#pragma once
#include <cstdint>
#include <linux/netlink.h>

struct KmodChannel {
    int protocol;     // netlink protocol of the module
    uint32_t portId;  // the module's port id (0: the kernel itself)
};

// The image's setting for the module "name"; deviceProtocol when the product
// file has none. A malformed value falls back to the device's value.
KmodChannel kmodChannel(const char *name, int deviceProtocol);

// Daemon end: an AF_NETLINK raw socket of the channel's protocol, -1 when
// the kernel refuses it. With bindAuto it is bound to a port id the kernel
// picks (port id 0 in the bind, no groups).
int kmodSocket(const KmodChannel &channel, bool bindAuto);

// The module's address: AF_NETLINK, the channel's port id, no groups.
sockaddr_nl kmodAddress(const KmodChannel &channel);

// Stand-in end: a socket of the channel's protocol bound at its port id,
// -1 (errno set) when that cannot be had.
int kmodBindModule(const KmodChannel &channel);

// The user-socket protocol the stand-ins speak on a host kernel.
constexpr int kKmodUserSocketProtocol = NETLINK_USERSOCK;

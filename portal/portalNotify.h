// The one-way netlink channel to the portal and access kernel module: one
// socket for the process, one datagram per message, no reply read.
#pragma once
#include <cstddef>
#include <cstdint>

// Header and payloads as the module reads them (native byte order for the
// header and for the fields marked host; addresses and masks in network order).
struct PortalKernelMsgHdr {
    uint32_t length;  // 16 + payload
    uint16_t type;
    uint16_t flags;   // 0
    uint32_t seq;     // 0
    uint32_t pid;     // 0
};
static_assert(sizeof(PortalKernelMsgHdr) == 16);

enum PortalKernelMsgType : uint16_t {
    PORTAL_KMSG_SET_KERNEL_DEV_IP = 1,
    PORTAL_KMSG_SET_HTTP_PORT = 2,
    PORTAL_KMSG_SET_PORTAL_DEV_IP = 3,
    PORTAL_KMSG_ADD_RULE = 4,
    PORTAL_KMSG_DEL_RULE = 5,
    PORTAL_KMSG_ADD_USER = 6,
    PORTAL_KMSG_DEL_USER = 7,
    PORTAL_KMSG_ADD_FREE_AUTH = 8,
    PORTAL_KMSG_DEL_FREE_AUTH = 9,
    PORTAL_KMSG_VELACS_PID = 10,
    PORTAL_KMSG_VELACS_MANAGE_MODE = 11,
    PORTAL_KMSG_VELACS_IP = 12,
    PORTAL_KMSG_VELACS_HTTP_PORT = 13,
    PORTAL_KMSG_SET_DEV_MAC = 15,
    PORTAL_KMSG_ACL_ENTRY_ADD = 31,
    PORTAL_KMSG_ACL_ENTRY_DEL = 32,
    PORTAL_KMSG_ACL_ENTRY_MOD = 33,
    PORTAL_KMSG_ACL_ADD_SSID_RULE = 36,
    PORTAL_KMSG_ACL_DEL_SSID_RULE = 37,
};

// Types 4 and 5.
struct PortalKmsgRule {
    char ssid[33];
    char ifName[17];
    uint8_t pad[2];
    uint32_t band;  // host; 0 2.4 GHz, 1 5 GHz
};
static_assert(sizeof(PortalKmsgRule) == 56 && offsetof(PortalKmsgRule, ifName) == 33 &&
              offsetof(PortalKmsgRule, band) == 52);

// Types 6 and 7.
struct PortalKmsgUser {
    uint8_t mac[6];
    char ifName[16];  // no terminator at 16 characters
    uint8_t pad[2];
    uint32_t status;  // host; 0 waiting, 1 authenticated, 2 not authenticated
};
static_assert(sizeof(PortalKmsgUser) == 28 && offsetof(PortalKmsgUser, ifName) == 6 &&
              offsetof(PortalKmsgUser, status) == 24);

// Types 8 and 9.
struct PortalKmsgFreeAuth {
    uint32_t id;       // host
    uint32_t srcIp;    // net
    uint32_t srcMask;  // net
    uint32_t dstIp;    // net
    uint32_t dstMask;  // net
    uint8_t srcMac[6];
    uint8_t pad[2];
    uint32_t dstPort;  // host
};
static_assert(sizeof(PortalKmsgFreeAuth) == 32 && offsetof(PortalKmsgFreeAuth, srcMac) == 20 &&
              offsetof(PortalKmsgFreeAuth, dstPort) == 28);

// Types 31 and 33: an access-control entry after normalisation; 32: the
// name alone.
struct PortalKmsgAclSubnet {
    uint32_t net;   // net
    uint32_t mask;  // net
};
struct PortalKmsgAclEntry {
    char name[36];
    uint32_t mode;  // host; 0 block, 1 allow
    uint32_t subnetNum;
    PortalKmsgAclSubnet subnets[16];
    uint32_t exceptNum;
    PortalKmsgAclSubnet excepts[16];
};
static_assert(sizeof(PortalKmsgAclSubnet) == 8);
static_assert(sizeof(PortalKmsgAclEntry) == 304 && offsetof(PortalKmsgAclEntry, mode) == 36 &&
              offsetof(PortalKmsgAclEntry, subnetNum) == 40 && offsetof(PortalKmsgAclEntry, subnets) == 44 &&
              offsetof(PortalKmsgAclEntry, exceptNum) == 172 && offsetof(PortalKmsgAclEntry, excepts) == 176);

// Types 36 and 37.
struct PortalKmsgAclSsidRule {
    char ssid[33];
    char ifName[17];
    uint8_t pad[6];
    char entryName[36];
};
static_assert(sizeof(PortalKmsgAclSsidRule) == 92 && offsetof(PortalKmsgAclSsidRule, ifName) == 33 &&
              offsetof(PortalKmsgAclSsidRule, entryName) == 56);

// Opens the process's socket (kept for the life of the process). 0, or -1
// when the socket cannot be created; the descriptor then stays closed.
int portal_notifySocketOpen();
// One message of this type with the payload copied behind the header. 0 when
// the whole message went out, else -1 (error line printed). Any thread.
int portal_notifyToKernel(const void *payload, uint32_t length, uint16_t type);

// Typed senders. Addresses are given in host order.
int portal_notifySetKernelDevIp(uint32_t ip);
int portal_notifySetHttpPort(uint16_t port);
int portal_notifySetPortalDevIp(uint32_t ip);
// band 0 (2.4 GHz) or 1; -1 without sending for an absent text or another band.
int portal_notifyAddRule(const char *ssid, const char *ifName, uint32_t band);
int portal_notifyDelRule(const char *ssid, const char *ifName);
// A portal client: its MAC, interface and status.
int portal_notifyAddUser(const uint8_t *mac, const char *ifName, uint32_t status);
int portal_notifyDelUser(const uint8_t *mac, const char *ifName, uint32_t status);
// A free-authentication rule: dotted address texts with their prefix
// lengths, the source MAC text (colons or hyphens; empty for any).
struct PortalFreeAuthRule {
    uint32_t id;
    const char *srcIp;
    uint32_t srcPrefix;
    const char *dstIp;
    uint32_t dstPrefix;
    const char *srcMac;
    uint32_t dstPort;
};
int portal_notifyAddFreeAuth(const PortalFreeAuthRule *rule);
int portal_notifyDelFreeAuth(const PortalFreeAuthRule *rule);  // only the id is sent
int portal_notifySetDevMac(const uint8_t *mac);

// The payload of type 8 built from a rule (no send).
PortalKmsgFreeAuth portal_freeAuthPayload(const PortalFreeAuthRule &rule);

// Access-control messages that need no entry record: -1 without sending for
// an absent text or one longer than 32 (SSID, entry name) or 16 (interface)
// characters. Types 31 and 33 go out as a normalised PortalKmsgAclEntry
// through portal_notifyToKernel.
int accessCtrl_notifyEntryDel(const char *name);
int accessCtrl_notifyAddSSIDRule(const char *ssid, const char *ifName, const char *entryName);
int accessCtrl_notifyDelSSIDRule(const char *ssid, const char *ifName);

namespace portalNotify_test {
// Closes the socket and points the next open at this protocol and port id.
void reset(int protocol, uint32_t portId);
// Back to the device image's setting; closes the socket.
void resetToImage();
int socketFd();
}  // namespace portalNotify_test

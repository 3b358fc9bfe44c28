// DHCP client control: the external client "/sbin/udhcpc" per VLAN
// interface, its table in System V shared memory, the table semaphore and
// the lease messages read by the thread "dhcpcIp".
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/events.h"

constexpr int DHCPC_SHM_KEY = 0x10769;
constexpr int DHCPC_SEM_KEY = 0x767;
constexpr int DHCPC_MSG_KEY = 0x332355;
constexpr size_t DHCPC_SHM_SIZE = 1024;
constexpr int DHCPC_ENTRIES = 16;
constexpr uint32_t DHCPC_VID_MAX = 256;
constexpr uint8_t DHCPC_STATUS_ENDED = 'X';

// One entry of the shared table (little-endian, addresses in host order).
struct dhcpIntf {
    uint32_t vid;          // 0: free entry
    int32_t pid;           // written by the client
    char intfname[20];     // "br<vid>"
    uint8_t status;        // 'X' once the client has ended
    uint8_t ipChk;         // 1 the last offer was accepted, 0 refused
    uint8_t pad[6];
    uint32_t ip;
    uint32_t mask;
    uint32_t gateway;
};
static_assert(sizeof(dhcpIntf) == 48);
static_assert(offsetof(dhcpIntf, status) == 28 && offsetof(dhcpIntf, ipChk) == 29 && offsetof(dhcpIntf, ip) == 36 &&
              offsetof(dhcpIntf, gateway) == 44);
static_assert(DHCPC_ENTRIES * sizeof(dhcpIntf) <= DHCPC_SHM_SIZE);

// Body of a lease message; the message type before it is the system's long.
struct DhcpcIpMsgBody {
    uint32_t ip;
    uint32_t mask;     // 0: none given, taken as 255.255.255.0
    uint32_t gateway;  // 0: none
    uint8_t reserved[56];
    uint8_t op;        // 1 lease obtained, 2 lease lost
    char name[23];     // "br<vid>"
};
static_assert(sizeof(DhcpcIpMsgBody) == 92);
static_assert(offsetof(DhcpcIpMsgBody, op) == 68 && offsetof(DhcpcIpMsgBody, name) == 69);

struct DhcpcIpMsg {
    long mtype;
    DhcpcIpMsgBody body;
};

// Table operation bits of swDhcpcSetData.
constexpr int DHCPC_OP_DELETE = 0x02;
constexpr int DHCPC_OP_SET = 0x04;  // with a record: addresses; without: add an entry
constexpr int DHCPC_OP_GET = 0x08;
constexpr int DHCPC_OP_IPCHK = 0x10;

int swDhcpcInit();
int swDhcpcEnableV4(uint32_t vid, int form);
int swDhcpcStopV4(uint32_t vid);
int swDhcpcRenew(uint32_t vid);
int swDhcpcGetIp(uint32_t vid, dhcpIntf *out);
int swDhcpcSetData(dhcpIntf *table, uint32_t vid, const char *name, int ops, void *record);
int swDhcpcProcessShm(uint32_t vid, const char *name, int ops, void *record);
int swDhcpcProcessShmNOMutex(uint32_t vid, const char *name, int ops, void *record);
int swDhcpcSemTake(int semId);
int swDhcpcSemGive(int semId);
int swDhcpcListen();
uint32_t swDhcpcMaskLen(uint32_t mask);

// Called by the lease thread after a lost lease was taken off an interface
// (vid, address in host order), outside every lock of this module.
using DhcpcLeaseLostHook = void (*)(uint32_t vid, uint32_t addr);
void swDhcpcSetLeaseLostHook(DhcpcLeaseLostHook hook);

namespace dhcpc_test {
// Handles one lease message as the lease thread does.
void handle(const DhcpcIpMsgBody &body);
bool running(uint32_t vid);
void setRunning(uint32_t vid, bool on);
// The remembered lease of a VLAN (address, mask length); 0 when none.
uint32_t remembered(uint32_t vid, uint32_t *maskLen = nullptr);
// Whether pid is a client serving br<vid> in this network namespace.
bool isClient(int pid, uint32_t vid);
}  // namespace dhcpc_test

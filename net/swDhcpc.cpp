#include "net/swDhcpc.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "core/devName.h"
#include "core/events.h"
#include "device/runner.h"
#include "net/swNetif.h"
#include "net/sysNetif.h"
#include "pal/clock.h"
#include "pal/conv.h"
#include "pal/notify.h"
#include "pal/pal.h"

#define DHCPC_DEBUG(fmt, ...) AP_DEBUG(stdout, debugDhcpc, "%s:%d ", fmt "\r\n" __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr const char *kClient = "/sbin/udhcpc";
// The client runs as root beside the daemon: nobody else may write the
// table, the semaphore or the queue (they steer addresses, routes and pids).
constexpr int kIpcMode = 0600;

int l_shmId = -1;
int l_semId = -1;
bool l_threadStarted = false;
DhcpcLeaseLostHook l_leaseLostHook = nullptr;

// Per VLAN: whether a client was started, and the lease last put on its
// VLAN interface. Guarded by l_ctl, which the lease thread holds from
// accepting an offer to applying it, so that a stop in between wins.
struct Lease {
    bool running = false;
    uint32_t addr = 0;
    uint32_t maskLen = 0;
};
Lease l_lease[DHCPC_VID_MAX + 1];
std::mutex l_ctl;

void l_brName(uint32_t vid, char out[20]) { snprintf(out, 20, "br%u", vid); }

bool l_vidFromName(const char *name, uint32_t *vid) {
    if (strncmp(name, "br", 2) != 0) return false;
    return sscanf(name + 2, "%u", vid) == 1 && *vid <= DHCPC_VID_MAX;
}

// The client's own record of itself: its pid in "/tmp/udhcpc.<if>.pid",
// which it holds locked (fcntl) for as long as it runs, so a pid left by a
// client that ended, or reused since, is not taken for it.
void l_pidFile(uint32_t vid, char out[48]) { snprintf(out, 48, "/tmp/udhcpc.br%u.pid", vid); }

// The pid of the running client of br<vid>, 0 when none runs.
int l_clientPid(uint32_t vid) {
    char path[48];
    l_pidFile(vid, path);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[16] = {};
    ssize_t n = read(fd, text, sizeof text - 1);
    struct flock lk{};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    int held = fcntl(fd, F_GETLK, &lk);
    close(fd);
    if (n <= 0 || held != 0 || lk.l_type == F_UNLCK) return 0;
    char *end = nullptr;
    long pid = strtol(text, &end, 10);
    if (end == text || (*end != '\n' && *end != 0) || pid <= 1 || pid != lk.l_pid) return 0;
    return static_cast<int>(pid);
}

// A pid from the shared table is signalled only when it is the running
// client of br<vid> by that client's own record.
bool l_isClient(int pid, uint32_t vid) { return pid > 1 && pid != getpid() && l_clientPid(vid) == pid; }

void l_signalChecked(int pid, uint32_t vid, int sig) {
    if (l_isClient(pid, vid)) kill(pid, sig);
}

// Ends the client of br<vid> (one runs per bridge: the client refuses to
// start beside a running one). It sends its release on the way out, so the
// caller keeps the lease's address until it has gone (two seconds at most).
void l_endClients(uint32_t vid) {
    const int pid = l_clientPid(vid);
    if (pid <= 1 || pid == getpid()) return;
    kill(pid, SIGTERM);
    plat_wait_until([&] { return l_clientPid(vid) != pid; }, 2000);
}

void *swDhcpIpTask(void *);

}  // namespace

uint32_t swDhcpcMaskLen(uint32_t mask) {
    if (!mask) mask = 0xFFFFFF00;
    uint32_t zeros = 0;
    while (zeros < 32 && !(mask & (1u << zeros))) zeros++;
    return 32 - zeros;
}

int swDhcpcSemTake(int semId) {
    sembuf op{0, -1, SEM_UNDO};
    while (semop(semId, &op, 1) != 0)
        if (errno != EINTR) return 1;
    return 0;
}

int swDhcpcSemGive(int semId) {
    sembuf op{0, 1, SEM_UNDO};
    while (semop(semId, &op, 1) != 0)
        if (errno != EINTR) return 1;
    return 0;
}

int swDhcpcSetData(dhcpIntf *table, uint32_t vid, const char *name, int ops, void *record) {
    if (!table || vid > DHCPC_VID_MAX || !name) return 0;
    if (ops & DHCPC_OP_DELETE) {
        for (int i = 0; i < DHCPC_ENTRIES; i++)
            if (table[i].vid == vid) memset(&table[i], 0, sizeof table[i]);
    } else if (ops & DHCPC_OP_SET) {
        if (record) {
            auto *w = static_cast<const uint32_t *>(record);
            for (int i = 0; i < DHCPC_ENTRIES; i++)
                if (table[i].vid == vid) {
                    table[i].ip = w[1];
                    table[i].mask = w[2];
                    table[i].gateway = w[3];
                    break;
                }
            return 0;
        }
        for (int i = 0; i < DHCPC_ENTRIES; i++)
            if (table[i].vid == vid) return 0;
        for (int i = 0; i < DHCPC_ENTRIES; i++)
            if (table[i].vid == 0) {
                memset(&table[i], 0, sizeof table[i]);
                table[i].vid = vid;
                strncpy(table[i].intfname, name, sizeof table[i].intfname - 1);
                return 0;
            }
        return -1;  // full: the caller must not start a client that has no entry
    } else if (ops & DHCPC_OP_GET) {
        if (!record) return 0;
        for (int i = 0; i < DHCPC_ENTRIES; i++)
            if (table[i].vid == vid) {
                memcpy(record, &table[i], sizeof(dhcpIntf));
                return 0;
            }
        return -1;
    } else if (ops & DHCPC_OP_IPCHK) {
        if (!record) return 0;
        for (int i = 0; i < DHCPC_ENTRIES; i++)
            if (strncmp(table[i].intfname, name, sizeof table[i].intfname) == 0)
                table[i].ipChk = *static_cast<const uint8_t *>(record);
    }
    return 0;
}

int swDhcpcProcessShmNOMutex(uint32_t vid, const char *name, int ops, void *record) {
    if (l_shmId < 0) return -1;
    void *p = shmat(l_shmId, nullptr, 0);
    if (p == reinterpret_cast<void *>(-1)) return -1;
    int rc = swDhcpcSetData(static_cast<dhcpIntf *>(p), vid, name, ops, record);
    shmdt(p);
    return rc;
}

int swDhcpcProcessShm(uint32_t vid, const char *name, int ops, void *record) {
    if (swDhcpcSemTake(l_semId) != 0) return -1;
    int rc = swDhcpcProcessShmNOMutex(vid, name, ops, record);
    swDhcpcSemGive(l_semId);
    return rc;
}

int swDhcpcInit() {
    l_shmId = shmget(DHCPC_SHM_KEY, DHCPC_SHM_SIZE, IPC_CREAT | kIpcMode);
    if (l_shmId < 0) printf("[%s:%d]shmget failed: %s\r\n", __func__, __LINE__, strerror(errno));
    l_semId = semget(DHCPC_SEM_KEY, 1, IPC_CREAT | kIpcMode);
    if (l_semId < 0) return -1;
    if (semctl(l_semId, 0, SETVAL, 1) != 0) return -1;
    return swDhcpcListen();
}

int swDhcpcListen() {
    if (l_threadStarted) return 0;
    if (pal_thread_create("dhcpcIp", 10240, 210, swDhcpIpTask, nullptr) < 0) return -1;
    l_threadStarted = true;
    return 0;
}

int swDhcpcRenew(uint32_t vid) {
    if (vid > DHCPC_VID_MAX) return 2;
    char br[20];
    l_brName(vid, br);
    dhcpIntf e{};
    if (swDhcpcProcessShm(vid, br, DHCPC_OP_GET, &e) == 0 && e.pid != 0) l_signalChecked(e.pid, vid, SIGUSR1);
    return 0;
}

int swDhcpcEnableV4(uint32_t vid, int form) {
    if (vid > DHCPC_VID_MAX) return 2;
    char host[96];
    if (swMonitoringGetDevNameMac(host, sizeof host) != 0) snprintf(host, sizeof host, "VELAM1");
    char br[20];
    l_brName(vid, br);
    dhcpIntf e{};
    if (swDhcpcProcessShm(vid, br, DHCPC_OP_GET, &e) == 0 && e.pid != 0) {
        // A client that ended ('X'), or a pid that is no client of this
        // bridge (left by an earlier run, or reused), is not running.
        if (e.status != DHCPC_STATUS_ENDED && l_isClient(e.pid, vid)) {
            kill(e.pid, SIGUSR1);
            return 0;
        }
        DHCPC_DEBUG("vid %u: entry pid %d status 0x%02x is no running client", vid, e.pid, e.status);
        swDhcpcProcessShm(vid, br, DHCPC_OP_DELETE, nullptr);
    }
    if (swDhcpcProcessShm(vid, br, DHCPC_OP_SET, nullptr) != 0) {
        DHCPC_DEBUG("vid %u: no free table entry", vid);
        return 1;
    }
    std::vector<std::string> argv = {kClient, "-i", br, "-R", "-a"};
    if (form == 0) {
        argv.push_back("-x");
        argv.push_back(std::string("hostname:") + host);
    } else {
        argv.push_back("-k");
    }
    if (dev_run_argv(argv) != 0) {
        swDhcpcProcessShm(vid, br, DHCPC_OP_DELETE, nullptr);
        return 1;
    }
    if (form != 0) plat_sleep(1);
    std::lock_guard<std::mutex> g(l_ctl);
    l_lease[vid].running = true;
    return 0;
}

int swDhcpcStopV4(uint32_t vid) {
    if (vid > DHCPC_VID_MAX) return 2;
    plat_sleep(2);
    char br[20];
    l_brName(vid, br);
    if (swDhcpcSemTake(l_semId) != 0) return 0;
    dhcpIntf e{};
    if (swDhcpcProcessShmNOMutex(vid, br, DHCPC_OP_GET, &e) == 0 && e.pid != 0 && e.status != DHCPC_STATUS_ENDED) {
        l_signalChecked(e.pid, vid, SIGUSR2);
        l_endClients(vid);
    }
    swDhcpcSemGive(l_semId);
    {
        EventDefer events;
        std::lock_guard<std::mutex> g(l_ctl);
        Lease &l = l_lease[vid];
        if (l.addr) swNetif_vlanif_del_addrv4(vid, l.addr, l.maskLen);
        l.addr = l.maskLen = 0;
        l.running = false;
    }
    swDhcpcProcessShm(vid, br, DHCPC_OP_DELETE, nullptr);
    return 0;
}

int swDhcpcGetIp(uint32_t vid, dhcpIntf *out) {
    if (vid > DHCPC_VID_MAX || !out) return -1;
    char br[20];
    l_brName(vid, br);
    swDhcpcProcessShm(vid, br, DHCPC_OP_GET, out);
    return 0;
}

void swDhcpcSetLeaseLostHook(DhcpcLeaseLostHook hook) { l_leaseLostHook = hook; }

namespace {

void l_leaseObtained(const DhcpcIpMsgBody &m, const char *name, uint32_t vid) {
    const uint32_t mask = m.mask ? m.mask : 0xFFFFFF00;
    const uint32_t len = swDhcpcMaskLen(mask);
    bool accepted = false, fresh = false;
    {
        std::lock_guard<std::mutex> g(l_ctl);
        Lease &l = l_lease[vid];
        if (!l.running) return;
        if (swDhcpcSemTake(l_semId) != 0) return;
        if (l.addr == m.ip && l.maskLen == len) {
            accepted = true;
        } else if (chkLegalIpAddr(htonl(m.ip), htonl(mask)) == 1 && swNetif_netif_IP_check(name, m.ip, len) == 0) {
            if (l.addr) swNetif_netif_del_addrv4(name, l.addr, l.maskLen);
            l.addr = m.ip;
            l.maskLen = len;
            accepted = fresh = true;
        }
        DHCPC_DEBUG("%s: offer 0x%08x/%u gw 0x%08x %s", name, m.ip, len, m.gateway, accepted ? "accepted" : "refused");
        uint8_t chk = accepted ? 1 : 0;
        swDhcpcProcessShmNOMutex(vid, name, DHCPC_OP_IPCHK, &chk);
        swDhcpcSemGive(l_semId);
    }
    if (!accepted) return;
    // The lease goes out at once; the address changes after it publish only
    // once the lock is given.
    eventPublish(NOTIFY_DHCP_LEASE, m.ip);
    EventDefer events;
    std::lock_guard<std::mutex> g(l_ctl);
    const Lease &l = l_lease[vid];
    // A stop while the event was out has removed and forgotten the lease.
    if (!l.running || l.addr != m.ip || l.maskLen != len) return;
    if (fresh) swNetif_netif_add_addrv4(name, m.ip, len);
    uint32_t rec[4] = {0, m.ip, mask, m.gateway};
    swDhcpcProcessShmNOMutex(vid, name, DHCPC_OP_SET, rec);
    sys_route_default(m.gateway);
}

void l_leaseLost(const DhcpcIpMsgBody &m, const char *name, bool br, uint32_t vid) {
    if (m.ip == 0) return;
    const uint32_t len = swDhcpcMaskLen(m.mask);
    EventDefer events;  // published after the lock is given and the hook has run
    {
        std::lock_guard<std::mutex> g(l_ctl);
        if (br) swNetif_netif_del_addrv4(name, m.ip, len);
        sys_route_default(0);
        if (br && l_lease[vid].addr == m.ip) l_lease[vid].addr = l_lease[vid].maskLen = 0;
    }
    if (br && l_leaseLostHook) l_leaseLostHook(vid, m.ip);
}

void l_handle(const DhcpcIpMsgBody &body) {
    char name[sizeof body.name + 1] = {};
    memcpy(name, body.name, sizeof body.name);
    uint32_t vid = 0;
    const bool br = l_vidFromName(name, &vid);
    bool running;
    {
        std::lock_guard<std::mutex> g(l_ctl);
        if (br) {
            running = l_lease[vid].running;
        } else {
            running = false;
            for (const Lease &l : l_lease) running = running || l.running;
        }
    }
    if (!running) return;
    if (body.op == 1 && br) l_leaseObtained(body, name, vid);
    else if (body.op == 2) l_leaseLost(body, name, br, vid);
}

void *swDhcpIpTask(void *) {
    int q = msgget(DHCPC_MSG_KEY, IPC_CREAT | kIpcMode);
    if (q < 0) return nullptr;
    for (;;) {
        DhcpcIpMsg m{};
        // MSG_NOERROR: an oversized message is cut to the body and taken off
        // the queue instead of failing the receive for ever.
        ssize_t n = msgrcv(q, &m, sizeof m.body, 0, MSG_NOERROR);
        if (n < 0) {
            int err = errno;
            if (err == EINTR) continue;
            plat_sleep(1);
            if (err == EIDRM || err == EINVAL) {
                int again = msgget(DHCPC_MSG_KEY, IPC_CREAT | kIpcMode);
                if (again >= 0) q = again;
            }
            continue;
        }
        l_handle(m.body);
    }
    return nullptr;
}

}  // namespace

void dhcpc_test::handle(const DhcpcIpMsgBody &body) { l_handle(body); }

bool dhcpc_test::running(uint32_t vid) {
    std::lock_guard<std::mutex> g(l_ctl);
    return vid <= DHCPC_VID_MAX && l_lease[vid].running;
}

void dhcpc_test::setRunning(uint32_t vid, bool on) {
    std::lock_guard<std::mutex> g(l_ctl);
    l_lease[vid].running = on;
}

uint32_t dhcpc_test::remembered(uint32_t vid, uint32_t *maskLen) {
    std::lock_guard<std::mutex> g(l_ctl);
    if (maskLen) *maskLen = l_lease[vid].maskLen;
    return l_lease[vid].addr;
}

bool dhcpc_test::isClient(int pid, uint32_t vid) { return l_isClient(pid, vid); }

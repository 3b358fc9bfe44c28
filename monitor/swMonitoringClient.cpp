/*
 * Learns clients' addresses and host names from DHCP packets and merges them into the station
 * table read from the driver. A capture thread takes netlink messages, parses them and adds,
 * updates or deletes entries in the host table. A separate refresh rereads the stations, copies
 * the learnt data into their rows and drops hosts that are no longer associated. Queries then read
 * the refreshed rows or a copy of them. One mutex guards the tables, which must exist before the
 * capture thread starts.
 */
#include "monitor/swMonitoringClient.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "core/debugSwitch.h"
#include "core/palLock.h"
#include "pal/conv.h"
#include "pal/kmod.h"
#include "pal/pal.h"
#include "pal/product.h"
#include "wlan/swMssid.h"
#include "monitor/monitorDbg.h"

namespace {

constexpr int kDeviceProtocol = 23;
// A longer datagram is cut to this size by recvfrom, so the parser limits itself to the bytes that
// arrived.
constexpr size_t kRecvBytes = 1540;
constexpr size_t kNlHdr = 16;

uint32_t g_n = 0;  // capacity of every table
// Rows of the last refresh with the learnt addresses and names merged in. A refresh rewrites them
// in place, so they are read under g_mutex.
MssidStaTable *g_sta = nullptr;
MssidStaTable *g_lookup = nullptr;  // sw_get_SSID's own read
uint32_t g_hostCount = 0;
MonDhcpHost *g_hosts = nullptr;
// Guards both station tables, the host table and its count. The functions that work on the tables
// take it themselves, but l_removeAt and l_refreshedRow expect the caller to hold it.
PalMutex g_mutex = nullptr;

// Assembles network order byte by byte, so neither the host's byte order nor the alignment of p
// matters: 0x01 0x2C gives 300.
uint16_t be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A host name stays valid UTF-8: a byte that does not start or continue a
// well-formed sequence becomes '?'.
void l_cleanName(char *s) {
    auto *p = reinterpret_cast<unsigned char *>(s);
    for (size_t i = 0; p[i];) {
        const unsigned char c = p[i];
        // need is the number of continuation bytes, and 99 marks an invalid lead. 0xC0 and 0xC1
        // are refused because they could only start overlong forms, and leads above 0xF4 would
        // pass the end of Unicode. For 0xC3 0xA9 need is 1 and the loop moves on by two.
        size_t need = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 && c >= 0xC2 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 && c <= 0xF4 ? 3 : 99;
        bool ok = need != 99;
        // The terminating NUL fails the continuation test, so a sequence cut off at the end of the
        // name stops here without reading past the string.
        for (size_t k = 1; ok && k <= need; ++k) ok = (p[i + k] & 0xC0) == 0x80;
        if (!ok) {
            p[i++] = '?';
            continue;
        }
        i += need + 1;
    }
}

// Fills the gap with the last entry, so the table stays dense but its order changes. Needs i <
// g_hostCount and the mutex held. A loop that removes must look at index i again.
void l_removeAt(uint32_t i) {
    g_hosts[i] = g_hosts[g_hostCount - 1];
    std::memset(&g_hosts[g_hostCount - 1], 0, sizeof(MonDhcpHost));
    --g_hostCount;
}

void l_dump(const uint8_t *pkt, size_t len) {
    MON_DBG("Print packet:\r\n");
    for (size_t i = 0; i < len; ++i) {
        std::printf("0x%x ", pkt[i]);
        if ((i + 1) % 16 == 0) std::printf("\n");
    }
    std::printf("\n\n");
}

// Sizes every table for the largest possible number of stations over all radios. On failure the
// pointers go back to null, which is what the other functions test before they touch a table or
// the mutex.
bool l_makeTables() {
    g_n = uint32_t(getRadioMaxSta() * getRadioNum());
    if (g_n == 0) return false;
    g_sta = static_cast<MssidStaTable *>(pal_calloc(1, mssidStaTableBytes(int(g_n)), "monitoring"));
    g_lookup = static_cast<MssidStaTable *>(pal_calloc(1, mssidStaTableBytes(int(g_n)), "monitoring"));
    if (!g_sta || !g_lookup) {
        pal_free(g_sta);
        pal_free(g_lookup);
        g_sta = g_lookup = nullptr;
        return false;
    }
    g_hosts = static_cast<MonDhcpHost *>(pal_calloc(g_n, sizeof(MonDhcpHost), "monitoring"));
    if (!g_hosts) {
        pal_free(g_sta);
        pal_free(g_lookup);
        g_sta = g_lookup = nullptr;
        return false;
    }
    g_hostCount = 0;
    if (!g_mutex) g_mutex = pal_mutex_create("monitoringClient_mutex");  // a second start-up keeps it
    if (!g_mutex) {
        pal_free(g_sta);
        pal_free(g_lookup);
        pal_free(g_hosts);
        g_sta = g_lookup = nullptr;
        g_hosts = nullptr;
        return false;
    }
    return true;
}

}  // namespace

// The tables and mutex come first because the new thread may store a host as soon as it runs.
int swMonitoringClientInit() {
    if (!l_makeTables()) return -1;
    if (pal_thread_create("monitoring", 4096, 220, swMonitoringDHCPCapture, nullptr) == -1) return -1;
    return 0;
}

// Sends a bare netlink header with no payload. The process id in the port id field at offset 12
// tells the module where to send its packet copies.
int swMonitoringNotifyPidToKernelDHCP(int fd) {
    auto *buf = static_cast<uint8_t *>(std::calloc(1, kNlHdr));
    if (!buf) {
        MON_DBG("alloc mem fail\n\r\n");
        return -1;
    }
    const uint32_t len = kNlHdr, pid = uint32_t(getpid());
    std::memcpy(buf, &len, 4);  // type, flags and sequence 0
    std::memcpy(buf + 12, &pid, 4);
    const sockaddr_nl to = kmodAddress(kmodChannel("dhcp", kDeviceProtocol));
    const ssize_t n = sendto(fd, buf, kNlHdr, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    std::free(buf);
    if (n != ssize_t(kNlHdr)) {
        MON_DBG("send data to dhcp kernel from monitoring user space fail.\n\r\n");
        return -1;
    }
    return 0;
}

// Thread body. A failure during setup closes the socket and ends the thread; once the loop is
// reached it does not return.
void *swMonitoringDHCPCapture(void *) {
    const KmodChannel ch = kmodChannel("dhcp", kDeviceProtocol);
    const int fd = kmodSocket(ch, false);
    if (fd < 0) {
        MON_DBG("create monitoring net link socket failed\n\r\n");
        return nullptr;
    }
    sockaddr_nl self{};
    self.nl_family = AF_NETLINK;
    if (bind(fd, reinterpret_cast<sockaddr *>(&self), sizeof self) != 0) {
        MON_DBG("bind dhcp_fd socket failed\n\r\n");
        close(fd);
        return nullptr;
    }
    if (swMonitoringNotifyPidToKernelDHCP(fd) != 0) {
        MON_DBG("notify dhcp_fd socket failed\n\r\n");
        close(fd);
        return nullptr;
    }
    auto *buf = static_cast<uint8_t *>(std::malloc(kRecvBytes));
    if (!buf) {
        MON_DBG("malloc mem fail\r\n");
        close(fd);
        return nullptr;
    }
    for (;;) {
        // Clears what the previous, possibly longer, message left behind.
        std::memset(buf, 0, kRecvBytes);
        sockaddr_nl from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = recvfrom(fd, buf, kRecvBytes, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n <= 0) {
            MON_DBG("recvfrom error, len=%d\r\n", int(n));
            continue;
        }
        // Only the module speaks on this channel.
        if (from.nl_pid != ch.portId) continue;
        l_swMonitoringDHCPAnalysic(buf, size_t(n));
    }
}

// Checks the netlink, IP, UDP and BOOTP layers in turn, then walks the DHCP options. Only message
// types 3 (request) and 7 (release) change the host table.
void l_swMonitoringDHCPAnalysic(const uint8_t *msg, size_t received) {
    static const char *const self = "l_swMonitoringDHCPAnalysic";
    if (received < kNlHdr) return;
    uint32_t hlen;
    uint16_t type;
    std::memcpy(&hlen, msg, 4);
    std::memcpy(&type, msg + 4, 2);
    if (type != 1) {
        MON_DBG("netlink msg type(0x%x) error, drop pkt\r\n\r\n", type);
        return;
    }
    // The payload length is the smaller of what the header claims and what arrived. A header
    // claiming 2000 bytes in a 1540-byte read gives 1524, not 1984.
    size_t L = hlen >= kNlHdr ? hlen - kNlHdr : 0;
    if (L > received - kNlHdr) L = received - kNlHdr;
    const uint8_t *p = msg + kNlHdr;
    if (L < 1) return;
    // The low nibble counts 4-byte words: 0x45 gives 5 * 4 = 20.
    const size_t H = size_t(p[0] & 0x0F) * 4;
    // A header shorter than 20 bytes or no UDP is no DHCP packet; the cookie
    // must lie inside what was received.
    if (H < 20 || L < H + 248 || p[9] != 17) return;
    // The IP total length bounds the option walk, so trailing bytes beyond the packet are not read
    // as options.
    const size_t T = be16(p + 2);
    if (T > L) {
        std::printf("[%s]: packet length error.\n", self);
        return;
    }
    const uint16_t sport = be16(p + H), dport = be16(p + H + 2);
    if (!((sport == 67 && dport == 68) || (sport == 68 && dport == 67))) return;
    // What UDP carries after its own 8 bytes and the 236 fixed BOOTP bytes: cookie plus options. A
    // UDP length of 300 leaves 56.
    const uint16_t O = uint16_t(be16(p + H + 4) - 244);
    const uint8_t *bootp = p + H + 8;
    if (O < 4 || be32(bootp + 236) != 0x63825363) {
        std::printf("[%s]: No found dhcp opt Or check opt magic cookie failed.\n", self);
        return;
    }
    uint32_t requested = 0;
    int msgType = 0;
    char host[33] = {};
    const size_t E = T;
    for (size_t at = H + 248; at < E;) {
        const uint8_t code = p[at];
        if (code == 255) break;
        // Code 0 is padding, a single byte without a length field.
        if (code == 0) {
            ++at;
            continue;
        }
        // An option must end before E, because an end marker is expected after it. With E = 300,
        // an option at 290 with length 8 reaches 300 and stops the walk. Options read before that
        // point are still used.
        if (at + 1 >= E || at + 2 + p[at + 1] >= E) {
            std::printf("[%s]: Find wild pointer !!!!!!!!\n", self);
            l_dump(p, T);
            break;
        }
        const uint8_t olen = p[at + 1];
        const uint8_t *v = p + at + 2;
        if (code == 50 && olen == 4) requested = be32(v);
        else if (code == 53 && olen >= 1) msgType = v[0];
        else if (code == 12) std::memcpy(host, v, olen < 32 ? olen : 32);
        at += 2 + olen;
    }
    MON_DBG("dhcp type = %d\r\n", msgType);
    char mac[18];
    ether2str(bootp + 28, mac, 1);
    if (msgType == 3) {
        // The requested address (option 50) comes first, then the client address field, which a
        // renewing client fills instead, and last the IP source address. If all are zero the
        // update still runs, as the name may be new.
        uint32_t ip = requested;
        if (!ip) ip = be32(bootp + 12);
        if (!ip) ip = be32(p + 12);
        if (!ip) std::printf("[%s] DHCP_REQUEST ip is empty\n", self);
        // Cleaning comes after the cut to 32 bytes, so a character split by the cut is replaced
        // too.
        l_cleanName(host);
        l_swMonitoringDhcpHostUpdate(mac, ip, host);
        l_swMonitoringClientShowDhcpInfo();
    } else if (msgType == 7) {
        l_swMonitoringDhcpHostDel(mac);
    }
}

// Updates the entry with this MAC or appends one. A zero address or an empty name leaves the
// stored value alone, so a sparse request does not erase what an earlier one taught.
void l_swMonitoringDhcpHostUpdate(const char *macText, uint32_t ip, const char *hostName) {
    if (!g_hosts || !macText || !hostName) return;
    PalLock lock(g_mutex);
    for (uint32_t i = 0; i < g_hostCount; ++i) {
        if (std::strncmp(g_hosts[i].mac, macText, 18) != 0) continue;
        if (ip) g_hosts[i].ip = ip;
        if (*hostName) {
            std::memset(g_hosts[i].hostName, 0, sizeof g_hosts[i].hostName);
            std::strncpy(g_hosts[i].hostName, hostName, 32);
        }
        return;
    }
    // With a full table a new client is ignored until a release or a refresh frees an entry. A
    // client with neither address nor name is not worth one.
    if (g_hostCount >= g_n || (!ip && !*hostName)) return;
    MonDhcpHost &h = g_hosts[g_hostCount];
    std::memset(&h, 0, sizeof h);
    std::strncpy(h.mac, macText, 17);
    h.ip = ip;
    std::strncpy(h.hostName, hostName, 32);
    // The refresh matches stations by these bytes, not by the text.
    if (str2ether(h.mac, h.macBytes) != 0) std::memset(h.macBytes, 0, 6);
    ++g_hostCount;
}

void l_swMonitoringDhcpHostDel(const char *macText) {
    if (!g_hosts || !macText) return;
    PalLock lock(g_mutex);
    for (uint32_t i = 0; i < g_hostCount; ++i)
        if (std::strncmp(g_hosts[i].mac, macText, 18) == 0) {
            l_removeAt(i);
            return;
        }
}

void l_swMonitoringClientShowDhcpInfo() {
    if (!debugMonitoring || !g_hosts) return;
    PalLock lock(g_mutex);
    for (uint32_t i = 0; i < g_hostCount; ++i) {
        const uint32_t a = g_hosts[i].ip;
        // The address is in host order, so the top byte prints first: 0xC0A80105 shows as
        // 192.168.1.5.
        std::printf("%d\t%s\t%d.%d.%d.%d\t%s\r\n", int(i + 1), g_hosts[i].mac, int(a >> 24), int(a >> 16 & 0xFF),
                    int(a >> 8 & 0xFF), int(a & 0xFF), g_hosts[i].hostName);
    }
}

// Rebuilds the station table under the mutex. If the read fails the table is left empty rather
// than half filled, and the learnt hosts are kept for the next pass.
void swMonitoringClientRefresh() {
    if (!g_sta) return;
    PalLock lock(g_mutex);
    std::memset(g_sta, 0, mssidStaTableBytes(int(g_n)));
    if (swMssidGetStaTable(g_sta, int(g_n)) != 0) {
        std::memset(g_sta, 0, mssidStaTableBytes(int(g_n)));
        return;
    }
    const uint32_t rows = g_sta->count < g_n ? g_sta->count : g_n;
    for (uint32_t i = 0; i < g_hostCount;) {
        WlanStaInfo *row = nullptr;
        for (uint32_t r = 0; r < rows && !row; ++r)
            if (std::memcmp(g_sta->rows[r].mac, g_hosts[i].macBytes, 6) == 0) row = &g_sta->rows[r];
        // A host without a station row is forgotten, and its address and name return only with a
        // later DHCP request.
        if (!row) {
            l_removeAt(i);  // the former last entry is looked at next
            continue;
        }
        row->ipAddr = g_hosts[i].ip;
        std::memcpy(row->hostName, g_hosts[i].hostName, 32);
        row->hostName[32] = 0;
        ++i;
    }
}

namespace {

// The client's row of the last refresh when it is its only one there and the
// driver still has it on that interface: one request instead of every
// SSID's station list.
const WlanStaInfo *l_refreshedRow(const uint8_t *mac) {
    if (!g_sta) return nullptr;
    const uint32_t rows = g_sta->count < g_n ? g_sta->count : g_n;
    const WlanStaInfo *found = nullptr;
    for (uint32_t r = 0; r < rows; ++r) {
        if (std::memcmp(g_sta->rows[r].mac, mac, 6) != 0) continue;
        if (found) return nullptr;  // on two BSSes: the full read decides
        found = &g_sta->rows[r];
    }
    return found && swMssidStaAssociated(found->ifname, mac) == 1 ? found : nullptr;
}

}  // namespace

int sw_get_SSID(const uint8_t *mac, char *ssid, char *ifName) {
    if (!mac || !ssid || !ifName || !g_lookup) return -1;
    PalLock lock(g_mutex);
    if (const WlanStaInfo *row = l_refreshedRow(mac)) {
        std::memcpy(ssid, row->essid, 33);
        std::memcpy(ifName, row->ifname, 16);
        return 0;
    }
    // Read into a table of its own: the merged rows of the last refresh stay
    // for the client lists.
    std::memset(g_lookup, 0, mssidStaTableBytes(int(g_n)));
    // This read runs with the mutex held, so refreshes and DHCP updates wait for it.
    if (swMssidGetStaTable(g_lookup, int(g_n)) != 0) return -1;
    const uint32_t rows = g_lookup->count < g_n ? g_lookup->count : g_n;
    const WlanStaInfo *chosen = nullptr;
    for (uint32_t r = 0; r < rows; ++r) {
        const WlanStaInfo &row = g_lookup->rows[r];
        if (std::memcmp(row.mac, mac, 6) != 0) continue;
        // The shortest association time is the newest association: of rows with 300 and 40
        // seconds, the second wins. On equal times the later row is taken.
        if (!chosen || chosen->assocTime == 0 || row.assocTime <= chosen->assocTime) chosen = &row;
    }
    if (!chosen) {
        MON_DBG("not found count=%d\n\r\n", int(rows));
        return -1;
    }
    std::memcpy(ssid, chosen->essid, 33);
    std::memcpy(ifName, chosen->ifname, 16);
    return 0;
}

int swMonitoringClientStations(std::vector<WlanStaInfo> &rows) {
    rows.clear();
    if (!g_sta) return -1;
    PalLock lock(g_mutex);
    const uint32_t n = g_sta->count < g_n ? g_sta->count : g_n;
    // The caller gets its own copy and can work on it after the mutex is released.
    rows.assign(g_sta->rows, g_sta->rows + n);
    return 0;
}

namespace swMonitoringClient_test {
std::vector<MonDhcpHost> hosts() {
    if (!g_hosts) return {};
    PalLock lock(g_mutex);
    return std::vector<MonDhcpHost>(g_hosts, g_hosts + g_hostCount);
}
bool initTables() { return g_sta || l_makeTables(); }
// Empties the contents but keeps the allocations and the mutex, so the tables remain usable.
void reset() {
    if (!g_hosts) return;
    PalLock lock(g_mutex);
    std::memset(g_hosts, 0, sizeof(MonDhcpHost) * g_n);
    g_hostCount = 0;
    std::memset(g_sta, 0, mssidStaTableBytes(int(g_n)));
}
}  // namespace swMonitoringClient_test

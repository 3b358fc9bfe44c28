/*
 * Serves the factory protocol over UDP on one thread. rvmpEntry receives a datagram,
 * RvmpPktInterfaceFunction picks the path by its version byte, and the reply goes back to the
 * sender's address. Version 1 goes straight to its command switch; version 2 passes the client
 * check, the key set-up, decoding, the command table and encoding. The client slot, times and key
 * are shared under g_lock, which the helpers take themselves, so they must not be called with it
 * held. swRvmpdInit has to set up the socket and the buffers before it starts the thread.
 */
#include "platform/swRvmp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "core/logCodes.h"
#include "core/md5.h"
#include "pal/crypto.h"
#include "pal/pal.h"
#include "pal/product.h"
#include "platform/adWlanFrame.h"

#define RVMP_DBG(fmt, ...) AP_DEBUG(stdout, debugRvmp, "<rvmp>[debug]%s(): %d  -> ", fmt __VA_OPT__(, ) __VA_ARGS__)

namespace {

// Also the stop signal: rvmpEntry leaves its loop when it finds -1 here.
std::atomic<int> g_sock{-1};
std::vector<uint8_t> g_recv, g_reply;
std::atomic<int> g_testMode{1};
std::atomic<bool> g_v1WritesOpen{false};

// Session and key: touched by the protocol thread, and by the cancel command
// on it; the lock keeps tests and the thread apart.
std::mutex g_lock;
// Sixteen bytes hold the longest dotted IPv4 address, 15 characters, and its NUL. An empty string
// means the session is free.
char g_client[16] = "";
uint64_t g_start = 0, g_lastPacket = 0;
uint8_t g_key[8];
std::string g_keyWords;  // the credential words the key was made from

uint64_t monotonicSeconds() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec);
}
uint64_t (*g_uptime)() = monotonicSeconds;

std::string credentialWords() { return product::value("rvmp_word1") + product::value("rvmp_word2"); }

// Reads nothing but the header, which travels unencrypted, so it also works for a packet that did
// not decode. The request must hold at least 28 bytes. The digest field is still the request's
// here; rvmp_enCode replaces it.
int replyHeaderOnly(const uint8_t *request, uint8_t *plain, uint8_t info) {
    std::memcpy(plain, request, kRvmpV2Header);
    plain[2] = 2;
    plain[3] = info;
    rvmpSetLength(plain, 0);
    return 0;
}

}  // namespace

uint32_t rvmpGetLength(const uint8_t *h) {
    // The casts come before the shifts because a byte of 0x80 or more, shifted by 24 as an int,
    // would reach the sign bit. The bytes 00 00 01 2C give 300.
    return static_cast<uint32_t>(h[4]) << 24 | static_cast<uint32_t>(h[5]) << 16 | h[6] << 8 | h[7];
}

void rvmpSetLength(uint8_t *h, uint32_t n) {
    h[4] = static_cast<uint8_t>(n >> 24);
    h[5] = static_cast<uint8_t>(n >> 16);
    h[6] = static_cast<uint8_t>(n >> 8);
    h[7] = static_cast<uint8_t>(n);
}

int rvmpGetTestMode() { return g_testMode.load(); }
void rvmpSetTestMode(int mode) { g_testMode = mode; }
void rvmpSetV1WritesOpen(bool open) { g_v1WritesOpen = open; }
bool rvmpV1WritesOpen() { return g_v1WritesOpen.load(); }

uint64_t rvmpSecondsSinceStart() {
    std::lock_guard<std::mutex> g(g_lock);
    return g_uptime() - g_start;
}

void rvmpClearClient() {
    std::lock_guard<std::mutex> g(g_lock);
    g_client[0] = '\0';
}

// 0 when the sender may use the session; the slot is taken only once a
// packet of it decodes.
int rvmpCheckClient(const char *sender) {
    std::lock_guard<std::mutex> g(g_lock);
    return g_client[0] == '\0' || std::strncmp(g_client, sender, sizeof g_client) == 0 ? 0 : 1;
}

void rvmpRefreshSession() {
    std::lock_guard<std::mutex> g(g_lock);
    g_lastPacket = g_uptime();
}

int rvmpSetKey() {
    const std::string words = credentialWords();
    std::lock_guard<std::mutex> g(g_lock);
    // The key is derived again only when the words have changed. restart() clears the remembered
    // words, so the first packet after it hashes them anew.
    if (g_keyWords == words && !words.empty()) return 0;
    uint8_t digest[16];
    md5_digest(digest, words.data(), words.size());
    // DES takes eight bytes, so the first half of the 16-byte MD5 digest is the key.
    std::memcpy(g_key, digest, sizeof g_key);
    g_keyWords = words;
    return 0;
}

void rvmpHexDump(const uint8_t *data, size_t length) {
    if (!debugRvmp.load(std::memory_order_relaxed)) return;
    for (size_t i = 0; i < length; ++i) {
        // Sixteen bytes to a row, with a wider gap after the eighth.
        std::printf("%02x ", data[i]);
        if (i % 16 == 7) std::printf("  ");
        if (i % 16 == 15) std::printf("\n");
    }
    std::printf("\n");
}

int rvmp_deCode(const uint8_t *packet, size_t length, uint8_t *plain, size_t capacity) {
    // The extra byte is for the NUL after the data. This check also keeps the subtractions below
    // from going under zero.
    if (length < kRvmpV2Header || capacity < kRvmpV2Header + 1) return -1;
    std::memset(plain, 0, capacity);
    std::memcpy(plain, packet, kRvmpV2Header);
    // A 44-byte packet can carry at most 16 data bytes, so a claimed 24 is refused, and so is 12
    // because it is not a multiple of 8.
    const uint32_t l = rvmpGetLength(plain);
    // The data must be in the datagram and fit the buffer; DES takes whole blocks.
    if (l > length - kRvmpV2Header || l > capacity - kRvmpV2Header - 1 || l % 8 != 0) return -1;
    // The key is copied under the lock so that the decryption can run without holding it.
    uint8_t key[8];
    {
        std::lock_guard<std::mutex> g(g_lock);
        std::memcpy(key, g_key, sizeof key);
    }
    int d = l == 0 ? 0 : des_min_do(packet + kRvmpV2Header, static_cast<int>(l), plain + kRvmpV2Header,
                                    static_cast<int>(capacity - kRvmpV2Header - 1), key, 0);
    if (d < 0) return -1;
    // The digest covers the header with its own field zeroed, followed by the decrypted data. The
    // field is therefore saved, cleared for the hash and put back. A wrong key also shows up here
    // as a mismatch; plain then still holds the decrypted bytes, so callers must go by the result.
    uint8_t saved[16];
    std::memcpy(saved, plain + 12, 16);
    std::memset(plain + 12, 0, 16);
    uint8_t digest[16];
    md5_digest(digest, plain, kRvmpV2Header + static_cast<size_t>(d));
    std::memcpy(plain + 12, saved, 16);
    if (std::memcmp(digest, saved, 16) != 0) return -1;
    plain[kRvmpV2Header + l] = '\0';
    return 0;
}

// Changes the caller's plain buffer: it gets the padding, the padded length and the digest. The
// buffer must have room for the data rounded up to a whole block.
int rvmp_enCode(uint8_t *plain, uint8_t *out, size_t capacity) {
    std::memset(plain + 12, 0, 16);
    const uint32_t l = rvmpGetLength(plain);
    // Rounds up to the DES block: 41 becomes 48, 48 stays 48 and 0 stays 0.
    const uint32_t padded = (l + 7) / 8 * 8;
    if (kRvmpV2Header + padded > capacity || kRvmpV2Header + padded > kRvmpBufSize) return -1;
    // Padding and length come before the digest because the receiver hashes the padded data and
    // the padded length. The header is copied to out only after the digest is in it.
    std::memset(plain + kRvmpV2Header + l, 0, padded - l);
    rvmpSetLength(plain, padded);
    uint8_t digest[16];
    md5_digest(digest, plain, kRvmpV2Header + padded);
    std::memcpy(plain + 12, digest, 16);
    std::memcpy(out, plain, kRvmpV2Header);
    uint8_t key[8];
    {
        std::lock_guard<std::mutex> g(g_lock);
        std::memcpy(key, g_key, sizeof key);
    }
    // Only the data are encrypted. A header-only reply skips DES and so does not depend on the
    // key.
    int e = padded == 0 ? 0 : des_min_do(plain + kRvmpV2Header, static_cast<int>(padded), out + kRvmpV2Header,
                                         static_cast<int>(capacity - kRvmpV2Header), key, 1);
    if (e < 0) return -1;
    return static_cast<int>(kRvmpV2Header) + e;
}

int rvmp_versionTwoOpt(const uint8_t *request, size_t length, uint8_t *reply, const char *sender) {
    static thread_local std::vector<uint8_t> plain(kRvmpBufSize + 1), answer(kRvmpBufSize);
    if (rvmp_deCode(request, length, plain.data(), plain.size()) != 0) {
        // Nothing of the session changes for a packet that does not decode.
        RVMP_DBG("RVMP: packet does not decode.\r\n\r\n");
        // answer may still hold an earlier reply, but the length of 0 set here keeps those bytes
        // out of the packet.
        replyHeaderOnly(request, answer.data(), RVMP_UNDECODABLE);
        return rvmp_enCode(answer.data(), reply, kRvmpBufSize);
    }
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (g_client[0] == '\0') std::snprintf(g_client, sizeof g_client, "%s", sender);
    }
    // Takes g_lock itself, which is why the block above ends first: std::mutex is not recursive
    // and a second lock on the same thread would hang it.
    rvmpRefreshSession();
    const uint8_t type = plain[1];
    if (type == 3) {
        // Cleared so that bytes a command does not write cannot carry over from an earlier reply.
        std::memset(answer.data(), 0, answer.size());
        specialCmdOpt(plain.data(), answer.data());
        return rvmp_enCode(answer.data(), reply, kRvmpBufSize);
    }
    // Keeps the session alive without a reply.
    if (type == 4) {
        rvmpRefreshSession();
        return 0;
    }
    RVMP_DBG("RVMP: Recive unknow packet, no reply. \r\n\r\n");
    return 0;
}

int RvmpPktInterfaceFunction(const uint8_t *request, size_t length, uint8_t *reply, const char *sender) {
    if (!request || length == 0 || !reply || !sender || !*sender) return 0;
    const uint8_t version = request[0];
    // Version 1 uses neither the client slot nor the key, so it is answered while another tool
    // holds the session.
    if (version == 1) return rvmp_versionOneOpt(request, length, reply);
    if (version != 2) {
        std::memset(reply, 0, kRvmpV1Header);
        reply[3] = RVMP_BAD_VERSION;
        return static_cast<int>(kRvmpV1Header);
    }
    // A datagram shorter than its header is not read past its end.
    if (length < kRvmpV2Header) return 0;
    // Checked before any decoding, so a second tool is told RVMP_OTHER_USER and the holder's idle
    // time is not extended. The reply has no data, so it can be encoded before rvmpSetKey has run.
    if (rvmpCheckClient(sender) != 0) {
        static thread_local std::vector<uint8_t> answer(kRvmpBufSize);
        replyHeaderOnly(request, answer.data(), RVMP_OTHER_USER);
        RVMP_DBG("WARNING: Another user.\r\n\r\n");
        return rvmp_enCode(answer.data(), reply, kRvmpBufSize);
    }
    // Runs for each admitted version 2 packet, so changed credential words take effect without a
    // restart of the thread.
    rvmpSetKey();
    return rvmp_versionTwoOpt(request, length, reply, sender);
}

int createUdpSock() {
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // SO_REUSEADDR has to be set before bind to have an effect on it. The caller owns the returned
    // socket.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kRvmpPort);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

void *rvmpEntry(void *) {
    rvmp_test::restart();
    for (;;) {
        // Loaded again on each round. The select timeout of two seconds limits how long an idle
        // loop takes to notice that swRvmpdExit has set it to -1.
        const int s = g_sock.load();
        if (s < 0) break;
        {
            std::lock_guard<std::mutex> g(g_lock);
            const uint64_t now = g_uptime();
            // Frees the session after 60 seconds without a decoded version 2 packet: last seen at
            // 100, it is released in the first round at 160 or later.
            if (now - g_lastPacket >= 60) {
                g_client[0] = '\0';
                g_lastPacket = now;
            }
        }
        fd_set rd;
        FD_ZERO(&rd);
        FD_SET(s, &rd);
        struct timeval tv {2, 0};
        const int n = select(s + 1, &rd, nullptr, nullptr, &tv);
        if (n == 0) continue;
        if (n < 0) {
            // A signal is no reason to end the protocol.
            if (errno == EINTR) continue;
            std::printf("RVMP: Select error, RVMP quit. \r\n");
            shutdown(s, SHUT_RDWR);
            close(s);
            g_sock = -1;
            break;
        }
        std::memset(g_recv.data(), 0, g_recv.size());
        // Version 1 replies rely on this clearing, since some state a length without writing the
        // data.
        std::memset(g_reply.data(), 0, g_reply.size());
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = recvfrom(s, g_recv.data(), g_recv.size(), 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (got <= 0 || from.sin_family != AF_INET) continue;
        char sender[INET_ADDRSTRLEN] = "";
        if (!inet_ntop(AF_INET, &from.sin_addr, sender, sizeof sender) || !*sender) continue;
        const int length = RvmpPktInterfaceFunction(g_recv.data(), static_cast<size_t>(got), g_reply.data(), sender);
        if (length <= 0 || static_cast<size_t>(length) > g_reply.size()) continue;
        const ssize_t sent = sendto(s, g_reply.data(), static_cast<size_t>(length), 0, reinterpret_cast<sockaddr *>(&from),
                                    fromLength);
        if (sent != length) {
            logEvent<LOG_RVMP_FAIL_RESPONSE_CONTENT>();
            RVMP_DBG("RVMP: send failed.\r\n\r\n");
            continue;
        }
        logEvent<LOG_RVMP_RESPONSED_CONTENT>();
        // Looks for a version 1 reply of type 6 with info 0, and only after it has been sent.
        if (g_reply[0] == 1 && g_reply[1] == 6 && g_reply[3] == 0)
            std::printf("*************rvmp mock afterConfigMAC*****************\n");
    }
    return nullptr;
}

int swRvmpdInit() {
    // Set before the thread exists, so the first packet already sees it. The calibration flag
    // below is read once here; a later change of it has no effect until the next init.
    g_testMode = 1;
    // Version-1 tools change product data only on a device in calibration mode.
    rvmpSetV1WritesOpen(adWlanRfTestFlagGet() != 1);
    const int s = createUdpSock();
    if (s < 0) {
        logEvent<LOG_RVMP_FAIL_INIT_UDP_SOCKET>();
        return -1;
    }
    // Must come before the thread starts, or rvmpEntry would find -1 and end at once. The buffers
    // are sized first for the same reason: recvfrom uses g_recv.size() as its limit.
    g_sock = s;
    logEvent<LOG_RVMP_INIT_UDP_SOCKET>();
    try {
        g_recv.assign(kRvmpBufSize, 0);
        g_reply.assign(kRvmpBufSize, 0);
    } catch (...) {
        return -1;
    }
    if (pal_thread_create("rvmp", 4096, 220, rvmpEntry, nullptr) < 0) {
        logEvent<LOG_RVMP_FIALED_CREAT_THREAD>();
        return -1;
    }
    logEvent<LOG_RVMP_INIT_OK>();
    return 0;
}

void swRvmpdExit() {
    // The exchange hands the socket to one caller only, so a repeated call finds -1 and closes
    // nothing.
    const int s = g_sock.exchange(-1);
    if (s >= 0) {
        shutdown(s, SHUT_RDWR);
        close(s);
    }
}

namespace rvmp_test {
void setUptime(uint64_t (*fn)()) {
    std::lock_guard<std::mutex> g(g_lock);
    g_uptime = fn ? fn : monotonicSeconds;
}
// Not only for tests: rvmpEntry calls it on entry, which sets the start time that
// rvmpSecondsSinceStart counts from.
void restart() {
    std::lock_guard<std::mutex> g(g_lock);
    g_client[0] = '\0';
    g_keyWords.clear();
    g_start = g_lastPacket = g_uptime();
}
void key(uint8_t out[8]) {
    // Called before the lock is taken because it locks the same mutex.
    rvmpSetKey();
    std::lock_guard<std::mutex> g(g_lock);
    std::memcpy(out, g_key, 8);
}
}  // namespace rvmp_test

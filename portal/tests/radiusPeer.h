// A scripted RADIUS server on the loopback for what a real one will not
// send: silence, wrong secrets and identifiers, trailing bytes, broken
// attributes, late replies.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/md5.h"

namespace radius_peer {

using Bytes = std::vector<uint8_t>;

struct Datagram {
    Bytes data;
    sockaddr_in from;
};

class Peer {
public:
    Peer() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        getsockname(fd_, reinterpret_cast<sockaddr *>(&sa), &len);
        port_ = ntohs(sa.sin_port);
    }
    ~Peer() { close(fd_); }
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;
    uint16_t port() const { return port_; }
    int fd() const { return fd_; }

    // Every datagram that arrived within the wait.
    std::vector<Datagram> receive(int waitMs = 200) {
        std::vector<Datagram> got;
        pollfd p{fd_, POLLIN, 0};
        while (poll(&p, 1, got.empty() ? waitMs : 0) > 0) {
            Datagram d{Bytes(4096), {}};
            socklen_t len = sizeof d.from;
            ssize_t n = recvfrom(fd_, d.data.data(), d.data.size(), 0, reinterpret_cast<sockaddr *>(&d.from), &len);
            if (n < 0) break;
            d.data.resize(size_t(n));
            got.push_back(std::move(d));
        }
        return got;
    }
    void send(const Bytes &b, const sockaddr_in &to) const {
        sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A reply to a request: code, the request's identifier and authenticator,
// signed with the secret. Attributes are raw bytes after the header.
inline Bytes reply(const Bytes &request, uint8_t code, const std::string &secret, const Bytes &attrs = {}) {
    const size_t len = 20 + attrs.size();
    Bytes r(len);
    r[0] = code;
    r[1] = request[1];
    r[2] = uint8_t(len >> 8);
    r[3] = uint8_t(len);
    std::copy(attrs.begin(), attrs.end(), r.begin() + 20);
    // The signed bytes are the reply with the request's authenticator in it.
    Bytes in(r);
    std::copy(request.begin() + 4, request.begin() + 20, in.begin() + 4);
    in.insert(in.end(), secret.begin(), secret.end());
    md5_digest(r.data() + 4, in.data(), in.size());
    return r;
}

// The attributes of a datagram as (type, value) pairs.
inline std::vector<std::pair<int, Bytes>> attributes(const Bytes &m) {
    std::vector<std::pair<int, Bytes>> out;
    for (size_t p = 20; p + 2 <= m.size() && m[p + 1] >= 2 && p + m[p + 1] <= m.size(); p += m[p + 1])
        out.emplace_back(m[p], Bytes(m.begin() + long(p) + 2, m.begin() + long(p) + m[p + 1]));
    return out;
}

// RFC 2865 5.2 in reverse.
inline std::string unhide(const Bytes &hidden, const std::string &secret, const uint8_t *authenticator) {
    std::string out;
    const uint8_t *prev = authenticator;
    for (size_t off = 0; off + 16 <= hidden.size(); off += 16) {
        Bytes in(secret.begin(), secret.end());
        in.insert(in.end(), prev, prev + 16);
        uint8_t b[16];
        md5_digest(b, in.data(), in.size());
        for (int i = 0; i < 16; ++i) out.push_back(char(hidden[off + i] ^ b[i]));
        prev = hidden.data() + off;
    }
    return out.substr(0, out.find('\0'));
}

}  // namespace radius_peer

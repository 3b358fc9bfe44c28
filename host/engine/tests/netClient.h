// Loopback clients of the engine's front-end tests.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace net_client {

// from: the client's own loopback address ("127.0.0.2" counts as another
// client address than the device's own 127.0.0.1).
inline int connectTo(int port, const char *from = nullptr) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0 && from) {
        sockaddr_in b{};
        b.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &b.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&b), sizeof b) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

// A loopback port that was free a moment ago.
inline int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

inline void sendAll(int fd, const std::string &s) { (void)!::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

// Until the peer closes, or timeoutMs passes without a byte.
inline std::string readAll(int fd, int timeoutMs = 5000) {
    std::string out;
    char buf[8192];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// Reads until the text has arrived (true) or the peer closed or went quiet.
inline bool readUntil(int fd, const std::string &text, std::string &out, int timeoutMs = 5000) {
    char buf[8192];
    while (out.find(text) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        out.append(buf, static_cast<size_t>(n));
    }
    return true;
}

// One HTTP/1.1 request with Connection: close; the whole reply.
inline std::string http(int port, const std::string &method, const std::string &path, const std::string &body = "",
                        const std::string &type = "application/x-www-form-urlencoded") {
    int fd = connectTo(port);
    if (fd < 0) return "";
    std::string req = method + " " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
    if (!body.empty() || method == "POST")
        req += "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    sendAll(fd, req + "\r\n" + body);
    std::string r = readAll(fd);
    ::close(fd);
    return r;
}

inline int status(const std::string &reply) { return reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0; }
inline std::string body(const std::string &reply) {
    size_t p = reply.find("\r\n\r\n");
    return p == std::string::npos ? "" : reply.substr(p + 4);
}

}  // namespace net_client

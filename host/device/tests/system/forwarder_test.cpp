// The host's port forwarder (host/tools/apforward) between two loopback
// sockets of the test's own network namespace: a connection that one side
// half-closes is carried to its end without spinning, and closed once the
// other side is done or silent. Needs root (it enters a network namespace).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "testdir.h"

namespace {

int l_listen(int *port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return -1;
    *port = ntohs(a.sin_port);
    return fd;
}

int l_connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 ? fd : -1;
}

std::string l_readAll(int fd, int ms) {
    std::string out;
    char buf[1024];
    for (pollfd p{fd, POLLIN, 0}; ::poll(&p, 1, ms) > 0;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// CPU time of a process in clock ticks (user + system).
long l_cpuTicks(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::istringstream in(s.substr(s.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && in >> field; i++)
        if (i == 14 || i == 15) ticks += std::atol(field.c_str());
    return ticks;
}

class Forwarder : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "entering a network namespace needs root";
        server_ = l_listen(&inner_);
        ASSERT_GE(server_, 0);
        const char *bin = std::getenv("AP_BINARY_DIR");
        const std::string tool = std::string(bin ? bin : ".") + "/tools/apforward";
        const std::string out = dir_ / "ports";
        pid_ = fork();
        if (pid_ == 0) {
            setenv("AP_FORWARD_HALF_CLOSED_MS", "1000", 1);
            const std::string self = std::to_string(getppid()), map = "echo=" + std::to_string(inner_);
            execl(tool.c_str(), "apforward", "--pid", self.c_str(), "--out", out.c_str(), "--map", map.c_str(), nullptr);
            _exit(127);
        }
        for (int i = 0; i < 100 && outer_ <= 0; i++) {
            std::ifstream f(out);
            std::string name, addr;
            f >> name >> addr >> outer_;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_GT(outer_, 0) << "the forwarder did not start";
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (server_ >= 0) ::close(server_);
    }
    TestDir dir_;
    int server_ = -1, inner_ = 0, outer_ = 0;
    pid_t pid_ = -1;
};

TEST_F(Forwarder, AHalfClosedConnectionIsCarriedToItsEndWithoutSpinning) {
    // The client sends a request and ends its side; the server answers and
    // closes: the answer arrives whole, then the end.
    int client = l_connect(outer_);
    ASSERT_GE(client, 0);
    ::send(client, "ping", 4, MSG_NOSIGNAL);
    ::shutdown(client, SHUT_WR);
    int peer = ::accept(server_, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    EXPECT_EQ(l_readAll(peer, 2000), "ping") << "the request, then its end";
    ::send(peer, "pong", 4, MSG_NOSIGNAL);
    ::close(peer);
    EXPECT_EQ(l_readAll(client, 2000), "pong");
    ::close(client);

    // A client that has gone while the server still holds its side and
    // answers into the void: the hang-up the client's socket then reports is
    // no reason to spin, and both sides are closed soon after.
    client = l_connect(outer_);
    ::send(client, "x", 1, MSG_NOSIGNAL);
    ::close(client);
    peer = ::accept(server_, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    EXPECT_EQ(l_readAll(peer, 2000), "x");
    ::send(peer, "late", 4, MSG_NOSIGNAL);
    const long before = l_cpuTicks(pid_);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_LE(l_cpuTicks(pid_) - before, 5) << "the forwarder spins on the closed side";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ssize_t sent = 0;
    for (int i = 0; i < 3 && sent >= 0; i++) {
        sent = ::send(peer, "y", 1, MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_LT(sent, 0) << "the forwarder closed the server's side";
    ::close(peer);
}

}  // namespace

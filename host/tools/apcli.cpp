// Runs CLI lines against the virtual access point's CLI in batch mode and
// prints their output: the console line (a Unix socket) or a telnet (vty)
// line. Exit status 0 when every line succeeded, 1 when one failed, 2 when
// the CLI could not be reached or refused the login.
//   apcli (--console PATH | --port P [--host 127.0.0.1]) [--user U] [--password W]
//         [--enable-password W] [--no-enable] [--yes | --answer W] [--wait S] [--stop-on-error] [-c LINE]...
// The login's user and password, when the line asks, come from --user and
// --password or $AP_CLI_USER and $AP_CLI_PASSWORD; the enable password from
// --enable-password or $AP_CLI_ENABLE_PASSWORD.
// A daemon that is still starting refuses every session: it is asked again
// for up to --wait seconds (default 60; 0 asks once).
// --yes answers "y" to the questions commands ask (else they get an empty
// answer, which is no); --answer gives them that word instead (a choice).
// Without -c the lines come from standard input.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

namespace {

int g_fd = -1;
unsigned char g_buf[4096];
size_t g_pos = 0, g_len = 0;
int g_state = 0;
std::string g_answer;  // to questions other than the login's
bool g_stopAtFailure = false;  // a script's later lines may depend on a failed one
std::string g_closedWith;  // what the CLI said before it closed
constexpr const char *kStarting = "% The system is starting";

int getByte() {
    for (;;) {
        if (g_pos == g_len) {
            ssize_t n = ::recv(g_fd, g_buf, sizeof g_buf, 0);
            if (n <= 0) return -1;
            g_pos = 0;
            g_len = static_cast<size_t>(n);
        }
        unsigned char c = g_buf[g_pos++];
        switch (g_state) {
        case 0:
            if (c == 255) {
                g_state = 1;
                continue;
            }
            return c;
        case 1:
            if (c == 255) {
                g_state = 0;
                return c;
            }
            g_state = (c >= 251 && c <= 254) ? 2 : (c == 250 ? 3 : 0);
            continue;
        case 2: g_state = 0; continue;
        case 3: if (c == 255) g_state = 4; continue;
        case 4: g_state = c == 240 ? 0 : 3; continue;
        }
    }
}

bool sendLine(const std::string &s) {
    std::string l = s + "\n";
    return ::send(g_fd, l.data(), l.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(l.size());
}

// Output of one line until its result; answers the session's questions.
bool runOne(const std::string &user, const std::string &password, bool print, int *rc) {
    // A login or enable prompt is answered once: asked again, the words were
    // refused, and trying them again would only wait for the same answer.
    bool askedUser = false, askedPassword = false;
    std::string text;
    for (;;) {
        int b = getByte();
        if (b < 0) {
            g_closedWith = text;
            return false;
        }
        if (b != 0) {
            text += static_cast<char>(b);
            continue;
        }
        std::string tail;
        for (int c; (c = getByte()) >= 0 && c != '\n';) tail += static_cast<char>(c);
        if (tail == "?") {
            auto ends = [&text](const char *s) {
                size_t n = std::strlen(s);
                return text.size() >= n && text.compare(text.size() - n, n, s) == 0;
            };
            bool &asked = ends("Username: ") ? askedUser : askedPassword;
            if (ends("Username: ") || ends("Password: ")) {
                if (asked) {
                    g_closedWith = text;
                    return false;
                }
                asked = true;
                sendLine(ends("Username: ") ? user : password);
            } else {
                sendLine(g_answer);
            }
            continue;
        }
        if (print) std::fwrite(text.data(), 1, text.size(), stdout);
        *rc = std::atoi(tail.c_str());
        return true;
    }
}

// One session: 0, 1 or 2 as the program exits, 3 when the daemon is still
// starting (nothing ran).
struct Where {
    std::string host, console;
    int port;
};

int session(const Where &w, const std::string &user, const std::string &password, const std::string &enablePassword,
            bool enable, const std::vector<std::string> &lines) {
    g_pos = g_len = 0;
    g_state = 0;
    g_closedWith.clear();
    if (!w.console.empty()) {
        g_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un u{};
        u.sun_family = AF_UNIX;
        if (w.console.size() >= sizeof u.sun_path ||
            (std::memcpy(u.sun_path, w.console.c_str(), w.console.size() + 1),
             ::connect(g_fd, reinterpret_cast<sockaddr *>(&u), sizeof u) != 0)) {
            std::fprintf(stderr, "apcli: cannot connect to the console %s: %s\n", w.console.c_str(), std::strerror(errno));
            ::close(g_fd);
            return 2;
        }
    } else {
        g_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(w.port));
        if (::inet_pton(AF_INET, w.host.c_str(), &a.sin_addr) != 1 ||
            ::connect(g_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            std::fprintf(stderr, "apcli: cannot connect to %s:%d: %s\n", w.host.c_str(), w.port, std::strerror(errno));
            ::close(g_fd);
            return 2;
        }
    }
    sendLine("#!batch");
    int failed = 0, rc = 0;
    // The login: the line's questions, then a result once the session is in.
    if (!runOne(user, password, true, &rc)) {
        ::close(g_fd);
        if (g_closedWith.find(kStarting) != std::string::npos) return 3;
        std::fputs(g_closedWith.c_str(), stderr);
        std::fprintf(stderr, "apcli: no session: the CLI refused the login or closed the connection%s\n",
                     user.empty() && password.empty() ? " (a line that asks needs --user and --password)" : "");
        return 2;
    }
    if (enable) {
        sendLine("enable");
        if (!runOne("", enablePassword, true, &rc)) {
            ::close(g_fd);
            if (g_closedWith.find(kStarting) != std::string::npos) return 3;
            std::fputs(g_closedWith.c_str(), stderr);
            std::fprintf(stderr, "apcli: the CLI closed the connection\n");
            return 2;
        }
        if (rc != 0) failed++;
    }
    for (auto &l : lines) {
        if (!sendLine(l) || !runOne(user, password, true, &rc)) {
            ::close(g_fd);
            if (g_closedWith.find(kStarting) != std::string::npos) return 3;
            std::fputs(g_closedWith.c_str(), stderr);
            std::fprintf(stderr, "apcli: the CLI closed the connection\n");
            return 2;
        }
        if (rc != 0) {
            failed++;
            if (g_stopAtFailure) {
                std::fprintf(stderr, "apcli: stopped at the failed line \"%s\"\n", l.c_str());
                break;
            }
        }
    }
    ::close(g_fd);
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv) {
    std::string host = "127.0.0.1", user, password, enablePassword, console;
    int port = -1, wait = 60;
    bool enable = true;
    std::vector<std::string> lines;
    if (const char *u = std::getenv("AP_CLI_USER")) user = u;
    if (const char *p = std::getenv("AP_CLI_PASSWORD")) password = p;
    if (const char *p = std::getenv("AP_CLI_ENABLE_PASSWORD")) enablePassword = p;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto val = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "apcli: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "-h" || a == "--help") {
            std::puts("usage: apcli (--console PATH | --port P [--host 127.0.0.1]) [--user U] [--password W]\n"
                      "             [--enable-password W] [--no-enable] [--yes | --answer W] [--wait S]\n"
                      "             [--stop-on-error] [-c LINE]...\n"
                      "Runs CLI lines in batch mode; exit 0 when all succeeded, 1 when one failed, 2 when the\n"
                      "CLI could not be reached. Without -c the lines come from standard input. Every line\n"
                      "runs, also after one that failed, unless --stop-on-error stops at the first failed line.");
            return 0;
        }
        if (a == "--host") host = val();
        else if (a == "--port") port = std::atoi(val().c_str());
        else if (a == "--user") user = val();
        else if (a == "--password") password = val();
        else if (a == "--enable-password") enablePassword = val();
        else if (a == "--console") console = val();
        else if (a == "--no-enable") enable = false;
        else if (a == "--yes") g_answer = "y";
        else if (a == "--stop-on-error") g_stopAtFailure = true;
        else if (a == "--answer") g_answer = val();
        else if (a == "--wait") wait = std::atoi(val().c_str());
        else if (a == "-c") lines.push_back(val());
        else {
            std::fprintf(stderr, "apcli: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (port <= 0 && console.empty()) {
        std::fprintf(stderr, "apcli: no port and no console\n");
        return 2;
    }
    if (lines.empty())
        for (std::string l; std::getline(std::cin, l);) lines.push_back(l);

    const time_t until = std::time(nullptr) + (wait > 0 ? wait : 0);
    for (;;) {
        int rc = session({host, console, port}, user, password, enablePassword, enable, lines);
        if (rc != 3) return rc;
        if (std::time(nullptr) >= until) {
            std::fputs(g_closedWith.c_str(), stderr);
            std::fprintf(stderr, "apcli: the device is still starting%s\n", wait > 0 ? " (waited --wait seconds)" : "");
            return 2;
        }
        ::usleep(200000);
    }
}


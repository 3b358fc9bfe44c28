// Telnet transport of the CLI server: option negotiation, a line editor
// with history, "?" help and completion, and a batch mode for scripts.
//
// Batch mode: a client that sends the line "#!batch" first gets no echo and
// no prompts; after each line it receives the line's output, then a NUL
// byte, the result and a line feed. When the session asks for input (login,
// enable password, questions) it sends NUL, '?' and a line feed; the client
// answers with one line. A line ending in "?" lists the possible next words.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <cerrno>
#include <cstdio>

#include "engine/cli_server.h"
#include "engine/engine_host.h"
#include "engine/engine_internal.h"

namespace {

constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr unsigned char OPT_ECHO = 1, OPT_SGA = 3, OPT_LINEMODE = 34;
constexpr size_t kMaxLine = 4096;
constexpr size_t kHistory = 32;

std::mutex g_lock;
std::condition_variable g_cv;
int g_listenFd = -1;
int g_port = -1;
std::thread g_acceptThread;
std::set<int> g_conns;
int g_running = 0;  // connection threads alive
std::string g_hostname = "AP";

std::string l_hostname() {
    std::lock_guard lk(g_lock);
    return g_hostname;
}

class Conn {
public:
    explicit Conn(int fd) : fd_(fd) {}

    void send(const std::string &s) {
        std::string out;
        out.reserve(s.size() + 8);
        for (size_t i = 0; i < s.size(); i++) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c == '\n' && (i == 0 || s[i - 1] != '\r') && !batch) out += '\r';
            if (c == IAC) out += static_cast<char>(IAC);
            out += static_cast<char>(c);
        }
        sendRaw(out);
    }
    void sendRaw(const std::string &s) {
        size_t off = 0;
        while (off < s.size()) {
            ssize_t n = ::send(fd_, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (n <= 0) {
                dead = true;
                return;
            }
            off += static_cast<size_t>(n);
        }
    }

    // A line ends in CR LF, CR NUL or a bare CR: drop the byte after a CR
    // only when it is LF or NUL.
    void skipAfterCr() {
        int b = getByte(20);
        if (b >= 0 && b != '\n' && b != 0) pushed_ = b;
    }

    // Next data byte with telnet commands removed; -1 at the end, -2 on timeout.
    int getByte(int timeoutMs = -1) {
        if (pushed_ >= 0) {
            int b = pushed_;
            pushed_ = -1;
            return b;
        }
        for (;;) {
            if (pos_ == len_) {
                if (dead) return -1;
                pollfd p{fd_, POLLIN, 0};
                int r = ::poll(&p, 1, timeoutMs);
                if (r == 0) return -2;
                if (r < 0) return -1;
                ssize_t n = ::recv(fd_, buf_, sizeof buf_, 0);
                if (n <= 0) {
                    dead = true;
                    return -1;
                }
                pos_ = 0;
                len_ = static_cast<size_t>(n);
            }
            unsigned char c = buf_[pos_++];
            switch (state_) {
            case 0:
                if (c == IAC) {
                    state_ = 1;
                    continue;
                }
                return c;
            case 1:
                if (c == IAC) {
                    state_ = 0;
                    return c;
                }
                if (c == SB) state_ = 3;
                else if (c >= WILL && c <= DONT) state_ = 2;
                else state_ = 0;
                continue;
            case 2: state_ = 0; continue;  // option byte of WILL/WONT/DO/DONT
            case 3:
                if (c == IAC) state_ = 4;
                continue;
            case 4: state_ = c == SE ? 0 : 3; continue;
            }
        }
    }

    bool dead = false;
    bool batch = false;
    int fd_;

private:
    unsigned char buf_[1024];
    size_t pos_ = 0, len_ = 0;
    int state_ = 0;
    int pushed_ = -1;
};

// A line typed for a question or a login: echo unless hidden, backspace only.
bool l_readPlainLine(Conn &c, CliSession *s, std::string &line, bool question = true) {
    line.clear();
    if (c.batch && question) c.sendRaw(std::string("\0?\n", 3));
    for (;;) {
        int b = c.getByte();
        if (b < 0) return false;
        if (b == '\r' || b == '\n') {
            if (b == '\r') {
                c.skipAfterCr();
            }
            if (!c.batch) c.send("\r\n");
            return true;
        }
        if (b == 0x7f || b == 0x08) {
            if (!line.empty()) {
                line.pop_back();
                if (!c.batch && !(s && cli_session_hidden_input(s))) c.send("\b \b");
            }
            continue;
        }
        if (b == 0x03) return false;
        if (b < 0x20 || line.size() >= kMaxLine) continue;
        line += static_cast<char>(b);
        if (!c.batch && !(s && cli_session_hidden_input(s))) c.send(std::string(1, static_cast<char>(b)));
    }
}

bool l_inQuote(const std::string &s) {
    bool q = false;
    for (size_t i = 0; i < s.size(); i++) {
        if (q && s[i] == '\\') i++;
        else if (s[i] == '"') q = !q;
    }
    return q;
}

std::string l_commonPrefix(const std::vector<std::string> &v) {
    if (v.empty()) return "";
    std::string p = v[0];
    for (auto &w : v) {
        size_t i = 0;
        while (i < p.size() && i < w.size() && std::tolower(p[i]) == std::tolower(w[i])) i++;
        p.resize(i);
    }
    return p;
}

struct Editor {
    Conn &c;
    CliSession *s;
    std::vector<std::string> history;

    void redraw(const std::string &prompt, const std::string &buf, size_t cur) {
        std::string out = "\r" + prompt + buf + "\x1b[K";
        out += std::string(buf.size() - cur, '\b');
        c.send(out);
    }

    // false when the connection ended or the user left.
    std::string initial;  // typed before the first prompt

    bool readCommand(std::string &line) {
        std::string buf;
        buf.swap(initial);
        size_t cur = buf.size();
        size_t hist = history.size();
        std::string prompt = cli_session_prompt(s, l_hostname());
        c.send(prompt + buf);
        auto arrow = [&](int k) {
            if (k == 'A' && hist > 0) {
                buf = history[--hist];
                cur = buf.size();
            } else if (k == 'B' && hist < history.size()) {
                hist++;
                buf = hist < history.size() ? history[hist] : "";
                cur = buf.size();
            } else if (k == 'C' && cur < buf.size()) {
                cur++;
            } else if (k == 'D' && cur) {
                cur--;
            } else if (k == 'H') {
                cur = 0;
            } else if (k == 'F') {
                cur = buf.size();
            }
        };
        for (;;) {
            int b = c.getByte();
            if (b < 0) return false;
            switch (b) {
            case '\r':
            case '\n': {
                if (b == '\r') c.skipAfterCr();
                c.send("\r\n");
                line = buf;
                if (!buf.empty() && (history.empty() || history.back() != buf)) {
                    history.push_back(buf);
                    if (history.size() > kHistory) history.erase(history.begin());
                }
                return true;
            }
            case 0x01: cur = 0; break;                              // Ctrl-A
            case 0x05: cur = buf.size(); break;                     // Ctrl-E
            case 0x02: if (cur) cur--; break;                       // Ctrl-B
            case 0x06: if (cur < buf.size()) cur++; break;          // Ctrl-F
            case 0x0b: buf.erase(cur); break;                       // Ctrl-K
            case 0x15: buf.erase(0, cur); cur = 0; break;           // Ctrl-U
            case 0x0c: c.send("\r\n"); break;                       // Ctrl-L: redraw below
            case 0x17: {                                            // Ctrl-W
                size_t b0 = cur;
                while (b0 && buf[b0 - 1] == ' ') b0--;
                while (b0 && buf[b0 - 1] != ' ') b0--;
                buf.erase(b0, cur - b0);
                cur = b0;
                break;
            }
            case 0x03:  // Ctrl-C: drop the line
                c.send("^C\r\n");
                buf.clear();
                cur = 0;
                c.send(prompt);
                continue;
            case 0x04:  // Ctrl-D: delete, or leave on an empty line
                if (buf.empty()) {
                    c.send("\r\n");
                    line = "exit";
                    return true;
                }
                if (cur < buf.size()) buf.erase(cur, 1);
                break;
            case 0x1a:  // Ctrl-Z: back to privileged mode
                c.send("^Z\r\n");
                cli_session_end(s);
                buf.clear();
                cur = 0;
                prompt = cli_session_prompt(s, l_hostname());
                c.send(prompt);
                continue;
            case 0x7f:
            case 0x08:
                if (cur) buf.erase(--cur, 1);
                break;
            case 0x10: arrow('A'); break;  // Ctrl-P
            case 0x0e: arrow('B'); break;  // Ctrl-N
            case 0x1b: {
                int b1 = c.getByte(100);
                if (b1 != '[' && b1 != 'O') break;
                int k = c.getByte(100);
                if (k == '3') {  // ESC [ 3 ~ delete
                    c.getByte(100);
                    if (cur < buf.size()) buf.erase(cur, 1);
                    break;
                }
                arrow(k);
                break;
            }
            case '\t': {
                std::string head = buf.substr(0, cur);
                auto comps = cli_grammar_complete(cli_session_mode(s), head);
                size_t ws = head.find_last_of(' ');
                std::string word = head.substr(ws == std::string::npos ? 0 : ws + 1);
                if (comps.size() == 1) {
                    std::string add = comps[0].substr(std::min(word.size(), comps[0].size())) + " ";
                    buf.insert(cur, add);
                    cur += add.size();
                } else if (comps.size() > 1) {
                    std::string pre = l_commonPrefix(comps);
                    if (pre.size() > word.size()) {
                        std::string add = pre.substr(word.size());
                        buf.insert(cur, add);
                        cur += add.size();
                    } else {
                        std::string list = "\r\n";
                        for (auto &w : comps) list += w + "  ";
                        c.send(list + "\r\n");
                    }
                }
                break;
            }
            case '?':
                if (!l_inQuote(buf.substr(0, cur))) {
                    c.send("?\r\n");
                    auto help = cli_grammar_help(cli_session_mode(s), buf.substr(0, cur));
                    if (help.empty()) c.send("% Unrecognized command\r\n");
                    for (auto &h : help) c.send(h + "\r\n");
                    break;
                }
                [[fallthrough]];
            default:
                if (b >= 0x20 && buf.size() < kMaxLine) buf.insert(cur++, 1, static_cast<char>(b));
                break;
            }
            redraw(prompt, buf, cur);
        }
    }
};

void l_serve(int fd) {
    Conn c(fd);
    const unsigned char nego[] = {IAC, WILL, OPT_ECHO, IAC, WILL, OPT_SGA, IAC, DO, OPT_SGA, IAC, DONT, OPT_LINEMODE};
    c.sendRaw(std::string(reinterpret_cast<const char *>(nego), sizeof nego));
    (void)WONT;

    // A script announces itself at once; a person's client only negotiates.
    std::string first;
    bool firstLine = false;
    for (;;) {
        int b = c.getByte(first.empty() ? 300 : 1000);
        if (b < 0 || first.size() > 16) break;
        if (b == '\n' || b == '\r') {
            if (b == '\r') c.skipAfterCr();
            firstLine = true;
            break;
        }
        if (b >= 0x20) first += static_cast<char>(b);
    }
    c.batch = first == "#!batch";

    sockaddr_storage peer{};
    socklen_t plen = sizeof peer;
    ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &plen);
    if (!zux_engine::isLoopbackPeer(reinterpret_cast<sockaddr *>(&peer)) &&
        !zux_engine::lookup("swLoginAuthentication")) {
        c.send("% No login is configured yet: the CLI answers on the device's loopback only.\r\n");
        std::lock_guard lk(g_lock);
        g_conns.erase(fd);
        ::close(fd);
        return;
    }
    CliSession *s = nullptr;
    s = cli_session_new(
        CliMode::Exec, [&c](const char *t) { c.send(t); },
        [&c, &s](std::string &line) { return l_readPlainLine(c, s, line); });
    int vty = -1;
    if (cli_session_login(s, &vty) == 0) {
        if (!c.batch) c.send("\r\n");
        Editor ed{c, s, {}};
        if (!c.batch && !first.empty()) {
            // A person typed ahead of the negotiation: keep what was typed.
            if (firstLine)
                cli_session_exec(s, first);
            else
                ed.initial = first;
        }
        std::string line;
        while (!c.dead && !cli_session_closed(s)) {
            bool got = c.batch ? l_readPlainLine(c, s, line, false) : ed.readCommand(line);
            if (!got) break;
            int rc = 0;
            if (c.batch && !line.empty() && line.back() == '?' && !l_inQuote(line)) {
                // Help, as "?" gives it interactively.
                auto help = cli_grammar_help(cli_session_mode(s), line.substr(0, line.size() - 1));
                for (auto &h : help) c.send(h + "\r\n");
                rc = help.empty() ? -1 : 0;
                if (help.empty()) c.send("% Unrecognized command\r\n");
            } else {
                rc = cli_session_exec(s, line);
            }
            if (c.batch) c.sendRaw(std::string("\0", 1) + std::to_string(rc) + "\n");
        }
    }
    cli_session_release_line(vty);
    cli_session_free(s);
    {
        std::lock_guard lk(g_lock);
        g_conns.erase(fd);
    }
    ::close(fd);
}

}  // namespace

void cli_set_hostname(const char *name) {
    std::lock_guard lk(g_lock);
    g_hostname = name && *name ? name : "AP";
}

int cli_telnet_start(int port) {
    std::lock_guard lk(g_lock);
    if (g_listenFd >= 0) return g_port;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, engine_config().bindAddress.c_str(), &a.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
        std::fprintf(stderr, "cli: cannot listen on %s:%d: %s\n", engine_config().bindAddress.c_str(), port,
                     std::strerror(errno));
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    g_listenFd = fd;
    g_port = ntohs(a.sin_port);
    g_acceptThread = std::thread([fd] {
        for (;;) {
            int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;  // the listener was shut down
            }
            std::lock_guard lk2(g_lock);
            g_conns.insert(c);
            g_running++;
            std::thread([c] {
                l_serve(c);
                std::lock_guard lk3(g_lock);
                g_running--;
                g_cv.notify_all();
            }).detach();
        }
    });
    engine_ports_note("cli", g_port);
    return g_port;
}

void cli_telnet_stop() {
    std::unique_lock lk(g_lock);
    if (g_listenFd < 0) return;
    ::shutdown(g_listenFd, SHUT_RDWR);
    ::close(g_listenFd);
    g_listenFd = -1;
    g_port = -1;
    engine_ports_note("cli", -1);
    for (int c : g_conns) ::shutdown(c, SHUT_RDWR);
    std::thread t = std::move(g_acceptThread);
    lk.unlock();
    if (t.joinable()) t.join();
    lk.lock();
    g_cv.wait(lk, [] { return g_running == 0; });
}

int cli_telnet_port() {
    std::lock_guard lk(g_lock);
    return g_port;
}

// Telnet transport of the CLI server: option negotiation, a line editor
// with history, "?" help and completion, and a batch mode for scripts.
//
// Batch mode: a client that sends the line "#!batch" first gets no echo and
// no prompts; after each line it receives the line's output, then a NUL
// byte, the result and a line feed. When the session asks for input (login,
// enable password, questions) it sends NUL, '?' and a line feed; the client
// answers with one line. Once the session has logged in (at once when its
// line asks nothing) it sends NUL, "0" and a line feed; a refused login
// closes the connection. A line ending in "?" lists the possible next words.
//
// The console line (line 0, the device's serial console) is served the same
// way on a Unix socket, with the console's login settings.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "engine/cli_server.h"
#include "engine/engine_host.h"
#include "engine/engine_internal.h"

namespace {

constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr unsigned char OPT_ECHO = 1, OPT_SGA = 3, OPT_LINEMODE = 34;
constexpr size_t kMaxLine = 4096;
constexpr size_t kHistory = 32;

constexpr const char *kStarting = "% The system is starting; try again in a moment.\r\n";
constexpr const char *kBusy = "% Too many CLI sessions; try again later.\r\n";
constexpr const char *kLoopbackOnly = "% No login is configured yet: the CLI answers on the device's loopback only.\r\n";
constexpr const char *kTimedOut = "\r\n% Session timed out.\r\n";
constexpr const char *kControlRefused = "% Line refused: it holds a control character or a NUL byte.\r\n";
constexpr const char *kLongRefused = "% Line refused: it is longer than 4096 characters.\r\n";

using Clock = std::chrono::steady_clock;

// Never destroyed: a session thread may still be closing when the daemon exits.
struct State {
    std::mutex lock;
    std::condition_variable cv;
    int listenFd = -1;
    int port = -1;
    bool accepting = false;               // the accept thread is alive
    int consoleFd = -1;                   // the console line's socket
    bool consoleAccepting = false;
    std::set<int> conns;                  // telnet and console connections
    int telnet = 0;                       // telnet sessions
    int lan = 0;                          // of them, from addresses other than the device's own
    int lanLogins = 0;                    // of those, not logged in yet
    std::map<std::string, int> perAddress;  // sessions of each address but the device's own
    int running = 0;                      // session threads alive
    std::string hostname = "AP";
};
State &g = *new State;

std::string l_hostname() {
    std::lock_guard lk(g.lock);
    return g.hostname;
}

enum class LineFault { None, Control, TooLong };

const char *l_faultText(LineFault f) {
    return f == LineFault::Control ? kControlRefused : f == LineFault::TooLong ? kLongRefused : "";
}

// A telnet session's place in the caps.
struct Seat {
    std::string address;  // empty: the device's own
    bool loggingIn = false;
};

// Caller holds g.lock.
void l_leaveLogin(Seat &seat) {
    if (seat.loggingIn) g.lanLogins--;
    seat.loggingIn = false;
}

// Output is gathered and written in one call when the session next waits
// for input: a reply and its prompt leave in one segment.
class Conn {
public:
    // telnet false: a plain byte stream (an SSH shell), without telnet's commands.
    // Until loggedIn, the deadline is the login's: lines do not move it.
    Conn(int fd, bool telnet) : telnet_(telnet), fd_(fd), loggedIn_(!telnet) {
        lineDone(loggedIn_ ? engine_config().cliIdleTimeout : engine_config().cliLoginTimeout);
    }

    void send(const std::string &s) {
        out_.reserve(out_.size() + s.size() + 8);
        for (size_t i = 0; i < s.size(); i++) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c == '\n' && (i == 0 || s[i - 1] != '\r') && !batch) out_ += '\r';
            if (c == IAC && telnet_) out_ += static_cast<char>(IAC);
            out_ += static_cast<char>(c);
        }
        if (!s.empty()) last_ = s.back();
        if (out_.size() >= kFlushAt) flush();
    }
    void sendRaw(const std::string &s) {
        out_ += s;
        if (!s.empty()) last_ = s.back();
        if (out_.size() >= kFlushAt) flush();
    }
    // A prompt or a result starts on a line of its own.
    void newlineIfNeeded() {
        if (last_ != '\n') send("\n");
    }
    void markLineStart() { last_ = '\n'; }
    void flush() {
        size_t off = 0;
        while (off < out_.size() && !dead) {
            ssize_t n = ::send(fd_, out_.data() + off, out_.size() - off, MSG_NOSIGNAL);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                dead = true;
                break;
            }
            off += static_cast<size_t>(n);
        }
        out_.clear();
    }
    // A complete line arrived: the next one has this many seconds.
    void lineDone(int seconds) { deadline_ = Clock::now() + std::chrono::seconds(seconds > 0 ? seconds : 1); }
    void lineDone() {
        if (loggedIn_) lineDone(engine_config().cliIdleTimeout);
    }
    void loggedIn() {
        loggedIn_ = true;
        lineDone();
    }

    // A line ends in CR LF, CR NUL or a bare CR: the byte after a CR is
    // dropped when it is LF or NUL, whenever it comes (a line is answered
    // without waiting to see).
    void skipAfterCr() { afterCr_ = true; }

    // Next data byte with telnet commands removed; -1 at the end or when the
    // session's time is up, -2 when timeoutMs passed first.
    int getByte(int timeoutMs = -1) {
        for (;;) {
            const int b = dataByte(timeoutMs);
            if (b < 0) return b;
            const bool drop = afterCr_ && (b == '\n' || b == 0);
            afterCr_ = false;
            if (!drop) return b;
        }
    }

    bool dead = false;
    bool batch = false;
    bool timedOut = false;
    bool telnet_;
    int fd_;

private:
    int dataByte(int timeoutMs) {
        for (;;) {
            if (pos_ == len_) {
                flush();
                if (dead) return -1;
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
                if (left <= 0) {
                    timedOut = true;
                    send(kTimedOut);
                    flush();
                    dead = true;
                    return -1;
                }
                int wait = timeoutMs >= 0 && timeoutMs < left ? timeoutMs : static_cast<int>(std::min<long long>(left, 60000));
                pollfd p{fd_, POLLIN, 0};
                int r = ::poll(&p, 1, wait);
                if (r < 0 && errno == EINTR) continue;
                if (r < 0) return -1;
                if (r == 0) {
                    if (timeoutMs >= 0 && wait == timeoutMs) return -2;
                    continue;
                }
                ssize_t n = ::recv(fd_, buf_, sizeof buf_, 0);
                if (n <= 0) {
                    dead = true;
                    return -1;
                }
                pos_ = 0;
                len_ = static_cast<size_t>(n);
            }
            unsigned char c = buf_[pos_++];
            if (!telnet_) return c;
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

    static constexpr size_t kFlushAt = 64 * 1024;
    std::string out_;
    char last_ = '\n';
    Clock::time_point deadline_;
    unsigned char buf_[1024];
    size_t pos_ = 0, len_ = 0;
    int state_ = 0;
    bool afterCr_ = false;
    bool loggedIn_;
};

// A line typed for a question or a login, or a script's command: echo
// unless hidden, backspace only for a person. A line holding other control
// bytes or longer than kMaxLine comes back empty with its fault.
bool l_readPlainLine(Conn &c, CliSession *s, std::string &line, LineFault &fault, bool question = true) {
    line.clear();
    fault = LineFault::None;
    if (c.batch && question) c.sendRaw(std::string("\0?\n", 3));
    for (;;) {
        int b = c.getByte();
        if (b < 0) return false;
        if (b == '\r' || b == '\n') {
            if (b == '\r') {
                c.skipAfterCr();
            }
            if (!c.batch) c.send("\r\n");
            c.lineDone();
            if (fault != LineFault::None) line.clear();
            return true;
        }
        if (!c.batch && (b == 0x7f || b == 0x08)) {
            if (!line.empty()) {
                line.pop_back();
                if (!(s && cli_session_hidden_input(s))) c.send("\b \b");
            }
            continue;
        }
        if (!c.batch && b == 0x03) return false;
        if ((b < 0x20 && b != '\t') || b == 0x7f) {
            fault = LineFault::Control;
            continue;
        }
        if (line.size() >= kMaxLine) {
            if (fault == LineFault::None) fault = LineFault::TooLong;
            continue;
        }
        line += static_cast<char>(b);
        if (!c.batch && !(s && cli_session_hidden_input(s))) c.send(std::string(1, static_cast<char>(b)));
    }
}

// Answers to questions and logins: a refused line is said so and read as empty.
bool l_readAnswer(Conn &c, CliSession *s, std::string &line) {
    LineFault f;
    if (!l_readPlainLine(c, s, line, f)) return false;
    if (f != LineFault::None) c.send(l_faultText(f));
    return true;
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

    // What the terminal shows after the prompt, and where its cursor is.
    std::string shown, shownPrompt;
    size_t shownCur = 0;

    // The prompt on a line of its own, then the line being typed.
    void fresh(const std::string &prompt, const std::string &buf, size_t cur) {
        c.send(prompt);
        shownPrompt = prompt;
        shown.clear();
        shownCur = 0;
        redraw(buf, cur);
    }

    // Brings the terminal from what it shows to buf with the cursor at cur,
    // sending only what changed: a paste echoes itself once, not the line
    // per byte.
    void redraw(const std::string &buf, size_t cur) {
        size_t same = 0;
        while (same < buf.size() && same < shown.size() && buf[same] == shown[same]) same++;
        std::string out;
        if (shownCur > same && shownCur - same > 1 + shownPrompt.size() + same)
            out = "\r" + shownPrompt + buf.substr(0, same);  // shorter than going back
        else if (shownCur > same)
            out.append(shownCur - same, '\b');
        else
            out.append(shown, shownCur, same - shownCur);
        out.append(buf, same, std::string::npos);
        if (buf.size() < shown.size()) out += "\x1b[K";
        out.append(buf.size() - cur, '\b');
        if (!out.empty()) c.send(out);
        shown = buf;
        shownCur = cur;
    }

    // false when the connection ended or the user left.
    std::string initial;  // typed before the first prompt

    LineFault fault = LineFault::None;  // of the line being typed

    bool readCommand(std::string &line) {
        std::string buf;
        buf.swap(initial);
        size_t cur = buf.size();
        size_t hist = history.size();
        std::string prompt = cli_session_prompt(s, l_hostname());
        c.newlineIfNeeded();
        fresh(prompt, buf, cur);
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
                c.lineDone();
                if (fault != LineFault::None) {
                    line.clear();
                    return true;
                }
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
            case 0x15: buf.erase(0, cur); cur = 0; fault = LineFault::None; break;  // Ctrl-U
            case 0x0c:  // Ctrl-L: the line again, below
                c.send("\r\n");
                fresh(prompt, buf, cur);
                continue;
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
                fault = LineFault::None;
                fresh(prompt, buf, cur);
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
                fresh(prompt, buf, cur);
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
                        fresh(prompt, buf, cur);
                        continue;
                    }
                }
                break;
            }
            case '?':
                if (!l_inQuote(buf.substr(0, cur))) {
                    c.send("?\r\n");
                    auto help = cli_session_help(s, buf.substr(0, cur));
                    if (help.empty()) c.send("% Unrecognized command\r\n");
                    for (auto &h : help) c.send(h + "\r\n");
                    fresh(prompt, buf, cur);
                    continue;
                }
                [[fallthrough]];
            default:
                if (b < 0x20) {
                    fault = LineFault::Control;
                    c.send("\a");
                } else if (buf.size() >= kMaxLine) {
                    if (fault == LineFault::None) fault = LineFault::TooLong;
                    c.send("\a");
                } else {
                    buf.insert(cur++, 1, static_cast<char>(b));
                }
                break;
            }
            redraw(buf, cur);
        }
    }
};

void l_close(int fd, Seat *seat) {
    std::lock_guard lk(g.lock);
    g.conns.erase(fd);
    if (seat) {
        l_leaveLogin(*seat);
        g.telnet--;
        if (!seat->address.empty()) {
            g.lan--;
            auto it = g.perAddress.find(seat->address);
            if (it != g.perAddress.end() && --it->second <= 0) g.perAddress.erase(it);
        }
    }
    ::close(fd);
}

// telnet false: a stream whose transport has logged the user in already.
// seat: a telnet session's place in the caps, given up at the login.
void l_serve(int fd, bool console, bool telnet = true, Seat *seat = nullptr) {
    Conn c(fd, telnet);
    const unsigned char nego[] = {IAC, WILL, OPT_ECHO, IAC, WILL, OPT_SGA, IAC, DO, OPT_SGA, IAC, DONT, OPT_LINEMODE};
    if (telnet) c.sendRaw(std::string(reinterpret_cast<const char *>(nego), sizeof nego));
    c.markLineStart();
    (void)WONT;

    // A script announces itself at once; a person's client only negotiates.
    // A stream without telnet's negotiation has nothing to wait for: what
    // is there is read at once.
    std::string first;
    bool firstLine = false;
    LineFault firstFault = LineFault::None;
    for (;;) {
        int b = c.getByte(!telnet ? 0 : first.empty() ? 300 : 1000);
        if (b == -1 || first.size() > 16) break;
        if (b == -2) break;
        if (b == '\n' || b == '\r') {
            if (b == '\r') c.skipAfterCr();
            firstLine = true;
            c.lineDone();
            break;
        }
        if (b >= 0x20 && b != 0x7f) first += static_cast<char>(b);
        else if (b != '\t') firstFault = LineFault::Control;
    }
    c.batch = first == "#!batch";
    if (!zux_system_ready()) {
        c.send(kStarting);
        c.flush();
        return;
    }

    CliSession *s = nullptr;
    s = cli_session_new(
        CliMode::Exec, [&c](const char *t) { c.send(t); },
        [&c, &s](std::string &line) { return l_readAnswer(c, s, line); });
    cli_session_env(s)->sink->peer = zux_engine::socketPeerText(fd);
    int vty = -1;
    if (!c.dead && (!telnet || cli_session_login(s, &vty, console) == 0)) {
        c.loggedIn();
        if (seat) {
            std::lock_guard lk(g.lock);
            l_leaveLogin(*seat);
        }
        if (c.batch)
            c.sendRaw(std::string("\0" "0\n", 3));
        else
            c.send("\r\n");
        Editor ed{c, s, {}};
        if (!c.batch && !first.empty()) {
            // A person typed ahead of the negotiation: keep what was typed.
            if (firstLine && firstFault != LineFault::None)
                c.send(l_faultText(firstFault));
            else if (firstLine)
                cli_session_exec(s, first);
            else
                ed.initial = first;
        }
        std::string line;
        while (!c.dead && !cli_session_closed(s)) {
            LineFault fault = LineFault::None;
            bool got = c.batch ? l_readPlainLine(c, s, line, fault, false) : ed.readCommand(line);
            if (!got) break;
            if (!c.batch) {
                fault = ed.fault;
                ed.fault = LineFault::None;
            }
            int rc = 0;
            if (fault != LineFault::None) {
                c.send(l_faultText(fault));
                rc = -1;
            } else if (c.batch && !line.empty() && line.back() == '?' && !l_inQuote(line)) {
                // Help, as "?" gives it interactively.
                auto help = cli_session_help(s, line.substr(0, line.size() - 1));
                for (auto &h : help) c.send(h + "\r\n");
                rc = help.empty() ? -1 : 0;
                if (help.empty()) c.send("% Unrecognized command\r\n");
            } else {
                rc = cli_session_exec(s, line);
            }
            if (c.batch) {
                c.newlineIfNeeded();
                c.sendRaw(std::string("\0", 1).append(std::to_string(rc)).append("\n"));
            }
        }
    }
    c.flush();
    cli_session_release_line(vty);
    cli_session_free(s);
}

// Said at once, without waiting on a peer that does not read.
void l_refuse(int fd, const char *text) {
    (void)!::send(fd, text, std::strlen(text), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

// The caps, so that no number of other addresses keeps the device's own
// loopback out, nor connections that have not logged in keep out sessions
// that have. Caller holds g.lock.
bool l_seatFree(bool self, const std::string &address) {
    const EngineConfig &cfg = engine_config();
    if (g.telnet >= cfg.cliMaxSessions) return false;
    if (self) return true;
    auto it = g.perAddress.find(address);
    const int mine = it == g.perAddress.end() ? 0 : it->second;
    return g.lan < cfg.cliMaxLanSessions && g.lanLogins < cfg.cliMaxLanLogins && mine < cfg.cliMaxPerAddress;
}

// Checks made before a session gets a thread: the peer's address, the caps.
void l_admit(int fd, const sockaddr_storage &peer) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const auto *sa = reinterpret_cast<const sockaddr *>(&peer);
    bool loopback = zux_engine::isLoopbackPeer(sa);
    if (!loopback && !zux_engine::lookup("swLoginAuthentication")) return l_refuse(fd, kLoopbackOnly);
    const bool self = zux_engine::isSelfPeer(sa);
    std::string address;
    if (!self) {
        char text[INET6_ADDRSTRLEN] = "";
        if (sa->sa_family == AF_INET)
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(sa)->sin_addr, text, sizeof text);
        else if (sa->sa_family == AF_INET6)
            ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(sa)->sin6_addr, text, sizeof text);
        address = text;
    }
    auto seat = std::make_shared<Seat>();
    seat->address = address;
    {
        std::lock_guard lk(g.lock);
        if (!l_seatFree(self, address)) return l_refuse(fd, kBusy);
        g.conns.insert(fd);
        g.telnet++;
        if (!self) {
            g.perAddress[address]++;
            g.lan++;
            g.lanLogins++;
            seat->loggingIn = true;
        }
        g.running++;
    }
    try {
        std::thread([fd, seat] {
            l_serve(fd, false, true, seat.get());
            l_close(fd, seat.get());
            std::lock_guard lk(g.lock);
            g.running--;
            g.cv.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        l_close(fd, seat.get());
        std::lock_guard lk(g.lock);
        g.running--;
        g.cv.notify_all();
    }
}

void l_acceptLoop(int fd) {
    bool starved = false;
    for (;;) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        int c = ::accept4(fd, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_CLOEXEC);
        if (c >= 0) {
            starved = false;
            l_admit(c, peer);
            continue;
        }
        int e = errno;
        {
            std::lock_guard lk(g.lock);
            if (g.listenFd != fd) break;  // stopped
        }
        if (e == EINTR || e == ECONNABORTED || e == EPROTO) continue;
        // Out of descriptors or memory: the connection waits in the backlog
        // until a session ends.
        if ((e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM) && !starved) {
            std::fprintf(stderr, "cli: accept: %s; retrying\n", std::strerror(e));
            starved = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::lock_guard lk(g.lock);
    g.accepting = false;
    g.cv.notify_all();
}

void l_consoleLoop(int fd) {
    for (;;) {
        int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            {
                std::lock_guard lk(g.lock);
                if (g.consoleFd != fd) break;  // stopped
            }
            if (errno == EINTR || errno == ECONNABORTED) continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        {
            std::lock_guard lk(g.lock);
            g.conns.insert(c);
            g.running++;
        }
        try {
            std::thread([c] {
                l_serve(c, true);
                l_close(c, nullptr);
                std::lock_guard lk(g.lock);
                g.running--;
                g.cv.notify_all();
            }).detach();
        } catch (const std::system_error &) {
            l_close(c, nullptr);
            std::lock_guard lk(g.lock);
            g.running--;
            g.cv.notify_all();
        }
    }
    std::lock_guard lk(g.lock);
    g.consoleAccepting = false;
    g.cv.notify_all();
}

}  // namespace

int cli_console_start() {
    std::unique_lock lk(g.lock);
    const std::string path = engine_config().consoleSocket;
    if (g.consoleFd >= 0) return 0;
    g.cv.wait(lk, [] { return !g.consoleAccepting; });
    sockaddr_un a{};
    if (path.empty() || path.size() >= sizeof a.sun_path) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    // Only who may open the device folder reaches the console.
    mode_t old = ::umask(0177);
    int rc = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::umask(old);
    if (rc != 0 || ::listen(fd, 8) != 0) {
        std::fprintf(stderr, "cli: cannot serve the console on %s: %s\n", path.c_str(), std::strerror(errno));
        ::close(fd);
        return -1;
    }
    g.consoleFd = fd;
    g.consoleAccepting = true;
    try {
        std::thread(l_consoleLoop, fd).detach();
    } catch (const std::system_error &) {
        g.consoleAccepting = false;
        g.consoleFd = -1;
        ::close(fd);
        return -1;
    }
    return 0;
}

void cli_terminal_serve(int fd) {
    l_serve(fd, false, false);
    ::close(fd);
}

void cli_set_hostname(const char *name) {
    std::lock_guard lk(g.lock);
    g.hostname = name && *name ? name : "AP";
}

int cli_telnet_start(int port) {
    std::unique_lock lk(g.lock);
    if (g.listenFd >= 0) return g.port;
    // A stop in progress: its accept thread ends first.
    g.cv.wait(lk, [] { return !g.accepting; });
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, engine_config().bindAddress.c_str(), &a.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0) {
        std::fprintf(stderr, "cli: cannot listen on %s:%d: %s\n", engine_config().bindAddress.c_str(), port,
                     std::strerror(errno));
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    g.listenFd = fd;
    g.port = ntohs(a.sin_port);
    g.accepting = true;
    try {
        std::thread(l_acceptLoop, fd).detach();
    } catch (const std::system_error &) {
        g.accepting = false;
        g.listenFd = -1;
        g.port = -1;
        ::close(fd);
        return -1;
    }
    int bound = g.port;
    lk.unlock();
    engine_ports_note("cli", bound);
    return bound;
}

void cli_telnet_stop() {
    std::unique_lock lk(g.lock);
    if (g.consoleFd >= 0) {
        int cfd = g.consoleFd;
        g.consoleFd = -1;
        ::shutdown(cfd, SHUT_RDWR);
        for (int c : g.conns) ::shutdown(c, SHUT_RDWR);
        g.cv.wait(lk, [] { return !g.consoleAccepting && (g.listenFd >= 0 || g.running == 0); });
        ::close(cfd);
        ::unlink(engine_config().consoleSocket.c_str());
    }
    if (g.listenFd < 0) return;
    int fd = g.listenFd;
    g.listenFd = -1;
    g.port = -1;
    ::shutdown(fd, SHUT_RDWR);
    for (int c : g.conns) ::shutdown(c, SHUT_RDWR);
    g.cv.wait(lk, [] { return !g.accepting && g.running == 0; });
    ::close(fd);
    lk.unlock();
    engine_ports_note("cli", -1);
}

int cli_telnet_port() {
    std::lock_guard lk(g.lock);
    return g.port;
}

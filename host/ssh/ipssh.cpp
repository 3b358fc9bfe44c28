#include "ssh/ipssh.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_host.h"
#include "engine/engine_internal.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLoginTries = 3;
constexpr int kLoginSeconds = 30;
constexpr const char *kTimedOut = "\r\n% Session timed out.\r\n";
constexpr size_t kEarlyInputMax = 64 * 1024;  // typed before the shell is up

struct Session;

struct State {
    std::mutex lock;
    std::condition_variable cv;
    IpsshCfg cfg{};
    ssh_bind bind = nullptr;
    int port = -1;
    std::vector<ssh_bind> retired;  // freed by the server thread
    int wake[2] = {-1, -1};
    bool running = false, stopping = false;
    std::thread thread;
    std::set<Session *> sessions;
    int threads = 0;  // session threads alive
};
State &g = *new State;  // never destroyed: sessions may end after exit starts

struct Session {
    ssh_session s = nullptr;
    ssh_channel ch = nullptr;
    ssh_channel_callbacks_struct ccb{};
    bool authed = false, shell = false;
    int tries = 0;
    int term = -1;      // our end of the terminal's stream
    std::string early;  // input that came before the shell
    std::atomic<bool> stop{false};
    Clock::time_point lastInput = Clock::now();
};

// Milliseconds until a time, for a poll (0 once it has passed).
int l_msUntil(Clock::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return ms <= 0 ? 0 : static_cast<int>(std::min<long long>(ms, 60000));
}

void l_wake() {
    if (g.wake[1] >= 0) (void)!::write(g.wake[1], "x", 1);
}

bool l_serving(const IpsshCfg &c) { return c.enable == 1 && c.v2Enable == 1; }

// A listener on the port with the host key, or null.
ssh_bind l_listen(int port) {
    const char *text = &gSwSshKeyV2 ? gSwSshKeyV2 : nullptr;
    if (!text || !text[0]) return nullptr;
    ssh_key key = nullptr;
    if (ssh_pki_import_privkey_base64(text, nullptr, nullptr, nullptr, &key) != SSH_OK) return nullptr;
    ssh_bind b = ssh_bind_new();
    unsigned int p = static_cast<unsigned int>(port);
    const std::string addr = engine_config().bindAddress;
    ssh_bind_options_set(b, SSH_BIND_OPTIONS_BINDADDR, addr.c_str());
    ssh_bind_options_set(b, SSH_BIND_OPTIONS_BINDPORT, &p);
    if (ssh_bind_options_set(b, SSH_BIND_OPTIONS_IMPORT_KEY, key) != SSH_OK) {  // the bind owns the key now
        ssh_bind_free(b);
        return nullptr;
    }
    if (ssh_bind_listen(b) != SSH_OK) {
        ssh_bind_free(b);
        return nullptr;
    }
    // Programs the daemon starts must not keep the port open after a move.
    ::fcntl(ssh_bind_get_fd(b), F_SETFD, FD_CLOEXEC);
    return b;
}

// Caller holds g.lock.
void l_closeListener() {
    if (g.bind) g.retired.push_back(g.bind);
    g.bind = nullptr;
    g.port = -1;
    engine_ports_note("ssh", -1);
}

// Caller holds g.lock; a session's socket stays open while it is listed,
// and its end wakes the session's wait.
void l_dropSessions() {
    for (Session *x : g.sessions) {
        x->stop = true;
        ::shutdown(ssh_get_fd(x->s), SHUT_RDWR);
    }
}

int l_authPassword(ssh_session, const char *user, const char *password, void *ud) {
    auto *x = static_cast<Session *>(ud);
    if (++x->tries > kLoginTries) return SSH_AUTH_DENIED;
    if (swSshLoginFrom) {
        const std::string peer = zux_engine::socketPeerText(ssh_get_fd(x->s));
        if (swSshLoginFrom(user, password, peer.c_str()) != 0) return SSH_AUTH_DENIED;
    } else if (!swSshCheckUser || !swSshLogin || swSshCheckUser(user) != 0 || swSshLogin(user, password) != 0) {
        return SSH_AUTH_DENIED;
    }
    x->authed = true;
    return SSH_AUTH_SUCCESS;
}

int l_ptyRequest(ssh_session, ssh_channel, const char *, int, int, int, int, void *) { return 0; }
int l_shellRequest(ssh_session, ssh_channel, void *ud) {
    static_cast<Session *>(ud)->shell = true;
    return 0;
}

// Client input goes to the terminal as it comes.
int l_channelData(ssh_session, ssh_channel, void *data, uint32_t len, int, void *ud) {
    auto *x = static_cast<Session *>(ud);
    x->lastInput = Clock::now();
    if (x->term < 0) {  // kept for the CLI, as a terminal keeps what is typed ahead
        if (x->early.size() + len > kEarlyInputMax) {
            x->stop = true;
            return static_cast<int>(len);
        }
        x->early.append(static_cast<char *>(data), len);
        return static_cast<int>(len);
    }
    size_t off = 0;
    while (off < len) {
        ssize_t n = ::send(x->term, static_cast<char *>(data) + off, len - off, MSG_NOSIGNAL);
        if (n <= 0) {
            x->stop = true;
            break;
        }
        off += static_cast<size_t>(n);
    }
    return static_cast<int>(len);
}

// The channel's requests and data may come in the same read as its opening:
// its callbacks are in place before anything else is handled.
ssh_channel l_channelOpen(ssh_session s, void *ud) {
    auto *x = static_cast<Session *>(ud);
    if (x->ch) return nullptr;
    x->ch = ssh_channel_new(s);
    if (!x->ch) return nullptr;
    x->ccb.userdata = x;
    x->ccb.channel_pty_request_function = l_ptyRequest;
    x->ccb.channel_shell_request_function = l_shellRequest;
    x->ccb.channel_data_function = l_channelData;
    ssh_callbacks_init(&x->ccb);
    ssh_set_channel_callbacks(x->ch, &x->ccb);
    return x->ch;
}

bool l_writeAll(int fd, const std::string &text) {
    size_t off = 0;
    while (off < text.size()) {
        ssize_t n = ::send(fd, text.data() + off, text.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

// The shell: the CLI's output to the client, the client's input (in the
// channel callback) to the CLI, until either ends or the session is idle.
// The client's end of input ends the CLI's input; its output still goes out.
void l_shell(Session *x, ssh_event ev, int idleSeconds) {
    char buf[4096];
    bool inputEnded = false;
    while (!x->stop && ssh_channel_is_open(x->ch)) {
        if (!inputEnded && ssh_channel_is_eof(x->ch)) {
            ::shutdown(x->term, SHUT_WR);
            inputEnded = true;
        }
        const auto idleEnd = x->lastInput + std::chrono::seconds(idleSeconds);
        pollfd p[2] = {{x->term, POLLIN, 0}, {ssh_get_fd(x->s), POLLIN, 0}};
        const int ready = ::poll(p, 2, l_msUntil(idleEnd));
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0 && p[1].revents && ssh_event_dopoll(ev, 0) == SSH_ERROR) break;
        if (ready > 0 && p[0].revents) {
            ssize_t n = ::recv(x->term, buf, sizeof buf, 0);
            if (n <= 0) {  // the CLI session ended (exit, or the input's end)
                ssh_channel_request_send_exit_status(x->ch, 0);
                break;
            }
            if (ssh_channel_write(x->ch, buf, static_cast<uint32_t>(n)) == SSH_ERROR) break;
        }
        if (Clock::now() >= idleEnd) {
            ssh_channel_write(x->ch, kTimedOut, static_cast<uint32_t>(std::strlen(kTimedOut)));
            break;
        }
    }
}

void l_serveSession(Session *x, int idleSeconds) {
    ssh_server_callbacks_struct scb{};
    scb.userdata = x;
    scb.auth_password_function = l_authPassword;
    scb.channel_open_request_session_function = l_channelOpen;
    ssh_callbacks_init(&scb);
    ssh_set_server_callbacks(x->s, &scb);
    if (ssh_handle_key_exchange(x->s) != SSH_OK) return;
    ssh_set_auth_methods(x->s, SSH_AUTH_METHOD_PASSWORD);
    ssh_event ev = ssh_event_new();
    ssh_event_add_session(ev, x->s);
    const auto loginEnd = Clock::now() + std::chrono::seconds(kLoginSeconds);
    while (!x->stop && !(x->authed && x->shell) && Clock::now() < loginEnd && x->tries <= kLoginTries)
        if (ssh_event_dopoll(ev, std::max(l_msUntil(loginEnd), 1)) == SSH_ERROR) break;
    int pair[2] = {-1, -1};
    if (!x->stop && x->authed && x->shell && x->ch && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
        x->term = pair[0];
        const bool early = l_writeAll(x->term, x->early);
        x->early.clear();
        std::thread([fd = pair[1]] { cli_terminal_serve(fd); }).detach();
        x->lastInput = Clock::now();
        if (early) l_shell(x, ev, idleSeconds);
        ::close(x->term);  // the CLI session sees its end
        ssh_channel_send_eof(x->ch);
        ssh_channel_close(x->ch);
        // The client hangs up once it has read the close; cut off after a while.
        const auto end = Clock::now() + std::chrono::seconds(2);
        while (!x->stop && ssh_is_connected(x->s) && Clock::now() < end)
            if (ssh_event_dopoll(ev, std::max(l_msUntil(end), 1)) == SSH_ERROR) break;
    }
    ssh_event_remove_session(ev, x->s);
    ssh_event_free(ev);
}

void l_sessionThread(Session *x, int idleSeconds) {
    l_serveSession(x, idleSeconds);
    {
        std::lock_guard lk(g.lock);
        g.sessions.erase(x);  // before its socket closes (l_dropSessions)
    }
    if (x->ch) ssh_channel_free(x->ch);
    ssh_disconnect(x->s);
    ssh_free(x->s);
    delete x;
    std::lock_guard lk(g.lock);
    g.threads--;
    g.cv.notify_all();
}

void l_accept(ssh_bind b) {
    ssh_session s = ssh_new();
    if (ssh_bind_accept(b, s) != SSH_OK) {
        ssh_free(s);
        return;
    }
    ::fcntl(ssh_get_fd(s), F_SETFD, FD_CLOEXEC);
    int one = 1;  // a key typed and its echo go out at once
    ::setsockopt(ssh_get_fd(s), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::unique_lock lk(g.lock);
    if (static_cast<int>(g.sessions.size()) >= g.cfg.maxClients || !l_serving(g.cfg)) {
        lk.unlock();
        ssh_disconnect(s);  // over the limit: closed before the key exchange
        ssh_free(s);
        return;
    }
    auto *x = new Session;
    x->s = s;
    g.sessions.insert(x);
    g.threads++;
    const int idle = g.cfg.idleTimeout > 0 ? g.cfg.idleTimeout : 120;
    try {
        std::thread(l_sessionThread, x, idle).detach();
    } catch (const std::system_error &) {
        g.sessions.erase(x);
        g.threads--;
        lk.unlock();
        ssh_free(s);
        delete x;
    }
}

void l_serverLoop() {
    for (;;) {
        ssh_bind b;
        {
            std::lock_guard lk(g.lock);
            for (ssh_bind r : g.retired) ssh_bind_free(r);
            g.retired.clear();
            g.cv.notify_all();
            if (g.stopping) return;
            b = g.bind;
        }
        pollfd p[2] = {{g.wake[0], POLLIN, 0}, {b ? ssh_bind_get_fd(b) : -1, POLLIN, 0}};
        // Every change of the listener or a stop writes to the wake pipe.
        if (::poll(p, 2, -1) <= 0) continue;
        if (p[0].revents & POLLIN) {
            char c[16];
            (void)!::read(g.wake[0], c, sizeof c);
            continue;
        }
        if (b && (p[1].revents & POLLIN)) l_accept(b);
    }
}

// Caller holds g.lock. 0, or -1 when the new port cannot be listened on.
int l_apply(const IpsshCfg &c) {
    if (!l_serving(c)) {
        l_closeListener();
        l_dropSessions();
        return 0;
    }
    if (!g.bind || g.port != c.port) {
        ssh_bind b = l_listen(c.port);
        if (!b) return -1;
        l_closeListener();
        g.bind = b;
        g.port = c.port;
        engine_ports_note("ssh", c.port);
    }
    return 0;
}

}  // namespace

int ipssh_create() {
    ssh_init();
    return 0;
}
int ipcom_init() { return 0; }
int ipssh_configure() { return 0; }
int ipssh_init_finished() { return 0; }

int ipssh_usrconf_init(const void *cfg) {
    if (!cfg) return -1;
    std::lock_guard lk(g.lock);
    std::memcpy(&g.cfg, cfg, sizeof g.cfg);
    return 0;
}

int ipssh_start() {
    std::lock_guard lk(g.lock);
    if (g.running) return 0;
    if (::pipe2(g.wake, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    g.stopping = false;
    l_apply(g.cfg);
    try {
        g.thread = std::thread(l_serverLoop);
    } catch (const std::system_error &) {
        return -1;
    }
    g.running = true;
    return 0;
}

int ipssh_config_set(const void *cfg) {
    if (!cfg) return -1;
    IpsshCfg c;
    std::memcpy(&c, cfg, sizeof c);
    std::unique_lock lk(g.lock);
    if (l_apply(c) != 0) return -1;
    g.cfg = c;
    l_wake();
    // The old port is closed once this returns.
    if (g.running) g.cv.wait_for(lk, std::chrono::seconds(2), [] { return g.retired.empty(); });
    return 0;
}

int ipssh_key_generate(char *text, size_t size) {
    ssh_key key = nullptr;
    if (!text || ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK) return -1;
    char *b64 = nullptr;
    int rc = ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &b64);
    ssh_key_free(key);
    if (rc != SSH_OK || !b64) return -1;
    const size_t n = std::strlen(b64);
    rc = n < size ? 0 : -1;
    if (rc == 0) std::memcpy(text, b64, n + 1);
    explicit_bzero(b64, n);
    ssh_string_free_char(b64);
    return rc;
}

int ipssh_key_public(const char *privateText, char *out, size_t size) {
    ssh_key key = nullptr, pub = nullptr;
    if (!privateText || !out || ssh_pki_import_privkey_base64(privateText, nullptr, nullptr, nullptr, &key) != SSH_OK)
        return -1;
    char *b64 = nullptr;
    int rc = ssh_pki_export_privkey_to_pubkey(key, &pub) == SSH_OK ? ssh_pki_export_pubkey_base64(pub, &b64) : SSH_ERROR;
    std::string line;
    if (rc == SSH_OK && b64) line = std::string(ssh_key_type_to_char(ssh_key_type(pub))) + " " + b64;
    if (b64) ssh_string_free_char(b64);
    ssh_key_free(pub);
    ssh_key_free(key);
    if (line.empty() || line.size() >= size) return -1;
    std::memcpy(out, line.c_str(), line.size() + 1);
    return 0;
}

namespace ipssh_test {
int sessions() {
    std::lock_guard lk(g.lock);
    return static_cast<int>(g.sessions.size());
}
int listeningPort() {
    std::lock_guard lk(g.lock);
    return g.port;
}
void stop() {
    std::unique_lock lk(g.lock);
    if (!g.running) return;
    l_closeListener();
    l_dropSessions();
    g.stopping = true;
    l_wake();
    lk.unlock();
    g.thread.join();
    lk.lock();
    g.cv.wait_for(lk, std::chrono::seconds(5), [] { return g.threads == 0; });
    ::close(g.wake[0]);
    ::close(g.wake[1]);
    g.wake[0] = g.wake[1] = -1;
    g.running = false;
}
}  // namespace ipssh_test

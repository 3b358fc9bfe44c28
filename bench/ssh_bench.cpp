// SSH as a person feels it, against OpenSSH's sshd side by side in one run,
// both on the loopback and reached by the same libssh client:
//   BM_SshCommandVsSshd: one command and its answer in an open session (ours:
//     a CLI command in the shell; sshd: "echo" to the account's shell);
//   BM_SshLoginVsSshd: a new connection until its shell answers (ours: up to
//     the CLI's prompt; sshd: the output of "echo" run as the session's
//     command).
// The two servers take turns, the median of the turns is reported. Ours is
// the SSH server library in this process with a password login; sshd (a
// key login, it has no password of ours) runs in a mount namespace of its
// own, where /run is private to it, started and stopped here.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libssh/libssh.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/cli_grammar.h"
#include "engine/engine_host.h"
#include "engine/tests/netClient.h"
#include "engine/zux.h"
#include "sideBySide.h"
#include "ssh/ipssh.h"

// These three names stand outside the unnamed namespace, so code in other files can link to them.
// The buffer holds nothing usable until Ours::start generates a key into it, just before the
// server starts.
char gSwSshKeyV2[kIpsshKeySize];
int swSshCheckUser(const char *name) { return std::strcmp(name, "admin") == 0 ? 0 : -1; }
// 0 accepts the login, -1 refuses it. l_oursLogin sends exactly this pair, so a change here must
// be made there too.
int swSshLogin(const char *name, const char *password) {
    return std::strcmp(name, "admin") == 0 && std::strcmp(password, "s3cret") == 0 ? 0 : -1;
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The answer is short and fixed, so the timing is mostly the round trip. It must not contain
// "AP>", since the benchmark takes that text as the end of the answer.
int zux_cli_benchShow(ZuxEnv *env, ZuxParams *) {
    zux_print(env, "bench: ok\r\n");
    return 0;
}
// The name registered here is the one cli_grammar_add ties to "show bench"; the two strings must
// stay equal.
int l_register() { return zux_function_register(1, "zux_cli_benchShow", zux_cli_benchShow); }

// Our server in this process.
struct Ours {
    int port = -1;
    // The handler is registered before the grammar names it, and the host key is ready before
    // ipssh_start.
    bool start() {
        zux_process_init(l_register, nullptr, ZUX_PROCESS_DAEMON);
        cli_grammar_add(CliMode::Exec, "show bench", "zux_cli_benchShow", "A line");
        engine_config().bindAddress = "127.0.0.1";
        zux_set_system_ready(1);
        if (ipssh_key_generate(gSwSshKeyV2, sizeof gSwSshKeyV2) != 0) return false;
        port = net_client::freePort();
        IpsshCfg cfg{1, 1, 1, 600, 5, port};
        ipssh_create();
        ipssh_usrconf_init(&cfg);
        // Starting alone is not enough: the listener must also report the port chosen above, since
        // that is where the clients connect.
        return ipssh_start() == 0 && ipssh_test::listeningPort() == port;
    }
    // Runs on every way out of a benchmark, also when l_peers gives up before start.
    ~Ours() { ipssh_test::stop(); }
};

// sshd on a spare loopback port, with a key of ours for root.
struct Sshd {
    fs::path dir;
    // Stays -1 until the fork, and after a failed one. The destructor tests for > 0 because kill
    // with -1 would signal every process it may reach.
    pid_t pid = -1;
    int port = -1;
    std::string key;  // the client's private key file
    bool start() {
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char tmpl[] = "/tmp/sshbenchXXXXXX";
        if (!mkdtemp(tmpl)) return false;
        dir = tmpl;
        key = (dir / "client").string();
        // Two key pairs: "host" identifies the server, "client" is the login, and its public half
        // becomes the only line of authorized_keys.
        side_by_side::run("ssh-keygen -q -t ed25519 -N '' -f " + (dir / "host").string() + " && ssh-keygen -q -t ed25519 -N '' -f " +
                          key + " && cp " + key + ".pub " + (dir / "authorized_keys").string());
        port = net_client::freePort();
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the child reads it. StrictModes is off because sshd would otherwise refuse a key
        // file below /tmp, which everyone may write to.
        std::ofstream(dir / "sshd_config") << "Port " << port << "\nListenAddress 127.0.0.1\nHostKey " << (dir / "host").string()
                                           << "\nPidFile " << (dir / "sshd.pid").string() << "\nAuthorizedKeysFile "
                                           << (dir / "authorized_keys").string()
                                           << "\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                                              "PermitRootLogin prohibit-password\nUseDNS no\n";
        // unshare, sh and sshd replace one another by exec, and -D keeps sshd in the foreground.
        // So pid ends up being sshd itself, and the destructor's SIGTERM reaches it directly.
        pid = fork();
        if (pid == 0) {
            // /run/sshd is sshd's own; a private /run keeps the host's untouched.
            const std::string inner = "mount -t tmpfs tmpfs /run && mkdir -m 755 /run/sshd && exec /usr/sbin/sshd -D -e -f " +
                                      (dir / "sshd_config").string() + " 2>" + (dir / "log").string();
            execl("/usr/bin/unshare", "unshare", "-m", "--propagation", "private", "sh", "-c", inner.c_str(),
                  static_cast<char *>(nullptr));
            // Reached only when execl fails. _exit leaves the parent's buffered output and exit
            // handlers, copied by the fork, alone.
            _exit(127);
        }
        // Waits until the port accepts a connection: 100 tries with 50 ms between them, about 5 s.
        // A child that died early shows up only as this running out.
        for (int i = 0; i < 100; i++) {
            const int fd = net_client::connectTo(port);
            if (fd >= 0) {
                ::close(fd);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // waitpid both reaps the child and makes sure it has ended before its directory is removed.
    ~Sshd() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (!dir.empty()) fs::remove_all(dir);
    }
};

// Owns one libssh session and at most one channel. Pass it by reference: a copy would free the
// same handles a second time.
struct Client {
    ssh_session s = ssh_new();
    ssh_channel ch = nullptr;
    ~Client() {
        // The channel belongs to the session, so it has to go first.
        if (ch) {
            ssh_channel_close(ch);
            ssh_channel_free(ch);
        }
        ssh_disconnect(s);
        ssh_free(s);
    }
    bool connect(int port, const char *user) {
        // libssh reads the port through a pointer to unsigned int, hence the copy.
        unsigned int p = static_cast<unsigned int>(port);
        int strict = 0;
        ssh_options_set(s, SSH_OPTIONS_HOST, "127.0.0.1");
        ssh_options_set(s, SSH_OPTIONS_PORT, &p);
        ssh_options_set(s, SSH_OPTIONS_USER, user);
        ssh_options_set(s, SSH_OPTIONS_STRICTHOSTKEYCHECK, &strict);
        ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
        return ssh_connect(s) == SSH_OK;
    }
    bool open() {
        // ch is kept even when the opening fails, so the destructor still frees it.
        ch = ssh_channel_new(s);
        return ch && ssh_channel_open_session(ch) == SSH_OK;
    }
    // Gathers output until want appears, so a match split over two packets is found. The 5000 ms
    // limit holds for each read, not for the whole wait. Bytes that arrive after want in the same
    // read are dropped with got.
    bool read(const std::string &want) {
        std::string got;
        char buf[4096];
        while (got.find(want) == std::string::npos) {
            int n = ssh_channel_read_timeout(ch, buf, sizeof buf, 0, 5000);
            // A timeout, the end of the stream and an error all end the wait as a failure.
            if (n <= 0) return false;
            got.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    bool write(const std::string &text) {
        // A partial write counts as a failure too.
        return ssh_channel_write(ch, text.data(), static_cast<uint32_t>(text.size())) == static_cast<int>(text.size());
    }
};

bool l_oursLogin(Client &c, int port) {
    // Stops at the first step that fails. The terminal is requested before the shell that is to
    // use it. Reading the first prompt here also uses it up, so the first timed command cannot
    // mistake it for its own answer.
    return c.connect(port, "admin") && ssh_userauth_password(c.s, nullptr, "s3cret") == SSH_AUTH_SUCCESS && c.open() &&
           ssh_channel_request_pty(c.ch) == SSH_OK && ssh_channel_request_shell(c.ch) == SSH_OK && c.read("AP>");
}

// Leaves the channel open with nothing requested, because a session channel runs just one shell or
// command and the two benchmarks want different ones.
bool l_sshdAuth(Client &c, const Sshd &d) {
    ssh_key k = nullptr;
    if (!c.connect(d.port, "root") || ssh_pki_import_privkey_file(d.key.c_str(), nullptr, nullptr, nullptr, &k) != SSH_OK)
        return false;
    const bool ok = ssh_userauth_publickey(c.s, nullptr, k) == SSH_AUTH_SUCCESS;
    // Freed whether or not the login succeeded; when the import failed there is no key to free.
    ssh_key_free(k);
    return ok && c.open();
}

// Takes a copy, so sorting leaves the caller's samples in order. With an even count it gives the
// upper middle: 10 samples give index 5, 15 give index 7.
double l_median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double l_ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

bool l_peers(benchmark::State &state, Ours &ours, Sshd &sshd) {
    // "there" is printed only when all three tests pass, so its absence means a tool is missing.
    if (side_by_side::run("command -v ssh-keygen && command -v unshare && test -x /usr/sbin/sshd && echo there")
            .find("there") == std::string::npos) {
        state.SkipWithError("needs sshd and ssh-keygen (scripts/setup installs openssh-server)");
        return false;
    }
    if (!ours.start()) {
        state.SkipWithError("our SSH server does not start");
        return false;
    }
    if (!sshd.start()) {
        state.SkipWithError("sshd does not start (root is needed for its namespace)");
        return false;
    }
    return true;
}

void BM_SshCommandVsSshd(benchmark::State &state) {
    Ours ours;
    Sshd sshd;
    if (!l_peers(state, ours, sshd)) return;
    // Declared after the servers, so destroyed before them: the sessions close while both still
    // run.
    Client a, b;
    // The sshd shell gets no terminal and so echoes no input; the "x" line read below can only be
    // the command's output.
    if (!l_oursLogin(a, ours.port) || !l_sshdAuth(b, sshd) || ssh_channel_request_shell(b.ch) != SSH_OK) {
        state.SkipWithError("no session on one of the servers");
        return;
    }
    constexpr int kPerTurn = 50;
    std::vector<double> mine, theirs;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int turn = 0; turn < 10; turn++) {
            auto t = Clock::now();
            for (int i = 0; i < kPerTurn; i++)
                if (!a.write("show bench\r") || !a.read("AP>")) return state.SkipWithError("ours went quiet");
            // Milliseconds for 50 commands to microseconds for one: a turn of 5 ms gives 100 us.
            mine.push_back(l_ms(t) * 1000 / kPerTurn);
            t = Clock::now();
            for (int i = 0; i < kPerTurn; i++)
                if (!b.write("echo x\n") || !b.read("x\n")) return state.SkipWithError("sshd went quiet");
            theirs.push_back(l_ms(t) * 1000 / kPerTurn);
        }
        // This is the time of both servers together; the comparison is in the counters.
        state.SetIterationTime(l_ms(t0) / 1000);
    }
    state.counters["ours_us"] = l_median(mine);
    state.counters["sshd_us"] = l_median(theirs);
    // Below 1 means ours is faster; the test avoids dividing by zero.
    state.counters["ratio"] = l_median(theirs) > 0 ? l_median(mine) / l_median(theirs) : 0;
}
// One iteration already holds all the turns, so the library must not choose a count of its own.
BENCHMARK(BM_SshCommandVsSshd)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_SshLoginVsSshd(benchmark::State &state) {
    Ours ours;
    Sshd sshd;
    if (!l_peers(state, ours, sshd)) return;
    std::vector<double> mine, theirs;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int turn = 0; turn < 15; turn++) {
            auto t = Clock::now();
            {
                // A fresh client for each login. The inner block ends its life before the clock
                // restarts for sshd, so the disconnect is in neither sample.
                Client c;
                if (!l_oursLogin(c, ours.port)) return state.SkipWithError("our login failed");
                mine.push_back(l_ms(t));
            }
            t = Clock::now();
            {
                Client c;
                if (!l_sshdAuth(c, sshd) || ssh_channel_request_exec(c.ch, "echo ready") != SSH_OK || !c.read("ready"))
                    return state.SkipWithError("the sshd login failed");
                theirs.push_back(l_ms(t));
            }
        }
        state.SetIterationTime(l_ms(t0) / 1000);
    }
    state.counters["ours_ms"] = l_median(mine);
    state.counters["sshd_ms"] = l_median(theirs);
    state.counters["ratio"] = l_median(theirs) > 0 ? l_median(mine) / l_median(theirs) : 0;
}
BENCHMARK(BM_SshLoginVsSshd)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

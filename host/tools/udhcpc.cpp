// The device's DHCP client as the daemon expects it, over busybox's udhcpc.
//
// As the client ("udhcpc -i IF -R -a -x hostname:NAME"): forks at once (the
// parent returns 0), writes its pid into the daemon's shared table entry for
// IF and into its pid file /tmp/udhcpc.IF.pid (locked while it runs; a
// second client for IF ends at once), and supervises
// "busybox udhcpc -f ... -s <this program>", passing on
// SIGUSR1 (renew), SIGUSR2 (release) and SIGTERM (end). When busybox ends it
// marks the entry 'X'.
// As busybox's script ("udhcpc bound|renew|deconfig|..."): turns the event
// into a lease message on the daemon's queue and waits for the daemon's
// verdict in the entry's ipChk. It never touches addresses, routes or
// resolv.conf: the daemon owns them. The last accepted address is kept in
// $UDHCPC_STATE_DIR (default /tmp), since busybox's deconfig carries none.
// $UDHCPC_LOG, when set, receives one line per command and event.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The daemon's shared formats (the client's side of them).
constexpr int kShmKey = 0x10769, kSemKey = 0x767, kMsgKey = 0x332355;
constexpr int kEntries = 16;

struct Entry {
    uint32_t vid;
    int32_t pid;
    char intfname[20];
    uint8_t status;
    uint8_t ipChk;
    uint8_t pad[6];
    uint32_t ip, mask, gateway;
};
static_assert(sizeof(Entry) == 48 && offsetof(Entry, status) == 28 && offsetof(Entry, ip) == 36);

struct MsgBody {
    uint32_t ip, mask, gateway;
    uint8_t reserved[56];
    uint8_t op;
    char name[23];
};
static_assert(sizeof(MsgBody) == 92 && offsetof(MsgBody, op) == 68 && offsetof(MsgBody, name) == 69);

struct Msg {
    long mtype;
    MsgBody body;
};

void logf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void logf(const char *fmt, ...) {
    const char *path = getenv("UDHCPC_LOG");
    if (!path || !*path) return;
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(line, sizeof line - 1, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    if (n > static_cast<int>(sizeof line) - 2) n = sizeof line - 2;
    line[n++] = '\n';
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t w = write(fd, line, size_t(n));
    (void)w;
    close(fd);
}

int semOp(int sem, short delta) {
    sembuf op{0, delta, SEM_UNDO};
    while (semop(sem, &op, 1) != 0)
        if (errno != EINTR) return -1;
    return 0;
}

// Runs f on the table entry of ifname under the table semaphore.
template <typename F>
bool withEntry(const char *ifname, F f) {
    int shm = shmget(kShmKey, 0, 0), sem = semget(kSemKey, 1, 0);
    if (shm < 0 || sem < 0) return false;
    void *p = shmat(shm, nullptr, 0);
    if (p == reinterpret_cast<void *>(-1)) return false;
    bool found = false;
    if (semOp(sem, -1) == 0) {
        auto *t = static_cast<Entry *>(p);
        for (int i = 0; i < kEntries && !found; i++)
            if (t[i].vid != 0 && strncmp(t[i].intfname, ifname, sizeof t[i].intfname) == 0) {
                f(t[i]);
                found = true;
            }
        semOp(sem, 1);
    }
    shmdt(p);
    return found;
}

std::string stateFile(const char *ifname) {
    const char *dir = getenv("UDHCPC_STATE_DIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/udhcpc." + ifname + ".lease";
}

uint32_t hostAddr(const char *text) {
    in_addr a{};
    return text && inet_aton(text, &a) ? ntohl(a.s_addr) : 0;
}

bool sendLease(uint8_t op, const char *ifname, uint32_t ip, uint32_t mask, uint32_t gw) {
    int q = msgget(kMsgKey, 0);
    if (q < 0) {
        logf("event: no lease queue");
        return false;
    }
    Msg m{};
    m.mtype = 1;
    m.body.ip = ip;
    m.body.mask = mask;
    m.body.gateway = gw;
    m.body.op = op;
    strncpy(m.body.name, ifname, sizeof m.body.name - 1);
    return msgsnd(q, &m, sizeof m.body, 0) == 0;
}

// busybox calls us with the event name and the lease in the environment.
int script(const char *event) {
    const char *ifname = getenv("interface");
    if (!ifname) return 0;
    std::string ev = event;
    logf("event %s interface %s ip %s", event, ifname, getenv("ip") ? getenv("ip") : "");
    if (ev == "bound" || ev == "renew") {
        uint32_t ip = hostAddr(getenv("ip")), mask = hostAddr(getenv("subnet"));
        std::string routers = getenv("router") ? getenv("router") : "";
        uint32_t gw = hostAddr(routers.substr(0, routers.find(' ')).c_str());
        withEntry(ifname, [](Entry &e) { e.ipChk = 0xFF; });
        if (!sendLease(1, ifname, ip, mask, gw)) return 0;
        int chk = 0xFF;
        for (int i = 0; i < 300 && chk == 0xFF; i++) {
            withEntry(ifname, [&](Entry &e) { chk = e.ipChk; });
            if (chk == 0xFF) usleep(10000);
        }
        logf("ipChk %d", chk);
        if (chk == 1) std::ofstream(stateFile(ifname)) << ip << " " << mask << "\n";
    } else if (ev == "deconfig") {
        uint32_t ip = 0, mask = 0;
        std::ifstream in(stateFile(ifname));
        if (in >> ip >> mask) {
            sendLease(2, ifname, ip, mask, 0);
            unlink(stateFile(ifname).c_str());
        }
    }
    return 0;
}

volatile sig_atomic_t g_child = 0;
volatile sig_atomic_t g_ending = 0;

void forward(int sig) {
    if (sig == SIGTERM || sig == SIGINT) g_ending = 1;
    if (g_child > 0) kill(g_child, sig);
}

int client(int argc, char **argv) {
    std::string cmd = "command";
    for (int i = 0; i < argc; i++) cmd += std::string(" ") + argv[i];
    logf("%s", cmd.c_str());
    const char *ifname = nullptr;
    std::vector<std::string> pass;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "-i" && i + 1 < argc) ifname = argv[i + 1];
        pass.push_back(a);
    }
    if (!ifname) {
        fprintf(stderr, "udhcpc: no interface (-i)\n");
        return 1;
    }
    pid_t p = fork();
    if (p < 0) return 1;
    if (p > 0) return 0;  // the daemon's start returns; the client lives on

    setsid();
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (null > 2) close(null);
    }
    int mine = getpid();
    // The client's own record, which the daemon checks a pid against before
    // it signals it: the pid file, held locked while the client runs. One
    // client per interface.
    std::string pidPath = std::string("/tmp/udhcpc.") + ifname + ".pid";
    int pidFd = open(pidPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    struct flock lk{};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    if (pidFd < 0 || fcntl(pidFd, F_SETLK, &lk) != 0) {
        logf("client %d: another client runs for %s", mine, ifname);
        _exit(1);
    }
    if (ftruncate(pidFd, 0) != 0 || dprintf(pidFd, "%d\n", mine) < 0) logf("client %d: pid file not written", mine);
    if (!withEntry(ifname, [&](Entry &e) { e.pid = mine; })) logf("client %d: no table entry for %s", mine, ifname);

    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) _exit(1);
    std::vector<std::string> bb = {"busybox", "udhcpc", "-f", "-T", "1", "-s", self};
    bb.insert(bb.end(), pass.begin(), pass.end());

    struct sigaction sa{};
    sa.sa_handler = forward;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGUSR1, SIGUSR2, SIGTERM, SIGINT}) sigaction(s, &sa, nullptr);

    pid_t c = fork();
    if (c == 0) {
        for (int s : {SIGUSR1, SIGUSR2, SIGTERM, SIGINT}) signal(s, SIG_DFL);
        std::vector<char *> av;
        for (auto &s : bb) av.push_back(s.data());
        av.push_back(nullptr);
        execvp(av[0], av.data());
        _exit(127);
    }
    g_child = c;
    if (g_ending && c > 0) kill(c, SIGTERM);
    int status = 0;
    while (c > 0 && waitpid(c, &status, 0) < 0 && errno == EINTR) {
    }
    logf("client %d: busybox ended (status %d)", mine, status);
    withEntry(ifname, [&](Entry &e) {
        if (e.pid == mine) e.status = 'X';
    });
    unlink(pidPath.c_str());
    _exit(0);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 2 && argv[1][0] != '-') return script(argv[1]);
    return client(argc, argv);
}

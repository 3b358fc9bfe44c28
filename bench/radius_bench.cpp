// RADIUS client against FreeRADIUS on the loopback of a namespace of its own:
// client CPU per authentication beside radclient's for the same request, and
// the latency the client adds to the server's round trip.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "portal/radiusClient.h"
#include "portal/tests/freeradiusServer.h"

namespace {

const char kUsers[] = "alice Cleartext-Password := \"arctangent\"\n";
const uint8_t kMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
// Not const because rs.secret is a mutable pointer into this string's buffer. Resizing the string
// after fixture() has run could leave that pointer dangling.
std::string kSecret = "testing123";

// An empty why means setup succeeded; otherwise it holds the reason, which each benchmark reports
// before it uses the other fields. set points at rs in the same object, so a filled Fixture must
// not be copied or moved.
struct Fixture {
    std::string why;
    freeradius::Server server;
    RadiusServer rs{};
    RadiusServerSet set{};
    RadiusClient *client = nullptr;
    int answered = 0;
};

RadiusReplyResult onReply(RadiusMsg *reply, RadiusMsg *, const uint8_t *, size_t, const RadiusPendingRequest *);

Fixture &fixture() {
    // The lambda runs once, on the first call, and a failed setup is kept rather than tried again.
    static Fixture *f = [] {
        auto *x = new Fixture;
        // The namespace is entered first, so that the server's port and the client's socket are
        // both opened inside it.
        x->why = freeradius::enterNamespace();
        if (x->why.empty()) x->why = x->server.start(kUsers, "", false);
        if (!x->why.empty()) return x;
        // The address is in network byte order but the port is a plain number, unlike sin_port in
        // BM_ServerRoundTrip.
        x->rs = {{htonl(INADDR_LOOPBACK)}, AF_INET, 1812, reinterpret_cast<uint8_t *>(kSecret.data()), kSecret.size()};
        x->set = {&x->rs, 1, &x->rs, 0};
        x->client = radius_cli_open(&x->set);
        if (!x->client) x->why = "cannot open the client";
        radius_cli_register_handler(x->client, onReply);
        return x;
    }();
    return *f;
}

// Only an Access-Accept raises the count. Any other code is also reported as done, but
// authenticate() then sees no change and fails.
RadiusReplyResult onReply(RadiusMsg *reply, RadiusMsg *, const uint8_t *, size_t, const RadiusPendingRequest *) {
    if (reply->hdr->code == RADIUS_CODE_ACCESS_ACCEPT) ++fixture().answered;
    return RADIUS_REPLY_DONE;
}

// What the task does for one login: build, hide, send, then read and check the reply.
bool authenticate(Fixture &f) {
    RadiusMsg *m = radius_msg_create(RADIUS_CODE_ACCESS_REQUEST, radius_cli_next_id(f.client));
    // The authenticator has to be in place before the password is hidden, because RADIUS masks the
    // password with a hash of the secret and the authenticator. The 10 password bytes are padded
    // to 16 on the wire.
    radius_msg_set_req_auth(m, kMac, 6);
    radius_msg_add_attr(m, RADIUS_ATTR_USER_NAME, "alice", 5);
    radius_msg_add_hidden_password(m, reinterpret_cast<const uint8_t *>("arctangent"), 10, f.rs.secret, f.rs.secretLen);
    radius_msg_add_attr(m, RADIUS_ATTR_CALLING_STATION_ID, "00-11-22-33-44-55", 17);
    radius_msg_add_u32(m, RADIUS_ATTR_NAS_PORT_TYPE, RADIUS_NAS_PORT_TYPE_WIRELESS);
    if (radius_cli_send(f.client, m, kMac) < 0) return false;
    // Taken before the reply is read, so that exactly one accept must be added: 7 before needs 8
    // after.
    const int before = f.answered;
    pollfd p{f.client->connSock, POLLIN, 0};
    // A timeout after 2 seconds gives 0 and an error gives -1; both count as a failed login.
    if (poll(&p, 1, 2000) != 1) return false;
    radius_cli_receive(f.client);
    return f.answered == before + 1;
}

double threadCpuSeconds() {
    timespec ts{};
    // The thread's own clock leaves out the time asleep in poll() and the CPU used by the server
    // process.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void BM_ClientAuthentication(benchmark::State &state) {
    Fixture &f = fixture();
    if (!f.why.empty()) {
        state.SkipWithError(f.why.c_str());
        return;
    }
    // Read after fixture(), so starting the server is not charged to the logins. With 0.25 s used
    // over 5000 logins the counter shows 50 us.
    const double cpu0 = threadCpuSeconds();
    int64_t n = 0;
    for (auto _ : state) {
        if (!authenticate(f)) {
            state.SkipWithError("no Access-Accept");
            return;
        }
        ++n;
    }
    state.counters["client_cpu_us_per_auth"] = (threadCpuSeconds() - cpu0) * 1e6 / double(n);
}
BENCHMARK(BM_ClientAuthentication)->Iterations(5000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// radclient sending the same Access-Request count times, one at a time.
double radclientCpuSeconds(int count) {
    static const std::string path = fixture().server.folder() + "/request";
    const char *file = path.c_str();
    // The temporary stream closes at the end of this statement, so the request is on disk before
    // the child opens it.
    std::ofstream(file) << "User-Name = \"alice\", User-Password = \"arctangent\", "
                           "Calling-Station-Id = \"00-11-22-33-44-55\", NAS-Port-Type = Wireless-802.11\n";
    const pid_t pid = fork();
    if (pid == 0) {
        // radclient is given no file argument and reads its requests from stdin; the redirections
        // survive the exec.
        freopen(file, "r", stdin);
        freopen("/dev/null", "w", stdout);
        const std::string c = std::to_string(count);
        execl("/usr/bin/radclient", "radclient", "-q", "-c", c.c_str(), "-p", "1", "127.0.0.1:1812", "auth",
              "testing123", nullptr);
        // Reached only if the exec fails. _exit skips the parent's exit handlers, and the 127
        // becomes -1 in the caller.
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    // wait4 gives the usage of this one child, where RUSAGE_CHILDREN would add up all earlier runs
    // as well.
    wait4(pid, &status, 0, &ru);

    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void BM_Radclient(benchmark::State &state) {
    Fixture &f = fixture();
    if (!f.why.empty()) {
        state.SkipWithError(f.why.c_str());
        return;
    }
    const int count = int(state.range(0));
    // A run with a single request stands for the cost of starting the program.
    double startup = radclientCpuSeconds(1), total = 0;
    int runs = 0;
    for (auto _ : state) {
        const double cpu = radclientCpuSeconds(count);
        if (cpu < 0) {
            state.SkipWithError("radclient failed");
            return;
        }
        total += cpu;
        ++runs;
    }
    state.counters["radclient_cpu_us_per_auth"] = total * 1e6 / (double(runs) * count);
    // Taking off the one-request run also removes one request, hence count - 1: 0.26 s less 0.01 s
    // over 4999 requests is about 50 us.
    state.counters["radclient_cpu_us_per_auth_without_startup"] = (total / runs - startup) * 1e6 / (count - 1);
}
BENCHMARK(BM_Radclient)->Arg(5000)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The server's bare round trip: a prepared request sent and its reply read.
void BM_ServerRoundTrip(benchmark::State &state) {
    Fixture &f = fixture();
    if (!f.why.empty()) {
        state.SkipWithError(f.why.c_str());
        return;
    }
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(1812);
    // Connecting a UDP socket fixes the peer, so send() needs no address and recv() takes
    // datagrams from the server alone.
    connect(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    RadiusMsg *m = radius_msg_create(RADIUS_CODE_ACCESS_REQUEST, 0);
    radius_msg_set_req_auth(m, kMac, 6);
    radius_msg_add_attr(m, RADIUS_ATTR_USER_NAME, "alice", 5);
    radius_msg_add_hidden_password(m, reinterpret_cast<const uint8_t *>("arctangent"), 10, f.rs.secret, f.rs.secretLen);
    radius_msg_add_attr(m, RADIUS_ATTR_CALLING_STATION_ID, "00-11-22-33-44-55", 17);
    radius_msg_add_u32(m, RADIUS_ATTR_NAS_PORT_TYPE, RADIUS_NAS_PORT_TYPE_WIRELESS);
    // The length is written once, as later only the identifier changes. The hidden password stays
    // valid because it does not depend on the identifier, which wraps from 255 to 0.
    radius_msg_set_length(m);
    uint8_t buf[3000];
    uint8_t id = 0;
    for (auto _ : state) {
        m->hdr->identifier = id++;  // a new id each time, or the server's duplicate cache answers
        send(s, m->buf, m->used, 0);
        // 20 bytes is the size of a RADIUS header, so anything shorter, or -1, is no reply.
        if (recv(s, buf, sizeof buf, 0) < 20) {
            state.SkipWithError("no reply");
            break;
        }
    }
    radius_msg_free(m);
    close(s);
}
BENCHMARK(BM_ServerRoundTrip)->Iterations(5000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

// The web server and the controller against load and hostile input: slow
// clients, parameter floods, more work than the workers take, clients that
// leave, binary records, and JSON that says more than one thing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/controller.h"
#include "engine/engine_host.h"
#include "engine/tests/netClient.h"
#include "engine/zux.h"

namespace {

using namespace net_client;

std::atomic<int> g_calls{0};
std::mutex g_gateLock;
std::condition_variable g_gateCv;
bool g_open = true;
std::atomic<int> g_waiting{0};

int zux_http_wait(ZuxEnv *env, ZuxParams *) {
    g_calls++;
    std::unique_lock lk(g_gateLock);
    g_waiting++;
    g_gateCv.notify_all();  // for l_running
    g_gateCv.wait(lk, [] { return g_open; });
    g_waiting--;
    zux_print(env, "{\"done\":1}");
    return 0;
}

struct LanRecord {  // a binary record as web pages send it
    uint8_t bytes[32];
};

int zux_Http_record(ZuxEnv *env, ZuxParams *args) {
    LanRecord rec{};
    if (zux_param_get_mem(args, "rec", &rec) != 0) return -1;
    std::string hex;
    for (uint8_t b : rec.bytes) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", b);
        hex += h;
    }
    zux_printf(env, "{\"rec\":\"%s\"}", hex.c_str());
    return 0;
}

int zux_xcs_echo(ZuxEnv *env, ZuxParams *args) {
    g_calls++;
    char v[64] = "";
    zux_param_get_str(args, "v", v);
    zux_printf(env, "{\"v\":\"%s\"}", v);
    return 0;
}

// An SSID setter and getter as the module has them: the set holds the apply
// lock for as long as the gate is shut; the get reads without it.
std::mutex g_applyLock;
int zux_http_mssid_set_config(ZuxEnv *env, ZuxParams *args) {
    std::lock_guard apply(g_applyLock);
    return zux_http_wait(env, args);
}
int zux_http_mssid_get_config(ZuxEnv *env, ZuxParams *) {
    zux_print(env, "{\"ssids\":[]}");
    return 0;
}

int registerAll() {
    zux_function_register(1, "zux_http_wait", zux_http_wait);
    zux_function_register(1, "zux_http_mssid_set_config", zux_http_mssid_set_config);
    zux_function_register(1, "zux_http_mssid_get_config", zux_http_mssid_get_config);
    zux_function_register(1, "zux_Http_record", zux_Http_record);
    zux_function_register(1, "zux_xcs_echo", zux_xcs_echo);
    zux_function_register(1, "zux_Http_echo", zux_xcs_echo);
    return 0;
}

// A session table that knows one logged-in cookie.
constexpr const char *kLoggedIn = "a11ce";
int zux_http_SessionStateGet(ZuxEnv *, ZuxParams *args) {
    char c[64] = "";
    zux_param_get_str(args, "cookie", c);
    return std::strcmp(c, kLoggedIn) == 0 ? 2 : 0;
}
int zux_http_SessionAdd(ZuxEnv *, ZuxParams *) { return 0; }
int zux_http_LoginCheck(ZuxEnv *, ZuxParams *) { return 0; }
int registerSessions() {
    registerAll();
    zux_function_register(1, "zux_http_SessionStateGet", zux_http_SessionStateGet);
    zux_function_register(1, "zux_http_SessionAdd", zux_http_SessionAdd);
    zux_function_register(1, "zux_http_LoginCheck", zux_http_LoginCheck);
    return 0;
}

// A connection kept open from that address; -1 when refused at accept.
int l_keep(int port, const char *from) { return connectTo(port, from); }
// A request that has not finished: the connection has not logged in.
void l_begin(int fd) { sendAll(fd, "GET /zux/zux_Http_echo HTTP/1.1\r\nHost: x\r\n"); }
// A whole request on a kept connection, with the logged-in cookie or none;
// the status of its answer, 0 when none came (refused or closed).
int l_ask(int fd, bool loggedIn) {
    sendAll(fd, std::string("GET /zux/zux_Http_echo?v=1 HTTP/1.1\r\nHost: x\r\n") +
                    (loggedIn ? "Cookie: ZUXSID=" + std::string(kLoggedIn) + "\r\n" : "") + "\r\n");
    std::string out;
    readUntil(fd, "{\"v\":\"1\"}", out, 3000);
    if (out.find("\r\n\r\n") == std::string::npos) readUntil(fd, "\r\n\r\n", out, 500);
    return status(out);
}
// Whether the server closed the connection (within the time).
bool l_closedBy(int fd, int timeoutMs) {
    char b;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0 && ::recv(fd, &b, 1, MSG_DONTWAIT) <= 0;
}

// Whether n handlers are held at the gate; the bound only ends a test that
// would otherwise hang.
bool l_running(int n) {
    std::unique_lock lk(g_gateLock);
    return g_gateCv.wait_for(lk, std::chrono::seconds(30), [n] { return g_waiting == n; });
}

void l_close() {
    std::lock_guard lk(g_gateLock);
    g_open = false;
}
void l_open() {
    {
        std::lock_guard lk(g_gateLock);
        g_open = true;
    }
    g_gateCv.notify_all();
}

class WebLimits : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = engine_config();
        zux_test_reset();
        zux_process_init(registerAll, nullptr, 2);
        g_calls = 0;
        l_open();
    }
    void start() {
        EngineConfig &c = engine_config();
        c.httpPort = 0;
        c.httpsEnabled = false;
        ASSERT_EQ(zux_httpWebV4HeadInit(), 0);
        port_ = web_http_port();
        ASSERT_GT(port_, 0);
    }
    // Started with this pool, each handler held at the gate until l_open.
    void startHeld(int workers, int depth) {
        engine_config().webWorkers = workers;
        engine_config().webQueueDepth = depth;
        start();
        l_close();
    }
    void TearDown() override {
        l_open();
        web_server_stop();
        engine_config() = saved_;
    }
    EngineConfig saved_;
    int port_ = -1;
};

TEST_F(WebLimits, SlowClientsLoseTheirSlotsAndOthersAreServed) {
    engine_config().webMaxConnections = 20;
    engine_config().webRequestTimeout = 1;
    start();
    // A hundred clients that send a header line now and then and never end.
    std::vector<int> slow;
    for (int i = 0; i < 100; i++) {
        int fd = connectTo(port_);
        if (fd >= 0) {
            sendAll(fd, "GET /zux/zux_Http_record HTTP/1.1\r\nHost: x\r\n");
            slow.push_back(fd);
        }
    }
    std::string r;
    for (int i = 0; i < 60 && status(r) != 200; i++) {
        for (int fd : slow) sendAll(fd, "X-Slow: 1\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        r = http(port_, "GET", "/zux/zux_xcs_echo");  // any reply will do: 404 for a non-web name
        if (status(r) == 404) break;
    }
    EXPECT_EQ(status(r), 404) << r;
    int closed = 0;
    for (int fd : slow) {
        std::string rest = readAll(fd, 3000);
        if (rest.find("200 OK") == std::string::npos) closed++;
        ::close(fd);
    }
    EXPECT_EQ(closed, static_cast<int>(slow.size())) << "none of them got a request through";
}

TEST_F(WebLimits, OneClientAddressGetsItsShareOfConnections) {
    engine_config().webMaxPerAddress = 3;
    start();
    std::vector<int> held;
    for (int i = 0; i < 3; i++) {
        held.push_back(connectTo(port_, "127.0.0.2"));
        ASSERT_GE(held.back(), 0);
        sendAll(held.back(), "GET /zux/zux_Http_record HTTP/1.1\r\n");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int over = connectTo(port_, "127.0.0.2");
    std::string refused;
    if (over >= 0) {
        sendAll(over, "GET /zux/zux_xcs_echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        refused = readAll(over, 2000);
        ::close(over);
    }
    EXPECT_EQ(refused, "") << "closed at accept";
    EXPECT_EQ(status(http(port_, "GET", "/zux/zux_xcs_echo")), 404) << "the device's own address is served";
    int other = connectTo(port_, "127.0.0.3");
    sendAll(other, "GET /zux/zux_xcs_echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(status(readAll(other)), 404) << "and another client";
    ::close(other);
    ::close(held[0]);
    std::string again;
    for (int i = 0; i < 40 && status(again) != 404; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int fd = connectTo(port_, "127.0.0.2");
        sendAll(fd, "GET /zux/zux_xcs_echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        again = readAll(fd, 1000);
        ::close(fd);
    }
    EXPECT_EQ(status(again), 404) << "a freed place is taken again";
    for (size_t i = 1; i < held.size(); i++) ::close(held[i]);
}

// The LAN's connections full from several addresses that never log in: a
// login from yet another address still gets in (the connection that waited
// longest without a login gives way), a logged-in connection never gives way,
// a full share of one address is refused, and the device's own address is
// admitted when every LAN connection has logged in.
TEST_F(WebLimits, AdmissionKeepsRoomForLoginsAndTheDevicesOwnAddress) {
    zux_test_reset();
    zux_process_init(registerSessions, nullptr, 2);
    engine_config().webMaxConnections = 6;
    engine_config().webMaxPerAddress = 2;
    engine_config().webLoginTimeout = 30;
    start();
    std::vector<int> fds;
    auto keep = [&](const char *from) {
        int fd = l_keep(port_, from);
        if (fd >= 0) fds.push_back(fd);
        return fd;
    };
    for (const char *from : {"127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.3", "127.0.0.4", "127.0.0.4"}) {
        ASSERT_GE(keep(from), 0);
        l_begin(fds.back());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    struct Case {
        const char *what, *from;
        bool loggedIn;
        int status;  // 0: refused at accept
    };
    const Case cases[] = {
        {"a login from a fifth address", "127.0.0.5", true, 200},
        {"a third connection of a full address", "127.0.0.3", false, 0},
        {"the device's own address, answered", "127.0.0.1", false, 401},
    };
    int admin = -1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int fd = keep(c.from);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(l_ask(fd, c.loggedIn), c.status);
        if (c.loggedIn) admin = fd;
    }
    EXPECT_TRUE(l_closedBy(fds[0], 2000)) << "the oldest connection without a login gave way";
    // Ten more that never log in: the logged-in connection stays.
    for (int i = 0; i < 10; i++) {
        std::string from = "127.0.0." + std::to_string(6 + i / 2);
        if (keep(from.c_str()) >= 0) l_begin(fds.back());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(l_ask(admin, true), 200) << "on the same connection";

    // Every LAN connection logged in: one more from the LAN is refused, the
    // device's own address is served.
    for (int fd : fds) ::close(fd);
    fds.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const char *from : {"127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.3", "127.0.0.4", "127.0.0.4"}) {
        ASSERT_GE(keep(from), 0);
        EXPECT_EQ(l_ask(fds.back(), true), 200);
    }
    int more = keep("127.0.0.9");
    if (more >= 0) {
        EXPECT_EQ(l_ask(more, true), 0);
        ::close(more);
    }
    int self = keep("127.0.0.1");
    ASSERT_GE(self, 0);
    EXPECT_EQ(l_ask(self, true), 200);
    for (int fd : fds) ::close(fd);
}

// A connection that has not logged in has one deadline for everything it
// sends; a logged-in one keeps the request timeout and its keep-alive.
TEST_F(WebLimits, ALoginHasOneDeadlineThatSendingDoesNotExtend) {
    zux_test_reset();
    zux_process_init(registerSessions, nullptr, 2);
    engine_config().webLoginTimeout = 1;
    start();
    int slow = connectTo(port_, "127.0.0.2");
    int in = connectTo(port_, "127.0.0.3");
    ASSERT_GE(slow, 0);
    ASSERT_GE(in, 0);
    EXPECT_EQ(l_ask(in, true), 200);
    l_begin(slow);
    // Well within the request timeout (20 s), though it keeps sending.
    bool closed = false;
    for (int i = 0; i < 30 && !closed; i++) {
        sendAll(slow, "X-Slow: 1\r\n");
        closed = l_closedBy(slow, 200);
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(l_ask(in, true), 200) << "the logged-in connection is still served";
    ::close(slow);
    ::close(in);
}

// Sets that hold the SSID apply lock occupy every worker and fill their
// queue: a get is still answered at once, on the server's thread.
TEST_F(WebLimits, AGetIsAnsweredWhileSetsHoldTheApplyLock) {
    startHeld(2, 2);
    std::vector<std::thread> sets;
    for (int i = 0; i < 4; i++) sets.emplace_back([this] { http(port_, "POST", "/zux/zux_http_mssid_set_config", "ssid=a"); });
    // However long a busy machine takes to start them (the test's timeout bounds it).
    while (g_waiting < 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(g_waiting, 1) << "one set holds the lock, the other worker waits for it";
    // The queue is full once a set is refused. On a busy machine the first
    // sets may still be on their way into it, so sets go on until one is.
    std::vector<int> more;
    bool refused = false;
    for (int i = 0; i < 40 && !refused; i++) {
        int fd = connectTo(port_);
        ASSERT_GE(fd, 0);
        more.push_back(fd);
        sendAll(fd, "POST /zux/zux_http_mssid_set_config HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                    "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 6\r\n\r\nssid=b");
        std::string head;
        refused = readUntil(fd, "\r\n\r\n", head, 500) && status(head) == 503;
    }
    EXPECT_TRUE(refused) << "a set beyond the workers and the sets' queue is answered 503";
    std::string r = http(port_, "GET", "/zux/zux_http_mssid_get_config?radioID=0");
    EXPECT_EQ(status(r), 200) << r;
    EXPECT_EQ(body(r), "{\"ssids\":[]}");
    l_open();
    for (auto &t : sets) t.join();
    // The sets that did queue are answered before the test ends, so none runs in the next one.
    for (int fd : more) {
        readAll(fd);
        ::close(fd);
    }
}

TEST_F(WebLimits, ParameterFloodsAreRefusedBeforeAnyHandlerRuns) {
    start();
    std::string form;
    for (int i = 0; i < 100000; i++) form.append("k").append(std::to_string(i)).append("=v&");
    std::string r = http(port_, "POST", "/zux/zux_Http_record", form);
    EXPECT_EQ(status(r), 413) << r.substr(0, 300);
    EXPECT_NE(body(r).find("too many parameters (at most 256)"), std::string::npos) << body(r).substr(0, 300);

    std::string json = "{\"func\":\"zux_xcs_echo\",\"params\":{";
    for (int i = 0; i < 100000; i++) json += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    json += "}}";
    r = http(port_, "POST", "/controller", json, "application/json");
    EXPECT_EQ(status(r), 400);
    EXPECT_NE(body(r).find("too many parameters"), std::string::npos) << body(r);
    std::string other = json;
    other.replace(other.find("zux_xcs_echo"), 12, "zux_cli_echo");
    r = http(port_, "POST", "/controller", other, "application/json");
    EXPECT_EQ(status(r), 403) << "the name is refused first: " << body(r);
    EXPECT_EQ(g_calls, 0);
}

TEST_F(WebLimits, AFullQueueIsAnswered503AndALeftClientsWorkIsDropped) {
    startHeld(1, 1);
    std::thread running([&] { http(port_, "GET", "/zux/zux_http_wait"); });
    while (g_waiting == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The queue's one place: a client that gives up while it waits.
    int leaver = connectTo(port_);
    sendAll(leaver, "GET /zux/zux_http_wait HTTP/1.1\r\nHost: x\r\n\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string r = http(port_, "GET", "/zux/zux_http_wait");
    EXPECT_EQ(status(r), 503) << r;
    EXPECT_NE(body(r).find("busy"), std::string::npos) << r;
    ::close(leaver);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    l_open();
    running.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(g_calls, 1) << "the request of the client that left never ran";
    EXPECT_EQ(status(http(port_, "GET", "/zux/zux_http_wait")), 200) << "served again";
}

// Each start has the workers and the queue its configuration names, however
// many the server stopped before it had: fewer after more, then more.
TEST_F(WebLimits, AServerStartedAgainHasThePoolItsConfigurationNames) {
    struct Case {
        int workers, depth;
    };
    for (const Case &c : {Case{3, 2}, Case{1, 1}, Case{2, 1}}) {
        SCOPED_TRACE("workers " + std::to_string(c.workers) + ", queue " + std::to_string(c.depth));
        startHeld(c.workers, c.depth);
        auto ask = [this] {
            int fd = connectTo(port_);
            sendAll(fd, "GET /zux/zux_http_wait HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
            return fd;
        };
        std::vector<int> fds;
        // One at a time, so every worker of the round is seen running its handler.
        for (int i = 0; i < c.workers; i++) {
            fds.push_back(ask());
            EXPECT_TRUE(l_running(i + 1));
        }
        for (int i = 0; i < c.depth + 2; i++) fds.push_back(ask());
        // Answered on the server's thread, which has read the requests before it.
        EXPECT_EQ(status(http(port_, "GET", "/zux/zux_http_mssid_get_config")), 200);
        EXPECT_EQ(g_waiting, c.workers) << "handlers running at once";
        l_open();
        int served = 0, busy = 0;
        for (int fd : fds) {
            int st = status(readAll(fd));
            served += st == 200;
            busy += st == 503;
            ::close(fd);
        }
        EXPECT_EQ(served, c.workers + c.depth);
        EXPECT_EQ(busy, 2);
        web_server_stop();
    }
}

// A burst that the idle workers and the queue can hold is taken whole, however
// late the workers wake to it; once all of it is held, one more is refused.
TEST_F(WebLimits, ABurstTheWorkersAndTheQueueHoldIsTakenWhole) {
    struct Case {
        int workers, depth;
    };
    for (const Case &c : {Case{1, 1}, Case{4, 2}, Case{3, 6}}) {
        SCOPED_TRACE("workers " + std::to_string(c.workers) + ", queue " + std::to_string(c.depth));
        startHeld(c.workers, c.depth);
        const std::string request = "GET /zux/zux_http_wait HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        // Connected first, so the requests reach the server close together.
        std::vector<int> fds;
        for (int i = 0; i < c.workers + c.depth; i++) fds.push_back(connectTo(port_));
        for (int fd : fds) sendAll(fd, request);
        EXPECT_TRUE(l_running(c.workers)) << "handlers running at once";
        // Answered on the server's thread, which has read the burst before it.
        EXPECT_EQ(status(http(port_, "GET", "/zux/zux_http_mssid_get_config")), 200);
        int over = connectTo(port_);
        sendAll(over, request);
        std::string head;
        readUntil(over, "\r\n\r\n", head);
        EXPECT_EQ(status(head), 503) << head;
        ::close(over);
        l_open();
        int served = 0;
        for (int fd : fds) {
            served += status(readAll(fd)) == 200;
            ::close(fd);
        }
        EXPECT_EQ(served, c.workers + c.depth);
        web_server_stop();
    }
}

TEST_F(WebLimits, BinaryRecordsArriveWithTheirBytes) {
    start();
    std::string rec(32, '\0');
    for (int i = 0; i < 32; i++) rec[i] = static_cast<char>(i % 3 == 0 ? 0 : 0x40 + i);
    std::string hex, escaped;
    for (unsigned char b : rec) {
        char h[4];
        std::snprintf(h, sizeof h, "%02x", b);
        hex += h;
        escaped += std::string("%") + h;
    }
    const std::string boundary = "XyZ";
    const std::string multipart = "--XyZ\r\nContent-Disposition: form-data; name=\"rec\"\r\n\r\n" + rec + "\r\n--XyZ--\r\n";
    struct {
        const char *how;
        std::string reply;
    } cases[] = {
        {"query", http(port_, "GET", "/zux/zux_Http_record?rec=" + escaped)},
        {"form", http(port_, "POST", "/zux/zux_Http_record", "rec=" + escaped)},
        {"multipart", http(port_, "POST", "/zux/zux_Http_record", multipart, "multipart/form-data; boundary=" + boundary)},
    };
    for (auto &c : cases) EXPECT_EQ(body(c.reply), "{\"rec\":\"" + hex + "\"}") << c.how << "\n" << c.reply;
    // Read as a text, a value holding a NUL is refused, never cut at the NUL.
    EXPECT_EQ(body(http(port_, "GET", "/zux/zux_Http_echo?v=admin%00x")), "{\"v\":\"\"}");
    EXPECT_EQ(body(http(port_, "POST", "/zux/zux_Http_echo", "v=admin%00x")), "{\"v\":\"\"}");
    EXPECT_EQ(body(http(port_, "GET", "/zux/zux_Http_echo?v=admin")), "{\"v\":\"admin\"}");
    // A text of exactly the record's size fills it.
    std::string filled;
    for (int i = 0; i < 32; i++) filled += "61";
    EXPECT_EQ(body(http(port_, "GET", "/zux/zux_Http_record?rec=" + std::string(32, 'a'))), "{\"rec\":\"" + filled + "\"}");
}

TEST_F(WebLimits, ControllerJsonMeansOneThing) {
    start();
    struct {
        const char *body;
        const char *error;
    } cases[] = {
        {R"({"func":"zux_xcs_echo","params":{"v":"a"}} trailing)", "text after the object"},
        {R"({"func":"zux_xcs_echo","params":{"v":"a"}}{"func":"zux_xcs_echo"})", "text after the object"},
        {R"({"func":"zux_xcs_echo\u0000junk","params":{}})", "NUL character"},
        {R"({"func":"zux_xcs_echo","params":{"v":"a\u0000b"}})", "NUL character"},
        {R"({"func":"zux_xcs_other","func":"zux_xcs_echo","params":{}})", R"(duplicate key \"func\")"},
        {R"({"func":"zux_xcs_echo","params":{"v":"a","v":"b"}})", R"(duplicate key \"v\")"},
        {R"({"func":"zux_xcs_echo","params":{},"params":{"v":"b"}})", R"(duplicate key \"params\")"},
        {"{\"func\":\"zux_xcs_\\techo\",\"params\":{}}", "control character"},
    };
    for (auto &c : cases) {
        std::string r = http(port_, "POST", "/controller", c.body, "application/json");
        EXPECT_EQ(status(r), 400) << c.body;
        EXPECT_NE(body(r).find(c.error), std::string::npos) << c.body << "\n" << body(r);
    }
    EXPECT_EQ(g_calls, 0);
    std::string r = http(port_, "POST", "/controller", "{\"func\":\"zux_xcs_echo\",\"params\":{\"v\":\"a\\\\u0000\"}}\r\n",
                         "application/json");
    EXPECT_EQ(body(r), "{\"v\":\"a\\u0000\"}") << "an escaped backslash is text, and white space may follow";
}

}  // namespace

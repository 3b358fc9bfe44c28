// Web server and controller end to end over loopback sockets, HTTPS with a
// certificate made for the test, and the telnet CLI in batch and
// interactive use.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/cli_grammar.h"
#include "engine/controller.h"
#include "engine/engine_host.h"
#include "engine/tests/netClient.h"
#include "engine/zux.h"

namespace fs = std::filesystem;

namespace {

// Each test process its own folder: ctest runs the cases side by side.
std::string l_tmp(const std::string &name) {
    // Calling this with an empty name returns the process folder itself, ending in a slash.
    // TearDownTestSuite relies on that to remove everything the tests created in one call.
    std::string dir = ::testing::TempDir() + "engine_web_" + std::to_string(::getpid()) + "/";
    fs::create_directories(dir);
    return dir + name;
}

// Opens a blocking socket to the loopback address. The caller owns the descriptor and closes it;
// -1 means nothing accepted on that port, which the port change test uses as proof that a listener
// is gone.
int l_connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Collects bytes until the peer closes, an error occurs or nothing arrives for timeoutMs. The wait
// starts afresh with each chunk, so it bounds silence and not the whole read. A reply on a
// connection that stays open costs the full wait, which is why most requests here ask for
// Connection: close.
std::string l_readAll(int fd, int timeoutMs = 5000) {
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

// Uses one connection per request. A failed connect gives an empty string, which l_status turns
// into 0, so it shows up as a wrong status in the caller's check. MSG_NOSIGNAL matters for
// requests the server refuses early: a send to a closed socket then fails instead of ending the
// test process with SIGPIPE.
std::string l_http(int port, const std::string &request) {
    int fd = l_connect(port);
    if (fd < 0) return "";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string r = l_readAll(fd);
    ::close(fd);
    return r;
}

// The length is taken from the string's size, so a body may hold NUL bytes. Path and type go in as
// they stand, so the caller does any percent encoding.
std::string l_post(int port, const std::string &path, const std::string &type, const std::string &body) {
    return l_http(port, "POST " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: " + type +
                            "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

// In "HTTP/1.1 200 OK" the version and the space fill the first 9 characters, so atoi starts at
// the 2 and stops at the space after 200. A reply too short to hold a status gives 0.
int l_status(const std::string &reply) { return reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0; }
std::string l_body(const std::string &reply) {
    size_t p = reply.find("\r\n\r\n");
    return p == std::string::npos ? "" : reply.substr(p + 4);
}
// The match is exact in case and takes the first occurrence. The 4 skipped besides the name are
// the leading CR LF and the colon with its space: for X-Zux-Result, 12 characters long, the value
// starts 16 past the match. A missing header gives an empty string, the same as an empty value.
std::string l_header(const std::string &reply, const std::string &name) {
    size_t p = reply.find("\r\n" + name + ": ");
    if (p == std::string::npos) return "";
    p += name.size() + 4;
    return reply.substr(p, reply.find("\r\n", p) - p);
}

std::string g_uploadPath;

// Both variables keep their defaults when a parameter is absent, so a request without n prints 0.
// The unusual result lets the tests see in the X-Zux-Result header that a handler's own return
// value reaches the client unchanged.
int zux_http_echo(ZuxEnv *env, ZuxParams *args) {
    char ssid[33] = "";
    int32_t n = 0;
    zux_param_get_str(args, "ssid", ssid);
    zux_param_get_int(args, "n", &n);
    zux_printf(env, "{\"ssid\":\"%s\",\"n\":%d}", ssid, n);
    return 17893;
}
int zux_http_fail(ZuxEnv *, ZuxParams *) { return -1; }
// Prints and fails at once, the counterpart of zux_http_fail, which prints nothing. Together they
// show that the reply depends on whether there is text, not on the result alone.
int zux_http_failWithText(ZuxEnv *env, ZuxParams *) {
    zux_print(env, "{\"errCode\":3}");
    return -3;
}
// The file exists just for the duration of this call. Were the reply read from disk later, the
// download cases would find no content.
int zux_http_download(ZuxEnv *env, ZuxParams *) {
    std::string path = l_tmp("export.cfg");
    std::ofstream(path) << "exported";
    int rc = zux_httpBlockPutFileContent(env, path.c_str());
    fs::remove(path);  // the reply was read at the call
    return rc == 0 ? 2 : -1;
}
// The limit of 16 bytes lies between the two uploads the test sends: 10 bytes are stored, 17 are
// not. The printed flag tells the outcomes apart, since a handler that prints answers with its
// text even when it fails.
int zux_http_upload(ZuxEnv *env, ZuxParams *) {
    if (zux_httpPostDataSaveToFile(env, g_uploadPath.c_str(), 16, 0) != 0) {
        zux_print(env, "{\"stored\":0}");
        return -1;
    }
    zux_print(env, "{\"stored\":1}");
    return 0;
}
int zux_http_page(ZuxEnv *env, ZuxParams *) { return zux_httpVskFsA(env, "/pages/uservsk/portal_login.html"); }
// Moves the port while the server is still answering a request that came in on the old one, so the
// reply has to survive the change.
int zux_http_movePort(ZuxEnv *env, ZuxParams *args) {
    int32_t port = 0;
    zux_param_get_int(args, "port", &port);
    return zux_httpChangeWebPort(env, port) == 0 ? 17893 : -1;
}
// The names cross over: the parameter zone lands in big, and the parameter big lands in u. The
// latter is read unsigned because the test sends 4000000000, beyond the 2147483647 an int32_t can
// hold. The starting values differ from what the test sends, so a parameter that was not delivered
// shows in the output.
int zux_velacs_DateTimeCfgSet(ZuxEnv *env, ZuxParams *args) {
    std::string ts;
    int32_t on = -1, big = 0;
    uint32_t u = 0;
    zux_param_get_jumbo_str(args, "timeSetting", ts);
    zux_param_get_int(args, "on", &on);
    zux_param_get_int(args, "zone", &big);
    zux_param_get_uint(args, "big", &u);
    zux_printf(env, "%s|%d|%d|%u", ts.c_str(), on, big, u);
    return 0;
}
int zux_cli_secret(ZuxEnv *env, ZuxParams *) {
    zux_print(env, "never over the web");
    return 0;
}
int zux_cli_hello(ZuxEnv *env, ZuxParams *args) {
    char who[16] = "";
    zux_param_get_str(args, "who", who);
    zux_printf(env, "hello %s\r\n", who);
    return 0;
}
// The code has its top bit set, so as an int it is negative. The batch test expects it printed as
// the unsigned hex 0xA1300123, with -1 as the command's result.
int zux_cli_boom(ZuxEnv *env, ZuxParams *) { return zux_cli_error(env, static_cast<int>(0xA1300123u), -1); }

int registerAll() {
    zux_function_register(1, "zux_http_echo", zux_http_echo);
    zux_function_register(1, "zux_http_fail", zux_http_fail);
    zux_function_register(1, "zux_http_failWithText", zux_http_failWithText);
    zux_function_register(1, "zux_http_download", zux_http_download);
    zux_function_register(1, "zux_http_upload", zux_http_upload);
    zux_function_register(1, "zux_http_page", zux_http_page);
    zux_function_register(1, "zux_http_movePort", zux_http_movePort);
    zux_function_register(1, "zux_velacs_DateTimeCfgSet", zux_velacs_DateTimeCfgSet);
    // Handlers of the web and the controller named without their prefixes.
    zux_function_register(1, "zux_IsSpecialVersion", zux_http_page);
    // There is no underscore after velacs, so a plain prefix rule would not place this name. The
    // tests expect the web path to refuse it with 404 and the controller to run it.
    zux_function_register(1, "zux_velacsLedGreenSet", zux_http_failWithText);
    zux_function_register(1, "zux_cli_secret", zux_cli_secret);
    zux_function_register(1, "zux_cli_hello", zux_cli_hello);
    zux_function_register(1, "zux_cli_boom", zux_cli_boom);
    return 0;
}

// Runs a real server on a free port for each test, with the page files shared by the whole suite.
// A test that needs other handlers calls zux_test_reset and zux_process_init again while this
// server keeps running, so port_ stays valid.
class Web : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = l_tmp("webroot");
        fs::create_directories(root_ + "/pages/uservsk");
        std::ofstream(root_ + "/index.html") << "<html>home</html>";
        std::ofstream(root_ + "/pages/uservsk/portal_login.html") << "<html>login</html>";
        // Lies next to webroot, not in it, so the paths with ".." would reach an existing file if
        // they were followed. Without it a 404 there would prove nothing.
        std::ofstream(l_tmp("secret.txt")) << "outside";
    }
    void SetUp() override {
        zux_test_reset();
        zux_process_init(registerAll, nullptr, 2);
        // Copied before any field is changed, so that TearDown can put back the configuration as
        // it stood before this test.
        saved_ = engine_config();
        EngineConfig &c = engine_config();
        c.webRoot = root_;
        // Port 0 lets the system choose, so cases running side by side do not collide. The real
        // number is known after the start, through web_http_port.
        c.httpPort = 0;
        c.httpsEnabled = false;
        // This is 65536 bytes; the bodies of 70000 bytes in the size test are over it, while the
        // 17 byte upload stays far below and meets the handler's own limit instead.
        c.maxBody = 64 * 1024;
        g_uploadPath = l_tmp("upload.bin");
        fs::remove(g_uploadPath);
        ASSERT_EQ(zux_httpWebV4HeadInit(), 0);
        port_ = web_http_port();
        ASSERT_GT(port_, 0);
    }
    void TearDown() override {
        // The server stops first, so it does not run on while the configuration is swapped under
        // it.
        web_server_stop();
        engine_config() = saved_;  // the limits a test set go with it
    }
    static void TearDownTestSuite() { fs::remove_all(l_tmp("")); }
    static std::string root_;
    EngineConfig saved_;
    int port_ = -1;
};
std::string Web::root_;

TEST_F(Web, HandlersByNameWithQueryAndFormParameters) {
    std::string r = l_http(port_, "GET /zux/zux_http_echo?ssid=Guest%20Net&n=7 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(l_status(r), 200) << r;
    EXPECT_EQ(l_body(r), "{\"ssid\":\"Guest Net\",\"n\":7}");
    EXPECT_EQ(l_header(r, "X-Zux-Result"), "17893");
    r = l_post(port_, "/zux/zux_http_echo", "application/x-www-form-urlencoded", "ssid=a%26b&n=-2");
    EXPECT_EQ(l_body(r), "{\"ssid\":\"a&b\",\"n\":-2}");
    r = l_http(port_, "GET /zux/zux_http_echo?ssid=a+b HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(l_body(r), "{\"ssid\":\"a b\",\"n\":0}") << "a form sent with GET";
}

TEST_F(Web, ResultsAndFailures) {
    // bodyPart need only occur somewhere in the body, so error texts can be checked without fixing
    // the whole reply.
    struct Case {
        std::string path;
        int status;
        std::string bodyPart;
    };
    const Case cases[] = {
        {"/zux/zux_http_fail", 500, "\"result\":-1"},          // nothing printed, failed
        {"/zux/zux_http_failWithText", 200, "{\"errCode\":3}"}, // printed text is the reply whatever the result
        {"/zux/zux_http_download", 200, "exported"},
        {"/zux/zux_http_page", 200, "<html>login</html>"},
        {"/zux/zux_http_missing", 404, "unknown handler"},
        {"/zux/zux_cli_secret", 404, "not a web handler"},     // only web handlers are reachable
        {"/zux/zux_velacs_DateTimeCfgSet", 404, "not a web handler"},
        {"/zux/zux_IsSpecialVersion", 200, "<html>login</html>"},
        {"/zux/zux_velacsLedGreenSet", 404, "not a web handler"},
        {"/", 200, "home"},
        {"/pages/uservsk/portal_login.html", 200, "login"},
        {"/../secret.txt", 404, "no such page"},
        {"/pages/../../secret.txt", 404, "no such page"},
        {"/pages/%2e%2e/%2e%2e/secret.txt", 404, "no such page"},
    };
    for (auto &c : cases) {
        // The path goes out exactly as written. An HTTP client library might resolve ".." before
        // sending, and the traversal cases would then never reach the server.
        std::string r = l_http(port_, "GET " + c.path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(l_status(r), c.status) << c.path << "\n" << r;
        EXPECT_NE(l_body(r).find(c.bodyPart), std::string::npos) << c.path << "\n" << r;
    }
    std::string r = l_http(port_, "GET /zux/zux_http_download HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(l_header(r, "Content-Disposition"), "attachment; filename=\"export.cfg\"");
}

TEST_F(Web, UploadsWithinTheLimitAreStoredWhole) {
    // The form carries a plain field ahead of the file part. The stored file must hold the ten
    // digits alone, without the field's text, the part headers or the boundary.
    std::string form = "--XyZ\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhi\r\n"
                       "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"c.bin\"\r\n"
                       "Content-Type: application/octet-stream\r\n\r\n0123456789\r\n--XyZ--\r\n";
    std::string r = l_post(port_, "/zux/zux_http_upload", "multipart/form-data; boundary=XyZ", form);
    EXPECT_EQ(l_body(r), "{\"stored\":1}") << r;
    std::ifstream f(g_uploadPath, std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "0123456789");
    // The first upload has to go, or the check that the refused one left no file would find it.
    fs::remove(g_uploadPath);
    r = l_post(port_, "/zux/zux_http_upload", "application/octet-stream", std::string(17, 'x'));
    EXPECT_EQ(l_body(r), "{\"stored\":0}") << "over the handler's limit: nothing stored";
    EXPECT_FALSE(fs::exists(g_uploadPath));
}

// Each part of a request has its own status: 414 for the request line, 431 for the headers, 413
// for the body. The first two requests are oversized in just one part, so the status shows which
// limit was met.
TEST_F(Web, OversizedRequestsGetTheirStatus) {
    std::string longUrl(40000, 'a');
    EXPECT_EQ(l_status(l_http(port_, "GET /" + longUrl + " HTTP/1.1\r\nHost: x\r\n\r\n")), 414);
    std::string bigHeader = "X-Big: " + std::string(40000, 'b') + "\r\n";
    EXPECT_EQ(l_status(l_http(port_, "GET / HTTP/1.1\r\nHost: x\r\n" + bigHeader + "\r\n")), 431);
    EXPECT_EQ(l_status(l_post(port_, "/zux/zux_http_echo", "text/plain", std::string(70000, 'c'))), 413);
    // Without a length announced: the body is counted as it comes.
    std::string chunk = std::string(70000, 'd');
    char size[16];
    // Chunk sizes are written in hex: 70000 becomes 11170. The chunk is followed by a zero-length
    // one that ends the body, so the request is well formed and is refused for its size alone.
    std::snprintf(size, sizeof size, "%zx", chunk.size());
    std::string req = "POST /zux/zux_http_echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n" +
                      std::string(size) + "\r\n" + chunk + "\r\n0\r\n\r\n";
    EXPECT_EQ(l_status(l_http(port_, req)), 413);
}

TEST_F(Web, PortChangesAtRunTime) {
    int old = port_;
    int fresh = net_client::freePort();
    std::string r = l_http(old, "GET /zux/zux_http_movePort?port=" + std::to_string(fresh) +
                                    " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(l_header(r, "X-Zux-Result"), "17893") << r;
    EXPECT_EQ(web_http_port(), fresh);
    EXPECT_EQ(l_status(l_http(fresh, "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")), 200);
    // The old listener may close a little after the reply, so this tries for about a second, 50
    // times 20 ms, until a connection is refused.
    for (int i = 0; i < 50 && l_connect(old) >= 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LT(l_connect(old), 0) << "the old port is closed";
}

TEST_F(Web, ControllerRequests) {
    // Covers how JSON values reach a handler as parameters: a nested object arrives as its JSON
    // text, true reads as 1, and numbers keep their sign and the full unsigned range. The null
    // entry must not disturb the others.
    std::string r = l_post(port_, "/controller", "application/json",
                           R"({"func":"zux_velacs_DateTimeCfgSet","params":{"timeSetting":{"zone":"UTC+08:00","list":[1,2]},)"
                           R"("on":true,"zone":-3,"big":4000000000,"none":null}})");
    EXPECT_EQ(l_status(r), 200) << r;
    EXPECT_EQ(l_body(r), R"({"zone":"UTC+08:00","list":[1,2]}|1|-3|4000000000)");
    EXPECT_EQ(l_header(r, "X-Zux-Result"), "0");
    // The replies are JSON themselves, so a quote inside an error text arrives with a backslash
    // before it. That is why the part for the missing func holds backslashes.
    struct Case {
        std::string body;
        int status;
        std::string part;
    };
    const Case cases[] = {
        {"{\"func\":", 400, "malformed JSON"},
        {"[1,2]", 400, "malformed JSON"},
        {"{\"params\":{}}", 400, "missing \\\"func\\\""},
        {"{\"func\":\"zux_velacs_nothing\"}", 404, "unknown function"},
        {"{\"func\":\"zux_http_echo\"}", 403, "not a controller function"},
        {"{\"func\":\"zux_IsSpecialVersion\"}", 403, "not a controller function"},
        {"{\"func\":\"zux_velacsLedGreenSet\"}", 200, "{\"errCode\":3}"},
        {"{\"func\":\"zux_velacs_DateTimeCfgSet\",\"params\":[1]}", 400, "must be an object"},
    };
    for (auto &c : cases) {
        r = l_post(port_, "/controller", "application/json", c.body);
        EXPECT_EQ(l_status(r), c.status) << c.body << "\n" << r;
        EXPECT_NE(l_body(r).find(c.part), std::string::npos) << c.body << "\n" << r;
        EXPECT_EQ(l_header(r, "Content-Type"), "application/json");
    }
}

TEST_F(Web, HttpsWithAGeneratedCertificate) {
    // Needs the openssl command line tool, both to make the certificate and as the TLS client,
    // since the helpers above speak plain HTTP.
    std::string dir = l_tmp("tls");
    fs::create_directories(dir);
    std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=localhost"
                      " -keyout " + dir + "/key.pem -out " + dir + "/cert.pem 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EngineConfig &c = engine_config();
    c.tlsCert = dir + "/cert.pem";
    c.tlsKey = dir + "/key.pem";
    c.httpsPort = 0;
    ASSERT_EQ(zux_httpSSLEnable(nullptr, 1), 0);
    int tls = web_https_port();
    ASSERT_GT(tls, 0);
    // The shell returns the status of the last command in the pipe, and grep succeeds when it
    // found at least one match. A zero from system therefore means the served certificate carries
    // the configured subject.
    std::string subject = "openssl s_client -connect 127.0.0.1:" + std::to_string(tls) + " </dev/null 2>/dev/null | grep -c 'CN = localhost'";
    EXPECT_EQ(std::system((subject + " >/dev/null").c_str()), 0) << "the configured certificate is served";
    std::string req = dir + "/req.txt";
    std::ofstream(req) << "GET /zux/zux_http_echo?ssid=tls HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    // With -quiet the client prints no session details, so the output begins with the HTTP status
    // line as l_status expects. It also keeps the client reading after its input ends, so the
    // reply is not cut off.
    std::string run = "openssl s_client -quiet -connect 127.0.0.1:" + std::to_string(tls) + " <" + req + " 2>/dev/null";
    FILE *p = popen(run.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    EXPECT_EQ(l_status(out), 200) << out;
    EXPECT_NE(out.find("\"ssid\":\"tls\""), std::string::npos) << out;
    EXPECT_EQ(zux_httpSSLEnable(nullptr, 0), 0);
    EXPECT_EQ(web_https_port(), -1);

    // A device without a certificate makes its own on the first HTTPS start.
    c.tlsCert = dir + "/own.crt";
    c.tlsKey = dir + "/own.key";
    // Both files are removed so that the start below finds neither and has to create them, even if
    // something left them behind.
    fs::remove(c.tlsCert);
    fs::remove(c.tlsKey);
    ASSERT_EQ(zux_httpSSLEnable(nullptr, 1), 0);
    EXPECT_TRUE(fs::exists(c.tlsCert));
    // The key is private, so the generated file must not be readable by other users.
    EXPECT_EQ(fs::status(c.tlsKey).permissions() & fs::perms::others_read, fs::perms::none);
    EXPECT_GT(web_https_port(), 0);
    EXPECT_EQ(zux_httpSSLEnable(nullptr, 0), 0);
}

// ---- telnet CLI ----

class Telnet : public ::testing::Test {
protected:
    // Registers one command per mode, so a test can tell from the answer which mode a session has
    // reached: boom is known in config mode and not in the EXEC. The limit of 15 characters for
    // who leaves room for the terminating NUL in the handler's 16 byte buffer.
    void SetUp() override {
        zux_test_reset();
        zux_process_init(registerAll, nullptr, 2);
        cli_grammar_add(CliMode::Exec, "hello {who:text(15)}", "zux_cli_hello", "Say hello");
        cli_grammar_add(CliMode::Config, "boom", "zux_cli_boom", "Fail with a code");
        port_ = cli_telnet_start(0);
        ASSERT_GT(port_, 0);
    }
    void TearDown() override { cli_telnet_stop(); }
    int port_ = -1;
};

TEST_F(Telnet, BatchLinesReportTheirResults) {
    int fd = l_connect(port_);
    ASSERT_GE(fd, 0);
    // The first line selects batch use, in which each command's output is followed by a NUL, its
    // result and a newline. The lines climb from EXEC to config mode before boom, then try an
    // unknown word and a help request.
    std::string lines = "#!batch\nhello \"big world\"\nenable\nconfigure terminal\nboom\nnonsense\nbo?\n";
    ::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    std::string out = l_readAll(fd);
    ::close(fd);
    size_t p = out.find("hello big world\r\n");
    ASSERT_NE(p, std::string::npos) << out;
    // The literal is split because "\00" would be read as a single octal escape, losing the digit.
    // The length of 3 is given because a std::string built from the pointer alone would stop at
    // the NUL at once. Searching from p ties this result to the hello before it.
    EXPECT_NE(out.find(std::string("\0" "0\n", 3), p), std::string::npos);
    EXPECT_NE(out.find("% Error 0xA1300123"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("\0" "-1\n", 4)), std::string::npos);
    EXPECT_NE(out.find("% Invalid input detected"), std::string::npos);
    EXPECT_NE(out.find("  boom                     Fail with a code"), std::string::npos) << out;
}

TEST_F(Telnet, InteractiveEditingHelpAndCompletion) {
    int fd = l_connect(port_);
    ASSERT_GE(fd, 0);
    // The pause lets the server handle one group of keys before the next arrives, so completion,
    // help and cursor keys act on the line as it stands by then.
    auto say = [fd](const std::string &s) {
        ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    // Type only once the prompt is out: keys sent during the batch probe are a typed-ahead line.
    std::string greeting;
    char buf[512];
    while (greeting.find("AP>") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        ASSERT_GT(::poll(&p, 1, 10000), 0) << "no prompt: " << greeting;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        ASSERT_GT(n, 0) << greeting;
        greeting.append(buf, static_cast<size_t>(n));
    }
    say("hel\t");                      // completes to "hello "
    say("?");                          // help for the next word
    say("wrld\x1b[D\x1b[D\x1b[Do\r\n");  // cursor left three times, insert: "world"
    say("\x10\r\n");                   // Ctrl-P: the same line again from history
    say("exit\r\n");
    std::string out = greeting + l_readAll(fd, 1000);
    ::close(fd);
    EXPECT_NE(out.find("TEXT"), std::string::npos) << out;
    // The second match must start after the first, so recalling the line from history has to
    // produce the text again.
    size_t first = out.find("hello world\r\n");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find("hello world\r\n", first + 1), std::string::npos) << out;
    EXPECT_NE(out.find("AP>"), std::string::npos);
}

}  // namespace

namespace {

// Filled as raw memory, so the layout has to match byte for byte. The two arrays take 98 bytes and
// pad brings that to 100, which puts kind on a multiple of 4; the two integers end it at 108. The
// assertion below stops the build if a change moves the size.
struct LoginAuth {  // what swLoginAuthentication receives
    char name[65];
    char password[33];
    uint8_t pad[2];
    int32_t kind;
    int32_t lineNumber;
};
static_assert(sizeof(LoginAuth) == 108);
std::atomic<int> g_released{-2};
LoginAuth g_lastAuth{};

// Keeps a copy of what was passed before judging it, so the test can look at kind and lineNumber
// as well as the outcome.
int swLoginAuthentication(ZuxEnv *, ZuxParams *args) {
    LoginAuth a{};
    if (zux_param_get(args, "authstruct", &a) != 0) return -1;
    g_lastAuth = a;
    return std::string(a.name) == "admin" && std::string(a.password) == "secret" ? 0 : -1;
}
// The 4 is followed through the whole session: it must appear in the login structure and come back
// in the release call.
int zux_swCliTelnetGetAccessLineNumber(ZuxEnv *, ZuxParams *) { return 4; }
int zux_swCliTelnetLinkModeGet(ZuxEnv *, ZuxParams *) { return 1; }
int zux_swCliTelnetReleaseLineNumber(ZuxEnv *, ZuxParams *args) {
    int32_t l = -1;
    zux_param_get_int(args, "lineNumber", &l);
    g_released = l;
    return 0;
}
int zux_swCliGetEnablePwd(ZuxEnv *, ZuxParams *) { return 1; }
int zux_swEnablePwdAuthentication(ZuxEnv *, ZuxParams *args) {
    char pw[32] = "";
    zux_param_get_str(args, "password", pw);
    return std::string(pw) == "en" ? 0 : -1;
}
// Adds the login handlers to the common set. With registerAll alone, as in the other telnet tests,
// a session starts without asking for a name.
int registerLogin() {
    registerAll();
    zux_function_register(16, "swLoginAuthentication", swLoginAuthentication);
    zux_function_register(19, "zux_swCliTelnetGetAccessLineNumber", zux_swCliTelnetGetAccessLineNumber);
    zux_function_register(19, "zux_swCliTelnetLinkModeGet", zux_swCliTelnetLinkModeGet);
    zux_function_register(19, "zux_swCliTelnetReleaseLineNumber", zux_swCliTelnetReleaseLineNumber);
    zux_function_register(19, "zux_swCliGetEnablePwd", zux_swCliGetEnablePwd);
    zux_function_register(19, "zux_swEnablePwdAuthentication", zux_swEnablePwdAuthentication);
    return 0;
}

// Sends all input at once, then closes the sending side, so the server sees the end of input after
// the last line but can still answer. A connection failure gives an empty string, which fails the
// searches that expect text.
std::string l_session(int port, const std::string &input) {
    int fd = l_connect(port);
    if (fd < 0) return "";
    ::send(fd, input.data(), input.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    std::string out = l_readAll(fd, 2000);
    ::close(fd);
    return out;
}

TEST_F(Telnet, LoginAndEnableGoThroughTheDaemonsHandlers) {
    // SetUp has already started the listener with the plain handlers. Resetting the registry here
    // leaves port_ in use, and the sessions opened below meet the login handlers.
    zux_test_reset();
    zux_process_init(registerLogin, nullptr, 2);
    g_released = -2;
    std::string out = l_session(port_, "#!batch\nadmin\nsecret\nenable\nen\nconfigure terminal\nboom\n");
    EXPECT_NE(out.find("Username: "), std::string::npos) << out;
    EXPECT_NE(out.find("% Error 0xA1300123"), std::string::npos) << "privileged and config mode reached\n" << out;
    EXPECT_EQ(g_lastAuth.kind, 1);
    EXPECT_EQ(g_lastAuth.lineNumber, 4);
    // The client can see the connection close before the release handler has run, so this waits up
    // to a second for it.
    for (int i = 0; i < 100 && g_released != 4; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(g_released, 4) << "the vty line is handed back";

    // Three name and password pairs fail, and the command after them must leave no trace in the
    // output. A session that merely kept asking would not print the invalid login message and end.
    out = l_session(port_, "#!batch\nadmin\nwrong\nadmin\nwrong\nadmin\nwrong\nhello x\n");
    EXPECT_NE(out.find("% Login invalid"), std::string::npos) << out;
    EXPECT_EQ(out.find("hello x"), std::string::npos) << "no command after three failed logins";

    // The login succeeds but the three enable passwords do not, so configure terminal is typed in
    // a mode that does not know it and is rejected as invalid input.
    out = l_session(port_, "#!batch\nadmin\nsecret\nenable\nno\nno\nno\nconfigure terminal\n");
    EXPECT_NE(out.find("% Bad passwords"), std::string::npos) << out;
    EXPECT_NE(out.find("% Invalid input"), std::string::npos) << "still in the EXEC\n" << out;
}

}  // namespace

namespace {

// A one-entry session table as the daemon keeps it.
std::string g_sessCookie;
// 0 stands for no usable session, 1 for a cookie that was added but has not logged in, 2 for one
// that has. The test reads it directly to see which step the server took.
int g_sessState = 0;
std::string l_cookieOf(ZuxParams *args) {
    char c[64] = "";
    zux_param_get_str(args, "cookie", c);
    return c;
}
int zux_http_SessionStateGet(ZuxEnv *, ZuxParams *a) { return l_cookieOf(a) == g_sessCookie ? g_sessState : 0; }
// Adding the cookie already held returns 63 and leaves its state alone. A new one replaces the
// single entry and starts at 1, so the previous cookie is unknown from then on.
int zux_http_SessionAdd(ZuxEnv *, ZuxParams *a) {
    if (l_cookieOf(a) == g_sessCookie) return 63;
    g_sessCookie = l_cookieOf(a);
    g_sessState = 1;
    return 0;
}
int zux_http_SessionStateLogin(ZuxEnv *, ZuxParams *a) {
    if (l_cookieOf(a) == g_sessCookie) g_sessState = 2;
    return 0;
}
// The cookie stays in the table with state 0, so requests that still send it are treated as not
// logged in.
int zux_http_SessionStateLogOut(ZuxEnv *, ZuxParams *a) {
    if (l_cookieOf(a) == g_sessCookie) g_sessState = 0;
    return 0;
}
int zux_http_LoginCheck(ZuxEnv *, ZuxParams *a) {
    char n[65] = "", pw[33] = "";
    zux_param_get_str(a, "name", n);
    zux_param_get_str(a, "password", pw);
    // Success is 1 and failure 0 here, the reverse sense of zux_velacs_LoginCheck further down,
    // which returns 0 for success and -1 for failure.
    return std::string(n) == "admin" && std::string(pw) == "pw" ? 1 : 0;
}
int zux_http_PortalEntryVskHtm(ZuxEnv *env, ZuxParams *) {
    zux_print(env, "portal");
    return 0;
}
int registerSessions() {
    registerAll();
    zux_function_register(1, "zux_http_SessionStateGet", zux_http_SessionStateGet);
    zux_function_register(1, "zux_http_SessionAdd", zux_http_SessionAdd);
    zux_function_register(1, "zux_http_SessionStateLogin", zux_http_SessionStateLogin);
    zux_function_register(1, "zux_http_SessionStateLogOut", zux_http_SessionStateLogOut);
    zux_function_register(1, "zux_http_LoginCheck", zux_http_LoginCheck);
    zux_function_register(1, "zux_http_PortalEntryVskHtm", zux_http_PortalEntryVskHtm);
    return 0;
}

// Follows one browser from its first request to logout: a cookie is handed out with the 401, a
// wrong password changes nothing, the right one logs in under a new cookie, and logging out closes
// the way again. The order matters, since each step works on the table the one before it left.
TEST_F(Web, BrowserSessionsGoThroughTheSessionHandlers) {
    zux_test_reset();
    zux_process_init(registerSessions, nullptr, 2);
    g_sessCookie.clear();
    g_sessState = 0;
    auto get = [this](const std::string &path, const std::string &cookie) {
        return l_http(port_, "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                                 (cookie.empty() ? "" : "Cookie: ZUXSID=" + cookie + "\r\n") + "\r\n");
    };
    std::string r = get("/zux/zux_http_echo", "");
    EXPECT_EQ(l_status(r), 401) << r;
    std::string setCookie = l_header(r, "Set-Cookie");
    ASSERT_EQ(setCookie.rfind("ZUXSID=", 0), 0u) << r;
    EXPECT_NE(setCookie.find("HttpOnly"), std::string::npos);
    // ZUXSID= is 7 characters long; the value ends at the first semicolon, where the attributes
    // such as HttpOnly begin.
    std::string cookie = setCookie.substr(7, setCookie.find(';') - 7);
    EXPECT_EQ(cookie, g_sessCookie) << "the new cookie was added to the table";

    EXPECT_EQ(l_status(get("/zux/zux_http_PortalEntryVskHtm", "")), 200) << "portal pages need no session";
    EXPECT_EQ(l_status(get("/zux/zux_http_LoginCheck?name=admin&password=bad", cookie)), 401);
    EXPECT_EQ(g_sessState, 1) << "a failed login leaves the session out";
    EXPECT_EQ(l_status(get("/zux/zux_http_echo", cookie)), 401);
    const std::string form = "name=admin&password=pw";
    r = l_http(port_, "POST /zux/zux_http_LoginCheck HTTP/1.1\r\nHost: x\r\nConnection: close\r\nCookie: ZUXSID=" + cookie +
                          "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                          std::to_string(form.size()) + "\r\n\r\n" + form);
    EXPECT_EQ(g_sessState, 2) << r;
    const std::string before = cookie;
    setCookie = l_header(r, "Set-Cookie");
    cookie = setCookie.substr(7, setCookie.find(';') - 7);
    // The id in use before the login must not become the logged-in one, or whoever knew it
    // beforehand would share the session.
    EXPECT_NE(cookie, before) << "a login goes on under a fresh id\n" << r;
    EXPECT_EQ(cookie, g_sessCookie);
    EXPECT_EQ(l_status(get("/zux/zux_http_echo?ssid=in", cookie)), 200);
    EXPECT_EQ(l_status(get("/zux/zux_http_echo", "0123abcd")), 401) << "another cookie is not logged in";
    get("/logout", g_sessCookie);
    EXPECT_EQ(l_status(get("/zux/zux_http_echo", g_sessCookie)), 401);
}

}  // namespace

namespace {
// Without the batch line the server treats this input as keys typed ahead. The complete line runs
// as a command, while the unfinished one must reappear after the prompt.
TEST_F(Telnet, LinesTypedBeforeThePromptAreKept) {
    std::string out = l_session(port_, "hello early\r\nhel");
    EXPECT_NE(out.find("hello early\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("AP>hel"), std::string::npos) << "a partial line waits in the editor\n" << out;
}
}  // namespace

namespace {
int zux_velacs_LoginCheck(ZuxEnv *, ZuxParams *a) {
    char n[65] = "", pw[33] = "";
    zux_param_get_str(a, "name", n);
    zux_param_get_str(a, "password", pw);
    return std::string(n) == "admin" && std::string(pw) == "d1g" ? 0 : -1;
}
int registerControllerLogin() {
    registerAll();
    zux_function_register(1, "zux_velacs_LoginCheck", zux_velacs_LoginCheck);
    return 0;
}

// Registering zux_velacs_LoginCheck is what makes the controller ask for credentials: the same
// function is called without any in ControllerRequests, where that handler is absent.
TEST_F(Web, ControllerLogsInWithEachRequestOnceLoginsExist) {
    zux_test_reset();
    zux_process_init(registerControllerLogin, nullptr, 2);
    const std::string body = R"({"func":"zux_velacs_DateTimeCfgSet","params":{"timeSetting":"x"}})";
    // auth is either empty or a whole header line with its own CR LF, so it can be placed between
    // the other headers without further handling.
    auto post = [&](const std::string &auth) {
        return l_http(port_, "POST /controller HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + auth +
                                 "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                                 "\r\n\r\n" + body);
    };
    // With no credentials the 401 must name the Basic scheme, which tells a client how to log in.
    // There is no session here: each request carries its own name and password.
    std::string r = post("");
    EXPECT_EQ(l_status(r), 401) << r;
    EXPECT_NE(l_header(r, "WWW-Authenticate").find("Basic"), std::string::npos) << r;
    EXPECT_EQ(l_status(post("Authorization: Basic YWRtaW46YmFk\r\n")), 401);  // admin:bad
    r = post("Authorization: Basic YWRtaW46ZDFn\r\n");                         // admin:d1g
    EXPECT_EQ(l_status(r), 200) << r;
    EXPECT_EQ(l_header(r, "X-Zux-Result"), "0");
}
}  // namespace

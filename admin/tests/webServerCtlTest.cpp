// Web server settings: the checks and their results, what goes out as event
// 38 and when, the CLI lines with their refusals and the running
// configuration, and the web reply.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../core/tests/coreTestUtil.h"
#include "admin/swWebServerCtl.h"
#include "engine/cli_grammar.h"
#include "engine/cli_server.h"
#include "engine/engine_host.h"
#include "pal/notify.h"
#include "pal/syslog.h"

namespace {

// Global because notify_reg takes a plain function, which has no way to reach the fixture. The
// payload is copied, so a test can look at it after the call that sent it.
std::vector<WebServerCtl> g_events;
void onEvent(void *payload) {
    WebServerCtl c;
    std::memcpy(&c, payload, sizeof c);
    g_events.push_back(c);
}

class WebServerCtlTest : public coretest::CoreFixture {
protected:
    // notify_test::reset comes before notify_reg, or it would drop the handler again. The engine
    // configuration is saved before the module starts, and the event list is emptied last, so that
    // a test counts only what it causes itself.
    void SetUp() override {
        CoreFixture::SetUp();
        cli_grammar_clear();
        notify_test::reset();
        web_server_ctl_test::reset();
        saved_ = engine_config();
        swWebServerCtlInit();
        notify_reg(NOTIFY_WEB_SERVER_CTL, onEvent, 10);
        g_events.clear();
        syslog_test::clear();
    }
    void TearDown() override {
        // The engine configuration is shared by the whole process and the port tests change it, so
        // later tests would otherwise start with their ports.
        engine_config() = saved_;
        CoreFixture::TearDown();
    }
    static WebServerCtl stored() {
        WebServerCtl c{};
        ucWebServerCtlGet(&c);
        return c;
    }
    // The filter looks for the word anywhere in the line, so the "no web-control" form is kept
    // too.
    static std::string running() {
        return coretest::runningLines([](const std::string &l) { return l.find("web-control") != std::string::npos; });
    }
    CliTestRun cli(const std::vector<std::string> &lines) { return cli_test_run(lines, CliMode::Config); }
    EngineConfig saved_;
};

TEST_F(WebServerCtlTest, ChecksAndTheirResults) {
    // The table names the HTTP port first, while the record below takes the HTTPS port first.
    // Equal ports give kWebCtlHttpSame only where both are acceptable by themselves, as with 1024
    // and 1024; 80 for both or 443 for both gives -1. The timeout passes from 1 to 60, and 0 and
    // 61 are the nearest refused values.
    struct Case {
        uint16_t http, https;
        uint32_t timeout;
        int result;
    } cases[] = {
        {443, 443, 15, -1},   {81, 443, 15, -1},    {80, 80, 15, -1},     {1023, 443, 15, -1},
        {1024, 1024, 15, kWebCtlHttpSame},          {22, 443, 15, -1},    {80, 443, 0, -1},
        {80, 443, 61, -1},    {80, 443, 1, 0},      {80, 443, 60, 0},     {1024, 65535, 15, 0},
        {65535, 443, 15, 0},
    };
    for (const Case &c : cases) {
        // Each case is judged against the same starting record and not against what the case
        // before it left.
        web_server_ctl_test::reset();
        WebServerCtl cfg{1, c.https, c.http, c.timeout, 0};
        EXPECT_EQ(swWebServerCtlConfig(nullptr, &cfg, nullptr), c.result) << c.http << "/" << c.https << "/" << c.timeout;
    }
}

TEST_F(WebServerCtlTest, OneEventPerChangeWithTheNewRecord) {
    WebServerCtl cfg = stored();
    int relogin = 0;
    EXPECT_EQ(swWebServerCtlConfig(nullptr, &cfg, &relogin), 0);  // unchanged: nothing goes out
    EXPECT_TRUE(g_events.empty());
    // The relogin flag alone touches no listener, so it sends no event and asks for no new login.
    cfg.reloginOnHttps = 1;
    EXPECT_EQ(swWebServerCtlConfig(nullptr, &cfg, &relogin), 0);
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(relogin, 0);
    // A swap of both ports: one event, both applied to the engine.
    WebServerCtl a{1, 65535, 1024, 15, 0};
    ASSERT_EQ(swWebServerCtlConfig(nullptr, &a, &relogin), 0);
    // Stores the record, so that the next call is compared with HTTP 1024 and HTTPS 65535. The
    // event of this first change is then dropped, which leaves the count below to the swap alone.
    ucWebServerCtlSet(&a);
    g_events.clear();
    WebServerCtl b{1, 1024, 65535, 15, 0};
    // The earlier call may have set it already; from 0, the 1 expected below can only come from
    // the swap.
    relogin = 0;
    ASSERT_EQ(swWebServerCtlConfig(nullptr, &b, &relogin), 0);
    ASSERT_EQ(g_events.size(), 1u);
    // The event carries the complete new record, byte for byte, and not just the fields that
    // changed.
    EXPECT_EQ(std::memcmp(&g_events[0], &b, sizeof b), 0);
    EXPECT_EQ(relogin, 1);
    EXPECT_EQ(engine_config().httpPort, 65535);
    EXPECT_EQ(engine_config().httpsPort, 1024);
    // While HTTPS is off a new HTTPS port is only recorded: no event.
    ucWebServerCtlSet(&b);
    WebServerCtl off = b;
    off.httpsEnable = 0;
    ASSERT_EQ(swWebServerCtlConfig(nullptr, &off, nullptr), 0);
    ucWebServerCtlSet(&off);
    // Turning HTTPS off may send an event of its own, so the list is emptied before the port
    // change that must send none.
    g_events.clear();
    off.httpsPort = 2000;
    ASSERT_EQ(swWebServerCtlConfig(nullptr, &off, nullptr), 0);
    EXPECT_TRUE(g_events.empty());
}

TEST_F(WebServerCtlTest, CliLinesRefusalsAndRunningConfiguration) {
    // Factory values print no line.
    EXPECT_EQ(running(), "");
    ASSERT_EQ(cli({"no web-control https-enable", "web-control http-port 8080", "web-control https-port 8443",
                   "web-control session-time 30"})
                  .failures,
              0);
    // The running configuration has a fixed order: the HTTPS switch, the HTTP port, the HTTPS
    // port, the session time.
    EXPECT_EQ(running(), "no web-control https-enable\nweb-control http-port 8080\nweb-control https-port 8443\n"
                         "web-control session-time 30\n");
    const WebServerCtl before = stored();
    // 8443 is the HTTPS port stored just above, so it gets the message about equal ports, while
    // the others get the general refusal. 70000 does not fit 16 bits: cut down it would become
    // 4464, an acceptable port, so this case shows that the value is checked before it is
    // narrowed.
    struct Case {
        const char *line, *message;
    } cases[] = {
        {"web-control http-port 8443", "The HTTP port and the HTTPS port must differ."},
        {"web-control http-port 81", "The web server refused"},
        {"web-control https-port 70000", "The web server refused"},
        {"web-control session-time 0", "The web server refused"},
        {"web-control session-time 61", "The web server refused"},
    };
    for (const Case &c : cases) {
        const CliTestRun r = cli({c.line});
        EXPECT_EQ(r.failures, 1) << c.line;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.line << ": " << r.output;
    }
    {
        const WebServerCtl now = stored();
        // None of the five refused lines may leave a trace in the record.
        EXPECT_EQ(std::memcmp(&before, &now, sizeof before), 0);
    }
    const std::string show = cli_test_run({"show web-control"}).output;
    EXPECT_NE(show.find("https status:\n\tdisabled\nhttp port:\n\t8080\nhttps port:\n\t8443\nsession timeout(minute):\n\t30\n"),
              std::string::npos)
        << show;
    // The lines replay to the same record.
    const std::string lines = running();
    // Back to the factory record first; otherwise the replay would find its values already in
    // place and prove nothing.
    web_server_ctl_test::reset();
    std::vector<std::string> replay;
    // Each line ends with a newline, so the search fails only after the last one. The piece handed
    // on leaves the newline out.
    for (size_t pos = 0, end; (end = lines.find('\n', pos)) != std::string::npos; pos = end + 1)
        replay.push_back(lines.substr(pos, end - pos));
    ASSERT_EQ(cli(replay).failures, 0);
    {
        const WebServerCtl now = stored();
        EXPECT_EQ(std::memcmp(&before, &now, sizeof before), 0);
    }
}

TEST_F(WebServerCtlTest, WebReply) {
    // The HTTP port moves from 80 to 8080, which is why the reply asks for a new login and names
    // 8080 as the new port.
    WebServerCtl cfg{1, 443, 8080, 15, 0};
    ZuxParamsHolder p;
    zux_param_set_mem(p, "webserverCtl", &cfg, sizeof cfg);
    ZuxCallResult r = zux_test_call(2, "zux_HttpWebServerCtlSet", p);
    EXPECT_EQ(r.rc, 17893);
    // Parsed and printed again without blanks, so the comparison covers the keys, values and their
    // order but not the layout. The searches further down read the raw reply, where a tab follows
    // each colon.
    cJSON *j = cJSON_Parse(r.output.c_str());
    ASSERT_NE(j, nullptr) << r.output;
    char *flat = cJSON_PrintUnformatted(j);
    EXPECT_STREQ(flat, "{\"success\":true,\"errCode\":0,\"data\":{\"relogin\":true,\"newport\":8080,\"secureConnEnable\":true,"
                       "\"secureServerPort\":443,\"serverPort\":8080,\"sessionTimeout\":15}}");
    // cJSON hands the printed text to the caller, so it is released separately from the tree.
    cJSON_free(flat);
    cJSON_Delete(j);
    cfg.httpsPort = 8080;  // refused: the stored record comes back
    ZuxParamsHolder q;
    zux_param_set_mem(q, "webserverCtl", &cfg, sizeof cfg);
    r = zux_test_call(2, "zux_HttpWebServerCtlSet", q);
    EXPECT_NE(r.output.find("\"errCode\":\t40008"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\"secureServerPort\":\t443"), std::string::npos) << r.output;
    // A flag other than 0 or 1 is refused and nothing changes.
    const WebServerCtl before = stored();
    // The first two records carry a wrong HTTPS switch, the third a wrong relogin flag. All three
    // name HTTP port 80 while 8080 is stored, so a record applied in part would also show in the
    // comparison.
    for (WebServerCtl bad : {WebServerCtl{2, 443, 80, 15, 0}, WebServerCtl{-1, 443, 80, 15, 0}, WebServerCtl{0, 443, 80, 15, 2}}) {
        ZuxParamsHolder b;
        zux_param_set_mem(b, "webserverCtl", &bad, sizeof bad);
        r = zux_test_call(2, "zux_HttpWebServerCtlSet", b);
        EXPECT_NE(r.output.find("\"errCode\":\t-1"), std::string::npos) << r.output;
        const WebServerCtl now = stored();
        EXPECT_EQ(std::memcmp(&before, &now, sizeof before), 0);
    }
}

}  // namespace

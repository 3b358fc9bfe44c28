// Registry, zux_execute between processes, output routing and parameters.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pal/tests/scratch_dir.h"
#include "engine/cli_server.h"
#include "engine/engine_host.h"
#include "engine/zux.h"

namespace {

// Checks the engine from its callers' side: registering handlers, running them under different
// kinds of key, and seeing where their text ends up. Handlers registered for process 2 print
// through their environment, and recordOutput collects in g_out what reaches the daemon's output
// function; session tests catch their text in a callback instead. The fixture resets this shared
// state before each of its tests. The parameter, error-text and loopback tests call their
// functions without the fixture.
std::vector<std::pair<void *, std::string>> g_out;
void recordOutput(void *key, const char *text) { g_out.emplace_back(key, text); }

// Prints twice to show that each print arrives on its own, and returns 1 so that a test can tell
// the handler's own result from a plain success.
int producer(ZuxEnv *env, ZuxParams *args) {
    int32_t t = -1;
    zux_param_get_int(args, "config_type", &t);
    zux_printf(env, "line type %d", t);
    zux_print(env, "second");
    return 1;
}
int echoName(ZuxEnv *env, ZuxParams *args) {
    char name[8] = "";
    if (zux_param_get_str(args, "name", name) != 0) return -1;
    zux_print(env, name);
    return 0;
}
// The handler adds a result to the block it was called with, which the caller reads after
// zux_execute returns.
int putMem(ZuxEnv *env, ZuxParams *args) {
    const char blob[4] = {1, 2, 3, 4};
    return zux_obuff_put_mem(env, args, "blob", blob, sizeof blob);
}
// Runs from zux_process_init. The odd module id 42 lets a test see that ids are kept per handler.
int registerAll() {
    zux_function_register(1, "producer", producer);
    zux_function_register(42, "echoName", echoName);
    zux_function_register(1, "putMem", putMem);
    return 0;
}

class Engine : public ::testing::Test {
protected:
    // The reset comes before the init, which registers the handlers afresh; a test that adds or
    // replaces one does not affect the next.
    void SetUp() override {
        zux_test_reset();
        g_out.clear();
        engine_config().consoleFile = "/dev/null";
        cli_server_console_clear();
        zux_process_init(registerAll, recordOutput, 2);
    }
};

TEST_F(Engine, RegistrationOrderAndModuleIdsKept) {
    auto r = zux_registered(2);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].name, "producer");
    EXPECT_EQ(r[1].name, "echoName");
    EXPECT_EQ(r[1].modId, 42);
    EXPECT_EQ(r[2].name, "putMem");
    // Registering a known name changes its module id but adds no fourth entry and keeps its place
    // at the front.
    zux_function_register(5, "producer", echoName);  // re-init replaces in place
    r = zux_registered(2);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].modId, 5);
}

TEST_F(Engine, ProducerUnderBuildKeyPrintsLineByLineToOutputFunction) {
    struct { int dummy[8]; } configEnv{};  // stands for the build's ConfigEnv
    // The key is the address of a plain struct, not of an environment, so the text goes to the
    // output function together with that address. The key must be added before zux_execute accepts
    // it.
    ASSERT_EQ(zux_add_conn_env(0, &configEnv), 0);
    ZuxParamsHolder p;
    zux_param_set_int(p, "config_type", 1);
    EXPECT_EQ(zux_execute(&configEnv, 0, 2, "producer", p), 1);
    // The two prints stay two entries and are not joined into one text.
    ASSERT_EQ(g_out.size(), 2u);
    EXPECT_EQ(g_out[0].first, &configEnv);
    EXPECT_EQ(g_out[0].second, "line type 1");
    EXPECT_EQ(g_out[1].second, "second");
    zux_delete_conn_env(0, &configEnv);
    EXPECT_EQ(zux_execute(&configEnv, 0, 2, "producer", p), -1) << "a closed key is refused";
}

TEST_F(Engine, SessionKeyPrintsToItsRequesterNotTheOutputFunction) {
    ZuxEnv *session = nullptr;
    std::string got;
    CliSession *s = cli_session_new(CliMode::Privileged, [&got](const char *t) { got += t; }, nullptr);
    session = cli_session_env(s);
    // Here the key is the environment of a live session, so the handler's text reaches the
    // session's callback and g_out stays empty.
    ASSERT_EQ(zux_add_conn_env(0, session), 0);
    ZuxParamsHolder p;
    zux_param_set_str(p, "name", "abc");
    EXPECT_EQ(zux_execute(session, 0, 2, "echoName", p), 0);
    EXPECT_EQ(got, "abc");
    EXPECT_TRUE(g_out.empty());
    // The key is removed while the session it points to still exists.
    zux_delete_conn_env(0, session);
    cli_session_free(s);
}

TEST_F(Engine, ReplayKeyDrivesCliServerAndNeverReachesOutputFunction) {
    static char key[] = "usrParseConfig";
    cli_grammar_add(CliMode::Config, "name {name:word}", "echoName");
    ASSERT_EQ(zux_add_conn_env(0, key), 0);
    // This call answers 1 for ready, while the calls after it return 0 for success.
    EXPECT_EQ(zux_execute(key, 0, 3, "zux_cli_is_cliserver_ready", nullptr), 1);
    // The calls follow a replay's order: create the session, enter configuration, run commands,
    // leave, close.
    EXPECT_EQ(zux_execute(key, 0, 3, "zux_cli_create", nullptr), 0);
    EXPECT_EQ(zux_execute(key, 0, 3, "zux_cli_config", nullptr), 0);
    ZuxParamsHolder cmd;
    zux_param_set_jumbo_str(cmd, "cmd", "name xyz\r");
    EXPECT_EQ(zux_execute(key, 0, 3, "zux_cli_exec", cmd), 0);
    ZuxParamsHolder bad;
    zux_param_set_jumbo_str(bad, "cmd", "nonsense here\r");
    // A refused command returns -1 but does not end the session: the end and close calls after it
    // still succeed.
    EXPECT_EQ(zux_execute(key, 0, 3, "zux_cli_exec", bad), -1);
    EXPECT_EQ(zux_execute(key, 0, 3, "zux_cli_end", nullptr), 0);
    EXPECT_EQ(zux_execute(key, 0, 3, "zux_cli_close", nullptr), 0);
    EXPECT_EQ(zux_execute(key, 0, 3, "zux_cli_exec", cmd), -1) << "closed session";
    zux_delete_conn_env(0, key);
    EXPECT_TRUE(g_out.empty());
    // The replay's text is looked for on the console, both the handler's output and the error of
    // the refused line.
    std::string console = cli_server_console_text();
    EXPECT_NE(console.find("xyz"), std::string::npos);
    EXPECT_NE(console.find("% Invalid input"), std::string::npos);
}

TEST_F(Engine, ShowCfgFilePrintsToTheSessionOfTheSequence) {
    std::string path = testScratchDir() + "/cfg_mem";
    {
        std::ofstream f(path, std::ios::binary);
        // The NUL is written as a separate character, because a string literal streamed as text
        // would stop at it. The expected output below ends before it.
        f << "!AP\r\n#\r\nend\r\n" << '\0';
    }
    std::string got;
    CliSession *s = cli_session_new(CliMode::Privileged, [&got](const char *t) { got += t; }, nullptr);
    ZuxEnv *env = cli_session_env(s);
    zux_add_conn_env(0, env);
    ZuxParamsHolder p;
    // Reads the third 32-bit word of the environment, at byte offset 8, as its sequence number, so
    // the test depends on that layout.
    zux_param_set_uint(p, "sequence", reinterpret_cast<uint32_t *>(env)[2]);
    zux_param_set_str(p, "cfg_file", path.c_str());
    EXPECT_EQ(zux_execute(env, 0, 3, "zux_cli_show_cfg_file", p), 0);
    EXPECT_EQ(got, "!AP\r\n#\r\nend\r\n");
    zux_delete_conn_env(0, env);
    cli_session_free(s);
}

TEST_F(Engine, FlashLogProcessAndUnknownNames) {
    int key = 10917;
    // A key may be a plain number cast to a pointer; it serves as an identity here, with no object
    // behind it.
    void *k = reinterpret_cast<void *>(static_cast<intptr_t>(key));
    zux_add_conn_env(0, k);
    EXPECT_EQ(zux_execute(k, 0, 6, "zux_flashLogCacheWriteBack", nullptr), 0);
    EXPECT_EQ(zux_flashlog_writebacks(), 1);
    // An unknown name gives -1 even though the key is valid and the process has handlers.
    EXPECT_EQ(zux_execute(k, 0, 2, "noSuchHandler", nullptr), -1);
    EXPECT_EQ(zux_execute(k, 0, 3, "producer", nullptr), -1) << "process 3 does not see the daemon's names";
}

TEST_F(Engine, ObuffPutMemReachesTheCallersBlock) {
    static int key;
    zux_add_conn_env(0, &key);
    ZuxParamsHolder p;
    EXPECT_EQ(zux_execute(&key, 0, 2, "putMem", p), 0);
    // Starts as zeros, so the 4 in the last byte must come from the handler.
    char out[4] = {};
    EXPECT_EQ(zux_param_get_mem(p, "blob", &out), 0);
    EXPECT_EQ(out[3], 4);
}

TEST(Params, PresenceAndIntegerRules) {
    ZuxParamsHolder p;
    // 77 is a marker that no case below yields, so finding it afterwards proves that a failed read
    // wrote nothing.
    int32_t v = 77;
    uint32_t u = 77;
    EXPECT_NE(zux_param_get_int(p, "x", &v), 0);
    EXPECT_EQ(v, 77) << "absent leaves the value untouched";
    struct Case {
        const char *text;
        bool intOk;
        int32_t i;
        bool uintOk;
        uint32_t u;
    };
    // The cases sit on the edges of both ranges: 2147483648 is one too many for an int but fits a
    // uint, and 4294967296 fits neither.
    const Case cases[] = {
        {"42", true, 42, true, 42},         {"-5", true, -5, false, 0},
        {"2147483647", true, INT32_MAX, true, 2147483647u}, {"2147483648", false, 0, true, 2147483648u},
        {"4294967296", false, 0, false, 0}, {"12ab", false, 0, false, 0},
        {"", false, 0, false, 0},           {" 1", false, 0, false, 0},
    };
    for (auto &c : cases) {
        // The same name is set in each round, so this also covers replacing a value in place.
        zux_param_set_str(p, "n", c.text);
        v = 77;
        u = 77;
        EXPECT_EQ(zux_param_get_int(p, "n", &v) == 0, c.intOk) << c.text;
        EXPECT_EQ(v, c.intOk ? c.i : 77) << c.text;
        EXPECT_EQ(zux_param_get_uint(p, "n", &u) == 0, c.uintOk) << c.text;
        EXPECT_EQ(u, c.uintOk ? c.u : 77u) << c.text;
    }
    // Replaces the last text by a real integer under the same name; the read must follow the new
    // type.
    zux_param_set_int(p, "n", -3);
    EXPECT_EQ(zux_param_get_int(p, "n", &v), 0);
    EXPECT_EQ(v, -3);
}

TEST(Params, StringsAreBoundedAndMemoryIsNeverCut) {
    ZuxParamsHolder p;
    zux_param_set_str(p, "s", "abcdefghij");
    char small[5];
    // Filled with X, so the end of the string after four characters can only come from the
    // getter's own NUL.
    std::memset(small, 'X', sizeof small);
    EXPECT_EQ(zux_param_get_str(p, "s", small), 0);
    EXPECT_STREQ(small, "abcd");

    std::string longText(5000, 'q');
    zux_param_set_jumbo_str(p, "j", longText.c_str());
    std::string back;
    EXPECT_EQ(zux_param_get_jumbo_str(p, "j", back), 0);
    EXPECT_EQ(back, longText) << "jumbo strings are not limited to one block";
    void *ptr = nullptr;
    uint16_t len = 0;
    EXPECT_EQ(zux_param_get_ptr(p, "s", &ptr, &len), 0);
    EXPECT_EQ(len, 11) << "length counts the NUL";
    EXPECT_STREQ(static_cast<char *>(ptr), "abcdefghij");
    EXPECT_EQ(zux_param_get_ptr(p, "none", &ptr, &len), -1);

    uint8_t rec[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    zux_param_set_mem(p, "m", rec, sizeof rec);
    uint8_t dst4[4] = {9, 9, 9, 9};
    EXPECT_NE(zux_param_get_mem(p, "m", &dst4), 0) << "a record larger than the destination is refused";
    // The refused read must not have copied the first part of the record either.
    EXPECT_EQ(dst4[0], 9);
    uint8_t dst8[8] = {};
    EXPECT_EQ(zux_param_get(p, "m", &dst8), 0);
    EXPECT_EQ(dst8[7], 8);

    zux_param_set_str(p, "mac", "00:11:22:aa:BB:cc");
    uint8_t mac[6] = {};
    EXPECT_EQ(zux_param_get(p, "mac", &mac), 0) << "a MAC text read into six bytes";
    EXPECT_EQ(mac[5], 0xcc);
}

TEST(CliError, TextPerModuleAndReasonReturnsThirdArgument) {
    // Texts are shared by the whole process, so those left by an earlier test must go first.
    zux_cli_error_reset();
    ZuxParamsHolder none;
    // Each call uses a fresh session but appends to the caller's string, which is why out is
    // cleared between the checks.
    auto call = [](int code, int result, std::string &out) {
        CliSession *s = cli_session_new(CliMode::Privileged, [&out](const char *t) { out += t; }, nullptr);
        int r = zux_cli_error(cli_session_env(s), code, result);
        cli_session_free(s);
        return r;
    };
    std::string out;
    EXPECT_EQ(call(static_cast<int>(0xA0C01121u), -1, out), -1);
    EXPECT_EQ(out, "% Error 0xA0C01121.\r\n") << "the engine itself knows no text";
    // Matches 0xA0C01121: bits 20 to 27 give module 0x0C and the low byte gives reason 0x21.
    ASSERT_EQ(zux_cli_error_register_reason(0x0C, 0x21, "Month out of range."), 0);
    out.clear();
    EXPECT_EQ(call(static_cast<int>(0xA0C01121u), -1, out), -1);
    EXPECT_NE(out.find("Month out of range."), std::string::npos) << out;
    out.clear();
    // The low byte is zero, so nothing is printed, but the third argument is still returned.
    EXPECT_EQ(call(0x20C00000, -1, out), -1);
    EXPECT_EQ(out, "") << "a success code prints nothing";
    ASSERT_EQ(zux_cli_error_register(0xC2201105u, "Key file missing."), 0);
    out.clear();
    // Both codes give module 0x22 and reason 0x05, so they share one text although the numbers
    // differ.
    call(static_cast<int>(0xA2200A05u), 7, out);  // other layer and function, same module and reason
    EXPECT_NE(out.find("Key file missing."), std::string::npos) << out;
    out.clear();
    call(static_cast<int>(0xA5500077u), -1, out);
    EXPECT_NE(out.find("0xA5500077"), std::string::npos) << "unknown codes still say which";
}

// Asks in a fixed order, so the first input line answers the yes or no question and the second one
// the number.
int askHandler(ZuxEnv *env, ZuxParams *) {
    int yes = zux_cli_YesOrNo(env, "Reboot? (y/n) ");
    int n = zux_cli_GetInputChar(env, "Choice: ");
    zux_printf(env, "[%d %d]", yes, n);
    return 0;
}

TEST_F(Engine, QuestionsReadScriptedInput) {
    zux_function_register(1, "ask", askHandler);
    auto r = zux_test_call(2, "ask", nullptr, "y\n3\n");
    // The output holds the prompts and the handler's result but not the answers, which are not
    // echoed.
    EXPECT_EQ(r.output, "Reboot? (y/n) Choice: [1 3]");
    // Without input both questions fail at once instead of waiting.
    r = zux_test_call(2, "ask", nullptr, nullptr);
    EXPECT_NE(r.output.find("[0 -1]"), std::string::npos) << "no input: no, and no number";
}

}  // namespace

#include <arpa/inet.h>
#include <netinet/in.h>

#include "engine/engine_internal.h"

namespace {
TEST(FrontEnds, OnlyLoopbackPeersCountAsTheDeviceItself) {
    const std::pair<const char *, bool> v4[] = {{"127.0.0.1", true}, {"127.8.9.1", true}, {"192.168.0.2", false},
                                                {"0.0.0.0", false}};
    for (auto &[text, local] : v4) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, text, &a.sin_addr);
        EXPECT_EQ(zux_engine::isLoopbackPeer(reinterpret_cast<sockaddr *>(&a)), local) << text;
    }
    const std::pair<const char *, bool> v6[] = {{"::1", true}, {"::ffff:127.0.0.1", true}, {"::ffff:10.0.0.1", false},
                                                {"fe80::1", false}};
    for (auto &[text, local] : v6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        inet_pton(AF_INET6, text, &a.sin6_addr);
        EXPECT_EQ(zux_engine::isLoopbackPeer(reinterpret_cast<sockaddr *>(&a)), local) << text;
    }
}
}  // namespace

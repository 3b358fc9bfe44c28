// The telnet CLI against peers that misbehave: lines it must refuse whole,
// sessions that never finish a line, more sessions than it takes, no
// descriptors left at accept, and a daemon that is still starting.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <thread>
#include <vector>

#include "engine/cli_grammar.h"
#include "engine/engine_host.h"
#include "engine/tests/netClient.h"
#include "engine/zux.h"

namespace {

using namespace net_client;

// Runs the telnet CLI inside the test process and talks to it over loopback sockets, checking the
// bytes that come back. The fixture starts it on a port it is handed back, and the tests then
// change the limits in the shared engine_config(), which TearDown restores. TelnetLogins adds a
// login check on top, so that its clients meet a username prompt first. g_hellos counts runs of
// the hello command, which lets a test prove that a refused line never reached it.
int g_hellos = 0;
int zux_cli_hello(ZuxEnv *env, ZuxParams *args) {
    char who[16] = "";
    zux_param_get_str(args, "who", who);
    g_hellos++;
    zux_printf(env, "hello %s", who);  // no line break: the result still starts a line
    return 0;
}
int registerHello() { return zux_function_register(1, "zux_cli_hello", zux_cli_hello); }

class TelnetLimits : public ::testing::Test {
protected:
    void SetUp() override {
        zux_test_reset();
        zux_process_init(registerHello, nullptr, 2);
        cli_grammar_add(CliMode::Exec, "hello {who:text(15)}", "zux_cli_hello", "Say hello");
        saved_ = engine_config();
        g_hellos = 0;
        port_ = cli_telnet_start(0);
        ASSERT_GT(port_, 0);
    }
    void TearDown() override {
        // The CLI is stopped before the settings go back, so no session sees its limits change;
        // the ready flag is set again because one test clears it.
        cli_telnet_stop();
        engine_config() = saved_;
        zux_set_system_ready(1);
    }
    // Lines in batch mode; the whole reply once the CLI closes.
    std::string batch(const std::string &lines) {
        int fd = connectTo(port_);
        if (fd < 0) return "";
        // The first line asks for batch mode. Ending the sending side after the lines tells the
        // CLI that no more will come, so it closes and readAll ends without waiting out its
        // timeout.
        sendAll(fd, "#!batch\n" + lines);
        ::shutdown(fd, SHUT_WR);
        std::string out = readAll(fd);
        ::close(fd);
        return out;
    }
    EngineConfig saved_;
    int port_ = -1;
};

TEST_F(TelnetLimits, LinesWithControlBytesOrOverLongAreRefusedWhole) {
    struct Case {
        std::string line;
        const char *message;
    } cases[] = {
        {std::string("hel\0lo x", 8), "% Line refused: it holds a control character or a NUL byte."},
        {"hello \x01x", "% Line refused: it holds a control character or a NUL byte."},
        {"hello x\x7f", "% Line refused: it holds a control character or a NUL byte."},
        {"hello " + std::string(5000, 'x'), "% Line refused: it is longer than 4096 characters."},
    };
    for (const auto &c : cases) {
        std::string out = batch(c.line + "\n");
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        // In batch mode a line's output is followed by a NUL, its result and a line break. The
        // length is passed because a literal converted without one would end at the NUL.
        EXPECT_NE(out.find(std::string("\0-1\n", 4)), std::string::npos) << "the line fails";
    }
    EXPECT_EQ(g_hellos, 0) << "no part of a refused line runs";
    std::string out = batch("hello x\n");
    // The handler printed no line break, so the one before the NUL comes from the CLI. The literal
    // is split in two because \0 followed by 0 would be read as a single octal escape; 7 + 1 + 1 +
    // 1 + 1 = 11 bytes.
    EXPECT_NE(out.find(std::string("hello x\n\0" "0\n", 11)), std::string::npos) << out;
}

TEST_F(TelnetLimits, ASessionWithoutACompleteLineIsClosed) {
    engine_config().cliIdleTimeout = 1;
    int fd = connectTo(port_);
    ASSERT_GE(fd, 0);
    sendAll(fd, "hel");  // and nothing more
    auto t0 = std::chrono::steady_clock::now();
    std::string out = readAll(fd, 5000);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ::close(fd);
    EXPECT_NE(out.find("% Session timed out."), std::string::npos) << out;
    EXPECT_LT(waited, 4.5) << "closed by the CLI, not by the test's patience";
}

// The daemon's login check: admin / secret.
int swLoginAuthentication(ZuxEnv *, ZuxParams *args) {
    // The layout has to match what the caller stores under authstruct, since only an address is
    // passed. The 65 + 33 + 2 bytes make 100, a multiple of four, so the integers follow without
    // hidden padding.
    struct {
        char name[65];
        char password[33];
        uint8_t pad[2];
        int32_t kind, lineNumber;
    } a{};
    if (zux_param_get(args, "authstruct", &a) != 0) return -1;
    return std::string(a.name) == "admin" && std::string(a.password) == "secret" ? 0 : -1;
}

class TelnetLogins : public TelnetLimits {
protected:
    void SetUp() override {
        TelnetLimits::SetUp();
        zux_function_register(16, "swLoginAuthentication", swLoginAuthentication);
    }
    // A connection from the address, and what it was told first.
    int open(const char *from, std::string &said) {
        int fd = connectTo(port_, from);
        said.clear();
        // A refused client gets a line instead of the prompt. said keeps what the first wait
        // collected, so the second one returns at once if the line is already there. The
        // descriptor is returned either way and the caller closes it.
        if (fd >= 0 && !readUntil(fd, "Username: ", said, 3000)) readUntil(fd, "\n", said, 1000);
        return fd;
    }
    static bool logIn(int fd) {
        std::string out;
        sendAll(fd, "admin\r\n");
        if (!readUntil(fd, "Password: ", out)) return false;
        sendAll(fd, "secret\r\n");
        return readUntil(fd, "AP>", out);
    }
};

TEST_F(TelnetLogins, LoginsAndOtherAddressesLeaveRoomForTheDevicesOwnAndForLoggedInSessions) {
    EngineConfig &c = engine_config();
    c.cliMaxSessions = 6;
    c.cliMaxLanSessions = 4;
    c.cliMaxLanLogins = 2;
    c.cliMaxPerAddress = 2;
    enum Act { Open, LogIn };
    const struct {
        Act act;
        const char *from;  // Open: the address; LogIn: the connection of that step
        int step;
        bool ok;
    } steps[] = {
        {Open, "127.0.0.2", 0, true},   // 0
        {Open, "127.0.0.3", 0, true},   // 1
        {Open, "127.0.0.4", 0, false},  // two logging in from other addresses already
        {Open, "127.0.0.1", 0, true},   // 3: the device's own is let in
        {LogIn, nullptr, 3, true},
        {LogIn, nullptr, 0, true},      // a login done frees its place among the logins
        {Open, "127.0.0.4", 0, true},   // 6
        {LogIn, nullptr, 1, true},
        {LogIn, nullptr, 6, true},
        {Open, "127.0.0.5", 0, true},   // 9: the fourth of the other addresses
        {Open, "127.0.0.6", 0, false},  // their share is full
        {Open, "127.0.0.2", 0, false},  // for an address with room of its own as well
        {Open, "127.0.0.1", 0, true},   // the device's own still
        {Open, "127.0.0.1", 0, false},  // every session taken
    };
    // One slot per step, so a LogIn row can name its connection by position; a row inserted into
    // the table shifts the numbers after it. The connections stay open until the end because each
    // one counts against the limits.
    std::vector<int> fds(std::size(steps), -1);
    for (size_t i = 0; i < std::size(steps); i++) {
        const auto &st = steps[i];
        if (st.act == LogIn) {
            EXPECT_TRUE(logIn(fds[static_cast<size_t>(st.step)])) << "step " << i;
            continue;
        }
        std::string said;
        fds[i] = open(st.from, said);
        const bool admitted = said.find("Username: ") != std::string::npos;
        EXPECT_EQ(admitted, st.ok) << "step " << i << " from " << st.from << ": " << said;
        if (!st.ok) {
            EXPECT_NE(said.find("% Too many CLI sessions; try again later."), std::string::npos) << said;
        }
    }
    for (int fd : fds)
        if (fd >= 0) ::close(fd);
}

TEST_F(TelnetLogins, TheLoginHasOneDeadlineThatTypingDoesNotMove) {
    engine_config().cliLoginTimeout = 1;
    std::string said;
    int fd = open("127.0.0.2", said);
    ASSERT_NE(said.find("Username: "), std::string::npos) << said;
    const auto t0 = std::chrono::steady_clock::now();
    std::string out;
    // Each round ends after 250 ms of silence, so twelve take about 3 seconds. If typing moved the
    // deadline, the loop would run to its end and miss the 2.5 limit below.
    for (int i = 0; i < 12 && out.find("timed out") == std::string::npos; i++) {
        sendAll(fd, i % 2 ? "x\r\n" : "x");  // bytes and whole lines alike
        out += readAll(fd, 250);
    }
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ::close(fd);
    EXPECT_NE(out.find("% Session timed out."), std::string::npos) << out;
    EXPECT_LT(waited, 2.5) << out;
    fd = open("127.0.0.2", said);
    EXPECT_TRUE(logIn(fd)) << "in time, the login goes through";
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    sendAll(fd, "hello z\r\n");
    out.clear();
    EXPECT_TRUE(readUntil(fd, "hello z", out)) << "logged in, the login's deadline is gone\n" << out;
    ::close(fd);
}

TEST_F(TelnetLimits, SessionsAreCappedAndTheCapFreesWhenOneEnds) {
    engine_config().cliMaxSessions = 2;
    std::vector<int> held;
    for (int i = 0; i < 2; i++) {
        held.push_back(connectTo(port_));
        std::string out;
        ASSERT_TRUE(readUntil(held.back(), "AP>", out)) << out;
    }
    int third = connectTo(port_);
    std::string out = readAll(third, 3000);
    ::close(third);
    EXPECT_NE(out.find("% Too many CLI sessions; try again later."), std::string::npos) << out;
    ::close(held[0]);
    std::string served;
    // The CLI needs a moment to notice the closed connection. Until then batch gets the refusal,
    // which has no hello y, and is tried again for up to 50 rounds.
    for (int i = 0; i < 50 && served.find("hello y") == std::string::npos; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        served = batch("hello y\n");
    }
    EXPECT_NE(served.find("hello y"), std::string::npos) << served;
    ::close(held[1]);
}

TEST_F(TelnetLimits, OneClientAddressGetsItsShareOfSessions) {
    engine_config().cliMaxPerAddress = 2;
    std::vector<int> held;
    for (int i = 0; i < 2; i++) {
        held.push_back(connectTo(port_, "127.0.0.2"));
        std::string out;
        ASSERT_TRUE(readUntil(held.back(), "AP>", out)) << out;
    }
    int third = connectTo(port_, "127.0.0.2");
    std::string out = readAll(third, 3000);
    ::close(third);
    EXPECT_NE(out.find("% Too many CLI sessions; try again later."), std::string::npos) << out;
    EXPECT_NE(batch("hello y\n").find("hello y"), std::string::npos) << "the device's own address is served";
    for (int fd : held) ::close(fd);
}

TEST_F(TelnetLimits, AcceptKeepsGoingAfterRunningOutOfDescriptors) {
    // A session first: the sanitizer checks a new thread's type with a pipe
    // once, which must not fall in the starved moment.
    ASSERT_NE(batch("hello v\n").find("hello v"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // and its thread has ended
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    // The CLI runs in this process, so its accept meets the limit too. Just the soft limit is
    // lowered, which lets the process raise it again afterwards.
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    // Made before the fillers, as no descriptor is left for it afterwards.
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    std::vector<int> filler;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) filler.push_back(fd);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);  // waits in the backlog
    std::this_thread::sleep_for(std::chrono::milliseconds(400));                  // accept fails meanwhile
    for (int fd : filler) ::close(fd);
    setrlimit(RLIMIT_NOFILE, &old);
    sendAll(client, "#!batch\nhello z\n");
    ::shutdown(client, SHUT_WR);
    std::string out = readAll(client);
    ::close(client);
    EXPECT_NE(out.find("hello z"), std::string::npos) << out;
    EXPECT_NE(batch("hello w\n").find("hello w"), std::string::npos) << "and the next one";
}

// The line a terminal shows after the bytes: carriage return, backspace,
// erase to the end of the line, printable characters; telnet commands skipped.
struct Screen {
    std::string line;
    size_t col = 0;
    void feed(const std::string &bytes) {
        for (size_t i = 0; i < bytes.size(); i++) {
            const unsigned char b = static_cast<unsigned char>(bytes[i]);
            if (b == 255) {
                // With the loop's own step this passes three bytes: 255, the command and its
                // option.
                i += 2;
            } else if (b == '\r') {
                col = 0;
            } else if (b == '\n') {
                line.clear();
                col = 0;
            } else if (b == '\b') {
                if (col) col--;
            } else if (b == 0x1b && i + 2 < bytes.size() && bytes[i + 1] == '[' && bytes[i + 2] == 'K') {
                // After this the line ends at col. col never exceeds the line's length, which the
                // append below relies on. A sequence has to arrive in one feed, as nothing is kept
                // of a partial one.
                line.resize(std::min(line.size(), col));
                i += 2;
            } else if (b >= 0x20 && b < 0x7f) {
                if (col < line.size())
                    line[col] = static_cast<char>(b);
                else
                    line += static_cast<char>(b);
                col++;
            }
        }
    }
};

TEST_F(TelnetLimits, APasteEchoesOnceAndEditsSendOnlyWhatChanged) {
    int fd = connectTo(port_);
    ASSERT_GE(fd, 0);
    std::string out;
    ASSERT_TRUE(readUntil(fd, "AP>", out)) << out;
    Screen screen;
    screen.feed(out);
    const std::string paste(4000, 'x');
    sendAll(fd, paste);
    std::string echo = readAll(fd, 500);
    screen.feed(echo);
    EXPECT_LT(echo.size(), paste.size() + 64) << "the paste is echoed once";
    EXPECT_EQ(screen.line, "AP>" + paste);
    // The steps build on each other. In "AP>hellx y" the cursor is at 10; two lefts put it at 8,
    // the backspace removes the x at 7, and the o typed there makes hello y with the cursor at 8.
    struct {
        const char *keys;
        const char *line;
        size_t col;
    } steps[] = {
        {"\x15", "AP>", 3},                        // Ctrl-U: the line cleared
        {"hellx y", "AP>hellx y", 10},
        {"\x1b[D\x1b[D\x7f", "AP>hell y", 7},    // two left, a backspace
        {"o", "AP>hello y", 8},
        {"\x05!", "AP>hello y!", 11},              // Ctrl-E, one more
        {"\x7f", "AP>hello y", 10},
    };
    for (const auto &st : steps) {
        sendAll(fd, st.keys);
        std::string got = readAll(fd, 300);
        screen.feed(got);
        EXPECT_EQ(screen.line, st.line) << st.keys;
        EXPECT_EQ(screen.col, st.col) << st.keys;
        // Clearing 4000 characters has to fit in this too, so the CLI cannot answer with a
        // backspace for each.
        EXPECT_LT(got.size(), 16u) << st.keys;
    }
    sendAll(fd, "\r\n");
    out.clear();
    // The echo has been read already, so this hello y is the handler's output and shows that the
    // edited line is what runs.
    EXPECT_TRUE(readUntil(fd, "hello y", out)) << out;
    ::close(fd);
}

TEST_F(TelnetLimits, ADaemonThatIsStartingRunsNoCommand) {
    zux_set_system_ready(0);
    std::string out = batch("hello x\n");
    EXPECT_NE(out.find("% The system is starting; try again in a moment."), std::string::npos) << out;
    EXPECT_EQ(g_hellos, 0);
    zux_set_system_ready(1);
    // The same server answers again without a restart: the flag is looked at while it runs.
    EXPECT_NE(batch("hello x\n").find("hello x"), std::string::npos);
}

}  // namespace

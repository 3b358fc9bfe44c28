// SSH server library on the loopback with a libssh client: password logins
// through the daemon's checks, the shell reaching the CLI, the session
// limit, the idle timeout, a port change, and a taken port refused while
// the old one keeps serving.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libssh/libssh.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_host.h"
#include "engine/tests/netClient.h"
#include "ssh/ipssh.h"

char gSwSshKeyV2[kIpsshKeySize];

int swSshCheckUser(const char *name) { return std::strcmp(name, "admin") == 0 ? 0 : -1131; }
int swSshLogin(const char *name, const char *password) {
    return std::strcmp(name, "admin") == 0 && std::strcmp(password, "s3cret") == 0 ? 0 : -1130;
}

namespace {

using net_client::freePort;

struct Client {
    ssh_session s = ssh_new();
    ssh_channel ch = nullptr;
    ~Client() {
        if (ch) ssh_channel_free(ch);
        ssh_disconnect(s);
        ssh_free(s);
    }
    bool connect(int port) {
        unsigned int p = static_cast<unsigned int>(port);
        int strict = 0;
        long timeout = 5;
        ssh_options_set(s, SSH_OPTIONS_HOST, "127.0.0.1");
        ssh_options_set(s, SSH_OPTIONS_PORT, &p);
        ssh_options_set(s, SSH_OPTIONS_STRICTHOSTKEYCHECK, &strict);
        ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeout);
        ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
        return ssh_connect(s) == SSH_OK;
    }
    bool login(const char *user, const char *password) {
        ssh_options_set(s, SSH_OPTIONS_USER, user);
        return ssh_userauth_password(s, nullptr, password) == SSH_AUTH_SUCCESS;
    }
    bool shell() {
        ch = ssh_channel_new(s);
        return ch && ssh_channel_open_session(ch) == SSH_OK && ssh_channel_request_pty(ch) == SSH_OK &&
               ssh_channel_request_shell(ch) == SSH_OK;
    }
    // What arrives until the text shows up or the channel ends.
    std::string readUntil(const std::string &want, int seconds = 5) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        char buf[1024];
        while (std::chrono::steady_clock::now() < end && got.find(want) == std::string::npos) {
            int n = ssh_channel_read_timeout(ch, buf, sizeof buf, 0, 200);
            if (n < 0 || (n == 0 && ssh_channel_is_eof(ch))) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
    void type(const std::string &text) { ssh_channel_write(ch, text.data(), static_cast<uint32_t>(text.size())); }
};

class Ipssh : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        engine_config().bindAddress = "127.0.0.1";
        zux_set_system_ready(1);
        ASSERT_EQ(ipssh_key_generate(gSwSshKeyV2, sizeof gSwSshKeyV2), 0);
    }
    void SetUp() override {
        port_ = freePort();
        cfg_ = IpsshCfg{1, 1, 1, 120, 5, port_};
        ipssh_create();
        ipssh_usrconf_init(&cfg_);
        ASSERT_EQ(ipssh_start(), 0);
        ASSERT_EQ(ipssh_test::listeningPort(), port_);
    }
    void TearDown() override { ipssh_test::stop(); }
    int port_ = 0;
    IpsshCfg cfg_{};
};

TEST_F(Ipssh, PasswordLoginsGoThroughTheDaemonsChecksAndTheShellIsTheCli) {
    struct Case {
        const char *user, *password;
        bool in;
    } cases[] = {{"admin", "s3cret", true}, {"admin", "wrong", false}, {"guest", "s3cret", false}};
    for (const Case &c : cases) {
        Client cl;
        ASSERT_TRUE(cl.connect(port_));
        EXPECT_EQ(cl.login(c.user, c.password), c.in) << c.user << "/" << c.password;
    }
    Client cl;
    ASSERT_TRUE(cl.connect(port_));
    ASSERT_TRUE(cl.login("admin", "s3cret"));
    ASSERT_TRUE(cl.shell());
    cl.type("no-such-command\r");
    // The first prompt may come in a read of its own, before the reply.
    std::string said = cl.readUntil("% Invalid input detected");
    const size_t refused = said.find("% Invalid input detected");
    if (refused == std::string::npos || said.find("AP>", refused) == std::string::npos) said += cl.readUntil("AP>");
    EXPECT_NE(said.find("% Invalid input detected"), std::string::npos) << said;
    EXPECT_NE(said.find("AP>", said.find("% Invalid input detected")), std::string::npos) << said;
    cl.type("exit\r");
    cl.readUntil("\x01", 3);
    EXPECT_TRUE(ssh_channel_is_eof(cl.ch) || !ssh_channel_is_open(cl.ch));
}

// What a shell command prints, and its exit status.
std::pair<std::string, int> shellOf(const std::string &cmd) {
    std::string out;
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return {"", -1};
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int st = pclose(p);
    return {out, WIFEXITED(st) ? WEXITSTATUS(st) : -1};
}

TEST_F(Ipssh, InputSentBeforeTheShellIsUpIsServedAndTheEndOfInputEndsTheSession) {
    if (shellOf("command -v ssh && command -v sshpass").second != 0) GTEST_SKIP() << "ssh or sshpass missing";
    const std::string ssh = "sshpass -p s3cret ssh -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null "
                            "-o LogLevel=ERROR -o PubkeyAuthentication=no -p " + std::to_string(port_) + " admin@127.0.0.1";
    struct {
        const char *input;
        const char *why;
    } cases[] = {
        {"no-such-command\nexit\n", "the session's own exit"},
        {"no-such-command\n", "the end of the client's input"},
    };
    for (const auto &c : cases) {
        const auto [out, status] = shellOf("printf '" + std::string(c.input) + "' | timeout 20 " + ssh);
        EXPECT_EQ(status, 0) << c.why << "\n" << out;
        EXPECT_NE(out.find("% Invalid input detected"), std::string::npos) << c.why << "\n" << out;
    }
}

TEST_F(Ipssh, SessionLimitAndIdleTimeout) {
    cfg_.maxClients = 2;
    cfg_.idleTimeout = 2;
    ASSERT_EQ(ipssh_config_set(&cfg_), 0);
    std::vector<std::unique_ptr<Client>> in;
    for (int i = 0; i < 2; ++i) {
        in.push_back(std::make_unique<Client>());
        ASSERT_TRUE(in.back()->connect(port_));
        ASSERT_TRUE(in.back()->login("admin", "s3cret"));
        ASSERT_TRUE(in.back()->shell());
    }
    Client third;
    EXPECT_FALSE(third.connect(port_) && third.login("admin", "s3cret"));
    // Two idle seconds: the server says so and ends the session.
    const std::string said = in[0]->readUntil("timed out", 6);
    EXPECT_NE(said.find("Session timed out"), std::string::npos) << said;
}

TEST_F(Ipssh, PortChangeMovesTheListenerAndATakenPortIsRefused) {
    const int next = freePort();
    cfg_.port = next;
    ASSERT_EQ(ipssh_config_set(&cfg_), 0);
    EXPECT_EQ(ipssh_test::listeningPort(), next);
    Client old;
    EXPECT_FALSE(old.connect(port_));
    // A port someone else holds: refused, the current one still serves.
    int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ::listen(holder, 1);
    socklen_t n = sizeof a;
    ::getsockname(holder, reinterpret_cast<sockaddr *>(&a), &n);
    IpsshCfg taken = cfg_;
    taken.port = ntohs(a.sin_port);
    EXPECT_NE(ipssh_config_set(&taken), 0);
    EXPECT_EQ(ipssh_test::listeningPort(), next);
    Client still;
    ASSERT_TRUE(still.connect(next));
    EXPECT_TRUE(still.login("admin", "s3cret"));
    ::close(holder);
    // Off: nothing listens.
    cfg_.enable = 0;
    ASSERT_EQ(ipssh_config_set(&cfg_), 0);
    EXPECT_EQ(ipssh_test::listeningPort(), -1);
}

TEST(IpsshKey, PublicHalfOfAGeneratedKey) {
    char priv[kIpsshKeySize], pub[512];
    ASSERT_EQ(ipssh_key_generate(priv, sizeof priv), 0);
    EXPECT_EQ(std::string(priv).rfind("-----BEGIN OPENSSH PRIVATE KEY-----", 0), 0u);
    ASSERT_EQ(ipssh_key_public(priv, pub, sizeof pub), 0);
    EXPECT_EQ(std::string(pub).rfind("ssh-ed25519 AAAA", 0), 0u) << pub;
    EXPECT_EQ(std::string(pub).find("PRIVATE"), std::string::npos);
    EXPECT_EQ(ipssh_key_public("not a key", pub, sizeof pub), -1);
}

}  // namespace

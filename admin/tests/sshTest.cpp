// SSH settings: the CLI's range checks and messages, the clashes with the
// web ports, the running-configuration lines and their replay, the host key
// made once per device (0600) with only its public half shown, and the
// login checks per account kind and stored password form.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "adminTestUtil.h"
#include "admin/swSsh.h"
#include "admin/swWebServerCtl.h"
#include "engine/cli_grammar.h"
#include "engine/cli_server.h"

namespace {

// Drives the SSH settings through CLI lines, direct swSsh calls and the web handlers, then reads
// the result back from one shared record. SetUp puts that record back to its defaults, so a test
// starts from port 22 with the server off. Inside a test the steps do build on each other: a port
// or web setting made early is what a later check clashes with. A refusal is therefore checked
// twice in most places, by its code or message and by what stored() still holds.
class Ssh : public admintest::AdminFixture {
protected:
    // The root has to be set before swSshInit, because the key file is kept below it and the host
    // key test expects to find it there without any further call. The reset follows the init so
    // that the record holds the defaults whatever the init read.
    void SetUp() override {
        cli_grammar_clear();
        AdminFixture::SetUp();
        web_server_ctl_test::reset();
        ssh_test::setRoot(root_);
        ASSERT_EQ(swSshInit(), 0);
        ssh_test::reset();
    }
    // A test may end with the server still enabled, so the listener is stopped before the root is
    // taken away and the base fixture cleans up.
    void TearDown() override {
        ipssh_test::stop();
        ssh_test::setRoot("");
        AdminFixture::TearDown();
    }
    CliTestRun cli(const std::vector<std::string> &lines) { return cli_test_run(lines, CliMode::Config); }
    // Returns a copy. Tests change its fields and hand it to swSshConfigSet, so a refused value
    // stays in the copy and a fresh stored() shows the real record.
    static SshServerCfg stored() {
        SshServerCfg c{};
        EXPECT_EQ(swSshGetConfig(&c), 0u);
        return c;
    }
    // The blanks on both sides of the filter word match "ip ssh port 2200" as well as "no ip ssh
    // version v1", wherever the word stands inside the line.
    static std::string running() {
        return coretest::runningLines([](const std::string &l) { return l.find(" ssh ") != std::string::npos; });
    }
};

TEST_F(Ssh, RangesClashesAndMessages) {
    struct Case {
        const char *line, *message;
    } cases[] = {
        {"ip ssh port 1024", " Invalid SSH port. It should be 22,1025-65535.\r\n"},
        {"ip ssh port 80", " Invalid SSH port. It should be 22,1025-65535.\r\n"},
        {"ip ssh timeout 0", " Invalid idle-timeout value. It should be 1-120.\r\n"},
        {"ip ssh timeout 121", " Invalid idle-timeout value. It should be 1-120.\r\n"},
        {"ip ssh max-client 6", " Invalid SSH clients number. It should be 1-5.\r\n"},
    };
    // One line per run, so a failure count of 1 belongs to that line alone.
    for (const Case &c : cases) {
        const CliTestRun r = cli({c.line});
        EXPECT_EQ(r.failures, 1) << c.line;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.line << ": " << r.output;
    }
    // The second value is the HTTPS port and the third the HTTP port. Both lie inside the allowed
    // SSH range, so the refusals below come from the clash check and not from the range check.
    WebServerCtl web{0, 8443, 8080, 15, 0};
    ucWebServerCtlSet(&web);
    SshServerCfg c = stored();
    c.port = 8080;
    EXPECT_EQ(swSshConfigSet(&c), static_cast<uint32_t>(kSshHttpClash));
    c.port = 8443;  // also while HTTPS is off
    EXPECT_EQ(swSshConfigSet(&c), static_cast<uint32_t>(kSshHttpsClash));
    EXPECT_NE(cli({"ip ssh port 8080"}).output.find("SSH port is conflicted with http port."), std::string::npos);
    // A port another program holds: the server refuses it, the old one stays.
    auto loopbackPort = [](int fd) {
        // The port is left at zero, so bind lets the system pick a free one and getsockname reads
        // back which it was.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        ::listen(fd, 1);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        return std::to_string(ntohs(a.sin_port));
    };
    // Both sockets are bound at the same time, which keeps the system from giving out the same
    // port twice. The probe is then closed to free its port for the server, while the holder keeps
    // listening on the other.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0), holder = ::socket(AF_INET, SOCK_STREAM, 0);
    const std::string own = loopbackPort(probe), taken = loopbackPort(holder);
    ::close(probe);
    const CliTestRun busy = cli({"ip ssh port " + own, "ip ssh server", "ip ssh port " + taken});
    ::close(holder);
    // Setting the free port and starting the server succeed; only the move to the held port fails.
    EXPECT_EQ(busy.results, (std::vector<int>{0, 0, -1})) << busy.output;
    EXPECT_NE(busy.output.find(" The SSH server cannot listen on port " + taken + ".\r\n"), std::string::npos) << busy.output;
    EXPECT_EQ(std::to_string(stored().port), own);
    // Back to a stopped server on port 22, which the check after the next refusal relies on.
    ASSERT_EQ(cli({"no ip ssh server", "ip ssh port 22"}).failures, 0);
    c.port = 1025;
    // Port 1025 is the lowest allowed above 22, so the enable value alone causes the refusal. The
    // record is refused whole: the good port is not taken over either.
    c.enable = 2;
    EXPECT_EQ(swSshConfigSet(&c), kSshRefused);
    EXPECT_EQ(stored().port, 22);
    // The web ports are refused when they are the SSH port.
    c = stored();
    c.port = 2222;
    ASSERT_EQ(swSshConfigSet(&c), 0u);
    WebServerCtl clash{1, 443, 2222, 15, 0};
    EXPECT_EQ(swWebServerCtlConfig(nullptr, &clash, nullptr), kWebCtlSshHttp);
    clash = {1, 2222, 80, 15, 0};
    EXPECT_EQ(swWebServerCtlConfig(nullptr, &clash, nullptr), kWebCtlSshHttps);
}

TEST_F(Ssh, RunningLinesReplayToTheSameRecord) {
    EXPECT_EQ(running(), "");
    ASSERT_EQ(cli({"no ip ssh version v1", "no ip ssh version v2", "ip ssh timeout 30", "ip ssh max-client 2",
                   "ip ssh port 2200"})
                  .failures,
              0);
    const std::string lines = running();
    EXPECT_EQ(lines, "no ip ssh version v1\nno ip ssh version v2\nip ssh timeout 30\nip ssh max-client 2\nip ssh port 2200\n");
    const SshServerCfg before = stored();
    EXPECT_EQ(before.v1Enable, 0);  // kept and saved, never served
    // Without this reset the replay would run on a record that already holds the values, and the
    // comparison would pass even if a line did nothing.
    ssh_test::reset();
    std::vector<std::string> replay;
    // Every line ends in a newline, so the loop stops after the last one without adding an empty
    // command.
    for (size_t pos = 0, end; (end = lines.find('\n', pos)) != std::string::npos; pos = end + 1)
        replay.push_back(lines.substr(pos, end - pos));
    ASSERT_EQ(cli(replay).failures, 0);
    const SshServerCfg after = stored();
    // Comparing the bytes also covers fields that no running line prints.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(Ssh, HostKeyIsTheDevicesOwnAndOnlyItsPublicHalfIsShown) {
    struct stat st {};
    // SetUp has already made the key, so the file must exist before this test calls anything.
    ASSERT_EQ(stat((root_ + kSshOwnKeyFile).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string first = coretest::readFile(root_ + kSshOwnKeyFile);
    swSshKeyLoad();  // the next start reads the same key
    EXPECT_EQ(coretest::readFile(root_ + kSshOwnKeyFile), first);
    const std::string show = cli_test_run({"show ssh"}).output;
    EXPECT_NE(show.find(" SSH Server:         Disabled\r\n Server Port:        22\r\n"), std::string::npos) << show;
    EXPECT_NE(show.find("ssh-ed25519 AAAA"), std::string::npos) << show;
    // A private key in PEM form carries this word in its header, so its absence shows that the
    // secret half was not printed.
    EXPECT_EQ(show.find("PRIVATE"), std::string::npos) << show;
    // An empty shipped SSH-1 file counts as absent and the SSH-2 key still loads.
    std::filesystem::create_directories(root_ + "/quolnet/data");
    coretest::writeFile(root_ + kSshKeyV1File, "");
    EXPECT_EQ(swSshKeyLoad(), 0);
    const char *text = nullptr;
    uint32_t len = 0;
    // The last argument picks the protocol version: 1 finds no key, 2 returns the one loaded.
    EXPECT_EQ(swSshKeyGet(&text, &len, 1), kSshNoKey);
    EXPECT_EQ(swSshKeyGet(&text, &len, 2), kSshKeyGot);
    EXPECT_GT(len, 0u);
}

TEST_F(Ssh, WebRepliesWithTheRequestedRecordAndItsResult) {
    auto web = [](const char *name, const std::vector<std::pair<const char *, const char *>> &params) {
        ZuxParamsHolder p;
        for (const auto &kv : params) zux_param_set_jumbo_str(p, kv.first, kv.second);
        return zux_test_call(2, name, p);
    };
    ZuxCallResult r = web("zux_http_sshSet", {{"ssh-enable", "1"}, {"ssh-port", "2222"}});
    EXPECT_EQ(r.rc, 17893);
    EXPECT_EQ(r.output, "{\n\t\"errCode\":\t0,\n\t\"success\":\ttrue,\n\t\"data\":\t{\n\t\t\"sshServerEnable\":\ttrue,"
                        "\n\t\t\"remoteEnable\":\tfalse,\n\t\t\"serverPort\":\t2222\n\t}\n}");
    EXPECT_EQ(stored().port, 2222);
    // The HTTP port: refused with its number, the requested values in the reply.
    r = web("zux_http_sshSet", {{"ssh-enable", "1"}, {"ssh-port", "80"}});
    EXPECT_EQ(r.rc, -1);  // out of range: no reply at all
    EXPECT_EQ(r.output, "");
    WebServerCtl webCfg{0, 8443, 8080, 15, 0};
    ucWebServerCtlSet(&webCfg);
    // 8080 passes the range check and fails on the clash, which does get a reply. That reply
    // echoes the request, while the record keeps both its port and its enable flag.
    r = web("zux_http_sshSet", {{"ssh-enable", "0"}, {"ssh-port", "8080"}});
    EXPECT_NE(r.output.find("\"errCode\":\t43002"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\"serverPort\":\t8080"), std::string::npos) << r.output;
    EXPECT_EQ(stored().port, 2222);
    EXPECT_EQ(stored().enable, 1);
    r = web("zux_http_sshGet", {});
    EXPECT_NE(r.output.find("\"serverPort\":\t2222"), std::string::npos) << r.output;
}

TEST_F(Ssh, OnlyEnabledAdministratorsLogInWithTheirPasswordInItsStoredForm) {
    ASSERT_TRUE(config(admintest::kAccountKinds));
    const std::string digest = admintest::digestOf("digestPw1");
    // The check column is the answer for the name alone, the login column for name and password
    // together. A guest or disabled account fails the name check like an unknown one, but its
    // login gives -1130 where the unknown name gives -1131.
    struct Case {
        const char *name;
        std::string password;
        int check, login;
    } cases[] = {
        {"plain", "plainPw1", 0, 0},
        {"digest", "digestPw1", 0, 0},
        {"digest", digest, 0, -1130},  // the digest itself is not the password
        {"cipher", "cipherPw1", 0, 0},
        {"plain", "plainPw2", 0, -1130},
        {"guest", "guestPw1", -1131, -1130},
        {"off", "offPw1", -1131, -1130},
        {"nobody", "plainPw1", -1131, -1131},
        {"plain", "", 0, -1060},
        {"", "plainPw1", -1060, -1060},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(swSshCheckUser(c.name), c.check) << c.name << "/" << c.password;
        EXPECT_EQ(swSshLogin(c.name, c.password.c_str()), c.login) << c.name << "/" << c.password;
    }
    // Null is tested apart from the table because a std::string password cannot hold it. It gets
    // the same code as an empty value.
    EXPECT_EQ(swSshCheckUser(nullptr), -1060);
    EXPECT_EQ(swSshLogin("plain", nullptr), -1060);
}

}  // namespace

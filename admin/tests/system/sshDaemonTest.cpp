// SSH server of the virtual access point as an administrator in the LAN
// meets it with OpenSSH: who may log in, the session limit, the idle
// timeout, port moves (a taken port refused, the old one kept), the host
// key of the device's own (0600, the same after a restart, only its public
// half shown) and the lines after a save and a restart. Needs root or user
// namespaces.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "device/tests/system/daemonFixture.h"

namespace {

using sandbox_test::Result;

class SshDaemon : public sandbox_test::DaemonTest {
protected:
    void SetUp() override {
        DaemonTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (sandbox_test::run("command -v ssh && command -v sshpass && command -v ssh-keyscan").status != 0)
            GTEST_SKIP() << "ssh or sshpass missing (scripts/setup installs them)";
        start();
    }
    void start() {
        DaemonTest::start();
        if (HasFatalFailure()) return;
        lan("ip addr add 192.168.0.10/24 dev lan0 2>/dev/null; ip link set lan0 up");
    }
    Result lan(const std::string &cmd) { return sandbox_test::run(sandbox_ + " --lan -- sh -c '" + cmd + "'"); }
    Result config(const std::string &line) { return cliRun("-c \"configure terminal\" -c \"" + line + "\" -c end"); }
    // An OpenSSH client of the LAN host.
    std::string sshCommand(int port, const std::string &user, const std::string &password) {
        return "sshpass -p " + password +
               " ssh -tt -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR"
               " -o PreferredAuthentications=password -o PubkeyAuthentication=no -o ConnectTimeout=5"
               " -o NumberOfPasswordPrompts=1 -p " + std::to_string(port) + " " + user + "@192.168.0.254";
    }
    // The client types `keys` into the shell after `wait` seconds and keeps
    // its input open until the server ends the session; its output and status.
    Result ssh(int port, const std::string &user, const std::string &password, const std::string &keys, int wait = 1) {
        const std::string fifo = (dir_ / "keys").string();
        return lan("rm -f " + fifo + "; mkfifo " + fifo + "; timeout 25 " + sshCommand(port, user, password) + " <" +
                   fifo + " 2>&1 & p=$!; { sleep " + std::to_string(wait) + "; printf \"" + keys +
                   "\"; while kill -0 $p 2>/dev/null; do sleep 0.1; done; } >" + fifo + "; wait $p");
    }
    bool listening(int port) { return inside("ss -ltn").find(":" + std::to_string(port) + " ") != std::string::npos; }
    int established(int port) {
        const std::string out = inside("ss -Htn state established \"( sport = :" + std::to_string(port) + " )\"");
        int n = 0;
        for (char c : out) n += c == '\n';
        return n;
    }
    // The host key the server offers, as the LAN host sees it.
    std::string offeredKey(int port) {
        return lan("ssh-keyscan -t ed25519 -p " + std::to_string(port) + " 192.168.0.254 2>/dev/null | cut -d\" \" -f2-").out;
    }
};

TEST_F(SshDaemon, OnlyAnAdministratorGetsTheCliWithinTheLimitAndTheIdleTime) {
    EXPECT_FALSE(listening(22));  // off from the factory
    Result r = cliRun("-c \"configure terminal\" -c \"user name visitor privilege guest password 0 visitPw1\" "
                   "-c \"user name gone privilege admin password 0 gonePw1 status disable\" -c \"ip ssh server\" -c end");
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(waitFor([&] { return listening(22); }, 10));

    struct Case {
        const char *user, *password;
        bool in;
    } cases[] = {
        {"admin", "admin", true},
        {"admin", "wrong", false},
        {"visitor", "visitPw1", false},  // a guest
        {"gone", "gonePw1", false},      // a disabled administrator
    };
    for (const Case &c : cases) {
        r = ssh(22, c.user, c.password, "enable\\rshow running-config\\rexit\\r");
        if (c.in) {
            EXPECT_NE(r.out.find("AP-2000#"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("ip ssh server \r\n"), std::string::npos) << r.out;
        } else {
            EXPECT_NE(r.status, 0) << c.user << "/" << c.password << "\n" << r.out;
            EXPECT_NE(r.out.find("Permission denied"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("AP-2000"), std::string::npos) << r.out;
        }
    }

    // A script's input, all sent before the shell is up, is served.
    const std::string piped = sshCommand(22, "admin", "admin");
    r = lan("printf \"show vlan\\nexit\\n\" | timeout 20 " + piped.substr(0, piped.find(" -tt")) +
            piped.substr(piped.find(" -tt") + 4));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("VLAN0001"), std::string::npos) << r.out;

    // Five sessions at once, the factory limit: a sixth is refused. With 15
    // idle seconds the five are ended while their clients still listen.
    ASSERT_EQ(config("ip ssh timeout 15").status, 0);
    for (int i = 0; i < 5; ++i)
        lan("setsid sh -c \"sleep 60 | timeout 70 " + sshCommand(22, "admin", "admin") + "\" </dev/null >" +
            (dir_ / ("held" + std::to_string(i))).string() + " 2>&1 &");
    ASSERT_TRUE(waitFor([&] { return established(22) == 5; }, 10)) << established(22);
    r = ssh(22, "admin", "admin", "show ssh\\rexit\\r", 0);
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("AP-2000"), std::string::npos) << r.out;
    const auto held = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] { return established(22) == 0; }, 40)) << established(22);
    EXPECT_GT(std::chrono::steady_clock::now() - held, std::chrono::seconds(5));
    for (int i = 0; i < 5; ++i) {
        const std::string out = sandbox_test::readFile(dir_ / ("held" + std::to_string(i)));
        EXPECT_NE(out.find("% Session timed out."), std::string::npos) << out;
    }
}

TEST_F(SshDaemon, PortsHostKeyAndReplay) {
    ASSERT_EQ(config("ip ssh server").status, 0);
    ASSERT_TRUE(waitFor([&] { return listening(22); }, 10));
    // The device's own key, 0600, and only its public half in the show.
    EXPECT_EQ(inside("stat -c %a /mnt/rwfs/data/ssh/ssh2_key.pk2"), "600\n");
    const std::string key = offeredKey(22);
    ASSERT_EQ(key.rfind("ssh-ed25519 AAAA", 0), 0u) << key;
    std::string show = cli("-c \"show ssh\"");
    EXPECT_NE(show.find("Server Port:        22\r\n"), std::string::npos) << show;
    EXPECT_EQ(show.find("PRIVATE"), std::string::npos) << show;
    EXPECT_NE(show.find(key.substr(0, 60)), std::string::npos) << show;

    // A port change moves the listener.
    ASSERT_EQ(config("ip ssh port 2222").status, 0);
    EXPECT_TRUE(listening(2222));
    EXPECT_FALSE(listening(22));
    EXPECT_NE(ssh(2222, "admin", "admin", "exit\\r").out.find("AP-2000>"), std::string::npos);
    struct Case {
        const char *line, *says;
    } refused[] = {
        {"ip ssh port 1024", "Invalid SSH port. It should be 22,1025-65535."},
        {"ip ssh port 80", "Invalid SSH port. It should be 22,1025-65535."},
        {"ip ssh port 3333", "The SSH server cannot listen on port 3333."},  // another program holds it
    };
    inside("setsid python3 -c \"import socket,time;s=socket.socket();s.bind((str(),3333));s.listen(1);time.sleep(300)\" "
           "</dev/null >/dev/null 2>&1 &");
    ASSERT_TRUE(waitFor([&] { return listening(3333); }, 10));
    for (const Case &c : refused) {
        Result r = config(c.line);
        EXPECT_NE(r.status, 0) << c.line << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.line << "\n" << r.out;
    }
    EXPECT_TRUE(listening(2222));
    show = cli("-c \"show ssh\"");
    EXPECT_NE(show.find("Server Port:        2222\r\n"), std::string::npos) << show;

    // Saved, restarted: the same lines, the same key, the server on 2222.
    for (const char *line : {"ip ssh timeout 30", "ip ssh max-client 3", "no ip ssh version v1"})
        ASSERT_EQ(config(line).status, 0) << line;
    ASSERT_EQ(cliRun("-c \"write memory\"").status, 0);
    const std::string lines = cli("-c \"show running-config\"");
    EXPECT_NE(lines.find("ip ssh server \r\nno ip ssh version v1\r\nip ssh timeout 30\r\nip ssh max-client 3\r\n"
                         "ip ssh port 2222\r\n"),
              std::string::npos)
        << lines;
    stop();
    start();
    EXPECT_EQ(cli("-c \"show running-config\""), lines);
    EXPECT_TRUE(waitFor([&] { return listening(2222); }, 10));
    EXPECT_EQ(offeredKey(2222), key);
    ASSERT_EQ(config("no ip ssh server").status, 0);
    EXPECT_FALSE(listening(2222));
}

}  // namespace

// The daemon's logins as people and peers meet them from the LAN: telnet,
// the web and the controller.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "device/tests/system/daemonFixture.h"

namespace {

namespace fs = std::filesystem;
using sandbox_test::Result;

// Hex MD5 in upper case. The web login and the controller's Basic authentication below both take
// this digest in place of the plain password; the guest's login sends a lower-case one, so both
// spellings are used.
constexpr const char *kAdminDigest = "218F60A4646382DF68F2993D74C3FB8C";  // of the factory password "admin"

// Each test gets a daemon of its own: SetUp starts it in the sandbox, waits on the console line,
// then gives the LAN side its address. Tests configure through console(), which goes over a socket
// file and not the LAN, and act as a peer through lan().
class AdminDaemon : public sandbox_test::DaemonTest {
protected:
    void SetUp() override {
        DaemonTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be asked for here before anything is started.
        if (IsSkipped() || HasFatalFailure()) return;
        // A trial run with a command that does nothing tells a sandbox that cannot start apart
        // from a daemon that cannot.
        ASSERT_EQ(sandbox_test::run(sandbox_ + " -- true").status, 0);
        Result r = sandbox_test::run(sandbox_ + " --background " + (dir_ / "pid").string() + " -- " + bin_ + "/apd");
        ASSERT_EQ(r.status, 0) << r.out;
        waitReady();
        r = sandbox_test::run(sandbox_ + " --lan -- ip addr add 192.168.0.1/24 dev lan0");
        ASSERT_EQ(r.status, 0) << r.out;
    }
    // The console line answers once start-up is done (and again after a reboot).
    void waitReady() {
        // 600 tries with 100 ms between them give start-up at least 60 seconds. Success needs both
        // exit status 0 and the admin account in the text.
        for (int i = 0; i < 600; ++i) {
            Result r = console("-c \"show user\"");
            if (r.status == 0 && r.out.find("admin") != std::string::npos) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FAIL() << "the device did not come up";
    }
    Result console(const std::string &args) {
        // The enable password is given in case one is set (it is asked only then).
        return sandbox_test::run(bin_ + "/tools/apcli --console " + (dir_ / "dev/run/console.sock").string() +
                                 " --enable-password en4ble " + args);
    }
    // A command in the LAN namespace, as a peer on the wire.
    Result lan(const std::string &cmd) { return sandbox_test::run(sandbox_ + " --lan -- sh -c '" + cmd + "'"); }
    std::string running() {
        Result r = console("-c \"show running-config\"");
        EXPECT_EQ(r.status, 0) << r.out;
        return r.out;
    }
};

TEST_F(AdminDaemon, LoginsOnTelnetWebAndControllerFromTheLan) {
    // The enable secret must match what console() passes and what the telnet script types after
    // "enable".
    Result r = console("-c \"configure terminal\" -c \"user name visitor privilege guest secret 0 visitPw1\" "
                       "-c \"enable secret en4ble\" -c \"end\"");
    ASSERT_EQ(r.status, 0) << r.out;

    // Telnet as a person: waits for each prompt before typing.
    const std::string py =
        "import socket,time,sys\n"
        "s=socket.create_connection((\"192.168.0.254\",23),5)\n"
        "out=b\"\"\n"
        "pos=0\n"
        "def want(t):\n"
        "  global out,pos\n"
        "  end=time.time()+5\n"
        "  while out.find(t.encode(),pos)<0 and time.time()<end:\n"
        "    d=s.recv(4096)\n"
        "    if not d: break\n"
        "    out+=d\n"
        "  i=out.find(t.encode(),pos)\n"
        "  if i>=0: pos=i+len(t)\n"
        "for w,t in [(\"Username: \",\"admin\"),(\"Password: \",\"wrong\"),(\"Login invalid\",\"\"),(\"Username: \",\"admin\"),"
        "(\"Password: \",\"admin\"),(\"AP-2000>\",\"enable\"),(\"Password: \",\"en4ble\"),(\"AP-2000#\",\"configure terminal\"),"
        "(\"(config)#\",\"exit\"),(\"AP-2000#\",\"\")]:\n"
        "  want(w)\n"
        "  if t: s.sendall((t+\"\\r\\n\").encode())\n"
        "sys.stdout.write(out.decode(\"latin1\"))\n";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before python3 opens it. In the script, pos moves past each match; otherwise the second wait
    // for "Username: " would be met by the first prompt and the typing would run ahead.
    std::ofstream(dir_ / "person.py") << py;
    r = lan("python3 " + (dir_ / "person.py").string());
    EXPECT_NE(r.out.find("% Login invalid"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("AP-2000(config)#"), std::string::npos) << r.out;
    // The script prints only what it received, so a typed password can appear here only if the
    // daemon sent it back.
    EXPECT_EQ(r.out.find("wrong"), std::string::npos) << "passwords are not echoed\n" << r.out;
    EXPECT_EQ(r.out.find("en4ble"), std::string::npos) << r.out;

    // The guest has no CLI.
    r = lan("printf \"visitor\\r\\nvisitPw1\\r\\n\" | (sleep 1; cat; sleep 2) | busybox nc 192.168.0.254 23");
    // The password is the right one, so it is the privilege that is refused. The sleep before cat
    // gives the prompt time to appear, and the one after it holds the input open for the reply.
    EXPECT_NE(r.out.find("% Login invalid"), std::string::npos) << r.out;

    // The web: a session cookie per login, the guest only reads.
    const std::string web = "http://192.168.0.254/zux/";
    const std::string jar = (dir_ / "guest.jar").string(), ajar = (dir_ / "admin.jar").string();
    r = lan("curl -s -o /dev/null -w \"%{http_code}\" " + web + "zux_http_getUserAccount");
    EXPECT_EQ(r.out, "401");
    // Expanded by the sh that lan() starts, since the outer shell sees it inside single quotes.
    // That is why the URL using it stands in double quotes.
    const std::string visitDigest = "$(printf visitPw1 | md5sum | cut -c1-32)";
    r = lan("curl -s -c " + jar + " -o /dev/null -w \"%{http_code}\" \"" + web +
            "zux_http_LoginCheck?name=visitor&password=" + visitDigest + "\"");
    EXPECT_EQ(r.out, "200") << "a digest in lower case";
    r = lan("curl -s -b " + jar + " " + web + "zux_http_getUserAccount");
    EXPECT_NE(r.out.find("\"curUserName\""), std::string::npos) << r.out;
    r = lan("curl -s -b " + jar + " -o /dev/null -w \"%{http_code}\" \"" + web +
            "zux_http_changeUserAccount?curUserName=admin\"");
    EXPECT_EQ(r.out, "403") << "a guest is refused a change handler";
    r = lan("curl -s -b " + jar + " -o /dev/null -w \"%{http_code}\" " + web + "zux_http_ConfigVskBin");
    EXPECT_EQ(r.out, "403");
    r = lan(std::string("curl -s -c ") + ajar + " -o /dev/null -w \"%{http_code}\" \"" + web +
            "zux_http_LoginCheck?name=admin&password=" + kAdminDigest + "\"");
    EXPECT_EQ(r.out, "200");
    r = lan("curl -s -b " + ajar + " " + web + "zux_http_ConfigVskBin");
    EXPECT_EQ(r.out.rfind("!AP-2000", 0), 0u) << r.out;

    // The controller logs in with each request.
    const std::string body = "{\"func\":\"zux_velacs_getUserAccount\"}";
    // lan() wraps the command in single quotes, so '\'' closes them, adds a literal quote and
    // opens them again; the inner sh then sees the JSON body in plain single quotes.
    r = lan("curl -s -o /dev/null -w \"%{http_code}\" -d '\\''" + body + "'\\'' http://192.168.0.254/controller");
    EXPECT_EQ(r.out, "401");
    r = lan("curl -s -u admin:wrong -o /dev/null -w \"%{http_code}\" -d '\\''" + body + "'\\'' http://192.168.0.254/controller");
    EXPECT_EQ(r.out, "401");
    r = lan(std::string("curl -s -u admin:") + kAdminDigest + " -d '\\''" + body + "'\\'' http://192.168.0.254/controller");
    EXPECT_NE(r.out.find("\"curUserName\":\t\"admin\""), std::string::npos) << r.out;

    std::string log = sandbox_test::readFile(dev("syslog.log"));
    // The address is the one SetUp gave the LAN side; a change there has to be made here too.
    EXPECT_NE(log.find("Failed to log in to the CLI from 192.168.0.1."), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to log in to the Web from 192.168.0.1."), std::string::npos) << log;
}

TEST_F(AdminDaemon, TheFirstTelnetSessionLogsInWithVtyLineZerosPassword) {
    Result r = console("-c \"configure terminal\" -c \"line vty 0 15\" -c \"login\" -c \"password linepw1\" "
                       "-c \"exit\" -c \"line console 0\" -c \"password conspw1\" -c \"end\"");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string telnet = bin_ + "/tools/apcli --host 192.168.0.254 --port 23 --no-enable --password ";
    // Status 0 means the login and the command both worked; 2 is expected when the console line's
    // password is offered to a telnet session.
    struct {
        const char *password;
        int status;
    } cases[] = {{"linepw1", 0}, {"conspw1", 2}};
    for (const auto &c : cases) {
        r = lan(telnet + c.password + " -c \"show interface dot11radio\"");
        EXPECT_EQ(r.status, c.status) << c.password << "\n" << r.out;
    }
}

}  // namespace

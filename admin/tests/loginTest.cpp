// Logins of every front end per stored password form, the enable check, the
// replay of accounts and enable lines, refused input, and the telnet and web
// logins as a person meets them.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <thread>

#include "adminTestUtil.h"
#include "admin/cfgBackup.h"
#include "device/journal.h"
#include "engine/engine_host.h"
#include "pal/clock.h"
#include "pal/syslog.h"

namespace {

using admintest::AdminFixture;
using admintest::digestOf;

// Runs the CLI login check the way a terminal session would and gives back its code, 0 for
// accepted and -1 for refused. As the tests use it, kind 1 checks an account by name and password,
// kind 0 the password of a vty line and kind 2 that of the console line. Both texts are cut to
// their fields by snprintf, so an overlong argument arrives shortened.
int cliLogin(const std::string &name, const std::string &pw, int kind = 1, int line = 1) {
    LoginAuthStruct a{};
    std::snprintf(a.name, sizeof a.name, "%s", name.c_str());
    std::snprintf(a.password, sizeof a.password, "%s", pw.c_str());
    a.kind = kind;
    a.lineNumber = line;
    ZuxParamsHolder p;
    zux_param_set_mem(p, "authstruct", &a, sizeof a);
    return zux_test_call(kCoreProcess, "swLoginAuthentication", p).rc;
}

// Calls one of the two web login handlers with the same parameters. Their results differ:
// zux_http_LoginCheck gives 1 or 0, zux_velacs_LoginCheck gives 0 or -1, so a caller must compare
// against the convention of the handler it names.
int webLogin(const char *handler, const std::string &name, const std::string &pw) {
    ZuxParamsHolder p;
    zux_param_set_str(p, "name", name.c_str());
    zux_param_set_str(p, "password", pw.c_str());
    return zux_test_call(kCoreProcess, handler, p).rc;
}

std::string lower(std::string s) {
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // above 0x7F can be.
    for (auto &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Starts each test with the accounts plain, digest, cipher, guest and off on top of the factory
// account, so the tests can refer to them by name.
class Logins : public AdminFixture {
protected:
    void SetUp() override {
        AdminFixture::SetUp();
        // The lines run in order, and encryption is on only while cipher is created. It is off
        // again before guest and off are added, so those two begin with their passwords stored in
        // plain form.
        ASSERT_TRUE(config(admintest::kAccountKinds));
    }
};

// Each row gives the text a person types at the CLI and the text a web client sends. They differ
// for an account with a secret: the CLI takes the password itself, the web login the digest of it,
// in either letter case.
TEST_F(Logins, EveryFrontEndPerPasswordForm) {
    UserAccount c{};
    // Makes sure the account really is stored encrypted. Otherwise the cipher row below would pass
    // without touching the decrypting path.
    ASSERT_TRUE(shrErrOk(swUserGetByName("cipher", &c)));
    ASSERT_EQ(c.encrypted, 1);
    ASSERT_EQ(c.cipherLen, 32);
    const std::string dg = digestOf("digestPw1");
    struct {
        const char *what;
        std::string name, cliPw, webPw;
        bool cli, web;
    } cases[] = {
        {"plain admin", "plain", "plainPw1", "plainPw1", true, true},
        {"digest admin", "digest", "digestPw1", dg, true, true},
        {"digest sent in lower case", "digest", "digestPw1", lower(dg), true, true},
        {"the plain password where the web sends the digest", "digest", "digestPw1", "digestPw1", true, false},
        {"encrypted admin", "cipher", "cipherPw1", "cipherPw1", true, true},
        {"guest: web only", "guest", "guestPw1", "guestPw1", false, true},
        {"disabled admin", "off", "offPw1", "offPw1", false, false},
        {"wrong password", "plain", "plainPw2", "plainPw2", false, false},
        {"unknown account", "nobody", "plainPw1", "plainPw1", false, false},
        {"empty password", "plain", "", "", false, false},
    };
    // The expected value is written three ways because the entry points report success as 0, 1 and
    // 0, and refusal as -1, 0 and -1.
    for (const auto &k : cases) {
        EXPECT_EQ(cliLogin(k.name, k.cliPw), k.cli ? 0 : -1) << k.what;
        EXPECT_EQ(webLogin("zux_http_LoginCheck", k.name, k.webPw), k.web ? 1 : 0) << k.what;
        EXPECT_EQ(webLogin("zux_velacs_LoginCheck", k.name, k.webPw), k.web ? 0 : -1) << k.what;
    }
    // The password followed by 40 more characters, 48 in all. A handler that copied it into a
    // short buffer or compared only a prefix would let this in.
    EXPECT_EQ(webLogin("zux_http_LoginCheck", "plain", "plainPw1" + std::string(40, 'x')), 0)
        << "a longer text is not cut down to the password";
    // Five rows have cli false: guest, disabled, wrong password, unknown and empty. The log was
    // emptied during set-up, and only the CLI failure code is counted, so the refused web logins
    // do not add to the sum.
    size_t failures = 0;
    for (const auto &r : syslog_test::records()) failures += r.code == LOG_USER_FAIL_LOGIN_CLI;
    EXPECT_EQ(failures, 5u) << "every refused CLI login is logged";
}

// Line logins carry no name; kind and line number alone choose the stored password. The steps
// build on one another, since each config call changes the passwords the later checks meet.
TEST_F(Logins, LinePasswords) {
    EXPECT_EQ(cliLogin("", "", 0, 1), -1) << "no line password set: an empty one does not match";
    EXPECT_EQ(cliLogin("", "", 2, 0), -1) << "the console line alike";
    ASSERT_TRUE(config({"line vty 1 4", "password linePw", "exit", "line console 0", "password consPw"}));
    EXPECT_EQ(cliLogin("", "linePw", 0, 2), 0);
    EXPECT_EQ(cliLogin("", "linePw", 0, 5), -1) << "line 5 has none";
    EXPECT_EQ(cliLogin("", "wrong", 0, 2), -1);
    EXPECT_EQ(cliLogin("", "consPw", 2, 0), 0);
    EXPECT_EQ(cliLogin("", "consPw", 0, 0), -1) << "vty line 0 is not the console";
    EXPECT_EQ(cliLogin("", "consPw", 2, 1), -1) << "the console has only line 0";
    // Vty lines run from 0 to 15. Numbers just outside, 16 here and -1 next, must be refused and
    // not used as an index.
    EXPECT_EQ(cliLogin("", "consPw", 0, 16), -1);
    EXPECT_EQ(cliLogin("", "consPw", 0, -1), -1);
    ASSERT_TRUE(config({"line vty 0 15", "password vtyPw"}));
    EXPECT_EQ(cliLogin("", "vtyPw", 0, 0), 0) << "vty line 0 has its own password";
    EXPECT_EQ(cliLogin("", "vtyPw", 0, 15), 0);
    EXPECT_EQ(cliLogin("", "vtyPw", 2, 0), -1) << "the console keeps its own";
    ASSERT_TRUE(config({"service password-encryption", "line vty 6", "password cryptPw"}));
    LinePwdEntry e{};
    swCliTelnetLinkPwdGet(&e, 6);
    EXPECT_EQ(e.encrypted, 1);
    EXPECT_EQ(cliLogin("", "cryptPw", 0, 6), 0);
    std::string out;
    EXPECT_FALSE(config({"line vty 7", "password " + std::string(33, 'a')}, &out)) << "longer than a login hands over";
    // A range whose first line is above its last is refused with an error code in the output, not
    // swapped or taken as empty.
    EXPECT_FALSE(config({"line vty 3 2"}, &out));
    EXPECT_NE(out.find("0xC130"), std::string::npos) << out;
}

// Asks the check behind the enable command; it needs no account name. 0 opens the privileged mode,
// -1 refuses.
int enableCheck(const std::string &pw) {
    ZuxParamsHolder p;
    zux_param_set_str(p, "password", pw.c_str());
    return zux_test_call(kCoreProcess, "zux_swEnablePwdAuthentication", p).rc;
}

// Password and secret are two separate settings. While a secret exists it alone decides; removing
// it brings the password back into force, and with neither set whatever text is given passes.
TEST_F(Logins, EnablePasswordAndSecret) {
    EXPECT_EQ(enableCheck(""), 0) << "none configured: the privileged mode is open";
    ASSERT_TRUE(config({"enable password enPlain1"}));
    EXPECT_EQ(enableCheck("enPlain1"), 0);
    EXPECT_EQ(enableCheck("enPlain1x"), -1);
    ASSERT_TRUE(config({"enable secret enSecret1"}));
    EXPECT_EQ(enableCheck("enPlain1"), -1) << "the secret takes precedence";
    EXPECT_EQ(enableCheck("enSecret1"), 0);
    ASSERT_TRUE(config({"no enable secret"}));
    EXPECT_EQ(enableCheck("enPlain1"), 0);
    ASSERT_TRUE(config({"no enable password"}));
    EXPECT_EQ(enableCheck("anything"), 0) << "nothing left: set goes back to 0";
    std::string out;
    // 32 characters are too many for an enable password. The secret below is refused for the
    // opposite reason: an MD5 digest has 32 hex digits and this one has 31.
    EXPECT_FALSE(config({"enable password " + std::string(32, 'a')}, &out));
    EXPECT_NE(out.find(" password is invalid."), std::string::npos);
    EXPECT_FALSE(config({"enable secret 5 " + std::string(31, 'A')}));
}

TEST_F(Logins, EncryptionTurnsPlainPasswordsIntoTheirSevenForm) {
    // The enable password is entered first, while encryption is off, so the switch has to convert
    // entries that already exist and not just later ones.
    ASSERT_TRUE(config({"enable password enPlain1", "service password-encryption"}));
    std::string lines = producerLines();
    EXPECT_EQ(lines.find("password 0"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("plainPw1"), std::string::npos) << lines;
    EXPECT_NE(lines.find("user name plain privilege admin password 7 "), std::string::npos) << lines;
    EXPECT_NE(lines.find("enable password 7 "), std::string::npos) << lines;
    // The logins still take the original texts, which shows that the conversion kept the passwords
    // usable and changed only how they are stored.
    EXPECT_EQ(cliLogin("plain", "plainPw1"), 0);
    EXPECT_EQ(enableCheck("enPlain1"), 0);
    ASSERT_TRUE(config({"no service password-encryption"}));
    EXPECT_NE(producerLines().find("user name plain privilege admin password 7 "), std::string::npos)
        << "switching it off keeps them encrypted";
}

// Takes the running configuration as text, empties the stores, feeds the text back as commands and
// compares the new text with the old. A field that the writer leaves out or the parser reads
// differently shows up as a difference.
TEST_F(Logins, EverythingReplaysToTheSameStateSecretsInTheirStoredForm) {
    // Encryption is off at this point, so entering plain again stores its password in plain form
    // and also moves the account to guest level. The replay then has a changed account to restore,
    // not just freshly created ones.
    ASSERT_TRUE(config({"enable secret enSecret1", "enable password enPlain1", "user name plain privilege guest password 0 plainPw1"}));
    const std::string first = producerLines();
    EXPECT_NE(first.find("user name off privilege admin password 0 offPw1 status disable"), std::string::npos) << first;
    EXPECT_NE(first.find("user name digest privilege admin secret 5 " + digestOf("digestPw1")), std::string::npos);
    EXPECT_NE(first.find("enable secret 5 " + digestOf("enSecret1")), std::string::npos) << first;
    // A fresh start: empty stores, the lines replayed, then the default account only if none came back.
    ucUserInit();
    // The enable settings have to be emptied as well as the accounts. If they stayed, the
    // comparison would succeed even when the replay restored nothing.
    ucCliInit();
    std::vector<std::string> lines;
    // Splits at each newline: b is the start of a line and e its end. For "ab\ncd\n" the pairs are
    // 0,2 and 3,5, then b becomes 6, the size, and the loop stops. A last line without a newline
    // ends at the size of the text, and an empty text gives no lines.
    for (size_t b = 0, e; b < first.size(); b = e + 1) {
        e = first.find('\n', b);
        if (e == std::string::npos) e = first.size();
        std::string l = first.substr(b, e - b);
        while (!l.empty() && (l.back() == '\r')) l.pop_back();
        if (!l.empty()) lines.push_back(l);
    }
    std::string out;
    ASSERT_TRUE(config(lines, &out)) << out << first;
    swUserAddDefaultAccount();
    EXPECT_EQ(producerLines(), first);
    EXPECT_EQ(swUserGetUserState("off"), 1) << "a disabled account stays disabled";
    EXPECT_EQ(enableCheck("enSecret1"), 0);
    const std::string shown = cli_test_exec({"show user"});
    EXPECT_NE(shown.find("plain"), std::string::npos);
    // These accounts include ones stored in plain form, so the listing itself has to leave the
    // passwords out; encryption would not hide them here.
    for (const char *secret : {"plainPw1", "offPw1", "guestPw1"}) EXPECT_EQ(shown.find(secret), std::string::npos);
}

// An untouched factory account is not written to the configuration. Emptying the store first
// removes the fixture's accounts, which would otherwise produce lines of their own.
TEST_F(Logins, TheFactoryAccountAloneYieldsNoLine) {
    ucUserInit();
    swUserAddDefaultAccount();
    EXPECT_EQ(producerLines(), "");
}

TEST_F(Logins, BadInputIsRefusedAndChangesNothing) {
    const std::string before = producerLines();
    // Each line breaks a single rule: a hyphen in the name, a control character in the name, one
    // in the password, a plain password of 32 characters, a digest of 31 digits and an encrypted
    // form that is not hex.
    const char *lines[] = {
        "user name bad-name privilege admin password 0 goodPw1",
        "user name has\x01control password 0 goodPw1",
        "user name okname password 0 bad\x01pw",
        "user name okname password 0 0123456789abcdef0123456789abcdef",
        "user name okname secret 5 0123456789abcdef0123456789abcde",
        "user name okname password 7 nothex",
    };
    for (const char *l : lines) {
        std::string out;
        EXPECT_FALSE(config({l}, &out)) << l;
        EXPECT_NE(out.find("%"), std::string::npos) << "told to the sender: " << l;
    }
    EXPECT_FALSE(config({"user name " + std::string(65, 'n') + " password 0 goodPw1"}));
    // Comparing the full text also catches a half-done command, such as okname being created
    // before its password was rejected.
    EXPECT_EQ(producerLines(), before);
}

TEST_F(Logins, WebAccountChangeNeedsTheCurrentDigest) {
    // Returns the whole call result and not just the code, because the refusals are told apart by
    // the reply text.
    auto change = [](const std::string &curName, const std::string &curPwd, const std::string &newName,
                     const std::string &newPwd) {
        ZuxParamsHolder p;
        std::string a = curPwd, b = curName, c = newPwd, d = newName;
        zux_param_set_str(p, "curPassword", a.c_str());
        zux_param_set_str(p, "curUserName", b.c_str());
        zux_param_set_str(p, "newPwd", c.c_str());
        zux_param_set_str(p, "newUserName", d.c_str());
        return zux_test_call(kCoreProcess, "zux_http_changeUserAccount", p);
    };
    ZuxCallResult r = change("digest", digestOf("wrong"), "digest", digestOf("n"));
    EXPECT_NE(r.output.find("41002"), std::string::npos) << r.output;
    // The current digest is right this time, so only the name of another existing account can
    // cause the refusal.
    r = change("digest", digestOf("digestPw1"), "plain", digestOf("n"));
    EXPECT_NE(r.output.find("\"success\":\tfalse"), std::string::npos) << "the name is taken\n" << r.output;
    // Changes name and password in one call. The CLI login that follows uses the password itself,
    // which shows that the digest sent by the web was stored as a digest and not hashed again.
    r = change("digest", digestOf("digestPw1"), "renamed", digestOf("newPw1"));
    EXPECT_EQ(r.rc, ZUX_HTTP_REPLY_DONE) << r.output;
    EXPECT_EQ(cliLogin("renamed", "newPw1"), 0);
    r = zux_test_call(kCoreProcess, "zux_http_getUserAccount");
    // The account query keeps the password field in its reply but leaves it empty.
    EXPECT_NE(r.output.find("\"curPwd\":\t\"\""), std::string::npos) << r.output;
}

// The fixture adds the factory account to an empty store, so it is account 0. The first forced
// change renames it, and with that the condition for a second one is gone.
TEST_F(Logins, ForcedChangeOnlyWhileTheFactoryAccountStands) {
    auto force = [](const std::string &name, const std::string &pwd) {
        ZuxParamsHolder p;
        zux_param_set_str(p, "new_username", name.c_str());
        zux_param_set_str(p, "new_password", pwd.c_str());
        zux_param_set_str(p, "confirm_password", pwd.c_str());
        return zux_test_call(kCoreProcess, "zux_http_forceChpwd", p).rc;
    };
    EXPECT_EQ(force("taken", digestOf("x1")), ZUX_HTTP_REPLY_DONE) << "account 0 is the factory admin";
    EXPECT_EQ(force("again", digestOf("x2")), 0) << "no longer the factory account";
}

// ---- The telnet CLI and the web as a person uses them ----

class FrontEnds : public Logins {
protected:
    // Adds a running telnet server to the accounts. Port 0 lets the system choose a free port, so
    // tests do not collide with other programs; port_ holds the one actually chosen.
    void SetUp() override {
        Logins::SetUp();
        ASSERT_TRUE(config({"enable secret enSecret1"}));
        port_ = cli_telnet_start(0);
        ASSERT_GT(port_, 0);
    }
    // The servers stop before the base tears down, since their sessions use the accounts and
    // engine state it owns. The web server is stopped here even for tests that never started it.
    void TearDown() override {
        cli_telnet_stop();
        web_server_stop();
        Logins::TearDown();
    }
    // The web server on a port of its own; its port.
    static int webStart() {
        // The configuration is held by reference, so these settings must be in place before the
        // start. With port 0 the real port is known only afterwards and is asked from the server.
        EngineConfig &c = engine_config();
        c.httpPort = 0;
        c.httpsEnabled = false;
        EXPECT_EQ(web_server_start(), 0);
        return web_http_port();
    }
    // A browser's request with its cookie (none when empty).
    static std::string webGet(int port, const std::string &path, const std::string &cookie,
                              const std::string &extra = "") {
        // The request asks for the connection to be closed, which is what ends the read with an
        // empty marker below. Text passed in extra has to be complete header lines, each with its
        // own line end, because the blank line follows directly.
        int fd = admintest::connectTo(port);
        admintest::sendText(fd, "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                                    (cookie.empty() ? "" : "Cookie: ZUXSID=" + cookie + "\r\n") + extra + "\r\n");
        std::string r = admintest::readUntil(fd, "");
        ::close(fd);
        return r;
    }
    // "HTTP/1.1 " is 9 characters long, so the number starts at offset 9. A reply too short to
    // hold it, such as that of a dropped connection, gives 0.
    static int status(const std::string &r) { return r.size() > 12 ? std::atoi(r.c_str() + 9) : 0; }
    // The id the reply sets; empty when it sets none.
    static std::string cookieOf(const std::string &r) {
        size_t p = r.find("ZUXSID=");
        // The 7 is the length of "ZUXSID=". For "ZUXSID=abc; Path=/" the semicolon is at 10, so 10
        // - 0 - 7 = 3 characters, "abc". Without a semicolon the length becomes huge and substr
        // takes the rest of the reply.
        return p == std::string::npos ? std::string() : r.substr(p + 7, r.find(';', p) - p - 7);
    }
    int port_ = -1;
};

// The vty lines in use, as a text of 16 digits.
std::string vtyInUse() {
    std::string s;
    for (uint32_t l = 0; l < MAX_VTY; l++) {
        // Starts from 9, a value that is neither free nor in use, so a query that leaves it unset
        // stands out in the text.
        uint32_t v = 9;
        ucCliGetVtyInUse(l, &v);
        s += char('0' + v);
    }
    return s;
}

TEST_F(FrontEnds, TelnetSessionsTakeTheLowestFreeLineAndTheSeventeenthIsRefused) {
    const EngineConfig saved = engine_config();
    // Puts the engine configuration back on each way out, including an early return from a failed
    // ASSERT. It refers to saved, so it has to be declared after it in order to be destroyed
    // first.
    struct Restore {
        const EngineConfig &to;
        ~Restore() { engine_config() = to; }
    } restore{saved};
    engine_config().cliMaxSessions = 17;  // the lines refuse, not the session cap
    std::vector<int> fds;
    // Waiting for each prompt before the next connection makes the order certain: session i has
    // its line before session i + 1 asks for one, so index i in fds matches the line number.
    for (int i = 0; i < MAX_VTY; i++) {
        fds.push_back(admintest::connectTo(port_));
        ASSERT_NE(admintest::readUntil(fds.back(), "Username: ").find("Username: "), std::string::npos) << i;
    }
    EXPECT_EQ(vtyInUse(), std::string(16, '1'));
    int extra = admintest::connectTo(port_);
    std::string out = admintest::readUntil(extra, "\n");
    EXPECT_NE(out.find("% All terminal lines are in use."), std::string::npos) << out;
    ::close(extra);
    ::close(fds[3]);  // the fourth session holds line 3
    // The server notices a closed connection on its own time, so the state is polled for up to 100
    // times 20 ms, two seconds, instead of being read once.
    for (int i = 0; i < 100 && vtyInUse()[3] == '1'; i++) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(vtyInUse(), "1110111111111111") << "a line is given back when its session ends";
    fds[3] = admintest::connectTo(port_);
    ASSERT_NE(admintest::readUntil(fds[3], "Username: ").find("Username: "), std::string::npos);
    EXPECT_EQ(vtyInUse(), std::string(16, '1')) << "the next session takes it";
    for (int fd : fds) ::close(fd);
}

// Goes through one session from a failed login to configuration mode. Each answer is sent only
// after its prompt has arrived, and each read starts where the last one stopped, so the checks for
// echoed passwords cover just the text after that password was sent.
TEST_F(FrontEnds, TelnetLoginEnableAndConfigure) {
    int fd = admintest::connectTo(port_);
    ASSERT_GE(fd, 0);
    std::string out = admintest::readUntil(fd, "Username: ");
    ASSERT_NE(out.find("Username: "), std::string::npos) << out;
    admintest::sendText(fd, "plain\r\n");
    admintest::readUntil(fd, "Password: ");
    admintest::sendText(fd, "wrongPw\r\n");
    out = admintest::readUntil(fd, "Username: ");
    EXPECT_EQ(out.find("wrongPw"), std::string::npos) << "the password is not echoed\n" << out;
    EXPECT_NE(out.find("% Login invalid"), std::string::npos) << out;
    admintest::sendText(fd, "plain\r\n");
    admintest::readUntil(fd, "Password: ");
    admintest::sendText(fd, "plainPw1\r\n");
    out = admintest::readUntil(fd, "AP-TEST>");
    ASSERT_NE(out.find("AP-TEST>"), std::string::npos) << out;
    EXPECT_EQ(out.find("plainPw1"), std::string::npos) << out;
    // The login gives only the user mode with the ">" prompt; configuration needs the privileged
    // "#" mode first. The error begins with "% ", which is what the read waits for.
    admintest::sendText(fd, "configure terminal\r\n");
    out = admintest::readUntil(fd, "% ");
    EXPECT_NE(out.find("% "), std::string::npos) << "no configuration before enable\n" << out;
    // Asks for a password because the fixture configured an enable secret.
    admintest::sendText(fd, "enable\r\n");
    admintest::readUntil(fd, "Password: ");
    admintest::sendText(fd, "enSecret1\r\n");
    out = admintest::readUntil(fd, "AP-TEST#");
    ASSERT_NE(out.find("AP-TEST#"), std::string::npos) << out;
    EXPECT_EQ(out.find("enSecret1"), std::string::npos) << out;
    admintest::sendText(fd, "configure terminal\r\n");
    out = admintest::readUntil(fd, "AP-TEST(config)#");
    EXPECT_NE(out.find("AP-TEST(config)#"), std::string::npos) << out;
    ::close(fd);

    fd = admintest::connectTo(port_);
    admintest::readUntil(fd, "Username: ");
    admintest::sendText(fd, "guest\r\n");
    admintest::readUntil(fd, "Password: ");
    admintest::sendText(fd, "guestPw1\r\n");
    out = admintest::readUntil(fd, "Username: ");
    EXPECT_NE(out.find("% Login invalid"), std::string::npos) << "a guest has no CLI\n" << out;
    ::close(fd);
}

TEST_F(FrontEnds, WebSessionRecordsTheLevelAndGuestsCannotChange) {
    const int port = webStart();
    auto get = [port](const std::string &path, const std::string &cookie) { return webGet(port, path, cookie); };
    std::string r = get("/zux/zux_http_getUserAccount", "");
    EXPECT_EQ(status(r), 401) << r;
    // Even a refused request sets a session cookie. The login attempts below carry it, as a
    // browser would.
    std::string guest = cookieOf(r);
    r = get("/zux/zux_http_LoginCheck?name=guest&password=wrong", guest);
    EXPECT_EQ(status(r), 401) << r;
    r = get("/zux/zux_http_LoginCheck?name=guest&password=guestPw1", guest);
    EXPECT_EQ(status(r), 200) << r;
    // A successful login issues a new id, so the cookie must be taken again from this reply; the
    // one used for the login no longer gives access.
    guest = cookieOf(r);
    EXPECT_EQ(status(get("/zux/zux_http_getUserAccount", guest)), 200) << "a guest reads";
    r = get("/zux/zux_http_changeUserAccount?curUserName=guest", guest);
    EXPECT_EQ(status(r), 403) << "a guest changes nothing\n" << r;
    EXPECT_EQ(status(get("/zux/zux_http_ConfigVskBin", guest)), 403) << "nor takes the configuration";
    EXPECT_EQ(status(get("/zux/zux_http_SessionStateLogin?cookie=" + guest + "&name=plain", guest)), 404)
        << "the session handlers are the engine's own";

    std::string admin = cookieOf(get("/zux/zux_http_getUserAccount", ""));
    r = get("/zux/zux_http_LoginCheck?name=plain&password=plainPw1", admin);
    ASSERT_EQ(status(r), 200);
    admin = cookieOf(r);
    EXPECT_EQ(status(get("/zux/zux_http_ConfigVskBin", admin)), 200);

    // The controller path is a POST with a JSON body naming the handler. It carries no cookie, so
    // each request stands on its Authorization header alone; auth is either empty or one full
    // header line with its line end.
    auto ctl = [port](const std::string &auth) {
        const std::string body = R"({"func":"zux_velacs_getUserAccount"})";
        int fd = admintest::connectTo(port);
        admintest::sendText(fd, "POST /controller HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + auth +
                                    "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        std::string rr = admintest::readUntil(fd, "");
        ::close(fd);
        return status(rr);
    };
    auto basic = [](const std::string &user, const std::string &pw) {
        static const char *k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string in = user + ":" + pw, out;
        // Base64: three bytes form 24 bits, read as four 6-bit indexes into k. "a:b" is 61 3A 62
        // in hex, giving 24, 19, 41, 34 and so "YTpi". If one or two bytes are left at the end,
        // the missing places become two or one "=".
        for (size_t i = 0; i < in.size(); i += 3) {
            // Going through uint8_t first keeps a byte above 0x7F from being sign-extended into
            // the upper bits.
            uint32_t v = uint32_t(uint8_t(in[i])) << 16;
            if (i + 1 < in.size()) v |= uint32_t(uint8_t(in[i + 1])) << 8;
            if (i + 2 < in.size()) v |= uint8_t(in[i + 2]);
            out += k[v >> 18 & 63];
            out += k[v >> 12 & 63];
            out += i + 1 < in.size() ? k[v >> 6 & 63] : '=';
            out += i + 2 < in.size() ? k[v & 63] : '=';
        }
        return "Authorization: Basic " + out + "\r\n";
    };
    EXPECT_EQ(ctl(""), 401);
    EXPECT_EQ(ctl(basic("digest", "digestPw1")), 401) << "the controller sends the digest";
    EXPECT_EQ(ctl(basic("digest", digestOf("digestPw1"))), 200);
}

// The session ids are the engine's own: whatever cookie a browser brings to
// its login, the login goes on under a fresh id; a full table of guests
// never costs the administrator's session; a name cut by a NUL logs nobody in.
TEST_F(FrontEnds, WebSessionIdsAreIssuedAtEachLogin) {
    const int port = webStart();
    const std::string login = "/zux/zux_http_LoginCheck?name=plain&password=plainPw1";
    struct Case {
        const char *what;
        std::string cookie;  // brought to the login
    };
    // This id comes from a request without a login, so it is known to the server but has no
    // rights. It tests that even a genuine id is replaced when its browser logs in.
    const std::string issued = cookieOf(webGet(port, "/zux/zux_http_getUserAccount", ""));
    const Case cases[] = {
        {"a planted id", "deadbeef"},
        {"a one-letter id", "a"},
        {"an id the engine issued", issued},
        {"none", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string r = webGet(port, login, c.cookie);
        ASSERT_EQ(status(r), 200) << r;
        const std::string fresh = cookieOf(r);
        EXPECT_EQ(fresh.size(), 32u) << r;
        EXPECT_NE(fresh, c.cookie);
        EXPECT_EQ(status(webGet(port, "/zux/zux_http_ConfigVskBin", fresh)), 200);
        // With an empty cookie no header is sent, so there is no old id to try.
        if (!c.cookie.empty()) {
            r = webGet(port, "/zux/zux_http_ConfigVskBin", c.cookie);
            EXPECT_EQ(status(r), 401) << "the id brought to the login reads nothing\n" << r;
        }
    }

    std::string r = webGet(port, login, "");
    const std::string admin = cookieOf(r);
    // Each login without a cookie opens another session, and twenty are more than the 16 the table
    // holds. The guests therefore have to displace one another and leave the older administrator
    // session in place.
    for (int i = 0; i < 20; ++i) {
        r = webGet(port, "/zux/zux_http_LoginCheck?name=guest&password=guestPw1", "");
        ASSERT_EQ(status(r), 200) << "guest " << i << "\n" << r;
    }
    EXPECT_EQ(status(webGet(port, "/zux/zux_http_ConfigVskBin", admin)), 200) << "twenty guests later";

    // %00 decodes to a NUL inside the name. Code that treated the name as a C string would see
    // just "plain" and, with the right password, let it in.
    r = webGet(port, "/zux/zux_http_LoginCheck?name=plain%00x&password=plainPw1", "");
    EXPECT_EQ(status(r), 401) << r;
    EXPECT_EQ(cookieOf(r).size(), 32u) << "still a browser session, not logged in";
    EXPECT_EQ(status(webGet(port, "/zux/zux_http_ConfigVskBin", cookieOf(r))), 401);
    // Administrators' logins fill the table: a guest's login is refused, a
    // further administrator's still comes in.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(status(webGet(port, login, "")), 200) << "administrator " << i;
    // By now administrators hold every entry, so a guest has none to take and gets 503, not 401:
    // the password was right. The administrator's login after it succeeds by replacing the
    // administrator session idle longest.
    r = webGet(port, "/zux/zux_http_LoginCheck?name=guest&password=guestPw1", "");
    EXPECT_EQ(status(r), 503) << r;
    EXPECT_EQ(status(webGet(port, "/zux/zux_http_ConfigVskBin", cookieOf(webGet(port, login, "")))), 200);
}

// Failed logins from one address delay that address's next attempt on
// every front end: half a second, doubling to four, the same whether the
// account exists; a success resets it. The waits are read from the journal
// on a frozen clock; the failures' log lines name the address.
TEST_F(FrontEnds, FailedLoginsDelayTheSourcesNextAttempt) {
    // The frozen clock keeps real time from counting towards the delays. The sleep scale of 0
    // spares the test the waits, 15.5 seconds in the table below, while the journal still records
    // their full length.
    clock_test::freeze(1700000000);
    clock_test::setSleepScale(0);
    const int port = webStart();
    struct Attempt {
        const char *name, *password;
        int status;
        const char *waitBefore;  // the journal's sleep before the check; null: none
    };
    // The first failure comes without a wait; the next ones wait 0.5, 1, 2, 4 and again 4 seconds.
    // The correct login still waits the 4 seconds due before it, and the failure after it finds
    // the count reset. Mixing an unknown and a known name shows that the count belongs to the
    // address.
    const Attempt attempts[] = {
        {"nobody", "x", 401, nullptr},        {"plain", "wrong", 401, "usleep 500000"},
        {"nobody", "x", 401, "usleep 1000000"}, {"plain", "wrong", 401, "usleep 2000000"},
        {"plain", "wrong", 401, "usleep 4000000"}, {"nobody", "x", 401, "usleep 4000000"},
        {"plain", "plainPw1", 200, "usleep 4000000"}, {"plain", "wrong", 401, nullptr},
    };
    for (const Attempt &a : attempts) {
        SCOPED_TRACE(std::string(a.name) + "/" + a.password);
        // Emptied for each attempt so that the journal holds only the sleeps of this one.
        journal::clear();
        std::string r = webGet(port, std::string("/zux/zux_http_LoginCheck?name=") + a.name + "&password=" + a.password, "");
        EXPECT_EQ(status(r), a.status) << r;
        std::vector<std::string> waits = journal::texts(journal::Kind::Sleep);
        // Compares the whole list, so a second sleep, or one where none is due, fails as well as a
        // wrong length.
        EXPECT_EQ(waits, a.waitBefore ? std::vector<std::string>{a.waitBefore} : std::vector<std::string>{});
    }
    bool named = false;
    for (const auto &rec : syslog_test::records())
        named = named || rec.text == "Failed to log in to the Web from 127.0.0.1.";
    EXPECT_TRUE(named);

    // The telnet line: the same address, one throttle.
    syslog_test::clear();
    journal::clear();
    int fd = admintest::connectTo(port_);
    admintest::readUntil(fd, "Username: ");
    admintest::sendText(fd, "plain\r\n");
    admintest::readUntil(fd, "Password: ");
    admintest::sendText(fd, "plainPw1\r\n");
    std::string out = admintest::readUntil(fd, "AP-TEST>");
    EXPECT_NE(out.find("AP-TEST>"), std::string::npos) << out;
    // The last web attempt was a single failure after the reset, so half a second is due. Finding
    // it on the telnet side proves that both front ends share one count per address.
    EXPECT_EQ(journal::texts(journal::Kind::Sleep), std::vector<std::string>{"usleep 500000"})
        << "after the web's failure since its success";
    ::close(fd);
    // Reached because this test uses only EXPECT. A failed ASSERT would return before it and leave
    // the clock frozen for the tests that follow.
    clock_test::thaw();
}

// ---- Uploaded configurations ----

TEST_F(AdminFixture, UploadChecks) {
    // The smallest shape that passes: a first line with "!" and the model name the fixture loaded,
    // commands the CLI knows, and a closing end line. The bad texts below each depart from it in
    // one respect.
    const std::string good = "!AP-TEST\r\nuser name bob privilege admin password 0 bobPw1\r\n#\r\nend\r\n";
    std::string why;
    EXPECT_EQ(cfgBackup::check(good, &why), 0) << why;
    // Built with a count because appending the literal "\0" would add nothing: as a C string it is
    // empty.
    EXPECT_EQ(cfgBackup::check(good + std::string(1, '\0'), &why), 0) << "a saved file ends with its NUL";
    struct {
        const char *what;
        std::string text;
    } bad[] = {
        {"another model", "!AP-OTHER\r\n#\r\nend\r\n"},
        {"no model", "!\r\n#\r\nend\r\n"},
        {"cut short", "!AP-TEST\r\nuser name bob privilege admin password 0 bobPw1\r\n"},
        {"binary", "!AP-TEST\r\n\x01\x02\x03\r\nend\r\n"},
        {"a line the replay refuses", "!AP-TEST\r\nfrobnicate now\r\nend\r\n"},
        {"empty", ""},
    };
    for (const auto &b : bad) EXPECT_NE(cfgBackup::check(b.text, &why), 0) << b.what;
}

}  // namespace

// Configuration backup and restore as an administrator's browser in the LAN
// does it, and the system commands of the CLI, on the running virtual access
// point: a download, a factory reset and an upload give back the running
// configuration line for line; refused uploads change nothing; reboot and
// reset start the device again on its folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "device/tests/system/daemonFixture.h"

namespace {

namespace fs = std::filesystem;
using sandbox_test::readFile;
using sandbox_test::Result;

constexpr const char *kAdminDigest = "218F60A4646382DF68F2993D74C3FB8C";  // of the factory password "admin"
constexpr const char *kFactoryAddress = "192.168.0.254";
constexpr const char *kUpload = "/tmp/conf/cfg_http_mem.tmp";  // inside the device

// The browser's state is its cookie jar: login() writes it, call() and upload() send it, so a
// login has to come first and the latest one decides whose rights apply. Restarts are followed by
// position in the journal: take journalSize() before the action, then hand it to waitRestart() or
// rebootedSince().
class CfgBackupDaemon : public sandbox_test::DaemonTest {
protected:
    void SetUp() override {
        DaemonTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        start();
        // The administrator's PC; it keeps its address while the device reboots.
        Result r = sandbox_test::run(sandbox_ + " --lan -- ip addr add 192.168.0.1/24 dev lan0");
        ASSERT_EQ(r.status, 0) << r.out;
    }
    Result console(const std::string &args) { return cliRun(args); }
    std::string running() {
        Result r = console("-c 'show running-config'");
        EXPECT_EQ(r.status, 0) << r.out;
        return r.out;
    }
    // The browser in the LAN, with its cookie jar.
    std::string call(const std::string &address, const std::string &handler, const std::string &args = "") {
        // The URL is in single quotes so that the shell passes it on unchanged; args stays
        // unquoted so that it can hold several curl options. The jar is only read here, and -m 20
        // ends a request that the device does not answer.
        return sandbox_test::run(sandbox_ + " --lan -- curl -s -m 20 -b " + (dir_ / "browser.jar").string() + " " + args +
                                 " 'http://" + address + "/zux/" + handler + "'")
            .out;
    }
    void login(const std::string &address, const std::string &name = "admin", const std::string &digest = kAdminDigest) {
        const std::string jar = (dir_ / "browser.jar").string();
        // curl may leave an existing jar untouched when it receives no cookie, so a refused login
        // could otherwise go on with the former user's session.
        fs::remove(jar);
        Result r = sandbox_test::run(sandbox_ + " --lan -- curl -s -m 20 -c " + jar + " -o /dev/null -w '%{http_code}' " +
                                     "'http://" + address + "/zux/zux_http_LoginCheck?name=" + name + "&password=" + digest + "'");
        ASSERT_EQ(r.out, "200") << "login as " << name << " at " << address;
    }
    std::string upload(const std::string &address, const fs::path &file) {
        return call(address, "zux_http_ConfRestore", "-F 'file=@" + file.string() + "'");
    }
    // printf %s adds no line end to the hashed text, and tr drops the one that cut prints, leaving
    // 32 lower-case hex digits fit for a URL.
    static std::string digestOf(const std::string &password) {
        return sandbox_test::run("printf %s '" + password + "' | md5sum | cut -c1-32 | tr -d '\\n'").out;
    }
    size_t journalSize() { return readFile(dev("journal.log")).size(); }
    // Searching from the mark leaves out restarts that were already in the journal when the mark
    // was taken.
    bool rebootedSince(size_t from) { return readFile(dev("journal.log")).find("reboot: daemon exits", from) != std::string::npos; }
};

// The saved file closes with a NUL that show running-config does not print. Only NULs at the end
// are dropped; one in the middle stays and would show up in a comparison.
std::string withoutNul(std::string s) {
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
}

TEST_F(CfgBackupDaemon, DownloadFactoryResetUploadGivesTheRunningConfigurationBack) {
    const std::string factory = running();
    Result r = console(
        "-c 'configure terminal' "
        "-c 'ssid Office-Net dot11radio 1/0/1' -c 'security wpa-psk version wpa2 encryption aes \"s3cret pass\"' "
        "-c 'description The \"main\" office' -c 'exit' "
        "-c 'ssid Guests dot11radio 1/1/1' -c 'hide-ssid' -c 'exit' "
        "-c 'system-time ntp UTC+08:00 192.168.0.1 0.0.0.0 12' -c 'system-time dst predefined Europe' "
        "-c 'user name operator privilege admin secret 0 opPass99' "
        "-c 'user name visitor privilege guest secret 0 visitPw1' "
        "-c 'hostname \"Lobby \\\"AP\\\" 1\"' -c 'location \"2nd floor\"' -c 'contact-info ops@example.net' "
        "-c 'lan-cfg-set lantype 0' -c 'lan-cfg-set ip 192.168.0.20' -c 'lan-cfg-set gateway 192.168.0.1' -c 'end'");
    // The time server does not answer here: its line is kept all the same.
    const std::string before = running();
    // The exit status of the commands is not asserted; finding these lines in the running text
    // shows that the settings arrived, before anything is built on them.
    for (const char *line : {"ssid Office-Net dot11radio 1/0/1", "hide-ssid", "system-time ntp UTC+08:00",
                             "user name operator privilege admin", "hostname \"Lobby \\\"AP\\\" 1\"", "lan-cfg-set ip 192.168.0.20"})
        ASSERT_NE(before.find(line), std::string::npos) << line << "\n" << r.out << before;

    // The browser on the device's new address: save, then download.
    login("192.168.0.20");
    call("192.168.0.20", "zux_http_set_saveConfig");
    const fs::path backup = dir_ / "backup.cfg";
    // -D - puts the headers on standard output and -o puts the body in the backup file, so call()
    // returns the headers alone.
    const std::string headers =
        call("192.168.0.20", "zux_http_ConfigVskBin", "-D - -o " + backup.string());
    EXPECT_NE(headers.find("filename=\"config.qn\""), std::string::npos) << headers;
    EXPECT_EQ(withoutNul(readFile(backup)), before) << "the download is the saved running configuration";

    // Taken before the reset, as the reboot line may already be in the journal by the time the
    // console command returns.
    size_t seen = journalSize();
    r = console("--yes -c reset");
    EXPECT_NE(r.out.find(" Operation OK!Now rebooting system..."), std::string::npos) << r.out;
    waitRestart(seen);
    EXPECT_FALSE(fs::exists(dev("rwfs/data/conf/config.qn")));
    // Were the earlier settings still there, the restore below would pass without having restored
    // anything.
    ASSERT_EQ(running(), factory) << "the reset gave the factory configuration";

    // Back on the factory address and account: upload, check, restart.
    login(kFactoryAddress);
    std::string reply = upload(kFactoryAddress, backup);
    EXPECT_NE(reply.find("\"success\":\ttrue"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"restoreTime\":\t5"), std::string::npos) << reply;
    // The upload only stores the file; the restart comes from ConfCheck, which is why a new mark
    // is taken between the two.
    seen = journalSize();
    reply = call(kFactoryAddress, "zux_http_ConfCheck");
    EXPECT_EQ(reply, "{\n\t\"success\":\ttrue,\n\t\"errCode\":\t0,\n\t\"timeout\":\tfalse\n}") << reply;
    waitRestart(seen);
    EXPECT_EQ(running(), before) << "line for line";
    // Compared with the closing NUL in place, so the upload has to be kept byte for byte.
    EXPECT_EQ(readFile(dev("rwfs/data/conf/config.qn")), readFile(backup));
    // The restored account logs in where the restored LAN settings put the device.
    login("192.168.0.20", "operator", digestOf("opPass99"));
}

// One device, many uploads: each refused one leaves the running and the saved
// configuration as they were, and no uploaded file behind.
TEST_F(CfgBackupDaemon, RefusedUploadsChangeNothing) {
    Result r = console("-c 'configure terminal' -c 'location \"Hall B\"' -c 'end' -c 'write memory'");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string saved = readFile(dev("rwfs/data/conf/config.qn"));
    const std::string before = running();
    // With the saved and the running text equal at the start, the two comparisons at the end of
    // each case catch a change to either.
    ASSERT_EQ(withoutNul(saved), before);

    const std::string good = withoutNul(saved);
    struct Case {
        const char *what;
        std::string body;
        bool stored;  // the upload itself is taken (the check refuses it)
        const char *why;  // on the daemon's standard output, or "" for none
    };
    // Each line is 203 bytes. After the 9-byte first line, 7749 of them are needed to pass 1572864
    // bytes (9 + 7749 * 203 = 1573056), and the closing "end" makes 1573060. The file has the
    // right first line and the closing "end", so its size is what sets it apart.
    const std::string bigLine = "! " + std::string(200, 'x') + "\n";
    std::string big = "!AP-2000\n";
    while (big.size() <= 1572864) big += bigLine;
    big += "end\n";
    const std::vector<Case> cases = {
        {"another model", "!AP-9000\n#\nlocation \"Elsewhere\"\nend\n", true, "the first line does not name this model"},
        {"no model", "!\n#\nend\n", true, "the first line does not name this model"},
        {"no header", "location \"Elsewhere\"\nend\n", true, "the first line does not name this model"},
        {"cut short", good.substr(0, good.size() / 2), true, "cut short"},
        {"binary", "!AP-2000\n" + std::string("\x7f" "ELF\x01\x01\x01\0\0\0", 11) + "\nend\n", true, "not a text file"},
        {"unknown command", "!AP-2000\nlocation \"Elsewhere\"\nformat flash now\nend\n", true, "line 3 is not a command"},
        {"line outside its block", "!AP-2000\nlocation \"Elsewhere\"\nhide-ssid\nend\n", true, "line 3 is not a command"},
        {"value out of range", "!AP-2000\ninterface dot11radio 1/0/1\nmax-stations 500\nend\n", true, "line 3 is not a command"},
        {"empty", "", true, ""},
        {"larger than the limit", big, false, ""},
    };
    login(kFactoryAddress);
    const size_t seen = journalSize();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path f = dir_ / "upload.cfg";
        { std::ofstream(f, std::ios::binary) << c.body; }
        // The first three cases expect the same message, so the search must begin after what
        // earlier cases printed.
        const size_t out = readFile(dev("console.log")).size();
        const std::string stored = upload(kFactoryAddress, f);
        if (c.stored) {
            EXPECT_NE(stored.find("\"success\":\ttrue"), std::string::npos) << stored;
            EXPECT_EQ(inside(std::string("stat -c %a ") + kUpload), "600\n") << "it holds every stored secret";
        } else {
            EXPECT_NE(stored.find("\"success\":\tfalse,\n\t\"errCode\":\t0"), std::string::npos) << stored;
            // Standard error goes to the pipe and standard output is dropped, so wc counts only
            // the complaint of ls: 1 when the file is absent, 0 when it is there.
            EXPECT_EQ(inside(std::string("ls ") + kUpload + " 2>&1 >/dev/null | wc -l"), "1\n") << "no part of it kept";
        }
        // The check is also asked for when the upload was turned down; with no file waiting it has
        // to give the same 5001 answer as for a bad file.
        const std::string checked = call(kFactoryAddress, "zux_http_ConfCheck");
        EXPECT_EQ(checked, "{\n\t\"success\":\tfalse,\n\t\"errCode\":\t5001,\n\t\"timeout\":\tfalse\n}");
        EXPECT_EQ(inside(std::string("ls ") + kUpload + " 2>&1 >/dev/null | wc -l"), "1\n") << "removed after its check";
        // An empty why skips the search. The other messages are polled for over about 5 seconds
        // (50 tries, 100 ms apart), since the output may reach console.log after the HTTP reply.
        if (*c.why) {
            for (int i = 0; i < 50 && readFile(dev("console.log")).find(c.why, out) == std::string::npos; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_NE(readFile(dev("console.log")).find(c.why, out), std::string::npos) << readFile(dev("console.log")).substr(out);
        }
        EXPECT_EQ(readFile(dev("rwfs/data/conf/config.qn")), saved);
        EXPECT_EQ(running(), before);
    }
    EXPECT_FALSE(rebootedSince(seen));
    EXPECT_NE(readFile(dev("syslog.log")).find("Failed to restore the system cofig file."), std::string::npos);

    // A guest's session may neither upload nor put a file in place.
    console("-c 'configure terminal' -c 'user name visitor privilege guest secret 0 visitPw1' -c 'end'");
    // Replaces the administrator's cookie in the jar, so the two requests below go out with the
    // guest's rights.
    login(kFactoryAddress, "visitor", digestOf("visitPw1"));
    EXPECT_EQ(call(kFactoryAddress, "zux_http_ConfRestore", "-o /dev/null -w '%{http_code}' -F 'file=@" +
                                                                (dir_ / "upload.cfg").string() + "'"),
              "403");
    EXPECT_EQ(call(kFactoryAddress, "zux_http_ConfCheck", "-o /dev/null -w '%{http_code}'"), "403");

    // An edited file, CR LF line ends and no closing NUL, is taken and replayed.
    std::string edited = "!AP-2000\r\n#\r\nlocation \"Hall C\"\r\ncontact-info \"desk 4\"\r\nend\r\n";
    { std::ofstream(dir_ / "edited.cfg", std::ios::binary) << edited; }
    // The jar still holds the guest's session, which may not upload.
    login(kFactoryAddress);
    EXPECT_NE(upload(kFactoryAddress, dir_ / "edited.cfg").find("\"success\":\ttrue"), std::string::npos);
    const size_t restart = journalSize();
    EXPECT_NE(call(kFactoryAddress, "zux_http_ConfCheck").find("\"success\":\ttrue"), std::string::npos);
    waitRestart(restart);
    r = console("-c 'show system'");
    EXPECT_NE(r.out.find(" System Location      - Hall C\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" Contact Information  - desk 4\r\n"), std::string::npos) << r.out;
}

TEST_F(CfgBackupDaemon, SystemCommandsShowTheirTextsAndRebootKeepsWhatWasSaved) {
    Result r = console("-c 'show system'");
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char *row : {" System Description   - ", " System Name          - AP-2000\r\n",
                            " System Location      - ", " Contact Information  - ", " Hardware Version     - AP-2000\r\n",
                            " Software Version     - ", " System Time          - ", " Running Time         - "})
        EXPECT_NE(r.out.find(row), std::string::npos) << row << "\n" << r.out;

    // Texts holding quotes and a back-slash read back as themselves.
    r = console("-c 'configure terminal' -c 'hostname \"Lobby \\\"AP\\\" \\\\1\"' -c 'location \"  2nd floor, \\\"B\\\"\"' "
                "-c 'contact-info \"ops@example.net\"' -c 'end'");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string set = running();
    // The configuration holds the escaped form, so that the line can be replayed: the name Lobby
    // "AP" \1 is written with \" and \\. The show system output below has the plain name.
    EXPECT_NE(set.find("\nhostname \"Lobby \\\"AP\\\" \\\\1\"\r\n"), std::string::npos) << set;
    EXPECT_NE(set.find("\nlocation \"2nd floor, \\\"B\\\"\"\r\n"), std::string::npos) << "leading blanks skipped\n" << set;
    r = console("-c 'show system'");
    EXPECT_NE(r.out.find(" System Name          - Lobby \"AP\" \\1\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" System Location      - 2nd floor, \"B\"\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" Contact Information  - ops@example.net\r\n"), std::string::npos) << r.out;
    // One past the limit of 65. The comparison with set after the reboot also shows that the
    // refused name left nothing behind.
    r = console("-c 'configure terminal' -c 'hostname \"" + std::string(66, 'n') + "\"' -c 'end'");
    EXPECT_NE(r.status, 0) << "a name over 65 characters is refused\n" << r.out;

    // Reboot answered "no": nothing saved, no restart.
    size_t seen = journalSize();
    // Without --yes the client does not agree to the question, so the reboot has to be cancelled.
    r = console("-c reboot");
    EXPECT_NE(r.out.find(" Saving current user config before reboot? (Y/N): "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" System reboot is cancelled"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dev("rwfs/data/conf/config.qn")));

    // Answered "yes": saved, then the device starts again on its folder.
    r = console("--yes -c reboot");
    EXPECT_NE(r.out.find(" Saving user config... Saving user config OK.\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" System Rebooting ..."), std::string::npos) << r.out;
    waitRestart(seen);
    // No command in this test saved the settings by itself, so they can only have come back
    // through the save that the confirmed reboot made.
    EXPECT_EQ(running(), set);
    r = console("-c 'show system'");
    EXPECT_NE(r.out.find(" System Name          - Lobby \"AP\" \\1\r\n"), std::string::npos) << r.out;

    r = console("-c 'configure terminal' -c 'no hostname' -c 'no location' -c 'no contact-info' -c 'end'");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string reset = running();
    // The leading line feed ties each word to the start of a line, so the same word inside another
    // line does not count.
    for (const char *word : {"\nhostname", "\nlocation", "\ncontact-info"})
        EXPECT_EQ(reset.find(word), std::string::npos) << word << "\n" << reset;
    r = console("-c 'show system'");
    EXPECT_NE(r.out.find(" System Name          - AP-2000\r\n"), std::string::npos) << r.out;

    // Reset answered "no" does nothing.
    seen = journalSize();
    r = console("-c reset");
    EXPECT_NE(r.out.find(" System software reset, are you sure? (Y/N):"), std::string::npos) << r.out;
    // The file is there from the confirmed reboot above; a reset that went ahead would have
    // removed it.
    EXPECT_TRUE(fs::exists(dev("rwfs/data/conf/config.qn")));
    EXPECT_FALSE(rebootedSince(seen));
}

// The CLI's transfers with a TFTP server in the LAN: a backup, a factory
// reset and a load give the configuration back line for line; a missing file
// and a server nobody answers at are refused and change nothing.
TEST_F(CfgBackupDaemon, CliBackupResetAndLoadThroughATftpServer) {
    const fs::path tftp = dir_ / "tftp";
    startTftp(tftp, "192.168.0.1");
    Result r = console(
        "-c 'configure terminal' -c 'ssid Office-Net dot11radio 1/0/1' "
        "-c 'security wpa-psk version wpa2 encryption aes \"s3cret pass\"' -c 'exit' "
        "-c 'hostname \"Lobby AP\"' -c 'location \"2nd floor\"' -c 'end' -c 'write memory'");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string before = running();
    r = console("-c 'backup-config 192.168.0.1 lobby.cfg'");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(" Start to backup user config file......\r\n Backup user config file OK.\r\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(readFile(tftp / "lobby.cfg"), readFile(dev("rwfs/data/conf/config.qn"))) << "the saved file, byte for byte";

    size_t seen = journalSize();
    // The first line asks a server that answers for a file it lacks; the other two use an address
    // where nobody answers, once for each direction. The message has to name both the file and the
    // server.
    const std::pair<std::string, std::string> refused[] = {
        {"load-config 192.168.0.1 missing.cfg", " Load user config file failed: no file missing.cfg came from the TFTP server 192.168.0.1."},
        {"load-config 192.168.0.99 lobby.cfg", " Load user config file failed: no file lobby.cfg came from the TFTP server 192.168.0.99."},
        {"backup-config 192.168.0.99 other.cfg", " Backup user config file failed: the TFTP server 192.168.0.99 took no file other.cfg."},
    };
    for (const auto &[line, told] : refused) {
        r = console("-c '" + line + "'");
        EXPECT_EQ(r.status, 1) << line << "\n" << r.out;
        EXPECT_NE(r.out.find(told), std::string::npos) << line << "\n" << r.out;
        EXPECT_EQ(r.out.find("OK"), std::string::npos) << line << "\n" << r.out;
    }
    EXPECT_FALSE(rebootedSince(seen));
    EXPECT_EQ(running(), before);

    // The mark from before the refused commands still serves, as they added no reboot line to the
    // journal.
    r = console("--yes -c reset");
    waitRestart(seen);
    ASSERT_NE(running(), before) << "the reset gave the factory configuration";
    seen = journalSize();
    r = console("-c 'load-config 192.168.0.1 lobby.cfg'");
    // Fatal, because after a failed load there would be no restart for waitRestart() to see.
    // Unlike the web upload, the load restarts the device by itself, with no separate check
    // request.
    ASSERT_NE(r.out.find(" Start to load user config file......\r\n Operation OK! Now rebooting system......\r\n"),
              std::string::npos)
        << r.out;
    waitRestart(seen);
    EXPECT_EQ(running(), before) << "line for line";
}

}  // namespace

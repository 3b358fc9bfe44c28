// System-management commands: the argument checks of upgrade, backup and
// load with their reasons, their transfers (the TFTP client played by the
// test) with what a failed transfer or check leaves, the reboot questions,
// and the description lines of the running configuration.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "admin/tests/adminTestUtil.h"
#include "device/runner.h"
#include "pal/qnmsg.h"
#include "platform/nmFirmCheck.h"

namespace {

// Plays the TFTP server from a map in memory and runs the command handlers against it. A handler's
// tftp command line reaches the runner callback, which writes the asked file or reports failure;
// the handler then checks what arrived and saves it or gives a reason. Tests judge the outcome by
// the output and return code, by the configuration file read with saved(), and by the reboot
// messages that reboots() counts. Those messages and the recorded command lines add up within a
// test, so a check on them depends on what ran before it.
class SysManage : public admintest::AdminFixture {
protected:
    // The reboot action is replaced by one that does nothing, so a successful load leaves just a
    // message to count. The message list is cleared after the base SetUp, which makes reboots()
    // start from zero.
    void SetUp() override {
        admintest::AdminFixture::SetUp();
        qnmsg_test::onReboot([] {});
        qnmsg_test::clear();
        std::filesystem::create_directories(path("/tmp"));
        nmFirmCheck_test::setUploadPath(path("/tmp/httpUploadFile.bin").c_str());
        // The TFTP server at 10.0.0.1 holds files_ and takes every file;
        // nobody answers at any other address.
        runner_test::setHandler([this](const std::string &line, std::string &) {
            // Recorded before it is parsed, so a test can compare the exact command even when the
            // transfer is then refused.
            tftp_.push_back(line);
            std::istringstream in(line);
            std::vector<std::string> w;
            for (std::string x; in >> x;) w.push_back(x);
            // The seven words are tftp, the direction, -l, the local path, -r, the remote name and
            // the address. A blank inside a path or name would add a word and make the transfer
            // fail.
            if (w.size() != 7 || w[0] != "tftp" || w[6] != "10.0.0.1") return 1;
            // Sending copies nothing; it succeeds when the local file exists.
            if (w[1] == "-p") return std::filesystem::exists(w[3]) ? 0 : 1;
            auto f = files_.find(w[5]);
            if (f == files_.end()) return 1;
            // The stream is a temporary, so the file is closed and complete before 0 tells the
            // handler to read it.
            std::ofstream(w[3], std::ios::binary) << f->second;
            return 0;
        });
    }
    // The runner callback holds a pointer to this fixture and must be removed before the fixture
    // is gone.
    void TearDown() override {
        runner_test::setHandler(nullptr);
        nmFirmCheck_test::setUploadPath("/tmp/httpUploadFile.bin");
        qnmsg_test::onReboot(nullptr);
        admintest::AdminFixture::TearDown();
    }
    // Binary mode keeps the \r\n line ends for an exact comparison. A missing file reads as an
    // empty string.
    std::string saved() {
        std::ifstream f(cli_core_path::config(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // The parent directory is made first, since opening the stream would not create it and the
    // write would be lost without a message.
    void save(const std::string &text) {
        std::filesystem::create_directories(std::filesystem::path(cli_core_path::config()).parent_path());
        std::ofstream(cli_core_path::config(), std::ios::binary) << text;
    }
    // Remote file name to content, as the played server offers it.
    std::map<std::string, std::string> files_;
    std::vector<std::string> tftp_;
    // The input is what the operator would type at the handler's questions, one answer per line.
    static ZuxCallResult call(const char *name, const std::string &ip, const std::string &file,
                              const char *input = nullptr) {
        ZuxParamsHolder p;
        zux_param_set_str(p, "ipAddr", ip.c_str());
        zux_param_set_str(p, "fileName", file.c_str());
        return zux_test_call(2, name, p, input);
    }
    // The reason byte of the error printed, or -1 when none was.
    static int reason(const std::string &out) {
        unsigned code = 0;
        const size_t at = out.find("% Error 0x");
        if (at == std::string::npos || std::sscanf(out.c_str() + at, "%% Error 0x%8X", &code) != 1) return -1;
        EXPECT_EQ(code & 0xFFFF0000u, 0xC1300000u) << out;
        return int(code & 0xFF);
    }
    static size_t reboots() {
        size_t n = 0;
        // The length is tested before the first byte is read, so a short or empty payload counts
        // as 0.
        for (const auto &m : qnmsg_test::sent()) n += m.payload.size() >= 4 && m.payload[0] == 1;
        return n;
    }
};

TEST_F(SysManage, ArgumentChecksOfUpgradeBackupAndLoad) {
    // The rows sit on both sides of a limit where they can: a backup name of 59 characters passes,
    // 60 gives 0x36. The upgrade name of 64 characters also lacks .bin, yet its reason is the
    // length, so length is judged before the ending. A bare .bin and an upper-case .BIN are both
    // refused with 0x34.
    struct Case {
        const char *handler, *ip;
        std::string file;
        int reason;  // -1: accepted
    } cases[] = {
        {"zux_cli_Backup", "10.0.0.1", std::string(59, 'b'), -1},
        {"zux_cli_Backup", "10.0.0.1", std::string(60, 'b'), 0x36},
        {"zux_cli_Backup", "10.0.0.1", "a.cfg...", -1},
        {"zux_cli_Backup", "10.0.0.1", "...", 0x34},
        {"zux_cli_Backup", "10.0.0.1", "a/b", 0x34},
        {"zux_cli_Backup", "10.0.0.1", "a\"b", 0x34},
        {"zux_cli_Load", "10.0.0.1", "a:b", 0x34},
        {"zux_cli_Upgrade", "10.0.0.1", "image.BIN", 0x34},
        {"zux_cli_Upgrade", "10.0.0.1", ".bin", 0x34},
        {"zux_cli_Upgrade", "10.0.0.1", std::string(64, 'i'), 0x36},
        {"zux_cli_Backup", "0.1.2.3", "a.cfg", 0x31},
        {"zux_cli_Backup", "127.0.0.1", "a.cfg", 0x31},
        {"zux_cli_Load", "224.0.0.1", "a.cfg", 0x31},
        {"zux_cli_Upgrade", "10.0.0.0", "fw.bin", 0x31},
        {"zux_cli_Upgrade", "10.0.0.255", "fw.bin", 0x31},
        {"zux_cli_Backup", "10.0.0.1;reboot", "a.cfg", 0x31},
    };
    // The accepted backup rows need a saved configuration to send; without one the handler fails
    // before any transfer.
    save("!AP-TEST\r\nend\r\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.handler) + " " + c.ip + " " + c.file);
        const ZuxCallResult r = call(c.handler, c.ip, c.file, "0\n");
        EXPECT_EQ(reason(r.output), c.reason) << r.output;
        EXPECT_EQ(r.rc, c.reason < 0 ? 0 : -1);
    }
    EXPECT_EQ(reboots(), 0u) << "refused or backed up";
    // Drops the commands of the table above, so the comparison below sees a single transfer.
    tftp_.clear();
    // The leading blank of the name is removed: the command line below carries a.cfg with one
    // space before it.
    EXPECT_EQ(call("zux_cli_Backup", "10.0.0.1", " a.cfg").output,
              " Start to backup user config file......\r\n Backup user config file OK.\r\n");
    EXPECT_EQ(tftp_, std::vector<std::string>{"tftp -p -l " + cli_core_path::config() + " -r a.cfg 10.0.0.1"});
}

// A transfer or check that fails says why and changes nothing: no reboot,
// the saved configuration as it was.
TEST_F(SysManage, TransfersThatFailChangeNothing) {
    // The hostname line makes this text differ from every offered file, so an overwrite cannot go
    // unnoticed.
    const std::string before = "!AP-TEST\r\nhostname \"before\"\r\nend\r\n";
    files_["junk.bin"] = "not an image";
    files_["hello.cfg"] = "hello\r\n";
    files_["short.cfg"] = "!AP-TEST\r\nhostname \"x\"\r\n";
    files_["odd.cfg"] = "!AP-TEST\r\nfly away\r\nend\r\n";
    files_["empty.cfg"] = "";
    struct Case {
        const char *handler, *ip, *file, *told;
    } cases[] = {
        {"zux_cli_Backup", "10.0.0.2", "a.cfg", " Backup user config file failed: the TFTP server 10.0.0.2 took no file a.cfg."},
        {"zux_cli_Load", "10.0.0.2", "a.cfg", " Load user config file failed: no file a.cfg came from the TFTP server 10.0.0.2."},
        {"zux_cli_Load", "10.0.0.1", "missing.cfg", " Load user config file failed: no file missing.cfg came from the TFTP server 10.0.0.1."},
        {"zux_cli_Load", "10.0.0.1", "hello.cfg", " Load user config file failed: the first line does not name this model."},
        {"zux_cli_Load", "10.0.0.1", "short.cfg", " Load user config file failed: cut short (no \"end\" line)."},
        {"zux_cli_Load", "10.0.0.1", "odd.cfg", " Load user config file failed: line 2 is not a command: fly away."},
        {"zux_cli_Load", "10.0.0.1", "empty.cfg", " Load user config file failed: the file is empty."},
        {"zux_cli_Upgrade", "10.0.0.2", "fw.bin", " Loading failed: no image fw.bin came from the TFTP server 10.0.0.2."},
        {"zux_cli_Upgrade", "10.0.0.1", "junk.bin", " Loading failed: the image check refused junk.bin, error code"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.handler) + " " + c.ip + " " + c.file);
        // Written again for every row, so damage done by one row cannot show up as the failure of
        // the next.
        save(before);
        const ZuxCallResult r = call(c.handler, c.ip, c.file, "1\n");
        EXPECT_EQ(r.rc, -1);
        EXPECT_NE(r.output.find(c.told), std::string::npos) << r.output;
        // The start line is printed before the failure is known, so the output is also searched
        // for words of success.
        EXPECT_EQ(r.output.find("OK"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Loading success"), std::string::npos) << r.output;
        EXPECT_EQ(saved(), before);
    }
    EXPECT_EQ(reboots(), 0u);
    EXPECT_FALSE(std::filesystem::exists(cfgBackup::fetchPath())) << "the fetched file is not left behind";
    // With no saved file the backup has nothing to send and says how to make one.
    std::filesystem::remove(cli_core_path::config());
    EXPECT_EQ(call("zux_cli_Backup", "10.0.0.1", "a.cfg").output,
              " Start to backup user config file......\r\n Backup user config file failed: no configuration is saved yet "
              "(write memory saves it).\r\n");
}

TEST_F(SysManage, ALoadedConfigurationIsSavedForTheNextStartAndReboots) {
    // The old text has no hostname line, so finding one later shows that the loaded file replaced
    // it.
    save("!AP-TEST\r\nend\r\n");
    files_["good.cfg"] = "!AP-TEST\r\nhostname \"loaded\"\r\nend\r\n";
    const ZuxCallResult r = call("zux_cli_Load", "10.0.0.1", "good.cfg");
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.output, " Start to load user config file......\r\n Operation OK! Now rebooting system......\r\n");
    EXPECT_NE(saved().find("hostname \"loaded\""), std::string::npos) << saved();
    EXPECT_EQ(reboots(), 1u);
    EXPECT_FALSE(std::filesystem::exists(cfgBackup::fetchPath()));

    // The reboot command is given two answers and the reset one, all no. The count stays at the 1
    // left by the load above.
    ZuxCallResult q = zux_test_call(2, "zux_cli_reboot", nullptr, "n\nn\n");
    EXPECT_NE(q.output.find(" System reboot is cancelled"), std::string::npos) << q.output;
    q = zux_test_call(2, "zux_cli_reset", nullptr, "n\n");
    EXPECT_EQ(reboots(), 1u) << "both answered no";
}

TEST_F(SysManage, DescriptionLinesOnlyWhereTheyDifferFromTheFactory) {
    // Asks the handler that writes the description lines directly, so other parts of the running
    // configuration do not mix in.
    auto lines = [] {
        ZuxParamsHolder p;
        zux_param_set_int(p, "config_type", 1);
        return zux_test_call(2, "zux_cli_sysManage_config_get", p).output;
    };
    EXPECT_EQ(lines(), "");
    ASSERT_TRUE(config({"hostname AP-TEST"}));
    EXPECT_EQ(lines(), "") << "the model name is the factory name";
    // Without the C++ escapes the first line is hostname "a \"b\" \\c", which stands for the name
    // a "b" \c. It must be printed with the same escapes, or the saved line would not read back as
    // the same name. The location loses its leading blanks, and the unquoted contact comes back in
    // quotes.
    ASSERT_TRUE(config({"hostname \"a \\\"b\\\" \\\\c\"", "location \"  up\"", "contact-info x"}));
    const std::string set = lines();
    EXPECT_NE(set.find("hostname \"a \\\"b\\\" \\\\c\""), std::string::npos) << set;
    EXPECT_NE(set.find("location \"up\""), std::string::npos) << set;
    EXPECT_NE(set.find("contact-info \"x\""), std::string::npos) << set;
    // The no forms restore the factory values, so the lines disappear instead of being printed
    // empty.
    ASSERT_TRUE(config({"no hostname", "no location", "no contact-info"}));
    EXPECT_EQ(lines(), "");
    std::string out;
    EXPECT_FALSE(config({"hostname \"a\tb\""}, &out)) << "a control character would split the saved line";
}

TEST_F(SysManage, HelpOfAWordComesFromItsHelpHandler) {
    // Each partial line ends in a blank, which asks for help on the next word and not for
    // completions of the last one.
    const struct {
        CliMode mode;
        const char *partial;
        std::vector<std::string> rows;
    } cases[] = {
        {CliMode::Config, "hostname ", {"  WORD                     This system's network name"}},
        {CliMode::Config, "location ", {"  WORD                     System location"}},
        {CliMode::Config, "contact-info ", {"  WORD                     Contact info"}},
        {CliMode::Privileged, "upgrade ", {"  A.B.C.D                  TFTP host ip address"}},
        {CliMode::Privileged, "upgrade 10.0.0.1 ", {"  WORD                     Upgrade filename, whose length should be 1-63."}},
        {CliMode::Privileged, "backup-config ", {"  A.B.C.D                  TFTP server IP address"}},
        {CliMode::Privileged, "backup-config 10.0.0.1 ", {"  WORD                     File name(1-63 characters)"}},
        {CliMode::Privileged, "load-config ", {"  A.B.C.D                  TFTP server IP address"}},
        {CliMode::Privileged, "load-config 10.0.0.1 ", {"  WORD                     File name(1-63 characters)"}},
        {CliMode::Config, "line vty 0 ", {"  <0-15>                   End line number of vty", "  <cr>"}},
        {CliMode::Config, "user name ", {"  WORD                     User name"}},
        {CliMode::Config, "no user name ", {"  WORD                     User name"}},
        {CliMode::Config, "user name a password 0 ", {"  WORD                     Unencrypted user password,whose length should be 1-31"}},
        {CliMode::Config, "user name a password 7 ", {"  WORD                     Encrypted user password,whose length should be 32 or 64"}},
        {CliMode::Config, "user name a secret 5 ", {"  WORD                     Encrypted user password,whose length should be 32"}},
        {CliMode::Config, "user name a privilege ", {"  admin                    User type admin", "  guest                    User type guest"}},
        {CliMode::Config, "user name a secret 0 b status ",
         {"  enable                   User status enable", "  disable                  User status disable"}},
    };
    // The whole list is compared, so an extra row, a missing one or another order fails. The vty
    // case has a <cr> row because that command may also end there.
    for (const auto &c : cases) EXPECT_EQ(cli_test_help({}, c.partial, c.mode), c.rows) << c.partial;
    // An empty line lists every command of the mode, so this looks for one row and leaves the rest
    // open to change.
    bool user = false;
    for (const auto &r : cli_test_help({}, "", CliMode::Config))
        user |= r == "  user                     Add a new user or modify an exist user";
    EXPECT_TRUE(user) << "the command word's own help";
}

}  // namespace
